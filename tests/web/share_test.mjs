// "Teilen": a state made by keys and a formula travels in a link and comes
// back whole in a fresh profile, the link is the one kavent-headless's share
// makes, its QR code reads back off a quarter-size screenshot; damaged links
// are refused with a normal start; served over http the page starts again
// with its server gone.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { canvasMatches, check, closeChromium, commandLine, firstPicture, freshDir,
         launchChromium, chooseItem, openTitle, press, report, runChecks, saveCanvas, sleep, started } from './common.mjs';

const [htmlPath, nativeArg, workArg] =
  commandLine('node share_test.mjs KAVENT.HTML NATIVE-KAVENT-HEADLESS WORK-DIR', 3);
const workDir = freshDir(workArg);
const nativeHeadless = path.resolve(nativeArg);
const webDir = path.dirname(path.resolve(htmlPath));
const lesson = fs.readFileSync(path.join(webDir, 'lessons', 'Daempfng.cfg'));

// The page's folder as a school's server would serve it, and the lesson.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json', '.cfg': 'application/octet-stream' };
function serve(port = 0) {
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://x').pathname);
    const file = name === 'Daempfng.cfg' ? null : path.join(webDir, name);
    const body = name === 'Daempfng.cfg' ? lesson
                 : (name && fs.existsSync(file) && fs.statSync(file).isFile() ? fs.readFileSync(file) : null);
    response.writeHead(body ? 200 : 404, { 'Content-Type': types[path.extname(name)] || 'text/plain' });
    response.end(body || 'not here');
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}
function stop(server) {
  return new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  });
}

function headless(name, script, args = []) {
  const dir = path.join(workDir, name);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'Daempfng.cfg'), lesson);
  fs.writeFileSync(path.join(dir, 'script.txt'), script);
  execFileSync(nativeHeadless, ['script.txt', '--', ...args], { cwd: dir, env: { ...process.env,
    KAVENT_PAGE_URL: pageUrl } });
  return dir;
}
function recordOf(link) {
  const text = link.slice(link.indexOf('#k1=') + 4);
  return zlib.inflateSync(Buffer.from(text.replace(/-/g, '+').replace(/_/g, '/'), 'base64'));
}
const dumpOf = (dir, name) => JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));

let server = await serve();
const port = server.address().port;
const pageUrl = `http://127.0.0.1:${port}/kavent.html`;
const teacher = await launchChromium('share-teacher');
const pupil = await launchChromium('share-pupil');

await runChecks(async () => {
  const page = await teacher.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({ width: 1366, height: 768 });

  // --- The teacher's state: the damped lesson, ten images on ------------------
  await page.goto(pageUrl + '?cfg=Daempfng.cfg');
  await started(page);
  const PLUS = 10;
  const KEYS = ['Escape', ...openTitle(4), ...chooseItem(2), ...Array(PLUS).fill('+')];
  await press(page, KEYS, 150);
  await sleep(500);
  await page.click('#share');
  await page.waitForFunction(() => KaventPage.shareLink !== null, { timeout: 5000 });
  const link = await page.evaluate(() => KaventPage.shareLink);
  check(link.startsWith(pageUrl + '#k1=') && link.length < 1000,
        `"Teilen" makes a link to this page under 1000 characters (${link.length})`);
  const record = recordOf(link);
  check(record.length === 2810 && record.subarray(2780, 2780 + record[2779]).toString('latin1') ===
          lesson.subarray(2780, 2780 + lesson[2779]).toString('latin1'),
        'the link holds a whole configuration record with the lesson\'s formula');

  // The scripted machine, the same keys: the same link, byte for byte.
  const names = { Escape: 'Esc', Enter: 'Enter', ArrowRight: 'Right', ArrowDown: 'Down' };
  const keys = KEYS.map((k) => `key ${names[k] || k}\nwait 150\n`).join('');
  const same = headless('teacher', `wait 800\n${keys}wait 500\nshare link.txt\ndump teacher.json\n`,
                        ['Daempfng.cfg']);
  check(fs.readFileSync(path.join(same, 'link.txt'), 'utf8').trim() === link,
        'kavent-headless\'s share makes the same link for the same state');

  // --- The QR code off the projector ----------------------------------------------
  const shot = path.join(workDir, 'qr.png');
  const small = path.join(workDir, 'qr-25.png');
  await page.screenshot({ path: shot });
  execFileSync('convert', [shot, '-resize', '25%', small]);
  const read = execFileSync('zbarimg', ['-q', '--raw', small]).toString().trim();
  check(read === link, 'the QR code on a screenshot scaled to 25 % reads back as the link');
  await page.keyboard.press('Escape');
  check(await page.$eval('#share-panel', (p) => p.hidden), 'Esc closes the panel');

  // --- The pupil's tablet: a fresh profile -----------------------------------------
  const tablet = await pupil.newPage();
  const pupilErrors = [];
  tablet.on('pageerror', (e) => pupilErrors.push(e.message));
  await tablet.setViewport({ width: 1366, height: 768 });
  await tablet.goto(link);
  await started(tablet);
  // The chain's rows: the pointers stand elsewhere (the link's start puts it
  // where a file named at the start puts it).
  const band = (p) => p.$eval('#screen', (c) =>
    Array.from(c.getContext('2d').getImageData(0, 130, c.width, 170).data).join());
  await saveCanvas(page, workDir, 'teacher');
  await saveCanvas(tablet, workDir, 'pupil');
  check(await band(page) === await band(tablet), 'the link shows the teacher\'s chain');
  check(await tablet.$eval('#status', (s) => s.textContent) === 'Zustand aus dem Link geladen',
        'the bar says the state came from the link');
  check((await tablet.evaluate(() => FS.readdir('/kavent').filter((n) => !KaventPage.isPrepared(n))
                                         .filter((n) => n.endsWith('.cfg')))).length === 0,
        'opening a link stores nothing');
  // The scripted machine started on the link's record as a file.
  const pupilDir = path.join(workDir, 'pupil');
  fs.mkdirSync(pupilDir, { recursive: true });
  fs.writeFileSync(path.join(pupilDir, 'Zustand.cfg'), record);
  const loaded = headless('pupil', 'wait 800\nshot pupil.png\ndump pupil.json\n', ['Zustand.cfg']);
  const fromLink = dumpOf(loaded, 'pupil.json');
  check(await canvasMatches(tablet, fs.readFileSync(path.join(loaded, 'pupil.png'))),
        'the page on the link shows what kavent-headless shows on its record as a file');
  const teacherDump = dumpOf(same, 'teacher.json');
  check(['ChainLength', 'CalcMode', 'FormulaText', 'StepsPerImage', 'WaveCoupling1']
          .every((k) => JSON.stringify(teacherDump[k]) === JSON.stringify(fromLink[k])) &&
        JSON.stringify(teacherDump.ChainCur.slice(2, 34)) ===
          JSON.stringify(fromLink.ChainCur.slice(2, 34)),
        'the pupil\'s chain, settings and formula are the teacher\'s');

  // The variants: the nonstop run starts from its link.
  await page.click('#share');
  await page.select('#share-variant', '2');
  await page.waitForFunction((old) => KaventPage.shareLink !== old, { timeout: 5000 }, link);
  const nonstop = await page.evaluate(() => KaventPage.shareLink);
  check(recordOf(nonstop)[49] === 1 && recordOf(nonstop)[48] === 0,
        'the nonstop variant sets the start flag of the nonstop run');
  await page.keyboard.press('Escape');

  // --- Links that are not ours -------------------------------------------------------
  const good = link.slice(link.indexOf('#k1=') + 4);
  const wrong = Buffer.from(record);
  wrong[0] = 12;
  const bad = {
    empty: '#k1=',
    truncated: '#k1=' + good.slice(0, Math.floor(good.length / 2)),
    'wrong magic': '#k1=' + zlib.deflateSync(wrong).toString('base64url'),
    'wrong tag': '#k2=' + good,
    oversized: '#k1=' + 'A'.repeat(9000),
    'not base64': '#k1=' + good.slice(0, 20) + '*!' + good.slice(22),
    'too much inside': '#k1=' + zlib.deflateSync(Buffer.concat([record, record])).toString('base64url'),
    foreign: '#abschnitt-2',
  };
  const plain = await teacher.newPage();
  await plain.setViewport({ width: 1366, height: 768 });
  await plain.goto(pageUrl);
  await started(plain);
  const normal = Buffer.from((await plain.$eval('#screen', (c) => c.toDataURL('image/png')))
                               .split(',')[1], 'base64');
  await plain.close();
  for (const [what, fragment] of Object.entries(bad)) {
    const p = await pupil.newPage();
    await p.setViewport({ width: 1366, height: 768 });
    await p.goto(pageUrl + fragment);
    await started(p);
    const said = await p.$eval('#status', (s) => s.textContent);
    check(said.startsWith('Der Link enthält keinen Zustand') && await canvasMatches(p, normal) &&
          await p.evaluate(() => KaventPage.linkOpened === 'refused'),
          `a link ${what} is refused in the bar and the program starts as usual`);
    await p.close();
  }

  // --- Offline ---------------------------------------------------------------------
  const app = await pupil.newPage();
  await app.goto(pageUrl);
  await started(app);
  await app.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return registration && registration.active;
  }, { timeout: 10000 });
  const manifest = await app.evaluate(async () => {
    const href = document.querySelector('link[rel=manifest]').href;
    return (await fetch(href)).json();
  });
  check(manifest.icons.length >= 2 && manifest.start_url === 'kavent.html',
        'served over http the page names its manifest, with icons');
  await stop(server);
  await app.reload();
  await firstPicture(app);
  await sleep(800);
  check(await app.evaluate(() => KaventPage.presented > 0) &&
        !(await app.$eval('#status', (s) => s.textContent)).startsWith('Das Programm'),
        'with the server stopped the page starts again from the service worker');
  server = await serve(port);
  check(errors.length === 0 && pupilErrors.length === 0,
        'no uncaught error in the pages ' + [...errors, ...pupilErrors].join(' | '));
}, async () => {
  await closeChromium(teacher);
  await closeChromium(pupil);
  if (server.listening) await stop(server);
});
report('share_test: the shared link and the offline page checks passed');
