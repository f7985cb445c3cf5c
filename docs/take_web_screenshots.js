// Screenshots of the browser page for the docs, in both languages: the page
// in headless Chromium (Debian's, through playwright-core) from the disk,
// after a run over three corpus files of which the second is broken.
//   node docs/take_web_screenshots.js [PAGE-FOLDER]   (default build/web/page)
// Writes docs/screenshot-web.png (Japanese) and docs/screenshot-web-en.png,
// then the second file's loudness data: docs/screenshot-web-levels.png and
// docs/screenshot-web-levels-en.png.
'use strict';

const path = require('path');
const url = require('url');
const root = path.resolve(__dirname, '..');
const { chromium } = require(require.resolve('playwright-core', { paths: [path.join(root, 'web')] }));

const page = path.resolve(process.argv[2] || path.join(root, 'build/web/page'));
const corpus = (name) => path.join(root, 'tests/corpus/midi', name);
const files = ['test-c-major-scale.mid', 'test-karaoke-kar.mid', 'test-corrupt-file-missing-byte.mid',
               'test-all-gm-sounds.mid'].map(corpus);

async function shoot(language, output, levelsOutput) {
  const isRoot = process.getuid && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    chromiumSandbox: !isRoot,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           `--lang=${language}`],
  });
  const context = await browser.newContext({ locale: language, acceptDownloads: true,
                                             viewport: { width: 880, height: 560 } });
  const tab = await context.newPage();
  await tab.goto(url.pathToFileURL(path.join(page, 'index.html')).href);
  await tab.waitForSelector('body[data-ready="true"]');
  await tab.setInputFiles('#file-input', files);
  await tab.click('#convert');
  await tab.waitForFunction(() => document.getElementById('result').textContent !== '' &&
                                   !document.getElementById('convert').disabled);
  await tab.screenshot({ path: path.join(root, 'docs', output) });
  await tab.click('#file-rows tr:nth-child(2) button');
  await tab.waitForSelector('#levels figcaption');
  await tab.screenshot({ path: path.join(root, 'docs', levelsOutput), fullPage: true });
  await browser.close();
}

(async () => {
  await shoot('ja-JP', 'screenshot-web.png', 'screenshot-web-levels.png');
  await shoot('en-US', 'screenshot-web-en.png', 'screenshot-web-levels-en.png');
})();
