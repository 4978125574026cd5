// The page at rest and in a creeping run, beside a bare page (not a test; see
// docs/web.md, "Measured"). Debian's chromium, headless; CPU is utime + stime
// of all of chromium's processes (/proc), as a share of one core.
//
//   node bench/page/rest.mjs KAVENT.HTML [-r ROUNDS] [-w FROM,TO] [--creep SECONDS]
//     -r       rounds, the page and a bare canvas page taken in turn (3)
//     -w       seconds after the load over which the CPU is counted (10,40):
//              the window holds chromium's own burst 30 s after a load (V8's
//              memory reducer in the renderer, and the browser process)
//     --creep  instead: a nonstop run of a pulse for SECONDS, its frames per
//              minute beside the animation frames the page was offered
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
  return i >= 0 ? args[i + 1] : fallback;
};
const html = args.find((a) => a.endsWith('.html'));
if (!html) {
  console.error('usage: node bench/page/rest.mjs KAVENT.HTML [-r ROUNDS] [-w FROM,TO] [--creep SECONDS]');
  process.exit(2);
}
const rounds = Number(option('-r', 3));
const [from, to] = option('-w', '10,40').split(',').map(Number);
const creep = Number(option('--creep', 0));
const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kavent-rest-'));
const bare = path.join(work, 'bare.html');
fs.writeFileSync(bare, `<!doctype html><html><head><meta charset="utf-8"></head><body>
<canvas id="c" width="640" height="480" style="width:1280px;height:960px"></canvas><script>
document.getElementById('c').getContext('2d', { alpha: false }).fillRect(0, 0, 640, 480);
</script></body></html>\n`);

// Frames the program handed over; a build before the counter: the frames
// waited for plus the waits (each frame at rest waited on a timer).
const frames = () => (KaventPage.frames !== undefined ? KaventPage.frames
                                                      : KaventPage.frameWaits + KaventPage.waits);

const browser = await launchChromium('rest-bench');
const root = browser.process().pid;
async function fresh(url) {
  for (const p of await browser.pages()) await p.close();
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1040 });
  await page.goto(url);
  return page;
}
try {
  if (creep > 0) {
    const page = await fresh(pathToFileURL(path.resolve(html)).href);
    await firstPicture(page);
    await sleep(1000);
    await page.focus('#screen');
    const keys = async (list) => {
      for (const k of list) {
        await page.keyboard.press(k);
        await sleep(120);
      }
    };
    // " Startwerte " -> "Puls von links", then "Rechenservice" -> "Nonstop - Lauf".
    await keys(['Escape', 'Escape', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'Enter',
                'ArrowDown', 'Enter']);
    await sleep(500);
    await keys(['Escape', ...Array(6).fill('ArrowRight'), 'Enter', ...Array(9).fill('ArrowDown'),
                'Enter']);
    // The animation frames the browser offers, counted beside the program.
    await page.evaluate(() => {
      window.offered = 0;
      const tick = () => { ++window.offered; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    let last = [await page.evaluate(frames), await page.evaluate(() => window.offered)];
    const rows = [];
    for (let s = 60; s <= creep; s += 60) {
      await sleep(60000);
      const now = [await page.evaluate(frames), await page.evaluate(() => window.offered)];
      rows.push(`${s / 60} min: ${now[0] - last[0]} frames, ${now[1] - last[1]} animation frames`);
      console.error(rows[rows.length - 1]);
      last = now;
    }
    console.log(`creeping nonstop run of a pulse, ${html}:\n  ` + rows.join('\n  '));
  } else {
    const measured = { page: [], bare: [], rate: [] };
    for (let r = 0; r < rounds; ++r) {
      for (const which of ['page', 'bare']) {
        const page = await fresh(pathToFileURL(which === 'page' ? path.resolve(html) : bare).href);
        const loaded = Date.now();
        await sleep(from * 1000);
        const before = treeTicks(root);
        const framesBefore = which === 'page' ? await page.evaluate(frames) : 0;
        const start = Date.now();
        await sleep(Math.max(0, loaded + to * 1000 - Date.now()));
        const elapsed = (Date.now() - start) / 1000;
        measured[which].push(100 * (treeTicks(root) - before) / hz / elapsed);
        if (which === 'page') measured.rate.push(((await page.evaluate(frames)) - framesBefore) / elapsed);
        console.error(`round ${r + 1}: ${which} ${measured[which].at(-1).toFixed(2)} %`);
      }
    }
    const p = median(measured.page);
    const b = median(measured.bare);
    console.log(`${html}: ${from} to ${to} s after the load, median of ${rounds} rounds`);
    console.log(`  page as opened (experiment mode, chain at rest): ${p.toFixed(2)} % ` +
                `at ${median(measured.rate).toFixed(1)} frames/s  [${measured.page.map((v) => v.toFixed(2)).join(' ')}]`);
    console.log(`  bare canvas page, still: ${b.toFixed(2)} %  [${measured.bare.map((v) => v.toFixed(2)).join(' ')}]`);
    console.log(`  ratio ${(p / Math.max(b, 0.01)).toFixed(2)}`);
  }
} finally {
  await closeChromium(browser);
  fs.rmSync(work, { recursive: true, force: true });
}
