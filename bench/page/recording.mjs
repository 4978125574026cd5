// What stopping a recording costs the page's picture (not a test; see
// docs/web.md): the experiment mode with the chain pushed to and fro all
// along, "Aufnahme", and after SECONDS a second "Aufnahme"; then the longest
// time between two frames the program handed over (and between two changed
// pictures) until its files are offered, beside the longest in the 5 s
// before the stop. Several pages (an older build) are taken in turn.
//
//   node bench/page/recording.mjs KAVENT.HTML [OTHER.HTML ...] [-s "20 300"]
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { closeChromium, firstPicture, launchChromium, pushChainToAndFro, sleep }
  from '../../tests/web/common.mjs';

const args = process.argv.slice(2);
const pages = args.filter((a) => a.endsWith('.html'));
const at = args.indexOf('-s');
const durations = (at >= 0 ? args[at + 1] : '20 300').split(/\s+/).map(Number);
if (pages.length === 0) {
  console.error('usage: node bench/page/recording.mjs KAVENT.HTML [OTHER.HTML ...] [-s "20 300"]');
  process.exit(2);
}

// The longest intervals since the last reset, kept in the page.
function watch() {
  const w = { frame: 0, picture: 0, lastFrame: 0, lastPicture: 0, frames: 0, pictures: 0 };
  window.gaps = w;
  const nextFrame = KaventPage.nextFrame;
  KaventPage.nextFrame = function (frames) {
    const now = performance.now();
    if (w.lastFrame) w.frame = Math.max(w.frame, now - w.lastFrame);
    w.lastFrame = now;
    ++w.frames;
    return nextFrame(frames);
  };
  const present = KaventPage.present;
  KaventPage.present = function (...a) {
    const now = performance.now();
    if (w.lastPicture) w.picture = Math.max(w.picture, now - w.lastPicture);
    w.lastPicture = now;
    ++w.pictures;
    return present(...a);
  };
}
const reset = () => { window.gaps.frame = 0; window.gaps.picture = 0; };
const read = () => ({ ...window.gaps });

const browser = await launchChromium('recording-bench');
const rows = [];
try {
  for (const seconds of durations) {
    for (const html of pages) {
      for (const p of await browser.pages()) await p.close();
      const page = await browser.newPage();
      await page.setViewport({ width: 1300, height: 1040 });
      await page.goto(pathToFileURL(path.resolve(html)).href);
      await firstPicture(page);
      await sleep(3000);
      await page.evaluate(watch);
      const stopPushing = await pushChainToAndFro(page);
      await page.click('#record');
      await sleep(Math.max(seconds - 5, 0) * 1000);
      await page.evaluate(reset);
      await sleep(5000);
      const before = await page.evaluate(read);
      await page.evaluate(reset);
      const offeredBefore = await page.evaluate(() => KaventPage.offered.length);
      const stop = Date.now();
      await page.click('#record');
      await page.waitForFunction((n) => KaventPage.offered.length >= n + 5, { timeout: 120000 },
                                 offeredBefore);
      const made = Date.now() - stop;
      await sleep(1000);
      const after = await page.evaluate(read);
      await stopPushing();
      rows.push({ seconds, html, before, after, made });
      console.error(`${seconds} s  ${html}: before ${before.frame.toFixed(1)} ms, ` +
                    `from the stop ${after.frame.toFixed(1)} ms, files in ${made} ms`);
    }
  }
  console.log('recording  page'.padEnd(50) + 'floor ms'.padStart(10) + 'stop ms'.padStart(10) +
              'pict. ms'.padStart(10) + 'files ms'.padStart(10));
  for (const r of rows) {
    console.log(`${String(r.seconds).padStart(5)} s    ${r.html}`.padEnd(50) +
                r.before.frame.toFixed(1).padStart(10) + r.after.frame.toFixed(1).padStart(10) +
                r.after.picture.toFixed(1).padStart(10) + String(r.made).padStart(10));
  }
  console.log('floor: the longest time between two frames in the 5 s before the stop; stop: the ' +
              'same from the stop until\n1 s after the last file was offered; pict.: the same ' +
              'between two changed pictures; files: stop -> last file offered');
} finally {
  await closeChromium(browser);
}
