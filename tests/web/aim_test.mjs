// With a mouse, the program's pointer reaches every pixel without the hand
// leaving the picture, whatever the program did with its pointer before:
// 100 random targets at three screen sizes, each after a random placement by
// the program (Esc, a menu opened and closed, the experiment mode and its
// arrow keys, the main loop's arrow keys). The hand is moved as a user moves
// it, by what is left to go, never outside the picture.
//
//   node aim_test.mjs KAVENT.HTML
import { check, closeChromium, commandLine, fileUrl, launchChromium, openPage, report,
         runChecks, sleep } from './common.mjs';

const [htmlPath] = commandLine('node aim_test.mjs KAVENT.HTML', 1);
const pageUrl = fileUrl(htmlPath);

// A fixed seed: a failure can be run again.
let seed = 21;
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}
const between = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));

const SIZES = [[1920, 1080, 34], [1366, 768, 33], [1024, 768, 33]];

const browser = await launchChromium('aim');

await runChecks(async () => {
  let reached = 0;
  let total = 0;
  let outside = 0;
  const misses = [];
  for (const [width, height, count] of SIZES) {
    const page = await browser.newPage();
    await page.setViewport({ width, height });
    await openPage(page, pageUrl);
    const box = await page.evaluate(() => {
      const r = document.getElementById('picture').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    const scale = box.width / 640;
    const hand = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    const inside = () => hand.x >= box.left && hand.x < box.left + box.width &&
                         hand.y >= box.top && hand.y < box.top + box.height;
    const keep = () => {
      hand.x = Math.min(box.left + box.width - 0.25, Math.max(box.left + 0.25, hand.x));
      hand.y = Math.min(box.top + box.height - 0.25, Math.max(box.top + 0.25, hand.y));
    };
    await page.mouse.move(hand.x, hand.y);
    await page.focus('#screen');
    await page.keyboard.press('Escape');  // out of the experiment mode of the start
    await sleep(300);
    const pointer = () => page.evaluate(() => KaventPage.pointer);
    const keys = async (list) => {
      for (const k of list) {
        await page.keyboard.press(k);
        await sleep(90);
      }
      await sleep(200);
    };
    for (let n = 0; n < count; ++n) {
      // The program moves its pointer.
      const move = between(0, 3);
      if (move === 0) {
        await keys(['Escape']);
      } else if (move === 1) {
        await keys(['Escape', ...Array(between(0, 6)).fill('ArrowRight'), 'Enter',
                    ...Array(between(0, 3)).fill('ArrowDown'), 'Escape']);
      } else if (move === 2) {
        // "Experimente", a few of its arrow steps, the left button to end it.
        await keys(['Escape', ...Array(5).fill('ArrowRight'), 'Enter']);
        await keys(Array(between(1, 6)).fill(random() < 0.5 ? 'ArrowLeft' : 'ArrowRight'));
        await page.mouse.down();
        await sleep(60);
        await page.mouse.up();
        await sleep(300);
      } else {
        await keys(Array(between(1, 8)).fill(['ArrowUp', 'ArrowDown', 'ArrowLeft',
                                              'ArrowRight'][between(0, 3)]));
      }
      // Then the hand aims, below the menu bar (where the bar's own tracking
      // holds the pointer) and within the driver's range.
      const target = { x: between(1, 634), y: between(20, 449) };
      let p = await pointer();
      const gain = { x: 1, y: 1 };
      for (let step = 0; step < 40 && (p.x !== target.x || p.y !== target.y); ++step) {
        const before = { ...hand };
        hand.x += (target.x - p.x) * scale / gain.x;
        hand.y += (target.y - p.y) * scale / gain.y;
        keep();
        if (!inside()) ++outside;
        await page.mouse.move(hand.x, hand.y);
        await sleep(40);
        const q = await pointer();
        // What the hand's motion did, as a user feels it out.
        for (const axis of ['x', 'y']) {
          const moved = (hand[axis] - before[axis]) / scale;
          if (Math.abs(moved) >= 2) {
            gain[axis] = Math.min(64, Math.max(1, (q[axis] - p[axis]) / moved));
          }
        }
        p = q;
      }
      ++total;
      if (Math.abs(p.x - target.x) <= 1 && Math.abs(p.y - target.y) <= 1) ++reached;
      else misses.push(`${width}x${height} move ${move}: ${JSON.stringify(p)} for ` +
                       JSON.stringify(target));
    }
    await page.close();
  }
  check(reached === total && outside === 0,
        `the pointer reached ${reached} of ${total} targets within a pixel, the hand inside ` +
        `the picture throughout` + (misses.length ? ': ' + misses.slice(0, 5).join('; ') : ''));
}, () => closeChromium(browser));

report('all aiming checks passed');
