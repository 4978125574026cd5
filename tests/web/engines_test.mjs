// kavent.html in the three engines: Debian's chromium (DevTools protocol),
// firefox-esr (puppeteer-core over WebDriver BiDi) and WebKitGTK, the engine
// of Safari (WebKitWebDriver under Xvfb, W3C WebDriver over HTTP).
//
//   node engines_test.mjs KAVENT.HTML WORK-DIR
//
// Each starts the page from disk, plays one fixed key sequence and must show
// chromium's canvas at every checkpoint; a configuration saved with the
// program's menu is there after a reload and loads to chromium's picture;
// the page logs no error. In WebKit, real X input (xdotool) checks that a
// click leaves the program's pointer where the program put it: pointer
// capture fires leave and enter around every click there. The last canvas
// of each engine stays in WORK-DIR as ENGINE.png, with its screenshot.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { check, chooseItem, closeChromium, commandLine, fileUrl, freshDir, launchChromium,
         openTitle, puppeteer, report, runChecks, sleep } from './common.mjs';

const [htmlPath, workArg] = commandLine('node engines_test.mjs KAVENT.HTML WORK-DIR', 2);
const workDir = freshDir(workArg);
const pageUrl = fileUrl(htmlPath);
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
const WEBKIT_DRIVER = process.env.WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';

// The checkpoints: keys, then the canvas compared. The name "Aaa" sorts
// before the prepared lessons, so the program's list has it first.
const SAVE_NAME = 'Aaa';
const CHECKPOINTS = [
  ['the experiment mode at the start', []],
  ['the menu bar after Esc', ['Escape']],
  ['Datei open', openTitle(1).slice(1)],
  ['N E U', chooseItem(1)],
  ['a pulse from the left', [...openTitle(4), ...chooseItem(2)]],
  ['eight images on', Array(8).fill('+')],
  ['saved as ' + SAVE_NAME, [...openTitle(1), ...chooseItem(5), 'Backspace', 'Backspace',
                             'Backspace', 'Backspace', 'A', 'a', 'a', 'Enter']],
];
// After a reload: the configuration loaded from the program's list.
const LOAD = [...openTitle(1), ...chooseItem(4), 'Enter'];

// What the tests read from the page: the canvas as a hash, the folder's
// saved file, the program's pointer, the page's errors.
const CANVAS_HASH = `(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let h = 2166136261;
  for (let i = 0; i < d.length; ++i) h = Math.imul(h ^ d[i], 16777619) >>> 0;
  return c.width + 'x' + c.height + ':' + h.toString(16);
})()`;
const SAVED = `(() => {
  try { return Array.from(FS.readFile('/kavent/${SAVE_NAME}.cfg')).join(','); }
  catch (e) { return null; }
})()`;
const STATE = `({ presented: KaventPage.presented, events: KaventPage.events.length,
                  errors: KaventPage.errors.slice(), pointer: KaventPage.pointer })`;

// --- Drivers: the same few verbs for every engine ---------------------------------

// puppeteer's page (chromium, firefox).
function puppeteerDriver(page) {
  return {
    evaluate: (source) => page.evaluate(source),
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    key: (key) => page.keyboard.press(key),
    screenshot: (file) => page.screenshot({ path: file }),
    screenshotBase64: () => page.screenshot({ encoding: 'base64' }),
  };
}

// W3C WebDriver over HTTP, as WebKitWebDriver speaks it.
const W3C_KEYS = { Escape: '\uE00C', Enter: '\uE007', Backspace: '\uE003', ArrowUp: '\uE013',
                   ArrowDown: '\uE015', ArrowLeft: '\uE012', ArrowRight: '\uE014' };
async function webDriver(base, capabilities) {
  const call = async (method, where, body) => {
    const response = await fetch(base + where, {
      method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${where}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  const session = await call('POST', '/session', { capabilities: { alwaysMatch: capabilities } });
  const at = '/session/' + session.sessionId;
  return {
    evaluate: (source) => call('POST', at + '/execute/sync',
                               { script: 'return ' + source, args: [] }),
    goto: (url) => call('POST', at + '/url', { url }),
    reload: () => call('POST', at + '/refresh', {}),
    key: (key) => {
      const value = W3C_KEYS[key] || key;
      return call('POST', at + '/actions', { actions: [{ type: 'key', id: 'keys', actions: [
        { type: 'keyDown', value }, { type: 'keyUp', value }] }] });
    },
    screenshot: async (file) => {
      fs.writeFileSync(file, Buffer.from(await call('GET', at + '/screenshot'), 'base64'));
    },
    screenshotBase64: () => call('GET', at + '/screenshot'),
    close: () => call('DELETE', at),
  };
}

// --- The walk, the same in every engine -------------------------------------------

// Until the program has taken every event and shown nothing new for a while.
async function settled(driver, quietMs = 400) {
  let last = null;
  let quietSince = Date.now();
  for (const end = Date.now() + 15000; Date.now() < end;) {
    const s = await driver.evaluate(STATE);
    const now = s.events + ':' + s.presented;
    if (now !== last) {
      last = now;
      quietSince = Date.now();
    } else if (s.events === 0 && Date.now() - quietSince >= quietMs) {
      return;
    }
    await sleep(50);
  }
}
async function started(driver) {
  for (const end = Date.now() + 30000; Date.now() < end;) {
    try {
      if ((await driver.evaluate('KaventPage.presented')) > 0) break;
    } catch (error) {
      // the page is still loading
    }
    await sleep(100);
  }
  await settled(driver, 800);
}
async function keys(driver, list) {
  for (const key of list) {
    await driver.key(key);
    await sleep(60);
    await settled(driver, 150);
  }
}

// The hashes at each checkpoint, the saved bytes, the loaded picture.
async function walk(engine, driver) {
  const seen = { hashes: [], errors: [] };
  await driver.goto(pageUrl);
  await started(driver);
  seen.bars = await barWeights(driver);
  for (const [, list] of CHECKPOINTS) {
    await keys(driver, list);
    await settled(driver);
    seen.hashes.push(await driver.evaluate(CANVAS_HASH));
  }
  seen.saved = await driver.evaluate(SAVED);
  seen.errors.push(...(await driver.evaluate(STATE)).errors);
  await driver.reload();
  await started(driver);
  seen.savedAfterReload = await driver.evaluate(SAVED);
  seen.listed = await driver.evaluate(
    `[...document.getElementById('files').options].some((o) => o.value === '${SAVE_NAME}.cfg')`);
  await keys(driver, LOAD);
  await settled(driver);
  seen.loaded = await driver.evaluate(CANVAS_HASH);
  // The page's file list walks by its arrows; Enter gives the keys back.
  const FOCUS = `[document.activeElement.id, document.getElementById('files').selectedIndex]`;
  await driver.evaluate(`(document.getElementById('files').focus(), 0)`);
  await driver.key('ArrowDown');
  await driver.key('ArrowDown');
  await sleep(100);
  seen.walked = await driver.evaluate(FOCUS);
  await driver.key('Enter');
  await sleep(100);
  seen.walkEnded = await driver.evaluate(FOCUS);
  seen.errors.push(...(await driver.evaluate(STATE)).errors);
  fs.writeFileSync(path.join(workDir, engine + '.png'), Buffer.from((await driver.evaluate(
    "document.getElementById('screen').toDataURL('image/png')")).split(',')[1], 'base64'));
  await driver.screenshot(path.join(workDir, engine + '-page.png'));
  return seen;
}

// The chain's bars at rest as the screen shows them, in a smoothed (sharp)
// picture: each bar's yellow summed across its columns. Whole bars all weigh alike;
// a picture reduced without smoothing gives bars of 2 and of 3 pixels.
async function barWeights(driver) {
  const shot = await driver.screenshotBase64();
  return driver.evaluate(`(async () => {
    const image = new Image();
    image.src = 'data:image/png;base64,${shot}';
    await image.decode();
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const r = document.getElementById('picture').getBoundingClientRect();
    const ratio = image.width / window.innerWidth;
    const y = Math.round((r.top + 220.5 * r.height / 480) * ratio);
    const x0 = Math.ceil(r.left * ratio);
    const x1 = Math.floor(r.right * ratio);
    const d = g.getImageData(x0, y, x1 - x0, 1).data;
    const weights = [];
    let w = 0;
    for (let x = 0; x < x1 - x0; ++x) {
      const yellow = Math.min(d[4 * x], d[4 * x + 1]) - d[4 * x + 2];
      if (yellow > 8) {
        w += yellow / 170;
      } else if (w > 0) {
        weights.push(w);
        w = 0;
      }
    }
    return { mode: KaventPage.view.mode, weights };
  })()`);
}

function compare(engine, seen, reference) {
  CHECKPOINTS.forEach(([name], i) => {
    check(seen.hashes[i] === reference.hashes[i],
          `${engine}: ${name}: chromium's canvas (${seen.hashes[i]}, chromium ${reference.hashes[i]})`);
  });
  check(seen.saved !== null && seen.saved === reference.saved,
        `${engine}: the saved ${SAVE_NAME}.cfg has chromium's bytes`);
  check(seen.savedAfterReload === seen.saved && seen.listed,
        `${engine}: after a reload ${SAVE_NAME}.cfg is there, whole, and listed`);
  check(seen.loaded === reference.loaded,
        `${engine}: loaded from the program's list, chromium's picture`);
  check(seen.walked[0] === 'files' && seen.walked[1] === 2 && seen.walkEnded[0] === 'screen' &&
        seen.walkEnded[1] === 2,
        `${engine}: two arrows walk the page's file list, Enter gives the keys back ` +
        `(${seen.walked}; ${seen.walkEnded})`);
  check(seen.errors.length === 0, `${engine}: no errors in the page ${JSON.stringify(seen.errors)}`);
  const w = seen.bars.weights.slice(1);  // the first is under the grip's marker
  const spread = Math.max(...w) - Math.min(...w);
  check(seen.bars.mode === 'sharp' && w.length >= 16 && spread < 0.5,
        `${engine}: in the sharp mode every bar of the chain is as wide as the others ` +
        `(${w.length} bars, ${Math.min(...w).toFixed(2)} … ${Math.max(...w).toFixed(2)} pixels)`);
}

// --- WebKit's X display, its driver, and the hand through xdotool -------------------

function freeDisplay() {
  for (let n = 90; n < 200; ++n) {
    if (!fs.existsSync(`/tmp/.X${n}-lock`) && !fs.existsSync(`/tmp/.X11-unix/X${n}`)) return n;
  }
  throw new Error('no free X display');
}
async function startWebKit() {
  const display = ':' + freeDisplay();
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     { stdio: 'ignore' });
  const port = 4400 + Math.floor(Math.random() * 500);
  const env = { ...process.env, DISPLAY: display };
  await sleep(500);
  const driver = spawn(WEBKIT_DRIVER, ['--port=' + port], { stdio: 'ignore', env });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 50; ++i) {
    try {
      if ((await fetch(base + '/status')).ok) break;
    } catch (error) {
      // not listening yet
    }
    await sleep(100);
  }
  const miniBrowser = fs.readdirSync('/usr/lib').map((d) => path.join('/usr/lib', d))
    .concat(['/usr/lib'])
    .flatMap((d) => ['webkit2gtk-4.1', 'webkit2gtk-4.0'].map((w) => path.join(d, w, 'MiniBrowser')))
    .find((f) => fs.existsSync(f));
  const session = await webDriver(base, {
    'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
  });
  const stop = async () => {
    try {
      await session.close();
    } catch (error) {
      // gone already
    }
    driver.kill();
    xvfb.kill();
  };
  return { session, env, stop };
}

function xdotool(env, ...args) {
  const r = spawnSync('xdotool', args, { env, encoding: 'utf8' });
  if (r.status !== 0) throw new Error('xdotool ' + args.join(' ') + ': ' + r.stderr);
  return r.stdout;
}

// The program's pointer moved away from the hand by the main loop's arrow
// keys, then a real click where the hand is: the pointer must stay.
async function clickKeepsThePointer(driver, env) {
  await driver.goto(pageUrl);
  await started(driver);
  // Where the page's viewport lies on the X screen: the screen position of
  // a real motion, against its place in the page.
  await driver.evaluate(`(() => { window.lastHand = null;
    document.addEventListener('pointermove', (e) => {
      window.lastHand = [e.screenX - e.clientX, e.screenY - e.clientY]; }); return 0; })()`);
  xdotool(env, 'mousemove', '5', '5');
  xdotool(env, 'mousemove', '600', '500');
  await sleep(300);
  const origin = await driver.evaluate('window.lastHand');
  const screenOf = async (px, py) => driver.evaluate(`(() => {
    const r = document.getElementById('picture').getBoundingClientRect();
    return [${origin ? origin[0] : 0} + r.left + (${px} + 0.5) * r.width / 640,
            ${origin ? origin[1] : 0} + r.top + (${py} + 0.5) * r.height / 480]; })()`);
  // Out of the experiment mode, the hand entering at (300, 300).
  await keys(driver, ['Escape']);
  xdotool(env, 'mousemove', '1', '1');
  await sleep(200);
  const [hx, hy] = await screenOf(300, 300);
  xdotool(env, 'mousemove', String(Math.round(hx)), String(Math.round(hy)));
  await sleep(300);
  await settled(driver);
  const entered = (await driver.evaluate(STATE)).pointer;
  await keys(driver, ['ArrowRight', 'ArrowRight', 'ArrowRight']);
  await settled(driver);
  const moved = (await driver.evaluate(STATE)).pointer;
  xdotool(env, 'click', '1');
  await sleep(300);
  await settled(driver);
  const after = (await driver.evaluate(STATE)).pointer;
  check(origin !== null && Math.abs(entered.x - 300) <= 1 && Math.abs(entered.y - 300) <= 1,
        `webkit: the hand entering puts the program's pointer under it (${JSON.stringify(entered)})`);
  check(moved.x === entered.x + 30 && after.x === moved.x && after.y === moved.y,
        `webkit: a real click leaves the program's pointer where the program put it ` +
        `(${JSON.stringify(moved)} before, ${JSON.stringify(after)} after)`);
}

await runChecks(async () => {
  const t0 = Date.now();
  const chromium = await launchChromium('engines');
  let reference;
  try {
    const page = await chromium.newPage();
    await page.setViewport({ width: 1024, height: 768 });
    page.on('pageerror', (error) => check(false, 'chromium: ' + error));
    reference = await walk('chromium', puppeteerDriver(page));
    compare('chromium', reference, reference);
  } finally {
    await closeChromium(chromium);
  }
  console.log(`(chromium ${Date.now() - t0} ms)`);

  const t1 = Date.now();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kavent-firefox-'));
  const firefox = await puppeteer.launch({
    product: 'firefox', protocol: 'webDriverBiDi', executablePath: FIREFOX, headless: true,
    userDataDir: profile,
  });
  try {
    const page = await firefox.newPage();
    await page.setViewport({ width: 1024, height: 768 });
    const logged = [];
    page.on('pageerror', (error) => logged.push(String(error)));
    page.on('console', (m) => { if (m.type() === 'error') logged.push(m.text()); });
    const seen = await walk('firefox', puppeteerDriver(page));
    seen.errors.push(...logged);
    compare('firefox', seen, reference);
  } finally {
    await firefox.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(`(firefox ${Date.now() - t1} ms)`);

  const t2 = Date.now();
  const webkit = await startWebKit();
  try {
    compare('webkit', await walk('webkit', webkit.session), reference);
    await clickKeepsThePointer(webkit.session, webkit.env);
  } finally {
    await webkit.stop();
  }
  console.log(`(webkit ${Date.now() - t2} ms)`);
}, async () => {});

report('all engine checks passed');
