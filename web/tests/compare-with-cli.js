// The page's conversion (the engine as WebAssembly, through the worker's own
// code) against the Linux mivo-convert on the same files: the same text for
// each file, and byte for byte the same output where there is one; and the
// page's look at each file's loudness data against `--report=json`.
//   node compare-with-cli.js --engine mivo-engine.js --conversion conversion.js
//     --convert mivo-convert --sample N FOLDER...
// Every file of each folder's tree is converted; with --sample N, at most N
// of a folder's files, spread over its sorted list.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function options(argv) {
  const given = { folders: [], sample: Infinity };
  for (let i = 2; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--engine' || arg === '--conversion' || arg === '--convert' || arg === '--sample') {
      given[arg.slice(2)] = argv[++i];
    } else {
      given.folders.push(arg);
    }
  }
  given.sample = Number(given.sample);
  return given;
}

function filesOf(folder) {
  const files = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const at = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      files.push(...filesOf(at));
    } else if (entry.isFile()) {
      files.push(at);
    }
  }
  return files.sort();
}

function sampled(files, count) {
  if (files.length <= count) {
    return files;
  }
  return Array.from({ length: count }, (_, i) => files[Math.floor((i * files.length) / count)]);
}

// The CLI on a copy of `file` named `name` in a folder of its own: its
// standard output and its output's bytes (null when it wrote none).
function convertWithCli(convert, file, name, work) {
  const folder = fs.mkdtempSync(path.join(work, 'cli-'));
  const input = path.join(folder, name);
  fs.copyFileSync(file, input);
  const run = childProcess.spawnSync(convert, ['--jobs', '1', '--', input], {
    env: { ...process.env, LC_ALL: 'C.UTF-8', LANGUAGE: '' },
    encoding: 'utf8',
  });
  const outputs = fs.readdirSync(folder).filter((entry) => entry !== name);
  assert(outputs.length <= 1, `${name}: the CLI left ${outputs.join(', ')}`);
  const output = outputs.length ? fs.readFileSync(path.join(folder, outputs[0])) : null;
  return { text: run.stdout.replace(/\n$/, ''), output, outputName: outputs[0] };
}

// The page's steps for one file: the name, the size, the conversion.
async function convertInPage(engine, converter, convertInEngine, finished, file, name) {
  const bytes = fs.readFileSync(file);
  const before = engine.textOfName(name) || engine.textOfSize(bytes.length);
  if (before) {
    return { text: before, output: null };
  }
  const result = await convertInEngine(engine, converter, bytes.length, (view) => view.set(bytes),
                                       (view) => Buffer.from(view));
  return {
    text: result.text || finished,
    output: result.output || null,
    outputName: result.output ? engine.outputName(name) : undefined,
  };
}

// The CLI's report of the file against the page's look at it: the same
// result, and for each kind the same count, largest value and counts of
// each value before and after.
async function compareLevels(given, engine, converter, withFileInEngine, file, name, work) {
  const folder = fs.mkdtempSync(path.join(work, 'report-'));
  const input = path.join(folder, name);
  fs.copyFileSync(file, input);
  const run = childProcess.spawnSync(given.convert, ['--report=json', '--', input],
                                     { env: { ...process.env, LC_ALL: 'C.UTF-8', LANGUAGE: '' }, encoding: 'utf8' });
  const report = JSON.parse(run.stdout);
  const bytes = fs.readFileSync(file);
  const looked = engine.textOfName(name) ? { text: engine.textOfName(name) }
    : await withFileInEngine(engine, bytes.length, (view) => view.set(bytes),
                             (address) => converter.levels(address, bytes.length, 'ja'));
  assert.strictEqual(looked.text, report.result, 'the report\'s result');
  if (looked.text !== '') {
    return;
  }
  Object.values(report.kinds).forEach((kind, index) => {
    const mine = looked.kinds[index];
    assert.strictEqual(mine.count, kind.count, 'a kind\'s count');
    assert.strictEqual(mine.largest, kind.max, 'a kind\'s largest value');
    assert.deepStrictEqual(mine.before, kind.before.slice(0, 128), 'a kind\'s values before');
    assert.deepStrictEqual(mine.after, kind.after, 'a kind\'s values after');
  });
}

async function main() {
  const given = options(process.argv);
  const createEngine = require(path.resolve(given.engine));
  const { convertInEngine, withFileInEngine, withProgramTexts } = require(path.resolve(given.conversion));
  const engine = withProgramTexts(await createEngine());
  const converter = new engine.PageConverter();
  const finished = engine.programTexts.finished;
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mivo-web-compare-'));
  let passed = 0;
  let failed = 0;
  const texts = new Map();
  try {
    for (const folder of given.folders) {
      for (const file of sampled(filesOf(folder), given.sample)) {
        // A stored fuzzer input has no MIDI name; both sides get it as one.
        const base = path.basename(file);
        const name = /\.mid$/i.test(base) ? base : `${base}.mid`;
        const cli = convertWithCli(given.convert, file, name, work);
        const page = await convertInPage(engine, converter, convertInEngine, finished, file, name);
        try {
          assert.strictEqual(page.text, cli.text, 'the text');
          assert.strictEqual(page.outputName, cli.outputName, 'the output name');
          assert(page.output === null ? cli.output === null : cli.output !== null && page.output.equals(cli.output),
                 'the output bytes differ');
          await compareLevels(given, engine, converter, withFileInEngine, file, name, work);
          passed++;
          texts.set(cli.text, (texts.get(cli.text) || 0) + 1);
        } catch (error) {
          failed++;
          console.log(`FAILED ${file}: ${error.message}`);
        }
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  for (const [text, count] of texts) {
    console.log(`${count} x ${text}`);
  }
  // Both outcomes are met, or the comparison proved little.
  if (texts.size < 2 || !texts.has(finished)) {
    console.log('FAILED: the files gave no conversion and no failure both');
    failed++;
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

main();
