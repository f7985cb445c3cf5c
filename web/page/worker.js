// The page's worker: converts the files the page hands over, one message a
// file, so that the page stays responsive during a long run. A file comes as
// the File itself (a reference, nothing copied) and is read straight into
// the engine's memory; its output goes back as a Blob made from there (one
// copy, which the page writes or downloads as it is). A stop ends the
// worker itself (the page terminates it), so a file in progress is never
// half handed back.
'use strict';

let engineReady = null;
let converter = null;

function engine() {
  engineReady ??= createMivoEngine().then(withProgramTexts);
  return engineReady;
}

// The outputs of a run that ends in one zip stay here until it is made, so
// that none goes to the page and back.
let kept = [];

// The kept outputs, named by `paths`, for download: one as itself, several
// as one zip (fflate), stored as they are: MIDI files are small, and a large
// batch is zipped in a moment.
function collectOutputs(id, paths) {
  const outputs = kept;
  kept = [];
  if (outputs.length === 1) {
    self.postMessage({ id, blob: new Blob([outputs[0]], { type: 'audio/midi' }) });
    return;
  }
  const entries = {};
  paths.forEach((path, index) => {
    entries[path] = [outputs[index], { level: 0 }];
  });
  const zipped = fflate.zipSync(entries);
  self.postMessage({ id, blob: new Blob([zipped], { type: 'application/zip' }) });
}

// Makes the engine's memory ready for a file of `size` bytes while the user
// is still choosing: the block is grown and its pages touched once, then
// given back, and the file's own block reuses them. On a first file of
// 100 MB this takes a fifth off the conversion (bench/RESULTS.md).
async function prepareFor(size) {
  const ready = await engine();
  const address = ready._malloc(size + ready.guardSize);
  if (address) {
    ready.HEAPU8.fill(0, address, address + size + ready.guardSize);
    ready._free(address);
  }
}

self.onmessage = async (event) => {
  const { id, file, keep, collect, prepare, begin, levels, language } = event.data;
  if (prepare !== undefined) {
    await prepareFor(prepare);
    return;
  }
  if (begin) {
    kept = [];
    return;
  }
  if (collect) {
    collectOutputs(id, collect);
    return;
  }
  const ready = await engine();
  converter ??= new ready.PageConverter();
  let result;
  try {
    const source = file || levels;
    const fill = (view) => readInto(source, view).catch((error) => {
      throw { readFailure: (error && error.name) || 'NotReadableError' };
    });
    if (levels) {
      // A look at the file's loudness data: converted in memory, counted, nothing kept.
      const looked = await withFileInEngine(ready, levels.size, fill,
                                            (address) => converter.levels(address, levels.size, language));
      self.postMessage({ id, ...looked });
      return;
    }
    // Kept here (a copy out of the engine's memory), or a Blob for the page.
    const takeOutput = keep ? (view) => kept.push(view.slice()) && 'kept'
                            : (view) => new Blob([view], { type: 'audio/midi' });
    result = await convertInEngine(ready, converter, file.size, fill, takeOutput);
  } catch (error) {
    if (error && error.readFailure) {
      // The read failed: the page names the cause.
      self.postMessage({ id, readFailure: error.readFailure });
      return;
    }
    // Only an allocation inside the engine throws (the offset lists of a
    // huge file); the module may be left unusable, so the next file gets a
    // new one.
    result = { text: ready.programTexts.noMemory };
    engineReady = null;
    converter = null;
  }
  self.postMessage({ id, text: result.text, output: result.output === 'kept' ? null : result.output,
                     kept: result.output === 'kept' });
};

// The engine is made ready as soon as the worker starts, before the first file.
engine();
