// The nonstop run on a slow machine: Debian's chromium with its CPU slowed
// down four times (a school laptop) must still show an image per frame.
// Fails below 55 images a second over 10 s; prints the share of frames that
// showed no new image.
//
//   node throttled_nonstop.mjs KAVENT.HTML [SLOWDOWN]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [htmlPath, slowArg] = process.argv.slice(2);
if (!htmlPath) {
  console.error('usage: node throttled_nonstop.mjs KAVENT.HTML [SLOWDOWN]');
  process.exit(2);
}
const slowdown = Number(slowArg || 4);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kavent-throttled-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
let status = 1;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1040 });
  await page.goto(pathToFileURL(path.resolve(htmlPath)).href);
  await page.waitForFunction(() => KaventPage.presented > 0, { timeout: 20000 });
  await sleep(3000);
  await page.emulateCPUThrottling(slowdown);
  await page.focus('#screen');
  // " Startwerte " -> "Puls von links", then "Rechenservice" -> "Nonstop - Lauf".
  const keys = ['Escape', 'Escape', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'Enter',
                'ArrowDown', 'Enter', 'Escape', ...Array(6).fill('ArrowRight'), 'Enter',
                ...Array(9).fill('ArrowDown'), 'Enter'];
  for (const key of keys) {
    await page.keyboard.press(key);
    await sleep(150);
  }
  await sleep(1000);
  const run = await page.evaluate(() => new Promise((resolve) => {
    let frames = 0;
    let missed = 0;
    let last = KaventPage.presented;
    const first = last;
    const start = performance.now();
    const tick = () => {
      ++frames;
      if (KaventPage.presented === last) ++missed;
      last = KaventPage.presented;
      if (performance.now() - start < 10000) requestAnimationFrame(tick);
      else resolve({ frames, missed, images: last - first, ms: performance.now() - start });
    };
    requestAnimationFrame(tick);
  }));
  const rate = run.images / (run.ms / 1000);
  const missedShare = 100 * run.missed / run.frames;
  console.log(`nonstop run at ${slowdown}x CPU throttling: ${rate.toFixed(1)} images/s, ` +
              `${run.frames} frames in ${(run.ms / 1000).toFixed(1)} s, ` +
              `${missedShare.toFixed(2)} % of them without a new image`);
  status = rate >= 55 ? 0 : 1;
  if (status !== 0) console.log('FAILED: fewer than 55 images a second');
} catch (error) {
  console.error(error);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
