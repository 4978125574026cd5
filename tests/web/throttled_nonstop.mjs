// The nonstop run on a slow machine: Debian's chromium with its CPU slowed
// down four times (a school laptop) must still show an image per frame.
// Fails below 55 images a second over 10 s; prints the share of frames that
// showed no new image. A bare page that puts as many changed rows (121 of
// 480) each frame is measured first: where it does not reach 57 images a
// second slowed down, the machine is too busy to tell, which is said and
// not counted as the page's failure.
//
//   node throttled_nonstop.mjs KAVENT.HTML [SLOWDOWN]
import { closeChromium, commandLine, fileUrl, firstPicture, launchChromium,
         sleep } from './common.mjs';

const [htmlPath, slowArg] = commandLine('node throttled_nonstop.mjs KAVENT.HTML [SLOWDOWN]', 1);
const slowdown = Number(slowArg || 4);
const browser = await launchChromium('throttled');
// Images a second over ms milliseconds, and frames without a new one.
function countImages(ms) {
  return new Promise((resolve) => {
    let frames = 0;
    let missed = 0;
    const shown = () => (window.KaventPage ? KaventPage.presented : window.presented);
    let last = shown();
    const first = last;
    const start = performance.now();
    const tick = () => {
      ++frames;
      if (shown() === last) ++missed;
      last = shown();
      if (performance.now() - start < ms) requestAnimationFrame(tick);
      else resolve({ frames, missed, images: last - first, ms: performance.now() - start });
    };
    requestAnimationFrame(tick);
  });
}
const BARE = `<!doctype html><html><body style="margin:0;background:#000">
<canvas id="c" width="640" height="480"
  style="display:block;margin:auto;width:1280px;height:960px;image-rendering:pixelated"></canvas>
<script>
const g = document.getElementById('c').getContext('2d', { alpha: false });
const pictures = [];
for (let n = 0; n < 16; ++n) {
  const p = new ImageData(640, 480);
  for (let i = 0; i < p.data.length; i += 4) {
    const on = (((i / 4) % 640 + n) & 15) < 2;
    p.data[i] = p.data[i + 1] = on ? 255 : 0; p.data[i + 2] = on ? 85 : 0; p.data[i + 3] = 255;
  }
  pictures.push(p);
}
window.presented = 0;
let n = 0;
const tick = () => {
  g.putImageData(pictures[++n & 15], 0, 0, 0, 160, 640, 121);
  ++window.presented;
  requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
</script></body></html>`;

let status = 1;
try {
  const bare = await browser.newPage();
  await bare.setViewport({ width: 1300, height: 1040 });
  await bare.goto('data:text/html,' + encodeURIComponent(BARE));
  await sleep(1500);
  await bare.emulateCPUThrottling(slowdown);
  await sleep(500);
  const floor = await bare.evaluate(countImages, 5000);
  const floorRate = floor.images / (floor.ms / 1000);
  await bare.close();
  console.log(`bare page at ${slowdown}x CPU throttling: ${floorRate.toFixed(1)} images/s`);

  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1040 });
  await page.goto(fileUrl(htmlPath));
  await firstPicture(page);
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
  const run = await page.evaluate(countImages, 10000);
  const rate = run.images / (run.ms / 1000);
  const missedShare = 100 * run.missed / run.frames;
  console.log(`nonstop run at ${slowdown}x CPU throttling: ${rate.toFixed(1)} images/s, ` +
              `${run.frames} frames in ${(run.ms / 1000).toFixed(1)} s, ` +
              `${missedShare.toFixed(2)} % of them without a new image`);
  if (rate >= 55) {
    status = 0;
  } else if (floorRate < 57) {
    console.log('not judged: the machine is too busy (the bare page shows fewer than 57)');
    status = 0;
  } else {
    console.log('FAILED: fewer than 55 images a second');
  }
} catch (error) {
  console.error(error);
} finally {
  await closeChromium(browser);
}
process.exit(status);
