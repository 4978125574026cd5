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
import path from 'node:path';
import { closeChromium, commandLine, fileUrl, firstPicture, launchChromium, median, openPage,
         sleep, treeTicks } from './common.mjs';

const [webDir, nativeBench, idleArg, runsArg] = commandLine(
  'node measure.mjs BUILD-WEB-DIR NATIVE-BENCH-IMAGES [IDLE-SECONDS [IMAGE-RUNS]]', 2);
const idleSeconds = Number(idleArg || 20);
const imageRuns = Number(runsArg || 1);
const html = path.resolve(webDir, 'kavent.html');

function parseImages(text) {
  const out = {};
  for (const line of text.split('\n')) {
    const m = /^(\w+)_image_us ([\d.]+)/.exec(line.trim());
    if (m) out[m[1]] = Number(m[2]);
  }
  return out;
}

const browser = await launchChromium('measure');
try {
  console.log(`kavent.html: ${fs.statSync(html).size} bytes`);

  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1300, height: 1040 });
    await page.goto(fileUrl(html));
    await firstPicture(page);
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
    await benchPage.goto(fileUrl(path.join(webDir, 'bench_images.html')));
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
  await openPage(page, fileUrl(html));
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
  await closeChromium(browser);
}
