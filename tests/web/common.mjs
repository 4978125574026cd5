// What the page's browser scripts (tests/web/*.mjs, bench/page/figures.mjs)
// share: Debian's chromium through puppeteer-core, the checks' bookkeeping,
// the page's start, keys, the canvas read back, a process tree's CPU.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

export { puppeteer };

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The arguments after the script's name; exits with the usage when the
// `required`-th is missing.
export function commandLine(usage, required) {
  const args = process.argv.slice(2);
  if (!args[required - 1]) {
    console.error('usage: ' + usage);
    process.exit(2);
  }
  return args;
}
// A work folder, emptied.
export function freshDir(dir) {
  const resolved = path.resolve(dir);
  fs.rmSync(resolved, { recursive: true, force: true });
  fs.mkdirSync(resolved, { recursive: true });
  return resolved;
}
export const fileUrl = (file) => pathToFileURL(path.resolve(file)).href;

export const failures = [];
export function check(condition, what) {
  console.log((condition ? 'ok    ' : 'FAILED') + ' ' + what);
  if (!condition) failures.push(what);
}
// The checks in `body`; an error thrown there counts as a failure, and
// `cleanup` runs whatever happened.
export async function runChecks(body, cleanup) {
  try {
    await body();
  } catch (error) {
    console.error(error);
    failures.push(String(error));
  } finally {
    await cleanup();
  }
}
// Exits with 1 after a failed check, else says `passed`.
export function report(passed) {
  if (failures.length > 0) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
  console.log(passed);
}

// Chromium with a profile of its own in a temporary folder, which
// closeChromium() takes away. `args` come after the common ones.
export async function launchChromium(name, { args = [], ...options } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `kavent-${name}-`));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    ...options,
    // Root in CI: no sandbox; a container's small /dev/shm is not used.
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', ...args],
  });
  browser.profileDir = profile;
  return browser;
}
export async function closeChromium(browser) {
  await browser.close();
  fs.rmSync(browser.profileDir, { recursive: true, force: true });
}

// The page's first picture is shown.
export async function firstPicture(page) {
  await page.waitForFunction(() => KaventPage.presented > 0, { timeout: 20000 });
}
// The first picture, then the start-up (title skipped, first image,
// experiment mode) settles.
export async function started(page) {
  await firstPicture(page);
  await sleep(800);
}
export async function openPage(page, url) {
  await page.goto(url);
  await started(page);
}

// Moves the pointer to and fro over the chain's band every 50 ms, so that
// the experiment mode keeps pushing the chain; the function returned stops
// it once the last move is done.
export async function pushChainToAndFro(page) {
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, scale: r.width / c.width };
  });
  let pushing = true;
  const moves = (async () => {
    for (let n = 0; pushing; ++n) {
      await page.mouse.move(box.left + (n % 2 ? 40 : 10) * box.scale, box.top + 280 * box.scale);
      await sleep(50);
    }
  })();
  return async () => {
    pushing = false;
    await moves;
  };
}

// The menus as the program tests drive them: Esc puts the pointer on the
// first title, Right walks along the bar, Down along a menu.
export function openTitle(n) { return ['Escape', ...Array(n - 1).fill('ArrowRight'), 'Enter']; }
export function chooseItem(n) { return [...Array(n - 1).fill('ArrowDown'), 'Enter']; }
export async function press(page, keys, pauseMs = 120) {
  await page.focus('#screen');
  for (const key of keys) {
    await page.keyboard.press(key);
    await sleep(pauseMs);
  }
}

// What the canvas shows, against a PNG decoded by the browser itself.
export async function canvasMatches(page, png) {
  return page.evaluate(async (dataUrl) => {
    const image = new Image();
    image.src = dataUrl;
    await image.decode();
    const canvas = document.getElementById('screen');
    if (canvas.width !== image.width || canvas.height !== image.height) return false;
    const scratch = document.createElement('canvas');
    scratch.width = image.width;
    scratch.height = image.height;
    const c = scratch.getContext('2d');
    c.drawImage(image, 0, 0);
    const want = c.getImageData(0, 0, image.width, image.height).data;
    const have = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 0; i < want.length; ++i) if (want[i] !== have[i]) return false;
    return true;
  }, 'data:image/png;base64,' + png.toString('base64'));
}
// The first column of every bar (the chain's yellow) in canvas row y.
export async function barStarts(page, y) {
  return page.evaluate((y) => {
    const canvas = document.getElementById('screen');
    const d = canvas.getContext('2d').getImageData(0, y, canvas.width, 1).data;
    const starts = [];
    let inside = false;
    for (let x = 0; x < canvas.width; ++x) {
      const yellow = d[4 * x] === 255 && d[4 * x + 1] === 255 && d[4 * x + 2] === 85;
      if (yellow && !inside) starts.push(x);
      inside = yellow;
    }
    return starts;
  }, y);
}

// utime + stime of a process and all its descendants, in clock ticks.
export function treeTicks(root) {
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
// What the canvas shows, kept as DIR/NAME.png.
export async function saveCanvas(page, dir, name) {
  const url = await page.$eval('#screen', (c) => c.toDataURL('image/png'));
  fs.writeFileSync(path.join(dir, name + '.png'), Buffer.from(url.split(',')[1], 'base64'));
}
