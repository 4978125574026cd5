// kavent.html in Debian's chromium, headless, opened from disk and driven
// through the DevTools protocol (puppeteer-core) the way a user drives it.
//
//   node browser_test.mjs KAVENT.HTML NATIVE-KAVENT-HEADLESS WORK-DIR
//
// The short lesson's picture must be the scripted machine's for the same
// keys; F5 and Backspace must stay the program's; the experiment mode must
// drag an element; a saved configuration must survive a reload and load;
// the end item must leave the page's end text; a program that fails must say
// so in the bar and restart with the saved files.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { barStarts, canvasMatches, check, chooseItem, closeChromium, commandLine, fileUrl,
         firstPicture, freshDir, launchChromium, openPage, openTitle, press, report, runChecks,
         saveCanvas, sleep, started } from './common.mjs';

const [htmlPath, nativeHeadless, workArg] =
  commandLine('node browser_test.mjs KAVENT.HTML NATIVE-KAVENT-HEADLESS WORK-DIR', 3);
const workDir = freshDir(workArg);
const pageUrl = fileUrl(htmlPath);

const LESSON = ['Escape', ...openTitle(1), ...chooseItem(1), ...openTitle(4), ...chooseItem(2),
                ...Array(8).fill('+')];

// The same keys for the scripted machine, each followed by the pause the
// browser run makes.
function script(keys, pauseMs, tail) {
  const names = { Escape: 'Esc', Enter: 'Enter', ArrowRight: 'Right', ArrowDown: 'Down' };
  return 'wait 500\n' + keys.map((k) => `key ${names[k] || k}\nwait ${pauseMs}\n`).join('') + tail;
}
function headlessShot(name, text, args = []) {
  const file = path.join(workDir, name + '.txt');
  fs.writeFileSync(file, text + `shot ${name}.png\n`);
  execFileSync(path.resolve(nativeHeadless), [file, ...(args.length ? ['--', ...args] : [])],
               { cwd: workDir });
  return fs.readFileSync(path.join(workDir, name + '.png'));
}

const browser = await launchChromium('chromium',
                                     { args: ['--autoplay-policy=no-user-gesture-required'] });

async function open(page, query = '') {
  await openPage(page, pageUrl + query);
}
// The program's own screenshot (the page control's PNG bytes).
async function programShot(page) {
  await page.evaluate(() => { KaventPage.lastScreenshot = null; });
  await page.click('#shot');
  await page.waitForFunction(() => KaventPage.lastScreenshot !== null, { timeout: 5000 });
  return Buffer.from(await page.evaluate(() => Array.from(KaventPage.lastScreenshot)));
}
// Whether the canvas pixel (x, y) is the chain's yellow.
async function yellowAt(page, x, y) {
  return page.evaluate((x, y) => {
    const d = document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data;
    return d[0] === 255 && d[1] === 255 && d[2] === 85;
  }, x, y);
}
// The program's pointer is white inside its black outline.
async function whiteAt(page, x, y) {
  return page.evaluate((x, y) => {
    const d = document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data;
    return d[0] === 255 && d[1] === 255 && d[2] === 255;
  }, x, y);
}
async function barsInRow(page, y) {
  return (await barStarts(page, y)).length;
}
// The canvas as a PNG in the work directory, to see what went wrong.
const keepCanvas = (page, name) => saveCanvas(page, workDir, name);
// Moves the system pointer to the centre of picture pixel (x, y).
async function mouseTo(page, x, y) {
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, scale: r.width / c.width };
  });
  hand.x = box.left + (x + 0.5) * box.scale;
  hand.y = box.top + (y + 0.5) * box.scale;
  await page.mouse.move(hand.x, hand.y);
}

// Moves the hand so that the program's pointer goes to picture pixel (x, y):
// by the difference from where the program's pointer is, the way a user
// moves a mouse after the program placed its pointer.
async function pointTo(page, x, y) {
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { scale: r.width / c.width };
  });
  const p = await page.evaluate(() => KaventPage.pointer);
  hand.x += (x - p.x) * box.scale;
  hand.y += (y - p.y) * box.scale;
  await page.mouse.move(hand.x, hand.y);
  await sleep(150);
}
const hand = { x: 0, y: 0 };

await runChecks(async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1040 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));

  // --- Presentation: one picture per animation frame, none when unchanged -----
  await open(page);
  // Frames and the program's presents counted over the same second: the
  // experiment mode redraws all the time (the pixels mostly stay the same,
  // and only changed rows are put on the canvas).
  const [frames, presents] = await page.evaluate(() => new Promise((resolve) => {
    let counted = 0;
    const before = KaventPage.frameWaits;
    const start = performance.now();
    const tick = () => {
      ++counted;
      if (performance.now() - start < 1000) requestAnimationFrame(tick);
      else resolve([counted, KaventPage.frameWaits - before]);
    };
    requestAnimationFrame(tick);
  }));
  check(presents > frames / 2 && presents <= frames + 1,
        `the experiment mode presents once per animation frame ` +
        `(${presents} presents, ${frames} frames in 1 s)`);
  // At rest (the same picture for 2 s) the loop still computes one frame per
  // animation frame, in batches between which the page sleeps.
  await sleep(2500);
  const resting = await page.evaluate(() => new Promise((resolve) => {
    let counted = 0;
    const before = [KaventPage.frames, KaventPage.rests, KaventPage.presented];
    const start = performance.now();
    const tick = () => {
      ++counted;
      if (performance.now() - start < 2000) {
        requestAnimationFrame(tick);
        return;
      }
      resolve({ frames: counted, computed: KaventPage.frames - before[0],
                wakes: KaventPage.rests - before[1], shown: KaventPage.presented - before[2] });
    };
    requestAnimationFrame(tick);
  }));
  check(resting.computed >= resting.frames * 0.9 && resting.computed <= resting.frames * 1.1 + 12 &&
        resting.wakes <= 14 && resting.shown === 0,
        'the experiment mode at rest computes one frame per animation frame, waking about five ' +
        'times a second and putting nothing on the canvas: ' + JSON.stringify(resting));
  const shownIn = async (ms) => {
    const before = await page.evaluate(() => KaventPage.presented);
    await sleep(ms);
    return (await page.evaluate(() => KaventPage.presented)) - before;
  };
  await press(page, ['Escape']);
  await sleep(300);
  const [waitsBefore, presentsBefore] = await page.evaluate(() => [KaventPage.waits,
                                                                   KaventPage.frameWaits]);
  const pictures = await shownIn(1000);
  const [waitsAfter, presentsAfter] = await page.evaluate(() => [KaventPage.waits,
                                                                 KaventPage.frameWaits]);
  check(pictures === 0 && presentsAfter === presentsBefore && waitsAfter - waitsBefore <= 1,
        'the main loop waiting for a key presents nothing and sleeps until input ' +
        `(${waitsAfter - waitsBefore} wake-ups in 1 s)`);

  // --- The lesson, keys only ------------------------------------------------
  await open(page);
  const shown = () => page.evaluate(() => {
    const r = document.getElementById('picture').getBoundingClientRect();
    const room = document.getElementById('stage').getBoundingClientRect();
    return { mode: KaventPage.view.mode, width: r.width, height: r.height, room: room.height };
  });
  const large = await shown();
  check(large.mode === 'whole' && large.width === 1280 && large.height === 960,
        'the picture is shown at twice its size in a 1300 x 1040 page: ' + JSON.stringify(large));
  await page.setViewport({ width: 1000, height: 700 });
  await sleep(200);
  const smaller = await shown();
  check(smaller.mode === 'sharp' && smaller.height === Math.floor(smaller.room) &&
        Math.abs(smaller.width - smaller.height * 4 / 3) < 1,
        'in a 1000 x 700 page it fills the height below the bar, smoothed: ' +
        JSON.stringify(smaller));
  await page.setViewport({ width: 1300, height: 1040 });
  await sleep(200);
  await press(page, LESSON);
  await sleep(500);
  const lesson = headlessShot('lesson', script(LESSON, 120, 'wait 500\n'));
  check((await programShot(page)).equals(lesson),
        "the lesson's screenshot is kavent-headless's PNG, byte for byte");
  check(await canvasMatches(page, lesson), "the canvas shows kavent-headless's lesson picture");

  await sleep(1200);
  check(['suspended', 'none'].includes(await page.evaluate(() => KaventPage.audioState())),
        'the audio is suspended after a second of silence');

  // --- The browser's own keys ------------------------------------------------
  await page.evaluate(() => {
    window.stillHere = true;
    window.defaults = [];
    window.addEventListener('keydown', (e) => window.defaults.push([e.key, e.defaultPrevented]));
  });
  await press(page, ['F5', 'Backspace'], 300);
  await sleep(500);
  check(await page.evaluate(() => window.stillHere === true), 'F5 and Backspace do not leave the page');
  check(await page.evaluate(() => window.defaults.length === 2 && window.defaults.every((d) => d[1])),
        "the browser's handling of F5 and Backspace is prevented");

  // --- Experiment mode: grip, push, leave the band, come back ---------------
  await open(page);
  const rest = await barStarts(page, 220);
  check(rest[0] === 10 && !(await yellowAt(page, 40, 220)), 'the chain is at rest after the start');
  await mouseTo(page, 40, 280);
  await sleep(400);
  check((await yellowAt(page, 40, 220)) && !(await yellowAt(page, 10, 220)),
        'moving the pointer sideways drags the first element to it');
  await mouseTo(page, 64, 100);
  await sleep(400);
  check(JSON.stringify(await barStarts(page, 220)) === JSON.stringify(rest),
        'leaving the grip band puts the chain at rest');
  // Back in the band the program puts its pointer onto the element it left
  // the band over (the one nearest column 64); the motion from there counts,
  // as in the window, where the system pointer is moved there too.
  const left = rest.reduce((a, b) => (Math.abs(b - 64) < Math.abs(a - 64) ? b : a));
  // Towards the left the hand has the longer way, so the pointer moves by
  // the hand's motion.
  await mouseTo(page, 200, 280);
  await sleep(300);
  await mouseTo(page, 170, 285);
  await sleep(400);
  await keepCanvas(page, 'browser-regrip');
  check((await yellowAt(page, left - 30, 220)) && (await whiteAt(page, left - 29, 287)),
        'coming back grips the element it left over, and motion counts from it');

  // --- Save, reload, load ------------------------------------------------------
  await mouseTo(page, 230, 285);
  await page.mouse.down();
  await sleep(100);
  await page.mouse.up();
  await sleep(300);
  await press(page, [...openTitle(2), ...chooseItem(3), ...openTitle(1), ...chooseItem(6)]);
  await press(page, ['Enter'], 400);
  await page.waitForFunction(() => FS.readdir('/kavent').includes('Test.cfg'), { timeout: 5000 })
    .catch(() => {});
  check(await page.evaluate(() => FS.readdir('/kavent').includes('Test.cfg')),
        'saving writes Test.cfg into the program directory');
  await page.reload();
  await started(page);
  check(await page.$eval('#files', (s) => [...s.options].some((o) => o.value === 'Test.cfg')),
        'after a reload the page lists the saved Test.cfg');
  check((await barsInRow(page, 220)) === 32, 'a fresh start has 32 elements');
  // The list holds the prepared lessons too, sorted with the saved file.
  const listRow = (await page.evaluate(() => FS.readdir('/kavent').filter((n) => /\.cfg$/i.test(n))
                                                 .sort())).indexOf('Test.cfg');
  await press(page, ['Escape', ...openTitle(1), ...chooseItem(4)]);
  await press(page, [...Array(listRow).fill('ArrowDown'), 'Enter'], 600);
  await keepCanvas(page, 'browser-loaded');
  check((await barsInRow(page, 220)) === 16, 'loading Test.cfg from the file list gives its 16 elements');

  // --- The prepared lessons ----------------------------------------------------
  // In the page's list from the start, marked; in the program's file list,
  // loading as kavent-headless loads them from a folder that holds them; not
  // deleted by the bar's button.
  const lessonDir = path.join(path.dirname(path.resolve(htmlPath)), 'lessons');
  const lessons = fs.readdirSync(lessonDir).filter((n) => n.endsWith('.cfg')).sort();
  await open(page);
  const options = await page.$$eval('#files option', (o) => o.map((x) => [x.value, x.textContent]));
  check(lessons.length > 0 && lessons.every((n) => options.some((o) => o[0] === n &&
                                                                  o[1] === n + ' (Lektion)')),
        'the page lists every prepared lesson, marked "(Lektion)"');
  const folder = path.join(workDir, 'lessons');
  fs.mkdirSync(folder, { recursive: true });
  for (const n of lessons) fs.copyFileSync(path.join(lessonDir, n), path.join(folder, n));
  // FestEnde.cfg sorts before the saved Test.cfg: the same row in both lists.
  const toFestEnde = ['Escape', ...openTitle(1), ...chooseItem(4),
                      ...Array(lessons.indexOf('FestEnde.cfg')).fill('ArrowDown'), 'Enter',
                      '+', '+', '+'];
  await press(page, toFestEnde, 150);
  await sleep(500);
  const festEnde = headlessShot('festende', 'dir lessons\n' + script(toFestEnde, 150, 'wait 500\n'));
  check(await canvasMatches(page, festEnde),
        "FestEnde.cfg from the program's file list shows kavent-headless's picture");
  await page.select('#files', 'FestEnde.cfg');
  await page.click('#delete');
  await sleep(300);
  check((await page.$eval('#status', (e) => e.textContent)).includes('vorbereitete Lektion') &&
        (await page.evaluate(() => FS.readdir('/kavent').includes('FestEnde.cfg'))) &&
        (await page.$eval('#delete-ask', (e) => e.hidden)),
        'a prepared lesson is not deleted');
  check((await page.$eval('#guide', (a) => a.getAttribute('href'))) === 'anleitung.html' &&
        fs.existsSync(path.join(path.dirname(path.resolve(htmlPath)), 'anleitung.html')),
        "the bar links the teacher's guide, which stands beside the page");
  check((await page.$eval('#sheets', (a) => a.getAttribute('href'))) === 'arbeitsblaetter.pdf' &&
        fs.existsSync(path.join(path.dirname(path.resolve(htmlPath)), 'arbeitsblaetter.pdf')),
        'the bar links the worksheets, which stand beside the page');

  // --- A menu with the mouse ---------------------------------------------------
  await open(page);
  await press(page, ['Escape']);
  await mouseTo(page, 300, 300);
  await sleep(300);
  await pointTo(page, 89, 8);
  await page.mouse.down();
  await sleep(100);
  await page.mouse.up();
  await sleep(400);
  await pointTo(page, 172, 61);  // "16" in the Bild menu
  await keepCanvas(page, 'browser-mouse-menu');
  await page.mouse.down();
  await sleep(100);
  await page.mouse.up();
  await sleep(600);
  await mouseTo(page, 300, 300);
  await sleep(300);
  check((await barsInRow(page, 220)) === 16, 'Bild → 16 with the mouse gives 16 elements');

  // --- A recording from the page control --------------------------------------
  await page.click('#record');
  await sleep(300);
  check((await page.$eval('#record', (b) => b.textContent)).includes('beenden') &&
        (await page.title()).includes('Aufnahme'),
        'the recording control and the title show that it records');
  // A pulse from the left (Startwerte, its second item), so that each image
  // changes the chain.
  await press(page, [...openTitle(4), ...chooseItem(2)], 150);
  await mouseTo(page, 300, 300);
  await sleep(200);
  await press(page, ['+', '+', '+'], 200);
  await page.click('#record');
  await page.waitForFunction(() => KaventPage.offered.length >= 5, { timeout: 5000 }).catch(() => {});
  const offered = await page.evaluate(() => KaventPage.offered.map(
    (f) => [f.name, String.fromCharCode(...f.bytes.slice(0, 11)), f.bytes.length]));
  check(offered.length === 5 && offered[0][0].endsWith('.csv') && offered[0][1].startsWith('Bild,Zeit_s') &&
        offered[1][0].endsWith('-de.csv') && offered[1][1].startsWith('Bild;Zeit_s') &&
        offered[2][0].endsWith('-xt.png') && offered[2][1].startsWith('\x89PNG') &&
        offered[3][0].endsWith('.gif') && offered[3][1].startsWith('GIF89a') &&
        offered[4][0].endsWith('-energie.png') && offered[4][1].startsWith('\x89PNG'),
        'stopping it offers both tables, the space-time diagram, the animation and the energy: ' +
        JSON.stringify(offered.map((f) => f[0])));
  // The animation as the browser decodes it: one frame per image drawn (the
  // three images stood 200 ms apart, longer than a picture's 40 ms).
  const gif = await page.evaluate(async () => {
    const file = KaventPage.offered.find((f) => f.name.endsWith('.gif'));
    if (!file || typeof ImageDecoder === 'undefined') return null;
    const decoder = new ImageDecoder({ data: file.bytes, type: 'image/gif' });
    await decoder.tracks.ready;
    const frames = decoder.tracks.selectedTrack.frameCount;
    const first = await decoder.decode({ frameIndex: 0 });
    return { frames, width: first.image.displayWidth, height: first.image.displayHeight };
  });
  check(gif !== null && gif.frames === 3 && gif.width === 640 && gif.height === 480,
        'the page\'s animation decodes to its three images at 640 x 480: ' + JSON.stringify(gif));

  // A table that cannot be written (a folder stands in its place) keeps the
  // recording: the control offers to write it again, and does so before a
  // new recording starts.
  await page.evaluate(() => { KaventPage.offered = []; });
  await page.click('#record');
  await press(page, ['+', '+'], 200);
  await page.evaluate(() => FS.mkdir('/tmp/kavent-recording.csv'));
  await page.click('#record');
  await sleep(500);
  const heldState = await page.evaluate(() => ({
    button: document.getElementById('record').textContent,
    status: KaventPage.status.textContent,
    offered: KaventPage.offered.map((f) => f.name.slice(22)),
  }));
  check(heldState.button === 'Aufnahme erneut schreiben' &&
        heldState.status.includes('nicht ganz geschrieben') &&
        JSON.stringify(heldState.offered) === '["-de.csv","-xt.png",".gif","-energie.png"]',
        'a table that cannot be written keeps the recording, offered again: ' +
        JSON.stringify(heldState));
  await page.evaluate(() => FS.rmdir('/tmp/kavent-recording.csv'));
  await page.click('#record');
  await sleep(500);
  const written = await page.evaluate(() => ({
    button: document.getElementById('record').textContent,
    status: KaventPage.status.textContent,
    table: KaventPage.offered.slice(4).map((f) => [f.name.slice(22),
                                                   String.fromCharCode(...f.bytes.slice(0, 11))]),
  }));
  check(written.button === 'Aufnahme' && written.status === '' &&
        written.table.length === 1 && written.table[0][0] === '.csv' &&
        written.table[0][1] === 'Bild,Zeit_s',
        '"Aufnahme erneut schreiben" writes the held table and lets the recording go: ' +
        JSON.stringify(written));
  await page.click('#record');
  await sleep(300);
  check((await page.$eval('#record', (b) => b.textContent)).includes('beenden'),
        'after that "Aufnahme" records again');
  await page.click('#record');
  await sleep(300);

  // --- Uploading and downloading -----------------------------------------------
  const uploaded = path.join(workDir, 'Hochgeladen.cfg');
  fs.copyFileSync(path.join(workDir, 'lesson.txt'), uploaded);  // any bytes will do
  const input = await page.$('#upload-file');
  await input.uploadFile(uploaded);
  await page.waitForFunction(() => FS.readdir('/kavent').includes('Hochgeladen.cfg'), { timeout: 5000 })
    .catch(() => {});
  const stored = await page.evaluate(() => {
    try { return Array.from(FS.readFile('/kavent/Hochgeladen.cfg')); } catch (e) { return null; }
  });
  check(stored !== null && Buffer.from(stored).equals(fs.readFileSync(uploaded)),
        'an uploaded .cfg lands in the program directory unchanged');

  // --- The address: switches, words -------------------------------------------
  const openingArgs = ['/i', 'Grüße', 'aus', 'Kiel'];
  await open(page, '?/i&args=' + encodeURIComponent('Grüße aus Kiel'));
  const opening = headlessShot('opening', 'wait 500\nwait 300\n', openingArgs);
  check(await canvasMatches(page, opening),
        'kavent.html?/i&args=Grüße+aus+Kiel shows the opening text, umlauts and all, inverted');

  // --- A configuration in the address, from a web server ----------------------
  // Saved by the scripted machine with 16 elements (Konfiguration speichern I).
  const keysToSave = ['Escape', ...openTitle(2), ...chooseItem(3), ...openTitle(1), ...chooseItem(5)];
  headlessShot('save-for-server', script(keysToSave, 150, 'wait 300\nkey Enter\nwait 500\n'));
  const served = { '/kavent.html': fs.readFileSync(htmlPath),
                   '/welle.cfg': fs.readFileSync(path.join(workDir, 'Test.cfg')) };
  const server = http.createServer((request, response) => {
    const body = served[new URL(request.url, 'http://x').pathname];
    response.writeHead(body ? 200 : 404);
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    await page.goto(`http://127.0.0.1:${server.address().port}/kavent.html?cfg=welle.cfg`);
    await firstPicture(page);
    await sleep(1000);
    check((await barsInRow(page, 220)) === 16 &&
          (await page.evaluate(() => FS.readdir('/kavent').includes('welle.cfg'))),
          'kavent.html?cfg=welle.cfg from a server starts with that configuration');
    await page.goto(`http://127.0.0.1:${server.address().port}/kavent.html?cfg=fehlt.cfg`);
    await firstPicture(page);
    await sleep(1000);
    const told = await page.$eval('#status', (s) => s.textContent);
    await page.click('#shot');
    await sleep(300);
    const after = await page.$eval('#status', (s) => s.textContent);
    check(told === 'fehlt.cfg konnte nicht geladen werden.' && after === '',
          `a ?cfg= file that cannot be fetched stays named in the bar until the next page ` +
          `action: "${told}", then "${after}"`);
  } finally {
    server.close();
  }

  // --- Keyboard and assistive access --------------------------------------------
  await open(page);
  const focusAfter = async (key, shift = false) => {
    if (shift) await page.keyboard.down('Shift');
    await page.keyboard.press(key);
    if (shift) await page.keyboard.up('Shift');
    await sleep(100);
    return page.evaluate(() => document.activeElement.id);
  };
  await page.focus('#screen');
  // The bar's controls as shown, in the page's order.
  const controls = await page.evaluate(() =>
    [...document.querySelectorAll('#bar button, #bar select, #bar a[href]')]
      .filter((c) => c.getClientRects().length > 0).map((c) => c.id));
  const walk = [];
  for (let i = 0; i < controls.length; ++i) walk.push(await focusAfter('Tab', true));
  walk.push(await focusAfter('Tab'));
  check(controls.length >= 6 &&
        JSON.stringify(walk) === JSON.stringify([...controls].reverse().concat([controls[1]])),
        'Shift+Tab walks back from the picture through the page controls, Tab forwards: ' +
        JSON.stringify(walk));
  await page.focus('#' + controls[controls.length - 1]);
  check((await focusAfter('Tab')) === 'screen' &&
        await page.evaluate(() => document.getElementById('picture').classList.contains('focused')),
        'Tab from the last control reaches the picture, which shows the focus');
  await page.focus('#files');
  await page.keyboard.press('Escape');
  await sleep(100);
  const back = await page.evaluate(() => document.activeElement.id);
  const picturesBefore = await page.evaluate(() => KaventPage.presented);
  await page.keyboard.press('Escape');  // the program's: the pointer goes to the menu bar
  await sleep(400);
  check(back === 'screen' &&
        (await page.evaluate(() => KaventPage.presented)) > picturesBefore,
        'Esc on the file list gives the keys back to the program');
  const access = await page.evaluate(() => {
    const s = document.getElementById('status');
    return [s.getAttribute('role'), s.getAttribute('aria-live'),
            document.getElementById('screen').getAttribute('aria-label') || ''];
  });
  check(access[0] === 'status' && access[1] === 'polite' && /Tastatur/.test(access[2]),
        'the status line is a live region and the picture has a name that says the keys');

  // --- The end ---------------------------------------------------------------------
  await open(page);
  await press(page, ['Escape', ...openTitle(1), ...chooseItem(9)]);
  await page.waitForFunction(() => KaventPage.exitCode !== null, { timeout: 5000 }).catch(() => {});
  check(await page.evaluate(() => KaventPage.exitCode === 0 &&
                                  !document.getElementById('ended').hidden &&
                                  document.getElementById('ended-recording').hidden),
        'E N D E shows the end text with exit code 0, and no recording');

  // Ending while a recording runs: its files are offered before a fresh start.
  await open(page);
  await page.click('#record');
  await sleep(300);
  await press(page, ['+', '+', '+'], 200);
  await press(page, ['Escape', ...openTitle(1), ...chooseItem(9)]);
  await page.waitForFunction(() => KaventPage.exitCode !== null, { timeout: 5000 }).catch(() => {});
  const atEnd = await page.evaluate(() => {
    const buttons = [...document.querySelectorAll('#ended-files button')];
    const restart = document.getElementById('restart');
    return {
      shown: !document.getElementById('ended-recording').hidden,
      names: buttons.map((b) => b.textContent),
      before: buttons.every((b) => b.compareDocumentPosition(restart) & Node.DOCUMENT_POSITION_FOLLOWING),
      offered: KaventPage.offered.map((f) => [f.name, String.fromCharCode(...f.bytes.slice(0, 11))]),
    };
  });
  check(atEnd.shown && atEnd.before && atEnd.names.length === 5 &&
        atEnd.names[0].endsWith('.csv') && atEnd.names[1].endsWith('-de.csv') &&
        atEnd.names[2].endsWith('-xt.png') && atEnd.names[3].endsWith('.gif') &&
        atEnd.names[4].endsWith('-energie.png') &&
        JSON.stringify(atEnd.offered.map((f) => f[0])) === JSON.stringify(atEnd.names) &&
        atEnd.offered[0][1].startsWith('Bild,Zeit_s') && atEnd.offered[1][1].startsWith('Bild;Zeit_s') &&
        atEnd.offered[2][1].startsWith('\x89PNG'),
        'E N D E while recording offers its five files before "Neu starten": ' +
        JSON.stringify(atEnd.names));

  check(errors.length === 0, 'no errors in the page' + (errors.length ? ': ' + errors.join('; ') : ''));

  // --- A program that fails ------------------------------------------------------
  // Made for the test: every call of the program out to JavaScript throws,
  // once window.kaventFail names what, a trap's RuntimeError or a TypeError
  // of the page's code. At the start (the first call) and in the main loop
  // (after a key) the bar says so and offers "Neu starten", which keeps the
  // saved files.
  for (const c of [
    { what: 'a trap in the main loop', error: 'RuntimeError', reason: 'remainder by zero' },
    { what: 'an error out of the main loop', error: 'TypeError', reason: 'no canvas' },
    { what: 'a trap at the start', error: 'RuntimeError', reason: 'unreachable', atStart: true },
  ]) {
    const failing = await browser.newPage();
    await failing.setViewport({ width: 1300, height: 1040 });
    await failing.evaluateOnNewDocument((atStart, error, reason) => {
      window.kaventFail = atStart ? { error, reason } : null;
      const instantiate = WebAssembly.instantiate;
      WebAssembly.instantiate = function (source, imports) {
        for (const space of Object.values(imports)) {
          for (const [name, f] of Object.entries(space)) {
            if (typeof f !== 'function') continue;
            space[name] = function () {
              const fail = window.kaventFail;
              if (fail) {
                throw fail.error === 'TypeError' ? new TypeError(fail.reason)
                                                 : new WebAssembly.RuntimeError(fail.reason);
              }
              return f.apply(this, arguments);
            };
          }
        }
        return instantiate.call(this, source, imports);
      };
    }, !!c.atStart, c.error, c.reason);
    await failing.goto(pageUrl);
    if (!c.atStart) {
      await started(failing);
      await failing.evaluate(() => KaventStorage.save('Vorher.cfg', FS.readFile('/kavent/Test.cfg')));
      await failing.evaluate((error, reason) => { window.kaventFail = { error, reason }; },
                             c.error, c.reason);
      await press(failing, ['+']);
    }
    await failing.waitForFunction(() => KaventPage.failure !== null, { timeout: 10000 })
      .catch(() => {});
    const said = await failing.evaluate(() => ({
      status: document.getElementById('status').textContent,
      restart: !(document.getElementById('restart-failed') || { hidden: true }).hidden,
      dead: document.getElementById('record').disabled && document.getElementById('shot').disabled,
      presented: KaventPage.presented,
    }));
    check(said.status === 'Das Programm ist abgebrochen: ' + c.reason && said.restart && said.dead,
          `${c.what} is said in the bar with "Neu starten": ${JSON.stringify(said)}`);
    if (c.atStart) {
      await failing.close();
      continue;
    }
    await press(failing, ['+', 'Escape'], 200);
    check((await failing.evaluate(() => KaventPage.presented)) === said.presented,
          `after ${c.what} nothing pretends to run on`);
    await Promise.all([failing.waitForNavigation(), failing.click('#restart-failed')]);
    await started(failing);
    await failing.evaluate(() => KaventStorage.refresh());
    const files = await failing.evaluate(() => FS.readdir('/kavent'));
    check(files.includes('Test.cfg') && files.includes('Vorher.cfg') &&
          (await failing.evaluate(() => KaventPage.failure)) === null,
          `"Neu starten" after ${c.what} starts afresh with the saved files: ${files.join(' ')}`);
    await failing.close();
  }
}, () => closeChromium(browser));

report('all browser checks passed');
