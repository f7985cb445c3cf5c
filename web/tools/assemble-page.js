// Assembles the page's folder from its sources and the engine's build:
//   node assemble-page.js --engine mivo-engine.js --page web/page
//     --layout res/IDD_MAIN_DIALOG.xrc --fflate node_modules/fflate
//     --license LICENSE --out page/
// The worker is one script made of the engine, fflate and the worker's own
// code, carried as a string and started from a blob: URL, since a page
// opened from the disk may not start a worker from a file. The window's
// labels are read from its layout, so that each text stays defined there.
'use strict';

const fs = require('fs');
const path = require('path');

function options(argv) {
  const named = {};
  for (let i = 2; i < argv.length; i += 2) {
    named[argv[i].replace(/^--/, '')] = argv[i + 1];
  }
  for (const name of ['engine', 'page', 'layout', 'fflate', 'license', 'out']) {
    if (!named[name]) {
      throw new Error(`assemble-page.js: --${name} is missing`);
    }
  }
  return named;
}

// The label of the object named `name` in the layout (wxrc's "__" is "_").
function layoutText(layout, name, element) {
  const object = new RegExp(`<object [^>]*name="${name}"[^>]*>([\\s\\S]*?)</object>`).exec(layout);
  const text = object && new RegExp(`<${element}>([^<]*)</${element}>`).exec(object[1]);
  if (!text) {
    throw new Error(`assemble-page.js: no <${element}> of ${name} in the layout`);
  }
  return text[1].replaceAll('__', '_');
}

function main() {
  const given = options(process.argv);
  const read = (file) => fs.readFileSync(file, 'utf8');
  const out = given.out;
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(path.join(out, 'licenses'), { recursive: true });
  const write = (name, text) => fs.writeFileSync(path.join(out, name), text);

  for (const name of ['index.html', 'page.js', 'style.css', 'README.txt']) {
    write(name, read(path.join(given.page, name)));
  }
  const engine = read(given.engine);
  write('mivo-engine.js', engine);

  const layout = read(given.layout);
  const labels = {
    title: layoutText(layout, 'IDD_MAIN_DIALOG', 'title'),
    convert: layoutText(layout, 'IDC_CONVERT', 'label'),
    stop: layoutText(layout, 'IDC_STOP', 'label'),
  };
  write('labels.js', `// The window's labels (res/IDD_MAIN_DIALOG.xrc); generated, do not edit.\n` +
                     `const kWindowLabels = ${JSON.stringify(labels, null, 2)};\n`);

  const fflate = read(path.join(given.fflate, 'umd', 'index.js'));
  const worker = [engine, fflate, read(path.join(given.page, 'conversion.js')), read(path.join(given.page, 'worker.js'))];
  write('worker-source.js', `// The worker's script (web/page/worker.js with the engine and fflate); generated, do not edit.\n` +
                            `const kWorkerSource = ${JSON.stringify(worker.join('\n;\n'))};\n`);

  write('LICENSE.txt', read(given.license));
  const fflateVersion = JSON.parse(read(path.join(given.fflate, 'package.json'))).version;
  write(path.join('licenses', 'fflate.txt'),
        `fflate ${fflateVersion} (the zip writer, inside worker-source.js)\n\n` + read(path.join(given.fflate, 'LICENSE')));
}

main();
