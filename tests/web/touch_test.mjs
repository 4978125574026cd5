// kavent.html with touch only, in Debian's chromium emulating an iPad upright
// and on its side and a phone: the lesson a tablet user gives, every step by
// finger or by the page's on-screen keys.
//
//   node touch_test.mjs KAVENT.HTML WORK-DIR
//
// Every menu title opens by a tap and closes with the on-screen Esc; every
// item of " Startwerte " and " Rechenservice" is chosen by a tap; a bell is
// placed by a tap; images are stepped with the on-screen "+"; a nonstop run
// starts and stops; a drag pushes the gripped element in the experiment
// mode; a configuration is saved under a name typed into the text box that
// brings up the device's keyboard, and is there after a reload. The page as
// each device shows it stays in WORK-DIR as DEVICE-page.png.
import path from 'node:path';
import { KnownDevices } from 'puppeteer-core';
import { barStarts, check, closeChromium, commandLine, fileUrl, firstPicture, freshDir,
         launchChromium, openPage, report, runChecks, saveCanvas, sleep } from './common.mjs';

const [htmlPath, workArg] = commandLine('node touch_test.mjs KAVENT.HTML WORK-DIR', 2);
const workDir = freshDir(workArg);
const pageUrl = fileUrl(htmlPath);

const DEVICES = [
  ['iPad upright', KnownDevices['iPad']],
  ['iPad on its side', KnownDevices['iPad landscape']],
  ['phone', KnownDevices['iPhone 13']],
];
// The titles' middles on the menu bar, in picture pixels.
const TITLES = { Datei: 28, Bild: 89, Material: 170, Startwerte: 262, Raender: 345,
                 Experimente: 445, Rechenservice: 555 };

const browser = await launchChromium('touch');

// Picture pixel (x, y) in the page's CSS pixels.
async function spot(page, x, y) {
  return page.evaluate((x, y) => {
    const r = document.getElementById('picture').getBoundingClientRect();
    const c = document.getElementById('screen');
    return [r.left + (x + 0.5) * r.width / c.width, r.top + (y + 0.5) * r.height / c.height];
  }, x, y);
}
async function tap(page, x, y, pauseMs = 350) {
  const [px, py] = await spot(page, x, y);
  await page.touchscreen.tap(px, py);
  await sleep(pauseMs);
}
async function drag(page, from, to, steps = 12) {
  const [x0, y0] = await spot(page, ...from);
  const [x1, y1] = await spot(page, ...to);
  await page.touchscreen.touchStart(x0, y0);
  await sleep(100);
  for (let i = 1; i <= steps; ++i) {
    await page.touchscreen.touchMove(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    await sleep(40);
  }
  await sleep(200);
}
async function onScreenKey(page, label, pauseMs = 250) {
  const button = await page.evaluateHandle((label) =>
    [...document.querySelectorAll('#keys button')].find((b) => b.textContent === label), label);
  const box = await button.boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await sleep(pauseMs);
}
const pointer = (page) => page.evaluate(() => KaventPage.pointer);
// Pixels that differ between two takes of rows().
function differing(a, b) {
  const x = a.split(',');
  const y = b.split(',');
  let n = 0;
  for (let i = 0; i < x.length; i += 4) {
    if (x[i] !== y[i] || x[i + 1] !== y[i + 1] || x[i + 2] !== y[i + 2]) ++n;
  }
  return n;
}
// Rows y0..y1 of the picture, as one string to compare.
async function rows(page, y0, y1) {
  return page.evaluate((y0, y1) => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, y0, c.width, y1 - y0).data).join(',');
  }, y0, y1);
}
// The experiment mode's marker (magenta) stands in the grip band.
async function markerShown(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 110, c.width, 220).data;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] === 255 && d[i + 1] === 85 && d[i + 2] === 255) return true;
    }
    return false;
  });
}
const keepCanvas = (page, name) => saveCanvas(page, workDir, name);
async function open(page) {
  await openPage(page, pageUrl);
}
// A menu opened by a tap on its title: the program puts its pointer on the
// first item, (X1 + 25, Y1 + 8); item i lies around Y1 + 16 i - 6.
async function openMenu(page, title) {
  await tap(page, TITLES[title], 8, 500);
  const p = await pointer(page);
  return { x: p.x, item: (i) => p.y - 8 + 16 * i - 6 };
}

await runChecks(async () => {
  for (const [deviceName, device] of DEVICES) {
    const page = await browser.newPage();
    await page.emulate(device);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await open(page);
    const name = deviceName.replace(/ /g, '-');
    await page.screenshot({ path: path.join(workDir, `${name}-page.png`) });
    check(await page.$eval('#keys', (k) => !k.hidden && k.getBoundingClientRect().height > 0),
          `${deviceName}: the on-screen keys are shown`);
    const layout = await page.evaluate(() => {
      const r = document.getElementById('picture').getBoundingClientRect();
      const k = document.getElementById('keys').getBoundingClientRect();
      const b = document.getElementById('bar').getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, keysTop: k.top,
               barBottom: b.bottom, width: innerWidth, action: getComputedStyle(
                 document.getElementById('picture')).touchAction };
    });
    check(layout.top >= layout.barBottom - 0.01 && layout.bottom <= layout.keysTop + 0.01 &&
          layout.left >= 0 && layout.right <= layout.width + 0.01 && layout.action === 'none',
          `${deviceName}: the whole picture between the bar and the keys, no browser gestures ` +
          `over it: ${JSON.stringify(layout)}`);

    // --- Every title opens by a tap, Esc closes it ---------------------------
    // The first tap also ends the experiment mode (the pointer arrives on
    // the bar), so the picture after the first menu is the one to return to.
    let clean = null;
    let opened = 0;
    for (const title of Object.keys(TITLES)) {
      if (title === 'Experimente') continue;  // no menu: it starts the mode
      await openMenu(page, title);
      const shown = await rows(page, 20, 300);
      await onScreenKey(page, 'Esc', 400);
      const after = await rows(page, 20, 300);
      if (clean === null) clean = after;
      // The program's pointer (16 x 16 at most) may stand elsewhere after.
      if (differing(shown, after) > 1000 && differing(after, clean) <= 256) {
        ++opened;
      } else {
        console.log(`  ${title}: ${differing(shown, after)} pixels changed by the menu, ` +
                    `${differing(after, clean)} after Esc`);
        await keepCanvas(page, `${name}-menu-${title}`);
      }
    }
    check(opened === 6, `${deviceName}: a tap on each title opens its menu, Esc closes it ` +
                        `(${opened} of 6)`);

    // --- " Startwerte ": a bell placed by a tap, the pulses ------------------
    const rest = await barStarts(page, 220);
    let menu = await openMenu(page, 'Startwerte');
    await tap(page, menu.x, menu.item(1), 500);  // 'Glocke'
    await tap(page, 330, 220, 700);              // where the bell goes
    const bell = await barStarts(page, 220);
    await keepCanvas(page, `${name}-bell`);
    check(JSON.stringify(bell) !== JSON.stringify(rest) &&
          bell.filter((x) => x > 250 && x < 410).length > 0,
          `${deviceName}: 'Glocke' and a tap place a bell in the middle of the chain`);
    for (const item of [2, 3]) {
      menu = await openMenu(page, 'Startwerte');
      await tap(page, menu.x, menu.item(item), 600);
      const before = await rows(page, 100, 360);
      for (let i = 0; i < 4; ++i) await onScreenKey(page, '+', 200);
      check((await rows(page, 100, 360)) !== before,
            `${deviceName}: "Puls von ${item === 2 ? 'links' : 'rechts'}" chosen by a tap, ` +
            'and the on-screen "+" steps the images');
    }

    // --- " Rechenservice": every item ----------------------------------------
    // 1 one image on.
    menu = await openMenu(page, 'Rechenservice');
    let before = await rows(page, 100, 360);
    await tap(page, menu.x, menu.item(1), 600);
    check((await rows(page, 100, 360)) !== before,
          `${deviceName}: "ein Bild weiter" by a tap shows the next image`);
    // 2 the steps per image: its own menu, "5 Zeitschritte".
    menu = await openMenu(page, 'Rechenservice');
    await tap(page, menu.x, menu.item(2), 600);
    const steps = await pointer(page);
    before = await rows(page, 20, 460);
    await tap(page, steps.x, steps.y - 8 + 16 * 3 - 6, 600);
    const stepsAfter = await rows(page, 20, 460);
    // 4, 5, 6 the calculation modes: the mode box under the bar changes.
    const modes = [];
    for (const item of [5, 6, 4]) {
      menu = await openMenu(page, 'Rechenservice');
      await tap(page, menu.x, menu.item(item), 700);
      modes.push(await rows(page, 22, 40));
    }
    check(stepsAfter !== before && new Set(modes).size === 3,
          `${deviceName}: "Rechenschritte zum Folgebild" → 5 and the three modes by taps`);
    // 8 the formula form: the device's keyboard is wanted, an umlaut typed
    // there reaches the form, Esc leaves it.
    menu = await openMenu(page, 'Rechenservice');
    await tap(page, menu.x, menu.item(8), 900);
    const typing = await page.evaluate(() => [KaventPage.typingWanted(),
                                              document.activeElement.id]);
    const form = await rows(page, 50, 180);
    await page.evaluate(() => {
      window.sent = [];
      KaventPage.events.push = function (e) {
        window.sent.push(e);
        return Array.prototype.push.call(this, e);
      };
    });
    await page.keyboard.type('3ä');
    await sleep(400);
    const typedForm = await rows(page, 50, 180);
    const sent = await page.evaluate(() => window.sent.map((e) => e.slice(0, 2)));
    await keepCanvas(page, `${name}-formula`);
    await onScreenKey(page, 'Esc', 800);
    check(typing[0] === true && typing[1] === 'typing' && typedForm !== form &&
          JSON.stringify(sent) === '[[1,51],[1,228]]',
          `${deviceName}: "Eigene Funktion eingeben" brings the text box (the device's ` +
          `keyboard), and '3' typed there reaches the form, 'ä' goes as its own character: ` +
          JSON.stringify([typing, sent]));
    check(await page.evaluate(() => !KaventPage.typingWanted() &&
                                    document.activeElement.id !== 'typing'),
          `${deviceName}: leaving the form lets the device's keyboard go`);
    // 10 a nonstop run, stopped by a tap.
    menu = await openMenu(page, 'Startwerte');
    await tap(page, menu.x, menu.item(2), 500);
    menu = await openMenu(page, 'Rechenservice');
    await tap(page, menu.x, menu.item(10), 200);
    const running = await page.evaluate(async () => {
      const n = KaventPage.presented;
      await new Promise((resolve) => setTimeout(resolve, 1000));
      return KaventPage.presented - n;
    });
    await keepCanvas(page, `${name}-nonstop`);
    await tap(page, 300, 300, 500);
    const stopped = await page.evaluate(async () => {
      const n = KaventPage.presented;
      await new Promise((resolve) => setTimeout(resolve, 1000));
      return KaventPage.presented - n;
    });
    check(running > 20 && stopped === 0,
          `${deviceName}: "Nonstop - Lauf" runs (${running} pictures in 1 s) and a tap stops it ` +
          `(${stopped})`);

    // --- The experiment mode: a drag pushes the gripped element ----------------
    await open(page);
    const atRest = await barStarts(page, 220);
    await drag(page, [12, 280], [52, 280]);
    const pushed = await barStarts(page, 220);
    await keepCanvas(page, `${name}-drag`);
    check(atRest[0] === 10 && pushed[0] > 30,
          `${deviceName}: a touch drag pushes the gripped first element (${atRest[0]} → ` +
          `${pushed[0]})`);
    await page.touchscreen.touchEnd();
    await sleep(300);
    check(await page.evaluate(() => KaventPage.pointer.y > 35) && (await markerShown(page)),
          `${deviceName}: the drag ended without a click (still in the experiment mode)`);
    // The right button opens the clamp: the marker goes, the chain runs free.
    await onScreenKey(page, 'Klammer', 400);
    const clampOpen = !(await markerShown(page));
    await onScreenKey(page, 'Klammer', 400);
    check(clampOpen && (await markerShown(page)),
          `${deviceName}: "Klammer" holds the right button while it is on: the clamp opens`);
    const client = await page.target().createCDPSession();
    const [ax, ay] = await spot(page, 200, 300);
    const [bx, by] = await spot(page, 260, 300);
    await client.send('Input.dispatchTouchEvent', {
      type: 'touchStart', touchPoints: [{ x: ax, y: ay, id: 1 }, { x: bx, y: by, id: 2 }] });
    await sleep(400);
    const twoOpen = !(await markerShown(page));
    await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await sleep(400);
    check(twoOpen && (await markerShown(page)) &&
          (await page.evaluate(() => KaventPage.pointer.y > 35)),
          `${deviceName}: two fingers hold the right button, with no click when they lift`);

    // --- A save under a name typed into the text box, found after a reload -----
    await tap(page, TITLES.Datei, 8, 500);
    menu = { x: (await pointer(page)).x, y: (await pointer(page)).y };
    await tap(page, menu.x, menu.y - 8 + 16 * 5 - 6, 900);  // "Konfiguration speichern   I"
    const wanted = await page.evaluate(() => [KaventPage.typingWanted(),
                                              document.activeElement.id]);
    for (let i = 0; i < 8; ++i) await page.keyboard.press('Backspace');
    await page.keyboard.type('Welle');
    await sleep(300);
    await onScreenKey(page, 'Enter', 1200);
    const saved = await page.evaluate(() => FS.readdir('/kavent'));
    check(wanted[0] === true && wanted[1] === 'typing' &&
          saved.some((n) => /^welle\.cfg$/i.test(n)),
          `${deviceName}: a name typed into the text box saves the configuration: ` +
          JSON.stringify([wanted, saved]));
    await sleep(500);
    await page.reload();
    await firstPicture(page);
    await sleep(600);
    check(await page.evaluate(() => FS.readdir('/kavent').some((n) => /^welle\.cfg$/i.test(n))),
          `${deviceName}: after a reload the file is there`);
    await page.evaluate(() => {
      for (const n of FS.readdir('/kavent')) if (/\.cfg$/i.test(n)) FS.unlink('/kavent/' + n);
    });
    await sleep(300);
    check(errors.length === 0, `${deviceName}: no errors in the page` +
                               (errors.length ? ': ' + errors.join('; ') : ''));
    await page.close();
  }

  // --- Hands and screens -------------------------------------------------------
  // A phone upright is asked to turn; across, the picture takes the whole
  // height and the bar folds behind one control.
  const phoneUp = await browser.newPage();
  await phoneUp.emulate(KnownDevices['iPhone 13']);
  await open(phoneUp);
  check(await phoneUp.$eval('#turn', (t) => !t.hidden && t.getBoundingClientRect().height > 0),
        'phone upright: the page asks to turn it');
  await phoneUp.close();
  const across = await browser.newPage();
  await across.emulate(KnownDevices['iPhone 13 landscape']);
  await open(across);
  await across.screenshot({ path: path.join(workDir, 'phone-across-page.png') });
  const folded = await across.evaluate(() => ({
    view: KaventPage.view, height: Math.floor(innerHeight * devicePixelRatio),
    bar: getComputedStyle(document.getElementById('bar')).display,
    turn: document.getElementById('turn').hidden }));
  check(folded.view.top === 0 && folded.view.height === folded.height && folded.bar === 'none' &&
        folded.turn, `phone across: the picture takes the whole height, the bar folded: ` +
        JSON.stringify(folded));
  const toggle = await across.$('#bar-toggle');
  await toggle.tap();
  await sleep(300);
  const unfolded = await across.evaluate(() => ({
    bar: getComputedStyle(document.getElementById('bar')).display,
    expanded: document.getElementById('bar-toggle').getAttribute('aria-expanded'),
    height: KaventPage.view.height }));
  await toggle.tap();
  await sleep(300);
  check(unfolded.bar !== 'none' && unfolded.expanded === 'true' &&
        unfolded.height === folded.view.height &&
        (await across.$eval('#bar', (b) => getComputedStyle(b).display)) === 'none',
        `phone across: "☰ Seite" unfolds the bar over the picture and folds it again: ` +
        JSON.stringify(unfolded));
  await across.close();

  // An iPad across (device scale 2): the picture fills the room's height,
  // sharp bilinear above 2x; a whole 2x took 71 % of it.
  const pad = await browser.newPage();
  await pad.emulate(KnownDevices['iPad landscape']);
  await open(pad);
  const fill = await pad.evaluate(() => {
    const s = document.getElementById('stage').getBoundingClientRect();
    return { view: KaventPage.view, room: Math.floor(s.bottom * devicePixelRatio + 0.01) -
                                          Math.ceil(s.top * devicePixelRatio - 1e-6) };
  });
  check(fill.view.mode === 'sharp' && fill.view.scale > 2 && fill.view.height >= fill.room - 2,
        `iPad on its side: the picture fills the height (${fill.view.height} of ${fill.room} ` +
        `device pixels, ${fill.view.mode} ${fill.view.scale.toFixed(3)}x)`);

  // A tap on any title opens it at once, whichever menu is open, also in
  // the bar's lower rows (the band above a wider menu took rows 10 to 17).
  const names = Object.keys(TITLES).filter((t) => t !== 'Experimente');
  await tap(pad, TITLES.Datei, 8, 500);
  await onScreenKey(pad, 'Esc', 400);
  const direct = {};
  for (const title of names) {
    await tap(pad, TITLES[title], 12, 500);
    direct[title] = await rows(pad, 0, 300);
    await onScreenKey(pad, 'Esc', 400);
  }
  const missed = [];
  for (const from of names) {
    for (const to of names) {
      if (from === to) continue;
      await tap(pad, TITLES[from], 8, 400);
      await tap(pad, TITLES[to], 12, 400);
      if ((await rows(pad, 0, 300)) !== direct[to]) missed.push(`${from}→${to}`);
      await onScreenKey(pad, 'Esc', 300);
    }
  }
  check(missed.length === 0, `iPad on its side: every title opens at the first tap at row 12, ` +
                             `whatever menu is open (missed: ${missed.join(', ') || 'none'})`);

  // "vvv" in the program's file list scrolls when tapped and loads nothing.
  const before = await rows(pad, 20, 450);
  const list = await openMenu(pad, 'Datei');
  await tap(pad, list.x, list.item(4), 600);
  const listed = await rows(pad, 75, 240);
  await tap(pad, 150, 70 + 16 * 10 - 6, 600);
  const scrolled = await rows(pad, 75, 240);
  await onScreenKey(pad, 'Esc', 500);
  // A loaded lesson redraws the chain; the pointer alone differs by a few
  // pixels.
  const changed = differing(before, await rows(pad, 20, 450));
  check(differing(listed, scrolled) > 0 && changed < 300,
        `iPad on its side: a tap on "vvv" scrolls the file list and loads nothing ` +
        `(${differing(listed, scrolled)} pixels scrolled, ${changed} changed after)`);
  await pad.close();
}, () => closeChromium(browser));

report('all touch checks passed');
