// The picture's place on the page, from screenshots of Debian's chromium at
// the sizes of common screens and device scales.
//
//   node layout_test.mjs KAVENT.HTML WORK-DIR [GOLDEN-DIR]
//
// At every size the whole picture must be visible below the bar, on whole
// device pixels: a whole multiple shows every picture pixel as an n x n block
// of its exact colour; a smoothed picture has its edge rows and columns in
// the picture's own colours, none blended with the black around. 1366 x 768
// and 1024 x 768 must fill the height below the bar, and in full screen the
// whole height. The smoothed pictures are compared with the goldens in
// GOLDEN-DIR (KAVENT_UPDATE_GOLDENS=1 writes them anew).
import fs from 'node:fs';
import path from 'node:path';
import { check, closeChromium, commandLine, fileUrl, firstPicture, freshDir, launchChromium,
         report, runChecks, sleep } from './common.mjs';

const [htmlPath, workArg, goldenArg] =
  commandLine('node layout_test.mjs KAVENT.HTML WORK-DIR [GOLDEN-DIR]', 2);
const goldenDir = goldenArg ? path.resolve(goldenArg) : null;
const update = process.env.KAVENT_UPDATE_GOLDENS === '1';
const pageUrl = fileUrl(htmlPath);
const workDir = freshDir(workArg);

const SIZES = (process.env.KAVENT_SIZES ? JSON.parse(process.env.KAVENT_SIZES) : [[1920, 1080], [1366, 768], [1024, 768], [600, 500], [390, 844]]);
const SCALES = [1, 1.25, 1.5, 2];

const browser = await launchChromium('layout', { args: ['--hide-scrollbars'] });

// The blank page the pictures are compared in, with `pixels(url)`: an
// image's size, its RGBA bytes and a canvas holding it.
async function scratchPage() {
  const scratch = await browser.newPage();
  await scratch.evaluate(() => {
    window.pixels = async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      const c = document.createElement('canvas');
      c.width = image.width;
      c.height = image.height;
      const g = c.getContext('2d');
      g.drawImage(image, 0, 0);
      return { width: c.width, height: c.height, data: g.getImageData(0, 0, c.width, c.height).data,
               canvas: c };
    };
  });
  return scratch;
}

// Runs in the scratch page: the screenshot against the program's own picture.
async function analyse(scratch, shot, source, box, mode) {
  return scratch.evaluate(async (shotUrl, sourceUrl, box, mode) => {
    const s = await pixels(shotUrl);
    const p = await pixels(sourceUrl);
    const at = (img, x, y) => {
      const i = 4 * (y * img.width + x);
      return [img.data[i], img.data[i + 1], img.data[i + 2]];
    };
    const same = (a, b, tolerance = 0) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
    const out = { inside: box.left >= 0 && box.top >= 0 && box.left + box.width <= s.width &&
                          box.top + box.height <= s.height,
                  badRows: [], badEdges: [] };
    if (!out.inside) return out;
    if (mode === 'whole') {
      const n = box.width / p.width;
      for (let y = 0; y < box.height; ++y) {
        for (let x = 0; x < box.width; ++x) {
          const want = at(p, Math.floor(x / n), Math.floor(y / n));
          const got = at(s, box.left + x, box.top + y);
          if (!same(got, want)) {
            out.badRows.push(y);
            if (!out.first) out.first = { x, y, got, want };
            break;
          }
        }
      }
    } else {
      // The edge rows and columns against the picture's edge pixels, where
      // the picture is one colour around them (smoothing keeps such a colour).
      const fx = p.width / box.width;
      const fy = p.height / box.height;
      const uniform = (x, y) => {
        const c = at(p, x, y);
        for (let dy = -2; dy <= 2; ++dy) {
          for (let dx = -2; dx <= 2; ++dx) {
            const xx = Math.min(p.width - 1, Math.max(0, x + dx));
            const yy = Math.min(p.height - 1, Math.max(0, y + dy));
            if (!same(at(p, xx, yy), c)) return null;
          }
        }
        return c;
      };
      const edges = [];
      for (let x = 0; x < box.width; ++x) {
        edges.push([x, 0], [x, box.height - 1]);
      }
      for (let y = 0; y < box.height; ++y) {
        edges.push([0, y], [box.width - 1, y]);
      }
      let compared = 0;
      for (const [x, y] of edges) {
        const want = uniform(Math.floor((x + 0.5) * fx), Math.floor((y + 0.5) * fy));
        if (!want) continue;
        ++compared;
        if (!same(at(s, box.left + x, box.top + y), want, 1)) {
          out.badEdges.push([x, y]);
        }
      }
      out.compared = compared;
      const crop = document.createElement('canvas');
      crop.width = box.width;
      crop.height = box.height;
      crop.getContext('2d').drawImage(s.canvas, box.left, box.top, box.width, box.height,
                                      0, 0, box.width, box.height);
      out.crop = crop.toDataURL('image/png');
    }
    return out;
  }, shot, source, box, mode);
}

// The golden against the crop, pixel by pixel, with a step of rounding.
async function matchesGolden(scratch, crop, golden) {
  return scratch.evaluate(async (a, b) => {
    const x = await pixels(a);
    const y = await pixels(b);
    if (x.width !== y.width || x.height !== y.height) return false;
    for (let i = 0; i < x.data.length; ++i) if (Math.abs(x.data[i] - y.data[i]) > 2) return false;
    return true;
  }, crop, golden);
}

await runChecks(async () => {
  const scratch = await scratchPage();
  for (const [width, height] of SIZES) {
    // Phones come at a scale of 3 as well.
    for (const scale of width === 390 ? [...SCALES, 3] : SCALES) {
      const name = `${width}x${height}@${scale}`;
      const page = await browser.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: scale });
      await page.goto(pageUrl);
      await firstPicture(page);
      await sleep(700);
      const state = await page.evaluate(() => {
        const bar = document.getElementById('bar').getBoundingClientRect();
        return { view: KaventPage.view, barBottom: bar.bottom,
                 source: document.getElementById('screen').toDataURL('image/png') };
      });
      const shot = 'data:image/png;base64,' +
                   (await page.screenshot({ type: 'png', encoding: 'base64' }));
      fs.writeFileSync(path.join(workDir, name + '.png'), Buffer.from(shot.split(',')[1], 'base64'));
      const v = state.view;
      const box = { left: v.left, top: v.top, width: v.width, height: v.height };
      const result = await analyse(scratch, shot, state.source, box, v.mode);
      const what = `${name}: ${v.mode} ${v.width} x ${v.height} at (${v.left}, ${v.top})`;
      check(result.inside && v.top >= Math.floor(state.barBottom * scale),
            `${what}: the whole picture is visible below the bar`);
      if (v.mode === 'whole') {
        check(result.badRows.length === 0,
              `${what}: every picture pixel is a block of its own colour` +
              (result.badRows.length ? ` (rows ${result.badRows.slice(0, 5)} differ, first ` +
                                       `${JSON.stringify(result.first)})` : ''));
      } else {
        check(result.compared > 0 && result.badEdges.length === 0,
              `${what}: no edge row or column blended (${result.compared} edge pixels)` +
              (result.badEdges.length ? `, ${result.badEdges.length} differ, first ` +
                                        JSON.stringify(result.badEdges.slice(0, 3)) : ''));
        if (goldenDir) {
          const golden = path.join(goldenDir, name + '.png');
          const crop = Buffer.from(result.crop.split(',')[1], 'base64');
          if (update || !fs.existsSync(golden)) {
            fs.mkdirSync(goldenDir, { recursive: true });
            fs.writeFileSync(golden, crop);
            console.log(`wrote ${golden}`);
          } else {
            const want = 'data:image/png;base64,' + fs.readFileSync(golden).toString('base64');
            check(await matchesGolden(scratch, result.crop, want), `${what}: the golden picture`);
          }
        }
      }
      if ((width === 1366 || width === 1024) && height === 768 && scale === 1) {
        const roomTop = Math.ceil(state.barBottom * scale - 0.01);
        check(v.height === Math.floor(height * scale) - roomTop,
              `${what}: fills the height below the bar`);
      }
      await page.close();
    }
  }

  // Full screen ("Vollbild") at 1024 x 768: the whole height.
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  await page.goto(pageUrl);
  await firstPicture(page);
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 })
    .catch(() => {});
  await sleep(400);
  const full = await page.evaluate(() => ({ full: document.fullscreenElement !== null,
                                            view: KaventPage.view,
                                            height: window.innerHeight }));
  check(full.full && full.view.top === 0 && full.view.height === full.height &&
        full.view.width === 1024,
        `in full screen at 1024 x 768 the picture takes the whole height: ` +
        JSON.stringify(full.view));
}, () => closeChromium(browser));

report('all layout checks passed');
