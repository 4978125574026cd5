// The web page's figures (docs/web.md), measured in Debian's chromium,
// headless, on this machine. Not a test: it prints what it measured.
//
//   node measure.mjs BUILD-WEB-DIR NATIVE-BENCH-IMAGES [IDLE-SECONDS [IMAGE-RUNS]]
//
// - the size of kavent.html;
// - from opening the file to the first picture, median of 5 loads;
// - one wave image and one formula image in the browser (bench_images.html)
//   against the native bench_images, run one after the other, IMAGE-RUNS
//   times (default 1), then the median of the runs' ratios;
// - the CPU of all of chromium's processes while the program idles in its
//   main loop (default 20 s).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [webDir, nativeBench, idleArg, runsArg] = process.argv.slice(2);
if (!nativeBench) {
  console.error(
    'usage: node measure.mjs BUILD-WEB-DIR NATIVE-BENCH-IMAGES [IDLE-SECONDS [IMAGE-RUNS]]');
  process.exit(2);
}
const idleSeconds = Number(idleArg || 20);
const imageRuns = Number(runsArg || 1);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const html = path.resolve(webDir, 'kavent.html');

function parseImages(text) {
  const out = {};
  for (const line of text.split('\n')) {
    const m = /^(\w+)_image_us ([\d.]+)/.exec(line.trim());
    if (m) out[m[1]] = Number(m[2]);
  }
  return out;
}

// utime + stime of a process and all its descendants, in clock ticks.
function treeTicks(root) {
  const parent = new Map();
  const ticks = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(pid), Number(fields[1]));
      ticks.set(Number(pid), Number(fields[11]) + Number(fields[12]));
    } catch (error) {
      // gone meanwhile
    }
  }
  let sum = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p)) {
      if (p === root) {
        sum += t;
        break;
      }
      if (!parent.has(p)) break;
    }
  }
  return sum;
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kavent-measure-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
try {
  console.log(`kavent.html: ${fs.statSync(html).size} bytes`);

  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1300, height: 1040 });
    await page.goto(pathToFileURL(html).href);
    await page.waitForFunction(() => KaventPage.presented > 0, { timeout: 20000 });
    firsts.push(await page.evaluate(() => KaventPage.firstPictureMs));
    await page.close();
  }
  console.log(`open to first picture: median ${median(firsts).toFixed(0)} ms ` +
              `(${firsts.map((t) => t.toFixed(0)).join(', ')})`);

  const ratios = { wave: [], formula: [] };
  for (let run = 0; run < imageRuns; ++run) {
    const native = parseImages(execFileSync(path.resolve(nativeBench), { encoding: 'utf8' }));
    const benchPage = await browser.newPage();
    let printed = '';
    benchPage.on('console', (m) => { printed += m.text() + '\n'; });
    await benchPage.goto(pathToFileURL(path.resolve(webDir, 'bench_images.html')).href);
    for (let i = 0; i < 600 && !/formula_image_us/.test(printed); ++i) await sleep(100);
    await benchPage.close();
    const web = parseImages(printed);
    for (const kind of ['wave', 'formula']) {
      ratios[kind].push(web[kind] / native[kind]);
      console.log(`${kind} image: browser ${web[kind]} us, native ${native[kind]} us, ` +
                  `ratio ${(web[kind] / native[kind]).toFixed(2)}`);
    }
  }
  if (imageRuns > 1) {
    for (const kind of ['wave', 'formula']) {
      console.log(`${kind} image: median ratio ${median(ratios[kind]).toFixed(2)} of ` +
                  `${imageRuns} runs (${ratios[kind].map((r) => r.toFixed(2)).join(', ')})`);
    }
  }

  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1040 });
  await page.goto(pathToFileURL(html).href);
  await page.waitForFunction(() => KaventPage.presented > 0, { timeout: 20000 });
  await sleep(800);
  await page.focus('#screen');
  await page.keyboard.press('Escape');  // out of the experiment mode: the main loop waits
  // The browser goes on optimising the program's code in the background for
  // a few seconds after the start; that is not the idle program's cost.
  await sleep(8000);
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const root = browser.process().pid;
  const before = treeTicks(root);
  const presentedBefore = await page.evaluate(() => KaventPage.presented);
  await sleep(idleSeconds * 1000);
  const used = (treeTicks(root) - before) / hz;
  const presented = (await page.evaluate(() => KaventPage.presented)) - presentedBefore;
  console.log(`idle in the main loop: ${(100 * used / idleSeconds).toFixed(2)} % of one core ` +
              `over ${idleSeconds} s, all of chromium's processes; ${presented} pictures shown`);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
