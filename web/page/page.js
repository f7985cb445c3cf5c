// The page: the list of dropped or chosen files, the run over it in list
// order through the worker, and each output written beside its input (in a
// folder the browser lets the page write to) or downloaded.
'use strict';

// --- The files of a drop, a chooser or a picked folder -------------------------

// A listed file: `path` as the list shows it (relative to what was dropped),
// `name` its own name, `open()` gives its File, `folder` the folder handle
// its output is written into (nothing: the output is downloaded), `size`
// where it is known before the file is opened.
function listedFile(path, name, open, folder, size = undefined) {
  return { path, name, open, folder, size };
}

// Byte order of the UTF-8 names, as the programs sort a folder.
const utf8 = new TextEncoder();
function byteOrder(a, b) {
  const x = utf8.encode(a);
  const y = utf8.encode(b);
  const length = Math.min(x.length, y.length);
  for (let i = 0; i < length; i++) {
    if (x[i] !== y[i]) {
      return x[i] - y[i];
    }
  }
  return x.length - y.length;
}

// Collects a drop in drop order; a folder gives the MIDI files of its tree
// as the programs list it: its own files in name order, outputs (Mivo_*)
// left out, then each subfolder in name order, depth first. Ends as soon as
// the list holds more than the programs' list takes.
class Listing {
  constructor(engine) {
    this.engine = engine;
    this.files = [];
    this.tooMany = false;
  }

  add(file) {
    this.files.push(file);
    this.tooMany = this.engine.tooManyToList(this.files.length);
  }

  // A folder as a FileSystemDirectoryHandle (Chromium): its outputs can be
  // written beside its files.
  async addFolderHandle(folder, prefix) {
    const files = [];
    const folders = [];
    for await (const [name, handle] of folder.entries()) {
      if (handle.kind === 'file') {
        if (this.engine.isListedInFolder(name)) {
          files.push([name, handle]);
        }
      } else {
        folders.push([name, handle]);
      }
    }
    files.sort((a, b) => byteOrder(a[0], b[0]));
    folders.sort((a, b) => byteOrder(a[0], b[0]));
    for (const [name, handle] of files) {
      this.add(listedFile(prefix + name, name, () => handle.getFile(), folder));
      if (this.tooMany) {
        return;
      }
    }
    for (const [name, handle] of folders) {
      await this.addFolderHandle(handle, prefix + name + '/');
      if (this.tooMany) {
        return;
      }
    }
  }

  // A folder as a FileSystemDirectoryEntry (a drop elsewhere): downloads.
  async addFolderEntry(folder, prefix) {
    const reader = folder.createReader();
    const entries = [];
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) {
        break;
      }
      entries.push(...batch);
    }
    entries.sort((a, b) => byteOrder(a.name, b.name));
    for (const entry of entries) {
      if (entry.isFile && this.engine.isListedInFolder(entry.name)) {
        this.add(listedFile(prefix + entry.name, entry.name, () => fileOfEntry(entry), null));
        if (this.tooMany) {
          return;
        }
      }
    }
    for (const entry of entries) {
      if (entry.isDirectory) {
        await this.addFolderEntry(entry, prefix + entry.name + '/');
        if (this.tooMany) {
          return;
        }
      }
    }
  }
}

function fileOfEntry(entry) {
  return new Promise((resolve, reject) => entry.file(resolve, reject));
}

// What one dropped item is, asked for while the drop event lasts.
function droppedSource(item) {
  if (item.getAsFileSystemHandle) {
    return { handle: item.getAsFileSystemHandle(), file: item.getAsFile() };
  }
  const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
  return { entry, file: item.getAsFile() };
}

async function listDropped(engine, sources) {
  const listing = new Listing(engine);
  for (const source of sources) {
    const handle = source.handle ? await source.handle.catch(() => null) : null;
    if (handle && handle.kind === 'directory') {
      await listing.addFolderHandle(handle, handle.name + '/');
    } else if (!handle && source.entry && source.entry.isDirectory) {
      await listing.addFolderEntry(source.entry, source.entry.name + '/');
    } else if (source.file) {
      const file = source.file;
      listing.add(listedFile(file.name, file.name, async () => file, null, file.size));
    }
    if (listing.tooMany) {
      break;
    }
  }
  return listing;
}

// --- The worker ------------------------------------------------------------------

// Converts files in the worker, one at a time; a stop ends the worker and
// the file in hand.
class Converter {
  constructor() {
    this.worker = null;
    this.pending = null;
    this.nextId = 0;
  }

  start() {
    if (!this.worker) {
      const source = URL.createObjectURL(new Blob([kWorkerSource], { type: 'text/javascript' }));
      this.worker = new Worker(source);
      URL.revokeObjectURL(source);
      this.worker.onmessage = (event) => {
        const pending = this.pending;
        this.pending = null;
        if (pending && pending.id === event.data.id) {
          pending.resolve(event.data);
        }
      };
    }
    return this.worker;
  }

  // Resolves with the worker's answer ({ text, output, kept },
  // { readFailure }, { blob }) or { stopped: true }.
  request(message, transfer) {
    const worker = this.start();
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending = { id, resolve };
      worker.postMessage({ id, ...message }, transfer);
    });
  }

  // The File is handed over as it is: the worker reads it. With `keep` the
  // output stays in the worker until collect() (a run that ends in a zip).
  convert(file, keep) {
    return this.request({ file, keep }, []);
  }

  // The loudness data of `file`, named in `language`: { text, kinds,
  // quietNoteOnsKept }, { readFailure } or { stopped: true }.
  levels(file, language) {
    return this.request({ levels: file, language }, []);
  }

  // A run begins: no output is kept from before.
  begin() {
    this.start().postMessage({ begin: true });
  }

  // The kept outputs under their paths: { blob } (one as itself, several
  // as a zip) or { stopped: true }.
  collect(paths) {
    return this.request({ collect: paths }, []);
  }

  // Tells the worker the size of the largest file to come, so that its
  // memory is ready before the run.
  prepare(size) {
    this.start().postMessage({ prepare: size });
  }

  // Ends the worker and the file in hand, unless the worker keeps outputs of
  // the run (`keepWorker`): then the file in hand is finished.
  stop(keepWorker) {
    if (keepWorker) {
      return;
    }
    if (this.worker) {
      this.worker.terminate();
      this.worker = null;
    }
    if (this.pending) {
      this.pending.resolve({ stopped: true });
      this.pending = null;
    }
  }
}

// --- The outputs -----------------------------------------------------------------

// Writes the output (a Blob) into the folder of its input: the writable
// stream replaces the file only when it is closed, so a failed write leaves
// the old file as it was.
async function writeBeside(folder, name, blob) {
  const handle = await folder.getFileHandle(name, { create: true });
  const writable = await handle.createWritable();
  try {
    await writable.write(blob);
    await writable.close();
  } catch (error) {
    await writable.abort().catch(() => {});
    throw error;
  }
}

// The moment of the hand-over is marked for the benchmarks (User Timing).
function download(name, blob) {
  performance.mark('mivo-download');
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken the bytes once the click's task is over.
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The text of a failed open or read (the name of its DOMException), as the
// engine's loader names the cause.
function readFailureText(name, programTexts) {
  if (name === 'NotFoundError') {
    return programTexts.fileNotFound;
  }
  if (name === 'NotReadableError') {
    return programTexts.readError;
  }
  return programTexts.cannotOpen;
}

// Whether the page may write into every folder of the list (asked while
// the click on 変換 lasts); folders it may not are downloaded instead.
async function writableFolders(files) {
  const granted = new Set();
  for (const folder of new Set(files.map((file) => file.folder).filter(Boolean))) {
    try {
      const permission = { mode: 'readwrite' };
      if ((await folder.queryPermission(permission)) === 'granted' ||
          (await folder.requestPermission(permission)) === 'granted') {
        granted.add(folder);
      }
    } catch (error) {
      // Not granted: that folder's outputs are downloaded.
    }
  }
  return granted;
}

// --- The view of a file's loudness data --------------------------------------------

const kSvg = 'http://www.w3.org/2000/svg';
// Two units a value, as the window draws it at 96 DPI.
const kPlotWidth = 2 * 128;
const kHalfHeight = 40;
const kMargin = 4;

function svgElement(name, attributes) {
  const element = document.createElementNS(kSvg, name);
  for (const [key, value] of Object.entries(attributes)) {
    element.setAttribute(key, String(value));
  }
  return element;
}

// One kind's values: each value a column, its count before rising from the
// axis and its count after hanging from it; a value that occurs at all is
// at least a unit high. Named by the kind's figures for screen readers.
function histogram(kind) {
  const width = kPlotWidth + 2 * kMargin;
  const axis = kHalfHeight + kMargin;
  const plot = svgElement('svg', { viewBox: `0 0 ${width} ${2 * axis}`, width, height: 2 * axis, role: 'img',
                                   'aria-label': kind.summary, class: 'histogram' });
  const fullest = Math.max(1, ...kind.before, ...kind.after);
  const height = (count) => (count === 0 ? 0 : Math.max(1, Math.floor((count * kHalfHeight) / fullest)));
  const column = kPlotWidth / kind.before.length;
  kind.before.forEach((before, value) => {
    const x = kMargin + value * column;
    const up = height(before);
    const down = height(kind.after[value]);
    if (up > 0) {
      plot.append(svgElement('rect', { x, y: axis - up, width: column, height: up, class: 'before' }));
    }
    if (down > 0) {
      plot.append(svgElement('rect', { x, y: axis + 1, width: column, height: down, class: 'after' }));
    }
  });
  plot.append(svgElement('line', { x1: kMargin, y1: axis, x2: width - kMargin, y2: axis, class: 'axis' }));
  return plot;
}

// The four kinds in two columns, each histogram under its figures.
function levelsGrid(kinds) {
  const grid = document.createElement('div');
  grid.className = 'levels-grid';
  for (const kind of kinds) {
    const cell = document.createElement('figure');
    const figures = document.createElement('figcaption');
    figures.textContent = kind.summary;
    cell.append(figures, histogram(kind));
    grid.append(cell);
  }
  return grid;
}

// --- The page ----------------------------------------------------------------------

class Page {
  constructor(engine) {
    this.engine = engine;
    this.language = navigator.language || '';
    this.texts = engine.pageTexts(this.language, kWindowLabels);
    this.programTexts = engine.pageTexts('ja', {});
    this.files = [];
    this.running = false;
    this.stopRequested = false;
    this.converter = new Converter();
    this.element = (id) => document.getElementById(id);
  }

  shown(text) {
    return this.engine.shownText(text, this.language);
  }

  showTexts() {
    const texts = this.texts;
    document.documentElement.lang = this.engine.isJapanese(this.language) ? 'ja' : 'en';
    document.title = texts.title;
    for (const element of document.querySelectorAll('[data-text]')) {
      element.textContent = texts[element.dataset.text];
    }
    this.element('open-folder').hidden = !window.showDirectoryPicker;
    this.showOutputNote();
  }

  showOutputNote() {
    const beside = this.files.length > 0 && this.files.every((file) => file.folder);
    this.element('output-note').textContent = beside ? this.texts.writesBeside : this.texts.downloads;
  }

  listen() {
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      event.dataTransfer.dropEffect = this.running ? 'none' : 'copy';
    });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      // A drop during a run is ignored, as the window ignores it.
      if (this.running) {
        return;
      }
      const sources = [...event.dataTransfer.items].filter((item) => item.kind === 'file').map(droppedSource);
      listDropped(this.engine, sources).then((listing) => this.replaceList(listing));
    });
    const input = this.element('file-input');
    input.addEventListener('change', () => {
      const listing = new Listing(this.engine);
      for (const file of input.files) {
        listing.add(listedFile(file.name, file.name, async () => file, null, file.size));
        if (listing.tooMany) {
          break;
        }
      }
      input.value = '';
      this.replaceList(listing);
    });
    this.element('open-folder').addEventListener('click', async () => {
      let folder;
      try {
        folder = await window.showDirectoryPicker({ mode: 'readwrite' });
      } catch (error) {
        return;  // the picker was closed
      }
      const listing = new Listing(this.engine);
      await listing.addFolderHandle(folder, folder.name + '/');
      this.replaceList(listing);
    });
    this.element('convert').addEventListener('click', () => this.run());
    this.element('levels-close').addEventListener('click', () => this.closeLevels());
    this.element('levels').addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        this.closeLevels();
      }
    });
    this.element('stop').addEventListener('click', () => {
      this.stopRequested = true;
      this.converter.stop(this.keepingOutputs);
    });
  }

  // A new list replaces the old one; too many files empty it, with the
  // programs' text.
  replaceList(listing) {
    if (this.running) {
      return;
    }
    this.files = listing.tooMany ? [] : listing.files;
    const body = this.element('file-rows');
    body.replaceChildren(...this.files.map((file, index) => {
      const row = document.createElement('tr');
      const path = document.createElement('td');
      path.textContent = file.path;
      path.id = `file-${index}`;
      const result = document.createElement('td');
      const look = document.createElement('td');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'button small';
      button.textContent = this.texts.showLevels;
      // Named with its file, so that each row's button says which it opens.
      button.setAttribute('aria-describedby', path.id);
      button.addEventListener('click', () => this.showLevels(file, button));
      look.append(button);
      row.append(path, result, look);
      return row;
    }));
    this.closeLevels();
    this.showOutputNote();
    this.showResult(listing.tooMany ? this.texts.tooManyFiles : '', null);
    this.prepareWorker(this.files);
  }

  // The sizes are known at once for chosen and dropped files; a folder's
  // files are opened to learn theirs only when the run comes.
  prepareWorker(files) {
    let largest = 0;
    for (const file of files) {
      if (file.size !== undefined && file.size > largest && !this.engine.textOfSize(file.size)) {
        largest = file.size;
      }
    }
    if (largest > 0) {
      this.converter.prepare(largest);
    }
  }

  // The view of one file's loudness data, as the window's levels window
  // shows it: each kind's figures over its values before (rising, blue) and
  // after (hanging, orange), the note-ons kept at 1, the legend.
  async showLevels(file, button) {
    if (this.running) {
      return;
    }
    const view = this.element('levels');
    this.levelsOpener = button;
    this.element('levels-title').textContent = `${file.path} - ${this.texts.levelsTitle}`;
    const body = this.element('levels-body');
    body.replaceChildren();
    view.hidden = false;
    let looked;
    const nameText = this.engine.textOfName(file.name);
    try {
      const opened = await file.open();
      const sizeText = nameText || this.engine.textOfSize(opened.size);
      looked = sizeText ? { text: sizeText } : await this.converter.levels(opened, this.language);
    } catch (error) {
      looked = { readFailure: error && error.name };
    }
    if (looked.readFailure) {
      looked = { text: readFailureText(looked.readFailure, this.programTexts) };
    }
    if (looked.stopped) {
      return;
    }
    if (looked.text) {
      const failure = document.createElement('p');
      failure.className = 'levels-failure';
      failure.textContent = this.shown(looked.text);
      body.append(failure);
    } else {
      body.append(levelsGrid(looked.kinds));
      if (looked.quietNoteOnsKept !== 0) {
        const quiet = document.createElement('p');
        quiet.textContent = `${this.texts.quietNoteOnsKept}: ${looked.quietNoteOnsKept}`;
        body.append(quiet);
      }
    }
    this.element('levels-before').textContent = this.texts.before;
    this.element('levels-after').textContent = this.texts.after;
    this.element('levels-close').focus();
  }

  closeLevels() {
    const view = this.element('levels');
    if (view.hidden) {
      return;
    }
    view.hidden = true;
    if (this.levelsOpener && this.levelsOpener.isConnected) {
      this.levelsOpener.focus();
    }
    this.levelsOpener = null;
  }

  showResult(text, failedFile) {
    this.element('result').textContent = text;
    this.element('failed-file').textContent = failedFile ? failedFile.path : '';
  }

  showProgress(index, count, file) {
    this.element('progress-bar').max = Math.max(count, 1);
    this.element('progress-bar').value = index;
    this.element('progress-count').textContent = `${index + 1}${this.texts.progressSeparator}${count}`;
    this.element('progress-file').textContent = file.path;
  }

  setRunning(running) {
    this.running = running;
    this.element('convert').disabled = running;
    this.element('file-input').disabled = running;
    this.element('open-folder').disabled = running;
    this.element('progress').hidden = !running;
    this.element('stop').disabled = !running;
    for (const button of this.element('file-rows').querySelectorAll('button')) {
      button.disabled = running;
    }
    if (running) {
      this.closeLevels();
    }
    if (running) {
      this.element('stop').focus();
    } else if (document.activeElement === this.element('stop') || !document.activeElement ||
               document.activeElement === document.body) {
      this.element('convert').focus();
    }
  }

  // One file of the run: its text, empty when its output was written or
  // kept for the download. `writable` holds the folders the page may write.
  async convertFile(file, writable, downloads, keep) {
    const programTexts = this.programTexts;
    const nameText = this.engine.textOfName(file.name);
    if (nameText) {
      return nameText;
    }
    let opened;
    try {
      opened = await file.open();
    } catch (error) {
      return readFailureText(error && error.name, programTexts);
    }
    const sizeText = this.engine.textOfSize(opened.size);
    if (sizeText) {
      return sizeText;
    }
    if (this.stopRequested) {
      return programTexts.stopped;
    }
    const beside = file.folder && writable.has(file.folder);
    const converted = await this.converter.convert(opened, keep && !beside);
    if (converted.stopped) {
      return programTexts.stopped;
    }
    if (converted.readFailure) {
      return readFailureText(converted.readFailure, programTexts);
    }
    if (converted.text) {
      return converted.text;
    }
    if (beside) {
      try {
        await writeBeside(file.folder, this.engine.outputName(file.name), converted.output);
      } catch (error) {
        return programTexts.cannotCreate;
      }
    } else {
      downloads.push({ path: this.engine.outputName(file.path), blob: converted.output });
    }
    return '';
  }

  // The outputs for download: one file as itself, several as one zip; those
  // of a run that kept them in the worker are collected from there.
  async offerDownloads(downloads, kept) {
    if (downloads.length === 0) {
      return;
    }
    const name = downloads.length === 1 ? downloads[0].path.split('/').pop() : this.texts.zipName;
    if (!kept) {
      download(name, downloads[0].blob);
      return;
    }
    const collected = await this.converter.collect(downloads.map((output) => output.path));
    if (collected.blob) {
      download(name, collected.blob);
    }
  }

  // The run: in list order, stopping at the first file that fails; the
  // outputs before it are kept, the files after it are not touched.
  async run() {
    if (this.running) {
      return;
    }
    performance.mark('mivo-run');
    const files = this.files;
    const rows = this.element('file-rows').rows;
    for (const row of rows) {
      row.classList.remove('failed', 'converted');
      row.removeAttribute('aria-invalid');
      row.cells[1].textContent = '';
    }
    this.showResult('', null);
    if (files.length === 0) {
      this.showResult(this.texts.noFiles, null);
      return;
    }
    this.stopRequested = false;
    this.setRunning(true);
    const writable = await writableFolders(files);
    // Several downloads end in one zip: their outputs stay in the worker.
    const keep = files.filter((file) => !(file.folder && writable.has(file.folder))).length > 1;
    this.keepingOutputs = keep;
    this.converter.begin();
    const downloads = [];
    let failure = null;
    for (let index = 0; index < files.length && !failure; index++) {
      this.showProgress(index, files.length, files[index]);
      const text = this.stopRequested ? this.programTexts.stopped : await this.convertFile(files[index], writable, downloads, keep);
      if (text === this.programTexts.stopped) {
        failure = { text, file: null };
      } else if (text) {
        failure = { text, file: files[index] };
        rows[index].classList.add('failed');
        rows[index].setAttribute('aria-invalid', 'true');
        rows[index].cells[1].textContent = this.shown(text);
        rows[index].scrollIntoView({ block: 'nearest' });
      } else {
        rows[index].classList.add('converted');
        rows[index].cells[1].textContent = this.texts.converted;
        if (this.stopRequested && index + 1 < files.length) {
          failure = { text: this.programTexts.stopped, file: null };
        }
      }
    }
    await this.offerDownloads(downloads, keep);
    this.setRunning(false);
    this.showResult(failure ? this.shown(failure.text) : this.texts.finished, failure ? failure.file : null);
  }
}

createMivoEngine().then((engine) => {
  const page = new Page(engine);
  // The worker and its engine get ready while the user picks the files.
  page.converter.start();
  page.showTexts();
  page.listen();
  document.body.dataset.ready = 'true';
});
