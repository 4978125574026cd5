// The page's cost in each state a lesson leaves it in, beside a bare page
// doing the least it can for the same state (not a test; see docs/web.md).
// Debian's chromium, headless, as the tests run it; CPU is utime + stime of
// all of chromium's processes (/proc), as a share of one core.
//
//   node bench/page/figures.mjs KAVENT.HTML [-s SECONDS] [-r REPEATS] [-n LOADS]
//     -s  seconds measured per state (20)
//     -r  how often the states are measured; medians are printed (1; 0: only
//         the first picture)
//     -n  loads for navigation -> first picture, page and bare taken in turn (9)
//
// States: the page as opened (the experiment mode, chain at rest), the main
// loop idle, a pull-down menu open, the nonstop run (a pulse travelling);
// floors: a bare page with a canvas and nothing running, and a bare page
// that puts 60 changed 640 x 480 pictures a second on its canvas.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { closeChromium, firstPicture, launchChromium, median, sleep,
         treeTicks } from '../../tests/web/common.mjs';

const args = process.argv.slice(2);
const option = (flag, fallback) => {
  const i = args.indexOf(flag);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const html = args.find((a) => a.endsWith('.html'));
if (!html) {
  console.error('usage: node bench/page/figures.mjs KAVENT.HTML [-s SECONDS] [-r REPEATS] [-n LOADS]');
  process.exit(2);
}
const seconds = option('-s', 20);
const repeats = option('-r', 1);
const loads = option('-n', 9);

// The bare pages, from disk like kavent.html.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kavent-figures-'));
const bareHead = `<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;height:100%;background:#000}
canvas{display:block;margin:auto;width:1280px;height:960px;image-rendering:pixelated}</style>
</head><body><canvas id="c" width="640" height="480"></canvas><script>
const g = document.getElementById('c').getContext('2d', { alpha: false });
// Sixteen pictures, bars that move by a pixel each time, made before they
// are needed, so that the moving page costs only their putting.
const pictures = [];
function make(n) {
  const picture = new ImageData(640, 480);
  const d = picture.data;
  for (let y = 0; y < 480; ++y) {
    for (let x = 0; x < 640; ++x) {
      const i = 4 * (y * 640 + x);
      const on = ((x + n) & 15) < 2;
      d[i] = on ? 255 : 0; d[i + 1] = on ? 255 : 0; d[i + 2] = on ? 85 : 0; d[i + 3] = 255;
    }
  }
  return picture;
}
window.firstPictureMs = null;
window.presented = 0;
function draw(n) {
  if (!pictures[n & 15]) pictures[n & 15] = make(n & 15);
  g.putImageData(pictures[n & 15], 0, 0);
  ++window.presented;
  if (window.firstPictureMs === null) window.firstPictureMs = performance.now();
}
`;
const bareStill = path.join(work, 'bare-still.html');
fs.writeFileSync(bareStill, bareHead + 'draw(0);\n</script></body></html>\n');
const bareMoving = path.join(work, 'bare-moving.html');
fs.writeFileSync(bareMoving, bareHead + `draw(0);
for (let n = 1; n < 16; ++n) pictures[n] = make(n);
let n = 0;
const tick = () => { draw(++n); requestAnimationFrame(tick); };
requestAnimationFrame(tick);
</script></body></html>\n`);

// A third floor for the first picture: a bare page that carries the
// program's code as kavent.html does, unpacks and compiles it as loader.js
// does, and then draws, running none of it. What the page takes beyond this
// is its own start: its script, the runtime, the program's first image.
const codeElement = /<script type="application\/octet-stream" id="kavent-wasm">[^<]*<\/script>/
  .exec(fs.readFileSync(html, 'utf8'));
const bareCode = codeElement && path.join(work, 'bare-code.html');
if (bareCode) {
  fs.writeFileSync(bareCode, bareHead.replace('<script>', codeElement[0] + '\n<script>') + `
const text = document.getElementById('kavent-wasm').textContent;
(typeof Uint8Array.fromBase64 === 'function'
   ? Promise.resolve(new Response(Uint8Array.fromBase64(text)))
   : fetch('data:application/gzip;base64,' + text))
  .then((response) => WebAssembly.compileStreaming(new Response(
    response.body.pipeThrough(new DecompressionStream('gzip')),
    { headers: { 'Content-Type': 'application/wasm' } })))
  .then(() => draw(0));
</script></body></html>\n`);
}

const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

const browser = await launchChromium('figures-profile');
const root = browser.process().pid;

// CPU % of one core and pictures per second over the measured seconds.
async function measure(page, counter) {
  const before = treeTicks(root);
  const shownBefore = await page.evaluate(counter);
  const start = Date.now();
  await sleep(seconds * 1000);
  const used = (treeTicks(root) - before) / hz;
  const elapsed = (Date.now() - start) / 1000;
  const shown = (await page.evaluate(counter)) - shownBefore;
  return { cpu: 100 * used / elapsed, rate: shown / elapsed };
}
async function fresh(url) {
  for (const p of await browser.pages()) await p.close();
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1040 });
  await page.goto(url);
  return page;
}
const kaventShown = () => KaventPage.presented;
const bareShown = () => window.presented;
async function keys(page, list) {
  for (const k of list) {
    await page.keyboard.press(k);
    await sleep(120);
  }
}

const results = new Map();
const note = (name, value) => {
  if (!results.has(name)) results.set(name, []);
  results.get(name).push(value);
};
const url = pathToFileURL(path.resolve(html)).href;
try {
  for (let r = 0; r < repeats; ++r) {
    console.error(`states, pass ${r + 1} of ${repeats} (${seconds} s each) ...`);
    let page = await fresh(url);
    await firstPicture(page);
    // The browser optimises the program's code in the background for a few
    // seconds after the start; that is not the resting page's cost.
    await sleep(8000);
    note('page as opened (experiment mode, chain at rest)', await measure(page, kaventShown));
    await page.focus('#screen');
    await keys(page, ['Escape']);
    await page.mouse.move(5, 1030);
    // The first key started the page's audio; it is suspended after a second
    // of silence, and the audio process settles.
    await sleep(3000);
    note('main loop idle', await measure(page, kaventShown));
    // " Startwerte " -> "Puls von links", then "Rechenservice" -> "Nonstop - Lauf".
    await keys(page, ['Escape', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'Enter', 'ArrowDown',
                      'Enter']);
    await sleep(500);
    await keys(page, ['Escape', ...Array(6).fill('ArrowRight'), 'Enter', ...Array(9).fill('ArrowDown'),
                      'Enter']);
    await sleep(1000);
    note('nonstop run, a pulse travelling', await measure(page, kaventShown));
    await keys(page, [' ']);
    await sleep(500);
    await keys(page, ['Escape', 'Enter']);
    await sleep(3000);
    note('a pull-down menu open', await measure(page, kaventShown));

    page = await fresh(pathToFileURL(bareStill).href);
    await sleep(2000);
    note('bare canvas page, still', await measure(page, bareShown));
    page = await fresh(pathToFileURL(bareMoving).href);
    await sleep(2000);
    note('bare page, 60 changed pictures a second', await measure(page, bareShown));
  }

  const firsts = { page: [], bare: [], code: [] };
  const steps = new Map();  // the page's own marks of its start (KaventPage.times)
  const bareFirst = async (file) => {
    const page = await fresh(pathToFileURL(file).href);
    await page.waitForFunction(() => window.firstPictureMs !== null, { timeout: 20000 });
    return page.evaluate(() => window.firstPictureMs);
  };
  for (let i = 0; i < loads; ++i) {
    const page = await fresh(url);
    await firstPicture(page);
    firsts.page.push(await page.evaluate(() => KaventPage.firstPictureMs));
    for (const [step, ms] of Object.entries(await page.evaluate(() => KaventPage.times))) {
      if (!steps.has(step)) steps.set(step, []);
      steps.get(step).push(ms);
    }
    firsts.bare.push(await bareFirst(bareStill));
    if (bareCode) firsts.code.push(await bareFirst(bareCode));
  }

  console.log(`kavent.html: ${html}`);
  if (repeats > 0) {
    const cpu = (name) => median(results.get(name).map((m) => m.cpu));
    const rate = (name) => median(results.get(name).map((m) => m.rate));
    const stillFloor = cpu('bare canvas page, still');
    const movingFloor = cpu('bare page, 60 changed pictures a second');
    console.log(`${seconds} s per state, median of ${repeats}`);
    console.log('state'.padEnd(50) + 'CPU %'.padStart(8) + 'pictures/s'.padStart(12) +
                'floor %'.padStart(9) + 'ratio'.padStart(7));
    const row = (name, floor) => {
      const c = cpu(name);
      console.log(name.padEnd(50) + c.toFixed(2).padStart(8) + rate(name).toFixed(1).padStart(12) +
                  (floor === undefined ? '' : floor.toFixed(2).padStart(9) +
                                              (c / Math.max(floor, 0.01)).toFixed(2).padStart(7)));
    };
    row('page as opened (experiment mode, chain at rest)', stillFloor);
    row('main loop idle', stillFloor);
    row('a pull-down menu open', stillFloor);
    row('nonstop run, a pulse travelling', movingFloor);
    row('bare canvas page, still');
    row('bare page, 60 changed pictures a second');
  }
  const p = median(firsts.page);
  const b = median(firsts.bare);
  console.log(`navigation -> first picture, median of ${loads}: page ${p.toFixed(0)} ms, ` +
              `bare canvas page ${b.toFixed(0)} ms, ratio ${(p / b).toFixed(2)}`);
  console.log(`  page: ${firsts.page.map((t) => t.toFixed(0)).join(' ')}`);
  console.log('  the page\'s steps, medians: ' +
              [...steps].map(([step, ms]) => `${step} ${median(ms).toFixed(0)}`).join(', ') + ' ms');
  console.log(`  bare: ${firsts.bare.map((t) => t.toFixed(0)).join(' ')}`);
  if (bareCode) {
    const c = median(firsts.code);
    console.log(`  bare page that only unpacks and compiles the program's code: ${c.toFixed(0)} ms, ` +
                `ratio to the bare canvas page ${(c / b).toFixed(2)}, page / this ${(p / c).toFixed(2)}`);
    console.log(`  code: ${firsts.code.map((t) => t.toFixed(0)).join(' ')}`);
  }
} finally {
  await closeChromium(browser);
  fs.rmSync(work, { recursive: true, force: true });
}
