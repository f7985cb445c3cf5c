// The browser page against the native program on the same files, in
// interleaved rounds: each round runs `mivo-convert --jobs 1` (and its
// default) on the file or batch, then the page in headless Chromium, opened
// anew from the disk, from pressing 変換 to the download handed over (the
// browser's download event; one file as itself, a batch as one zip).
// Afterwards, in a browser of its own, the peak resident memory of each of
// Chromium's processes over one conversion of the file.
//   node bench/web_rounds.js --page PAGE --convert mivo-convert --rounds N
//     [--chromium PATH] (--file FILE | --batch FOLDER)
// Figures only; nothing passes or fails.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const url = require('url');
const root = path.resolve(__dirname, '..');
const { chromium } = require(require.resolve('playwright-core', { paths: [path.join(root, 'web')] }));

function options(argv) {
  const given = { rounds: '5', chromium: '/usr/bin/chromium' };
  for (let i = 2; i < argv.length; i += 2) {
    given[argv[i].replace(/^--/, '')] = argv[i + 1];
  }
  given.rounds = Number(given.rounds);
  return given;
}

const given = options(process.argv);
const inputs = given.file ? [path.resolve(given.file)]
  : fs.readdirSync(given.batch).filter((name) => /\.mid$/.test(name) && !name.startsWith('Mivo_')).sort()
    .map((name) => path.resolve(given.batch, name));
const bytes = inputs.reduce((sum, file) => sum + fs.statSync(file).size, 0);

function launch() {
  const isRoot = process.getuid && process.getuid() === 0;
  return chromium.launch({
    executablePath: given.chromium,
    chromiumSandbox: !isRoot,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           '--lang=ja'],
  });
}

function timeNative(args) {
  const start = process.hrtime.bigint();
  const run = childProcess.spawnSync(given.convert, [...args, '--', ...inputs], { env: { ...process.env, LC_ALL: 'C.UTF-8' } });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (run.status !== 0) {
    throw new Error(`mivo-convert failed: ${run.stdout}${run.stderr}`);
  }
  return seconds;
}

async function openPage(context) {
  const page = await context.newPage();
  await page.goto(url.pathToFileURL(path.join(path.resolve(given.page), 'index.html')).href);
  await page.waitForSelector('body[data-ready="true"]');
  await page.setInputFiles('#file-input', inputs);
  // A user's moment between choosing the files and pressing 変換, in which
  // the worker readies its memory for them.
  await page.waitForTimeout(1000);
  return page;
}

// From the press to the download handed over: as the test sees it (the
// browser's download event) and as the page marks it (its click on the
// download's link, User Timing marks "mivo-run" and "mivo-download").
async function timePage(context, beforeClose = () => {}) {
  const page = await openPage(context);
  const downloaded = page.waitForEvent('download', { timeout: 600000 });
  const start = process.hrtime.bigint();
  await page.click('#convert');
  const download = await downloaded;
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const result = await page.waitForFunction(() => document.getElementById('result').textContent, null,
                                            { timeout: 600000 });
  if ((await result.jsonValue()) !== '終了しました') {
    throw new Error(`the page reported ${await result.jsonValue()}`);
  }
  const marked = await page.evaluate(() => {
    const mark = (name) => performance.getEntriesByName(name, 'mark')[0].startTime;
    return (mark('mivo-download') - mark('mivo-run')) / 1000;
  });
  await download.delete();
  beforeClose();
  await page.close();
  return { seconds, marked };
}

function descendants(pid) {
  const children = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === pid) {
        children.push(Number(entry), ...descendants(Number(entry)));
      }
    } catch (error) {
      // gone meanwhile
    }
  }
  return children;
}

function processIds() {
  return fs.readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).map(Number);
}

function isBrowserProcess(pid) {
  try {
    const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    return command.includes('chromium') && command.includes('--remote-debugging-pipe') && !command.includes('--type=');
  } catch (error) {
    return false;
  }
}

function peakOf(pid) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    const kind = (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/) || [, 'browser'])[1];
    return { pid, kind, peak: Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) * 1024 };
  } catch (error) {
    return null;
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (seconds) => `${(seconds * 1000).toFixed(0)} ms`;

async function main() {
  console.log(`cpu: ${fs.readFileSync('/proc/cpuinfo', 'utf8').match(/model name\s*:\s*(.*)/)[1]}; ` +
              `load average ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  console.log(`${inputs.length} file(s), ${bytes.toLocaleString('en')} bytes; ${given.rounds} interleaved rounds`);
  const browser = await launch();
  const context = await browser.newContext({ acceptDownloads: true, locale: 'ja-JP' });
  await timePage(context);  // warm-up: the disk cache and the browser's first start
  timeNative(['--jobs', '1']);
  const times = { jobs1: [], defaultJobs: [], page: [], marked: [] };
  for (let round = 0; round < given.rounds; round++) {
    times.jobs1.push(timeNative(['--jobs', '1']));
    times.defaultJobs.push(timeNative([]));
    const { seconds, marked } = await timePage(context);
    times.page.push(seconds);
    times.marked.push(marked);
  }
  await browser.close();
  const ratios = times.page.map((seconds, i) => seconds / times.jobs1[i]);
  const markedRatios = times.marked.map((seconds, i) => seconds / times.jobs1[i]);
  console.log(`mivo-convert --jobs 1   median ${ms(median(times.jobs1))} (${times.jobs1.map(ms).join(', ')})`);
  console.log(`mivo-convert (default)  median ${ms(median(times.defaultJobs))}`);
  console.log(`page, 変換 to download  median ${ms(median(times.page))} (${times.page.map(ms).join(', ')}); ` +
              `${(bytes / 2 ** 20 / median(times.page)).toFixed(0)} MiB/s`);
  console.log(`page / --jobs 1, round by round: median ${median(ratios).toFixed(2)} ` +
              `(${ratios.map((ratio) => ratio.toFixed(2)).join(', ')})`);
  console.log(`page's own marks, 変換 to its click on the download: median ${ms(median(times.marked))}; ` +
              `/ --jobs 1: median ${median(markedRatios).toFixed(2)} ` +
              `(${markedRatios.map((ratio) => ratio.toFixed(2)).join(', ')})`);

  // Peak memory: a browser of its own (the Chromium process that was not
  // there before it), one conversion.
  const earlier = new Set(processIds());
  const fresh = await launch();
  const freshContext = await fresh.newContext({ acceptDownloads: true, locale: 'ja-JP' });
  const browserPid = processIds().find((pid) => !earlier.has(pid) && isBrowserProcess(pid));
  const before = descendants(browserPid).map(peakOf).filter(Boolean);
  let peaks = [];
  await timePage(freshContext, () => {
    peaks = [peakOf(browserPid), ...descendants(browserPid).map(peakOf)].filter(Boolean);
  });
  const renderer = peaks.filter((peak) => peak.kind === 'renderer').sort((a, b) => b.peak - a.peak)[0] ||
                   { peak: 0 };
  const mib = (value) => `${(value / 2 ** 20).toFixed(0)} MiB`;
  console.log(`peak RSS: page's renderer (page and worker) ${mib(renderer.peak)}; every Chromium process ` +
              `together at most ${mib(peaks.reduce((sum, peak) => sum + peak.peak, 0))} ` +
              `(${peaks.map((peak) => `${peak.kind} ${mib(peak.peak)}`).join(', ')}); ` +
              `before the page: ${before.length} processes`);
  await fresh.close();
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
