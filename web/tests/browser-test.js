// The page in headless Chromium (Debian's, driven by playwright-core), as a
// user meets it: files handed to the chooser, 変換 pressed, the downloads
// caught and compared byte for byte with mivo-convert's outputs; a broken
// file's text with nothing after it offered; the English page under
// --lang=en-US; keyboard only; axe-core; the outputs written beside their
// inputs in a folder the page may write to; and no request beyond the
// page's own files, in every scene.
//   node browser-test.js --page PAGE-FOLDER --convert mivo-convert
//     --corpus tests/corpus/midi [--chromium /usr/bin/chromium]
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const url = require('url');
const { chromium } = require('playwright-core');
const fflate = require('fflate');

function options(argv) {
  const given = {};
  for (let i = 2; i < argv.length; i += 2) {
    given[argv[i].replace(/^--/, '')] = argv[i + 1];
  }
  given.chromium ??= whichChromium();
  return given;
}

// Chromium on PATH, as a user's may be installed elsewhere than Debian's.
function whichChromium() {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) {
        return candidate;
      }
    }
  }
  throw new Error('browser-test.js: no chromium on PATH (scripts/install-deps.sh installs it)');
}

const given = options(process.argv);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mivo-web-browser-'));
const pageFolder = path.resolve(given.page);
const pageUrl = url.pathToFileURL(path.join(pageFolder, 'index.html')).href;
const corpus = (name) => path.join(given.corpus, name);

// Three good files, a broken one and one more good one.
const good = ['test-c-major-scale.mid', 'test-multichannel-chords-1.mid', 'test-karaoke-kar.mid'].map(corpus);
const broken = corpus('test-corrupt-file-missing-byte.mid');
const afterBroken = corpus('test-all-gm-sounds.mid');

// A format-0 file of about `bytes` bytes: one track of a million note-ons
// of every velocity, then pitch bends, each kind in running status (fewer
// loudness data than an offset list holds).
function largeFile(bytes) {
  const events = Math.floor((bytes - 30) / 3);
  const noteOns = 1 << 20;
  const data = Buffer.alloc(4 + events * 3 + 3);
  let at = 0;
  for (let i = 0; i < events; i++) {
    data[at++] = 0x00;  // the delta time, then the status where it changes
    if (i === 0) {
      data[at++] = 0x90;
    } else if (i === noteOns) {
      data[at++] = 0xe0;
    }
    data[at++] = i % 128;
    data[at++] = (i * 7) % 128;
  }
  const body = Buffer.concat([data.subarray(0, at), Buffer.from([0x00, 0xff, 0x2f, 0x00])]);
  const track = Buffer.alloc(8);
  track.write('MTrk', 0, 'latin1');
  track.writeUInt32BE(body.length, 4);
  const header = Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 96]);
  const file = path.join(work, 'large.mid');
  fs.writeFileSync(file, Buffer.concat([header, track, body]));
  return file;
}

// mivo-convert on a copy of `file`: its text (in the language of `lang`)
// and its output, if any.
function cli(file, lang = 'C.UTF-8') {
  const folder = fs.mkdtempSync(path.join(work, 'cli-'));
  const input = path.join(folder, path.basename(file));
  fs.copyFileSync(file, input);
  const run = childProcess.spawnSync(given.convert, ['--jobs', '1', '--', input], {
    env: { ...process.env, LC_ALL: '', LC_MESSAGES: '', LANGUAGE: '', LANG: lang },
    encoding: 'utf8',
  });
  const output = path.join(folder, 'Mivo_' + path.basename(file));
  return { text: run.stdout.trim(), output: fs.existsSync(output) ? fs.readFileSync(output) : null };
}

// Chromium as the project starts it: headless, no background connections,
// a profile of its own (Playwright's), the sandbox off only for root.
// Playwright emulates a language of its own in every context (en-US) unless
// told one, so each context is given the language the browser was started
// with.
async function launch(lang) {
  const isRoot = process.getuid && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: given.chromium,
    headless: true,
    chromiumSandbox: !isRoot,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           `--lang=${lang}`],
  });
  browser.language = lang;
  return browser;
}

// A page of its own, every request it makes recorded: each must be one of
// the page's own files, or the data: and blob: addresses it makes itself.
async function openPage(browser, allowedPrefix, target = pageUrl, contextOptions = {}, initScript = null) {
  const context = await browser.newContext({ acceptDownloads: true, locale: browser.language, ...contextOptions });
  const page = await context.newPage();
  if (initScript) {
    await page.addInitScript(initScript);
  }
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  // What the page's policy stopped inside the browser never went out.
  const blocked = new Set();
  context.on('requestfailed', (request) => {
    if (['csp', 'net::ERR_BLOCKED_BY_CSP'].includes((request.failure() || {}).errorText)) {
      blocked.add(request.url());
    }
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(target);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  const check = () => {
    const foreign = requests.filter((address) => !address.startsWith(allowedPrefix) && !blocked.has(address) &&
                                                 !address.startsWith('data:') && !address.startsWith('blob:'));
    assert.deepStrictEqual(foreign, [], 'requests outside the page\'s folder');
    assert(requests.some((address) => address.endsWith('/mivo-engine.js')), 'the requests were not recorded');
    assert.deepStrictEqual(errors, [], 'errors on the page');
  };
  return { context, page, check, blocked };
}

async function resultText(page) {
  await page.waitForFunction(() => document.getElementById('result').textContent !== '' &&
                                   !document.getElementById('convert').disabled, null, { timeout: 60000 });
  return page.textContent('#result');
}

// Presses 変換 and gathers every download the run hands over: the page
// marks each hand-over (User Timing "mivo-download"), and the browser's
// download events, which may come later on a busy machine, are awaited
// until there are as many.
async function convertAndCatch(page, press) {
  const downloads = [];
  const onDownload = (download) => downloads.push(download);
  page.on('download', onDownload);
  const handedOver = () => page.evaluate(() => performance.getEntriesByName('mivo-download', 'mark').length);
  const before = await handedOver();
  await press();
  const text = await resultText(page);
  const expected = (await handedOver()) - before;
  for (let waited = 0; downloads.length < expected && waited < 30000; waited += 100) {
    await page.waitForTimeout(100);
  }
  page.off('download', onDownload);
  assert.strictEqual(downloads.length, expected, 'the downloads the page handed over');
  const files = [];
  for (const download of downloads) {
    files.push({ name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) });
  }
  return { text, files };
}

const pageFolderPrefix = url.pathToFileURL(pageFolder).href + '/';

const scenes = {
  async 'several files give one zip, byte for byte the CLI\'s outputs'(browser) {
    const { page, check, context } = await openPage(browser, pageFolderPrefix);
    assert.strictEqual(await page.textContent('#convert'), '変換');
    await page.setInputFiles('#file-input', good);
    assert.strictEqual(await page.locator('#file-rows tr').count(), good.length);
    const { text, files } = await convertAndCatch(page, () => page.click('#convert'));
    assert.strictEqual(text, cli(good[0]).text);
    assert.deepStrictEqual(files.map((file) => file.name), ['Mivo_MIDI.zip']);
    const entries = fflate.unzipSync(new Uint8Array(files[0].bytes));
    assert.deepStrictEqual(Object.keys(entries), good.map((file) => 'Mivo_' + path.basename(file)));
    for (const file of good) {
      assert(Buffer.from(entries['Mivo_' + path.basename(file)]).equals(cli(file).output), file);
    }
    check();
    await context.close();
  },

  async 'one file is downloaded as itself, where the browser has no folder picker'(browser) {
    // As in a browser without the File System Access API.
    const { page, check, context } = await openPage(browser, pageFolderPrefix, pageUrl, {},
                                                    () => { delete window.showDirectoryPicker; });
    assert(await page.locator('#open-folder').isHidden());
    await page.setInputFiles('#file-input', [good[1]]);
    const { text, files } = await convertAndCatch(page, () => page.click('#convert'));
    assert.strictEqual(text, '終了しました');
    assert.strictEqual(files.length, 1);
    assert.strictEqual(files[0].name, 'Mivo_' + path.basename(good[1]));
    assert(files[0].bytes.equals(cli(good[1]).output));
    check();
    await context.close();
  },

  async 'dropped files are listed in drop order and replace the list'(browser) {
    const { page, check, context } = await openPage(browser, pageFolderPrefix);
    await page.setInputFiles('#file-input', [good[0]]);
    // A drop as the browser delivers one: a DataTransfer of Files.
    const drop = (files) => page.evaluate((given) => {
      const transfer = new DataTransfer();
      for (const [name, base64] of given) {
        transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
      }
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files.map((file) => [path.basename(file), fs.readFileSync(file).toString('base64')]));
    await drop([good[2], good[1]]);
    await page.waitForFunction(() => document.querySelectorAll('#file-rows tr').length === 2);
    assert.deepStrictEqual(await page.locator('#file-rows td:first-child').allTextContents(),
                           [good[2], good[1]].map((file) => path.basename(file)));
    const { text, files } = await convertAndCatch(page, () => page.click('#convert'));
    assert.strictEqual(text, '終了しました');
    const entries = fflate.unzipSync(new Uint8Array(files[0].bytes));
    for (const file of [good[2], good[1]]) {
      assert(Buffer.from(entries['Mivo_' + path.basename(file)]).equals(cli(file).output), file);
    }
    check();
    await context.close();
  },

  async 'a broken file shows its text and nothing after it is offered'(browser) {
    const { page, check, context } = await openPage(browser, pageFolderPrefix);
    await page.setInputFiles('#file-input', [good[0], broken, afterBroken]);
    const { text, files } = await convertAndCatch(page, () => page.click('#convert'));
    const expected = cli(broken);
    assert.strictEqual(expected.output, null);
    assert.strictEqual(text, expected.text);
    assert.notStrictEqual(text, '終了しました');
    assert.deepStrictEqual(files.map((file) => file.name), ['Mivo_' + path.basename(good[0])]);
    assert(files[0].bytes.equals(cli(good[0]).output));
    const rows = page.locator('#file-rows tr');
    assert.deepStrictEqual(await rows.evaluateAll((all) => all.map((row) => row.className)),
                           ['converted', 'failed', '']);
    assert.strictEqual(await rows.nth(1).locator('td').nth(1).textContent(), expected.text);
    assert.strictEqual(await page.textContent('#failed-file'), path.basename(broken));
    check();
    await context.close();
  },

  async 'the page\'s policy refuses a request elsewhere, and one is never made'(browser) {
    const { page, check, context, blocked } = await openPage(browser, pageFolderPrefix);
    const refused = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (event) => violations.push(event.violatedDirective));
      const fetched = await fetch('http://127.0.0.1:9/x').then(() => 'fetched', () => 'refused');
      const image = new Image();
      image.src = 'http://127.0.0.1:9/x.png';
      await new Promise((resolve) => { image.onerror = resolve; image.onload = resolve; });
      await new Promise((resolve) => setTimeout(resolve, 100));
      return { fetched, violations };
    });
    assert.strictEqual(refused.fetched, 'refused');
    assert.deepStrictEqual(refused.violations.sort(), ['connect-src', 'img-src']);
    // The image's request was stopped by the policy (the fetch never became one).
    assert.deepStrictEqual([...blocked], ['http://127.0.0.1:9/x.png']);
    check();
    await context.close();
  },

  async 'a name without .mid is refused with the programs\' text'(browser) {
    const { page, check, context } = await openPage(browser, pageFolderPrefix);
    const renamed = path.join(work, 'song.txt');
    fs.copyFileSync(good[0], renamed);
    await page.setInputFiles('#file-input', [renamed]);
    const { text, files } = await convertAndCatch(page, () => page.click('#convert'));
    assert.strictEqual(text, cli(renamed).text);
    assert.strictEqual(text, 'ＭＩＤファイルを指定して下さい');
    assert.deepStrictEqual(files, []);
    check();
    await context.close();
  },

  async 'keyboard only: the chooser, then Space on 変換'(browser) {
    const { page, check, context } = await openPage(browser, pageFolderPrefix);
    await page.keyboard.press('Tab');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'file-input');
    // Playwright takes the chooser over once it is listened for, which it
    // settles with the browser in a moment of its own.
    const chooser = new Promise((resolve) => page.once('filechooser', resolve));
    await page.waitForTimeout(300);
    await page.keyboard.press('Enter');
    await (await chooser).setFiles([good[2]]);
    // The folder picker's button is there only where the browser has a picker.
    assert.strictEqual(await page.locator('#open-folder').isVisible(),
                       await page.evaluate(() => typeof window.showDirectoryPicker === 'function'));
    // Past the folder picker (where there is one) to the button.
    for (let presses = 0; presses < 3 && await page.evaluate(() => document.activeElement.id) !== 'convert';
         presses++) {
      await page.keyboard.press('Tab');
    }
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'convert');
    const { text, files } = await convertAndCatch(page, () => page.keyboard.press('Space'));
    assert.strictEqual(text, '終了しました');
    assert(files[0].bytes.equals(cli(good[2]).output));
    // The result is announced.
    assert.strictEqual(await page.getAttribute('#status', 'aria-live'), 'polite');
    check();
    await context.close();
  },

  async 'a row\'s loudness data, before and after, as the report counts them'(browser) {
    const { page, check, context } = await openPage(browser, pageFolderPrefix);
    await page.setInputFiles('#file-input', [good[2], broken]);
    await page.keyboard.press('Tab');
    await page.click('#file-rows tr:first-child button');
    await page.waitForSelector('#levels figcaption');
    const report = JSON.parse(childProcess.spawnSync(given.convert, ['--report=json', '--', good[2]],
                                                     { encoding: 'utf8' }).stdout);
    const names = ['音量', 'エクスプレッション', 'ノートオン', 'ノートオフ'];
    const expected = Object.values(report.kinds).map((kind, i) => `${names[i]}: 個数 ${kind.count}, 最大 ${kind.max}`);
    assert.deepStrictEqual(await page.locator('#levels figcaption').allTextContents(), expected);
    // Each histogram is named by its figures, and has a column for every value that occurs.
    assert.deepStrictEqual(await page.locator('#levels svg').evaluateAll((all) => all.map((svg) =>
      svg.getAttribute('aria-label'))), expected);
    const columns = Object.values(report.kinds).reduce((sum, kind) =>
      sum + kind.before.slice(0, 128).filter((count) => count > 0).length + kind.after.filter((count) => count > 0).length, 0);
    assert.strictEqual(await page.locator('#levels rect').count(), columns);
    // Esc closes it and gives the focus back to the row's button.
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'levels-close');
    await page.keyboard.press('Escape');
    assert(await page.locator('#levels').isHidden());
    assert.strictEqual(await page.evaluate(() => document.activeElement.closest('tr') ===
                                                 document.querySelector('#file-rows tr:first-child')), true);
    // A file that would not convert shows its text instead.
    await page.click('#file-rows tr:nth-child(2) button');
    await page.waitForSelector('#levels .levels-failure');
    assert.strictEqual(await page.textContent('#levels .levels-failure'), cli(broken).text);
    check();
    await context.close();
  },

  async '中止 during a large file: the page answers, stops, offers nothing; then converts it'(browser) {
    const large = largeFile(80 << 20);
    const { page, check, context } = await openPage(browser, pageFolderPrefix);
    await page.setInputFiles('#file-input', [large]);
    const { text, files } = await convertAndCatch(page, async () => {
      await page.click('#convert');
      // The run is under way, and the page answers while the worker converts.
      assert(await page.locator('#progress').isVisible());
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'stop');
      assert.strictEqual(await page.textContent('#progress-count'), '1 / 1');
      await page.click('#stop');
    });
    assert.strictEqual(text, '中止しました');
    assert.deepStrictEqual(files, []);
    assert.strictEqual(await page.textContent('#file-rows td:nth-child(2)'), '');
    // The same list converts afterwards, in a new worker.
    const again = await convertAndCatch(page, () => page.click('#convert'));
    assert.strictEqual(again.text, '終了しました');
    assert(again.files[0].bytes.equals(cli(large).output));
    check();
    await context.close();
  },

  async 'axe-core finds no A or AA violation'(browser) {
    // The test's own script is let in past the page's policy.
    const { page, check, context } = await openPage(browser, pageFolderPrefix, pageUrl, { bypassCSP: true });
    const axe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    const audit = async (state) => {
      await page.evaluate(axe);
      const results = await page.evaluate(() => window.axe.run(document, {
        runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
      }));
      const violations = results.violations.map((violation) => `${violation.id}: ${violation.help}`);
      assert.deepStrictEqual(violations, [], `violations ${state}`);
    };
    await audit('on the empty page');
    await page.setInputFiles('#file-input', [good[0], broken]);
    await convertAndCatch(page, () => page.click('#convert'));
    await audit('after a failed run');
    await page.click('#file-rows tr:first-child button');
    await page.waitForSelector('#levels figcaption');
    await audit('with a file\'s loudness data shown');
    check();
    await context.close();
  },
};

// English where the browser's language is not Japanese, with the programs'
// English texts.
const englishScenes = {
  async 'the English page under --lang=en-US'(browser) {
    const { page, check, context } = await openPage(browser, pageFolderPrefix);
    assert.strictEqual(await page.evaluate(() => navigator.language), 'en-US');
    assert.strictEqual(await page.getAttribute('html', 'lang'), 'en');
    assert.strictEqual(await page.textContent('#convert'), 'Convert');
    assert.strictEqual(await page.textContent('#stop'), 'Stop');
    await page.setInputFiles('#file-input', [good[0], broken]);
    const { text, files } = await convertAndCatch(page, () => page.click('#convert'));
    assert.strictEqual(text, cli(broken, 'en_US.UTF-8').text);
    assert.match(text, /^[ -~]+$/);
    assert.strictEqual(files.length, 1);
    await page.setInputFiles('#file-input', [good[1]]);
    assert.strictEqual((await convertAndCatch(page, () => page.click('#convert'))).text,
                       cli(good[1], 'en_US.UTF-8').text);
    check();
    await context.close();
  },
};

// Served from 127.0.0.1 (any static host), where the browser lets the page
// write into a folder: the folder picker is handed a folder of the page's
// private file system holding the inputs, and each output must appear beside
// its input, whole.
function serve(folder) {
  const server = http.createServer((request, response) => {
    const file = path.join(folder, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
    response.writeHead(200, { 'Content-Type': (types[path.extname(file)] || 'application/octet-stream') +
                                              '; charset=utf-8' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const servedScenes = {
  async 'a picked folder: each output written beside its input'(browser, origin) {
    const { page, check, context } = await openPage(browser, origin + '/', origin + '/index.html');
    const inputs = { 'b.mid': good[0], 'Mivo_old.mid': good[1], 'sub/a.MID': good[2], 'note.txt': good[0] };
    await page.evaluate(async (files) => {
      const root = await navigator.storage.getDirectory();
      const folder = await root.getDirectoryHandle('songs', { create: true });
      for (const [name, base64] of Object.entries(files)) {
        const parts = name.split('/');
        let at = folder;
        for (const part of parts.slice(0, -1)) {
          at = await at.getDirectoryHandle(part, { create: true });
        }
        const writable = await (await at.getFileHandle(parts.at(-1), { create: true })).createWritable();
        await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
        await writable.close();
      }
      window.showDirectoryPicker = async () => folder;
    }, Object.fromEntries(Object.entries(inputs).map(([name, file]) => [name, fs.readFileSync(file).toString('base64')])));
    await page.click('#open-folder');
    await page.waitForFunction(() => document.querySelectorAll('#file-rows tr').length > 0);
    // Its own files in name order, outputs left out, then the subfolder.
    assert.deepStrictEqual(await page.locator('#file-rows td:first-child').allTextContents(),
                           ['songs/b.mid', 'songs/sub/a.MID']);
    const { text, files } = await convertAndCatch(page, () => page.click('#convert'));
    assert.strictEqual(text, '終了しました');
    assert.deepStrictEqual(files, []);
    const written = await page.evaluate(async () => {
      const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('songs');
      const read = async (at, name) => {
        const bytes = new Uint8Array(await (await (await at.getFileHandle(name)).getFile()).arrayBuffer());
        return btoa(String.fromCharCode(...bytes));
      };
      return { 'Mivo_b.mid': await read(folder, 'Mivo_b.mid'),
               'sub/Mivo_a.mid': await read(await folder.getDirectoryHandle('sub'), 'Mivo_a.mid') };
    });
    assert(Buffer.from(written['Mivo_b.mid'], 'base64').equals(cli(good[0]).output));
    assert(Buffer.from(written['sub/Mivo_a.mid'], 'base64').equals(cli(good[2]).output));
    check();
    await context.close();
  },
};

async function runScenes(browser, table, ...extra) {
  let passed = 0;
  let failed = 0;
  for (const [name, scene] of Object.entries(table)) {
    try {
      await scene(browser, ...extra);
      passed++;
      console.log(`ok: ${name}`);
    } catch (error) {
      failed++;
      console.log(`FAILED: ${name}\n${error.stack}`);
    }
  }
  return { passed, failed };
}

async function main() {
  const totals = { passed: 0, failed: 0 };
  const add = (counts) => {
    totals.passed += counts.passed;
    totals.failed += counts.failed;
  };
  try {
    let browser = await launch('ja-JP');
    add(await runScenes(browser, scenes));
    const server = await serve(pageFolder);
    add(await runScenes(browser, servedScenes, `http://127.0.0.1:${server.address().port}`));
    server.close();
    await browser.close();
    browser = await launch('en-US');
    add(await runScenes(browser, englishScenes));
    await browser.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${totals.passed} passed, ${totals.failed} failed`);
  process.exitCode = totals.failed === 0 ? 0 : 1;
}

main();
