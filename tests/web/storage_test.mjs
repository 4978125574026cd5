// The program's saved files in the browser's storage, in Debian's chromium,
// headless, over http from a local server and from file://:
//
//   node storage_test.mjs KAVENT.HTML NATIVE-KAVENT-HEADLESS WORK-DIR
//
// Pages of one browser profile interleave saves, uploads and deletions and
// must all end with every file that was saved and not deleted, as it was
// saved last; a storage that refuses (a quota, an IndexedDB that cannot be
// opened) makes the save fail with the program's storage message and
// nothing else; a reload in the middle of a save leaves the old or the new
// file, whole; the page asks to keep its storage and can delete a file.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { canvasMatches, check, chooseItem, closeChromium, commandLine, fileUrl, freshDir,
         launchChromium, openPage, openTitle, press as pressKeys, report, runChecks, saveCanvas,
         sleep, started } from './common.mjs';

const [htmlPath, nativeHeadless, workArg] =
  commandLine('node storage_test.mjs KAVENT.HTML NATIVE-KAVENT-HEADLESS WORK-DIR', 3);
const workDir = freshDir(workArg);

const server = http.createServer((request, response) => {
  const known = new URL(request.url, 'http://x').pathname === '/kavent.html';
  response.writeHead(known ? 200 : 404, { 'Content-Type': 'text/html' });
  response.end(known ? fs.readFileSync(htmlPath) : '<!doctype html><title>none</title>');
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const httpOrigin = `http://127.0.0.1:${server.address().port}`;
const WAYS = { http: httpOrigin + '/kavent.html', file: fileUrl(htmlPath) };

const PULSE = [...openTitle(4), ...chooseItem(2)];  // Startwerte -> Puls von links
// Datei -> Konfiguration speichern I, the name typed over "Test".
function saveKeys(name) {
  return [...openTitle(1), ...chooseItem(5), ...Array(4).fill('Backspace'), ...name, 'Enter'];
}
// The same keys for the scripted machine, each followed by the browser run's pause.
function script(keys, pauseMs) {
  const names = { Escape: 'Esc', Enter: 'Enter', ArrowRight: 'Right', ArrowDown: 'Down',
                  Backspace: 'Backspace' };
  return keys.map((k) => `key ${names[k] || k}\nwait ${pauseMs}\n`).join('');
}
function headlessShots(name, text, dir) {
  const file = path.join(workDir, name + '.txt');
  fs.writeFileSync(file, `dir ${path.relative(workDir, dir)}\nwait 500\n` + text);
  execFileSync(path.resolve(nativeHeadless), [file], { cwd: workDir });
}

const launch = () => launchChromium('storage', { protocolTimeout: 30000 });
const finish = closeChromium;

const errors = [];
async function newPage(browser, url, setup, ...args) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1040 });
  page.on('pageerror', (e) => errors.push(e.message));
  if (setup) await page.evaluateOnNewDocument(setup, ...args);
  if (url) await open(page, url);
  return page;
}
const open = openPage;
// A hidden tab gets no animation frames, and the program waits for them:
// the page a user types into is the one in front.
async function press(page, keys, pauseMs = 120) {
  await page.bringToFront();
  await pressKeys(page, keys, pauseMs);
}
// The folder and the list without the prepared lessons the page brings.
const readFolder = (page) => page.evaluate(() => {
  const files = {};
  for (const n of FS.readdir('/kavent')) {
    if (n !== '.' && n !== '..' && !KaventPage.isPrepared(n)) {
      files[n] = Array.from(FS.readFile('/kavent/' + n));
    }
  }
  return files;
});
const listed = (page) => page.$$eval('#files option', (o) => o.filter((x) => !x.textContent
                                                                    .endsWith(' (Lektion)'))
                                                             .map((x) => x.value).filter((v) => v));
// The names in the browser's storage itself.
const storedNames = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const request = indexedDB.open('kavent');
  request.onsuccess = () => {
    const db = request.result;
    const keys = db.transaction('files').objectStore('files').getAllKeys();
    keys.onsuccess = () => { db.close(); resolve(keys.result.map(String).sort()); };
    keys.onerror = () => reject(keys.error);
  };
  request.onerror = () => reject(request.error);
}));
const keepCanvas = (page, name) => saveCanvas(page, workDir, name);

// Saves through the program's menu and waits for the file to change in the
// page's folder; its bytes then, or null when it did not change.
async function programSave(page, name, images = 0) {
  const file = name + '.cfg';
  const before = await page.evaluate((f) => {
    try { return FS.stat('/kavent/' + f).mtime.getTime(); } catch (e) { return 0; }
  }, file);
  await press(page, [...Array(images).fill('+'), ...saveKeys(name)]);
  const changed = await page.waitForFunction((f, t) => {
    try { return FS.stat('/kavent/' + f).mtime.getTime() !== t; } catch (e) { return false; }
  }, { timeout: 5000 }, file, before).then(() => true, () => false);
  if (!changed) return null;
  return page.evaluate((f) => Array.from(FS.readFile('/kavent/' + f)), file);
}
async function upload(page, name, bytes) {
  await page.bringToFront();
  const file = path.join(workDir, name);
  fs.writeFileSync(file, Buffer.from(bytes));
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await (await page.$('#upload-file')).uploadFile(file);
  await page.waitForFunction(() => document.getElementById('status').textContent !== '',
                             { timeout: 5000 });
  return page.$eval('#status', (s) => s.textContent);
}
// The page's delete control on the chosen name, answered 'yes', 'no' or
// with Esc.
async function deleteFile(page, name, answer = 'yes') {
  const confirm = answer === 'yes';
  await page.bringToFront();
  await page.hover('#files');
  await sleep(200);
  await page.select('#files', name);
  await page.click('#delete');
  const question = await page.$eval('#delete-ask', (a) => (a.hidden ? '' : a.textContent));
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  if (answer === 'escape') {
    await page.keyboard.press('Escape');
  } else {
    await page.click(confirm ? '#delete-yes' : '#delete-no');
  }
  if (confirm) {
    await page.waitForFunction(() => document.getElementById('status').textContent !== '',
                               { timeout: 5000 });
  }
  return question;
}
function randomBytes(n, seed) {
  const bytes = [];
  let x = seed;
  for (let i = 0; i < n; ++i) {
    x = (x * 1103515245 + 12345) & 0x7fffffff;
    bytes.push(x >> 16 & 255);
  }
  return bytes;
}
const same = (a, b) => a && b && a.length === b.length && a.every((v, i) => v === b[i]);
// Every file expected, byte for byte, and nothing else among the .cfg files.
async function holds(page, expected) {
  const folder = await readFolder(page);
  const cfg = Object.keys(folder).filter((n) => /\.cfg$/i.test(n)).sort();
  const want = Object.keys(expected).sort();
  const wrong = want.filter((n) => !same(folder[n], expected[n]));
  return { ok: JSON.stringify(cfg) === JSON.stringify(want) && wrong.length === 0,
           said: `has ${JSON.stringify(cfg)}, wants ${JSON.stringify(want)}` +
                 (wrong.length ? `, differ: ${wrong}` : '') };
}

// --- Pages of one profile ------------------------------------------------------
async function severalPages(way) {
  const url = WAYS[way];
  const browser = await launch();
  try {
    const a = await newPage(browser, url);
    const b = await newPage(browser, url);
    const c = await newPage(browser, url);
    for (const p of [a, b, c]) await press(p, ['Escape', ...PULSE]);
    const expected = {};
    const saved = async (page, name, images) => {
      const bytes = await programSave(page, name, images);
      check(bytes !== null, `${way}: the save of ${name} ends`);
      expected[name + '.cfg'] = bytes;
      return bytes;
    };
    await saved(a, 'Eins', 1);
    await saved(b, 'Zwei', 2);
    check((await upload(b, 'Hoch.cfg', randomBytes(2810, 1))).startsWith('Hochgeladen'),
          `${way}: the upload in the second page is said`);
    expected['Hoch.cfg'] = randomBytes(2810, 1);
    await upload(a, 'Hoch.cfg', randomBytes(3000, 2));
    expected['Hoch.cfg'] = randomBytes(3000, 2);
    const firstEins = expected['Eins.cfg'];
    await saved(c, 'Eins', 3);
    check(!same(firstEins, expected['Eins.cfg']), `${way}: the two saves of Eins differ`);
    await saved(a, 'Drei', 1);

    // The first page lists what the others saved, in the page's list and in
    // the program's own file list (Datei -> Konfiguration laden).
    await a.bringToFront();
    await a.hover('#files');
    await sleep(300);
    check(JSON.stringify(await listed(a)) === JSON.stringify(['Drei.cfg', 'Eins.cfg', 'Hoch.cfg',
                                                               'Zwei.cfg']),
          `${way}: the first page's list shows the other pages' files: ${await listed(a)}`);
    await press(a, [...openTitle(1), ...chooseItem(4)]);
    await sleep(300);
    const aFolder = await readFolder(a);
    check(same(aFolder['Zwei.cfg'], expected['Zwei.cfg']) &&
          same(aFolder['Eins.cfg'], expected['Eins.cfg']),
          `${way}: the program's file list brings in the other pages' saves, as saved last`);
    await press(a, ['Escape']);

    check((await deleteFile(b, 'Zwei.cfg')) === 'Zwei.cfg löschen? Ja, löschen Nein',
          `${way}: deleting asks "Zwei.cfg löschen?" first`);
    delete expected['Zwei.cfg'];
    check(!(await listed(b)).includes('Zwei.cfg'), `${way}: the deleted file leaves the list`);
    await c.bringToFront();
    await c.hover('#files');
    await sleep(300);
    await deleteFile(c, 'Drei.cfg');  // saved by the first page
    delete expected['Drei.cfg'];
    for (const answer of ['no', 'escape']) {
      await deleteFile(c, 'Hoch.cfg', answer);
      check((await listed(c)).includes('Hoch.cfg') &&
            (await c.$eval('#delete-ask', (a) => a.hidden)),
            `${way}: answered with ${answer === 'no' ? '"Nein"' : 'Esc'}, the question keeps the file`);
    }
    await saved(a, 'Vier', 2);
    await saved(b, 'Vier', 3);  // the later save of the same name
    // The first page's "Herunterladen" gives the second page's later save.
    const downloads = path.join(workDir, `downloads-${way}`);
    fs.mkdirSync(downloads, { recursive: true });
    const cdp = await a.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await a.bringToFront();
    await a.select('#files', 'Vier.cfg');
    await a.click('#download');
    const got = path.join(downloads, 'Vier.cfg');
    for (let t = 0; t < 50 && !fs.existsSync(got); ++t) await sleep(100);
    check(fs.existsSync(got) && same([...fs.readFileSync(got)], expected['Vier.cfg']),
          `${way}: a download gives the file as another page saved it last`);
    await saved(c, 'Fuenf', 1);
    // A save after the other pages deleted: the first page knew Zwei and
    // Drei, and must not bring them back.
    // With characters of the program's name set that are not letters.
    await saved(a, 'S\\[^_]', 1);

    for (const [label, page] of [['first', a], ['second', b], ['third', c]]) {
      await page.bringToFront();
      await page.reload();
      await started(page);
      const state = await holds(page, expected);
      check(state.ok, `${way}: after a reload the ${label} page ${state.said}`);
    }
    const fresh = await newPage(browser, url);
    const state = await holds(fresh, expected);
    check(state.ok, `${way}: a fresh page ${state.said}`);
    check(JSON.stringify(await storedNames(fresh)) === JSON.stringify(Object.keys(expected).sort()),
          `${way}: the storage holds these files and nothing else`);
  } finally {
    await finish(browser);
  }
}

// --- A storage that refuses ------------------------------------------------------
// The message box of a failed save, and the picture after the next key, as
// the scripted machine shows them when S003.cfg cannot be written.
function refusedPictures() {
  const dir = path.join(workDir, 'refused-dir');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'S003.cfg'), '');
  fs.chmodSync(path.join(dir, 'S003.cfg'), 0o444);
  const keys = ['Escape', ...saveKeys('S001'), ...saveKeys('S002'), ...saveKeys('S003')];
  headlessShots('refused', script(keys, 120) + 'wait 500\nshot refused-box.png\n' +
                'key Esc\nwait 500\nshot refused-after.png\n', dir);
  return { box: fs.readFileSync(path.join(workDir, 'refused-box.png')),
           after: fs.readFileSync(path.join(workDir, 'refused-after.png')) };
}

// An IndexedDB that fails on demand: its open and its transactions throw,
// as for a connection the browser has closed, or its open reports an error.
function failingStorage(how, fromStart) {
  window.kaventFail = fromStart;
  const open = IDBFactory.prototype.open;
  IDBFactory.prototype.open = function (...args) {
    if (!window.kaventFail) return open.apply(this, args);
    if (how === 'throws') throw new DOMException('refused by the test', 'InvalidStateError');
    const request = {};
    request.error = new DOMException('refused by the test', 'UnknownError');
    setTimeout(() => request.onerror && request.onerror(new Event('error')), 0);
    return request;
  };
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (...args) {
    if (window.kaventFail) throw new DOMException('closed by the test', 'InvalidStateError');
    return transaction.apply(this, args);
  };
}

async function refusedSave(way, kind, pictures) {
  const url = WAYS[way];
  const browser = await launch();
  const label = `${way}, ${kind}`;
  try {
    const setup = kind === 'quota' ? null : failingStorage;
    const page = await newPage(browser, null);
    const origin = way === 'http' ? httpOrigin : 'file://';
    let client = null;
    if (kind === 'quota') {
      client = await page.target().createCDPSession();
      await client.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 20 * 1024 });
    } else {
      await page.evaluateOnNewDocument(setup, kind, false);
    }
    await open(page, url);
    // Uploads first, until the storage has room for two and a half saves:
    // the third save is then the first one refused. (A record costs the
    // storage about 3.2 kB; chromium's count of what is used varies a little.)
    const uploads = {};
    if (kind === 'quota') {
      const RECORD = 3222;
      const room = async () => {
        const r = await client.send('Storage.getUsageAndQuota', { origin });
        return r.quota - r.usage;
      };
      for (let n = 1; n < 10; ++n) {
        const left = await room();
        if (left < 2.6 * RECORD) break;
        const size = left >= 3.5 * RECORD ? 2810 : Math.round(left - 2.5 * RECORD);
        uploads[`U${n}.cfg`] = randomBytes(size, 10 + n);
        await upload(page, `U${n}.cfg`, uploads[`U${n}.cfg`]);
      }
    }
    await press(page, ['Escape']);
    const first = await programSave(page, 'S001');
    const second = await programSave(page, 'S002');
    check(first !== null && second !== null, `${label}: the first two saves end`);
    if (kind !== 'quota') await page.evaluate(() => { window.kaventFail = true; });
    await press(page, saveKeys('S003'));
    await sleep(500);
    await keepCanvas(page, `refused-${way}-${kind}`);
    check(await canvasMatches(page, pictures.box),
          `${label}: the third save shows the program's storage message box`);
    // The bar says why: for want of room, or that the browser refused.
    const said = await page.$eval('#status', (s) => s.textContent);
    check(said.startsWith(kind === 'quota' ? 'Der Browser hat keinen Platz mehr für S003.cfg'
                                           : 'Der Browser hat das Speichern verweigert: S003.cfg'),
          `${label}: the bar says why: "${said}"`);
    const presented = await page.evaluate(() => KaventPage.presented);
    await press(page, ['Escape']);
    await sleep(500);
    check((await page.evaluate(() => KaventPage.presented)) > presented &&
          (await canvasMatches(page, pictures.after)), `${label}: the next key draws`);
    const want = JSON.stringify([...Object.keys(uploads), 'S001.cfg', 'S002.cfg'].sort());
    const names = Object.keys(await readFolder(page));
    check(JSON.stringify(names.sort()) === want && JSON.stringify(await listed(page)) === want,
          `${label}: no temporary file in the folder or the list: ${names}`);
    if (kind !== 'quota') await page.evaluate(() => { window.kaventFail = false; });
    check(JSON.stringify(await storedNames(page)) === want, `${label}: none in the storage`);
    await page.reload();
    await started(page);
    const state = await holds(page, { ...uploads, 'S001.cfg': first, 'S002.cfg': second });
    check(state.ok, `${label}: after a reload the first two files are intact: ${state.said}`);
  } finally {
    await finish(browser);
  }
}

// A storage that cannot be opened from the start: the page says that saves
// last only until it is closed, and saving works meanwhile.
async function noStorage(way, how) {
  const browser = await launch();
  const label = `${way}, open ${how} from the start`;
  try {
    const page = await newPage(browser, WAYS[way], failingStorage, how, true);
    check((await page.$eval('#storage-note', (s) => s.textContent)).includes(
              'bleibt nur, bis die Seite geschlossen wird'),
          `${label}: the bar says that saves last until the page is closed`);
    await press(page, ['Escape']);
    const bytes = await programSave(page, 'Nur');
    check(bytes !== null && (await listed(page)).includes('Nur.cfg'),
          `${label}: a save still works and is listed`);
    const status = await upload(page, 'Hoch.cfg', randomBytes(100, 3));
    check(status.startsWith('Hochgeladen') && (await listed(page)).includes('Hoch.cfg'),
          `${label}: an upload still works`);
    await page.reload();
    await started(page);
    check((await listed(page)).length === 0, `${label}: after a reload they are gone, as said`);
  } finally {
    await finish(browser);
  }
}

// --- A storage that answers late ----------------------------------------------------
// The program starts before the stored files are read; its first listing and
// its first save wait for them (the program lists and stores through
// KaventStorage.refresh and keep), so none misses a stored file or goes
// unstored.
function lateStorage(ms) {
  const open = IDBFactory.prototype.open;
  IDBFactory.prototype.open = function (...args) {
    const late = {};
    setTimeout(() => {
      const request = open.apply(this, args);
      const pass = (handler) => (e) => {
        late.result = request.result;
        late.error = request.error;
        if (late[handler]) late[handler](e);
      };
      request.onupgradeneeded = pass('onupgradeneeded');
      request.onsuccess = pass('onsuccess');
      request.onerror = pass('onerror');
    }, ms);
    return late;
  };
}
async function slowStorage(way) {
  const browser = await launch();
  try {
    let page = await newPage(browser, WAYS[way]);
    const old = randomBytes(120, 5);
    await upload(page, 'Alt.cfg', old);
    await page.close();
    page = await newPage(browser, WAYS[way], lateStorage, 1500);
    const early = await page.evaluate(async (bytes) => {
      const before = KaventPage.times.files === undefined;
      const [names, kept] = await Promise.all([
        KaventStorage.refresh().then(() => FS.readdir('/kavent')),
        KaventStorage.keep('Neu.cfg', new Uint8Array(bytes))]);
      const lessons = FS.readdir('/lektionen').filter((n) => n.endsWith('.cfg'));
      return { before, names, kept, lessons: lessons.length > 0 && lessons.every((n) => names.includes(n)) };
    }, randomBytes(80, 6));
    check(early.before, `${way}, late storage: the program started before the files were read`);
    check(early.names.includes('Alt.cfg') && early.lessons,
          `${way}, late storage: the first listing has the stored file and the lessons: ` +
          early.names.filter((n) => !n.startsWith('.')).join(' '));
    check(early.kept && (await storedNames(page)).includes('Neu.cfg'),
          `${way}, late storage: a file kept before the read is stored`);
  } finally {
    await finish(browser);
  }
}

// --- A reload in the middle of a save ---------------------------------------------
// The put's bytes are kept in the session's storage (which outlives the
// reload), and the page leaves after the put, before its transaction ends.
function leaveDuringPut() {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (value, key) {
    const request = put.call(this, value, key);
    const how = sessionStorage.getItem('leave');
    if (how) {
      sessionStorage.removeItem('leave');
      sessionStorage.setItem('put', JSON.stringify(Array.from(value.bytes)));
      const leave = () => { if (how === 'away') location.href = 'about:blank'; else location.reload(); };
      if (how === 'at-once' || how === 'away') leave();
      else setTimeout(leave, Number(how));
    }
    return request;
  };
}
async function reloadDuringSave(way) {
  const browser = await launch();
  try {
    const page = await newPage(browser, WAYS[way], leaveDuringPut);
    await press(page, ['Escape', ...PULSE]);
    let old = await programSave(page, 'Mitte', 0);
    const seen = { old: 0, new: 0 };
    const ways = ['at-once', '0', '1', '3', 'away'];
    for (const [i, how] of ways.entries()) {
      await page.evaluate((h) => sessionStorage.setItem('leave', h), how);
      // Each time one image more: every save differs from the one before.
      const left = page.waitForNavigation({ timeout: 15000 });
      await press(page, [...Array(i + 1).fill('+'), ...saveKeys('Mitte')]);
      await left;
      if (how === 'away') await page.goto(WAYS[way]);
      await page.waitForFunction(() => window.KaventPage && KaventPage.presented > 0,
                                 { timeout: 20000 });
      await sleep(500);
      const put = await page.evaluate(() => JSON.parse(sessionStorage.getItem('put') || 'null'));
      const now = (await readFolder(page))['Mitte.cfg'];
      const isOld = same(now, old);
      const isNew = same(now, put);
      check(put !== null && !same(put, old) && (isOld || isNew),
            `${way}: leaving during a save (${how}) leaves the ${isNew ? 'new' : isOld ? 'old' : 'a broken'} file`);
      seen[isNew ? 'new' : 'old'] += 1;
      old = now;
      await press(page, ['Escape', ...PULSE]);
    }
    console.log(`       (${way}: ${seen.old} old, ${seen.new} new)`);
  } finally {
    await finish(browser);
  }
}

// --- The files the page kept before, in Emscripten's IDBFS --------------------------
// IDBFS's database as that page left it: the folder and two files.
function writeIdbfs(files) {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('/kavent', 21);
    request.onupgradeneeded = () => {
      request.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
    };
    request.onsuccess = () => {
      const db = request.result;
      const tx = db.transaction('FILE_DATA', 'readwrite');
      const store = tx.objectStore('FILE_DATA');
      store.put({ timestamp: new Date(), mode: 0o40777 }, '/kavent');
      for (const [name, bytes] of Object.entries(files)) {
        store.put({ timestamp: new Date(), mode: 0o100644, contents: new Uint8Array(bytes) },
                  '/kavent/' + name);
      }
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onabort = () => reject(tx.error);
    };
    request.onerror = () => reject(request.error);
  });
}
async function bringsOverIdbfs(way) {
  const browser = await launch();
  try {
    const old = { 'Alt.cfg': randomBytes(2810, 7), 'Zwei.cfg': randomBytes(2810, 8) };
    const page = await newPage(browser, null);
    // Any page of the same origin.
    const blank = path.join(workDir, 'blank.html');
    fs.writeFileSync(blank, '<!doctype html><title>blank</title>');
    await page.goto(way === 'http' ? httpOrigin + '/blank.html' : pathToFileURL(blank).href);
    await page.evaluate(writeIdbfs, old);
    await open(page, WAYS[way]);
    let state = await holds(page, old);
    check(state.ok, `${way}: the files of IDBFS are brought over: ${state.said}`);
    await press(page, ['Escape']);
    const alt = await programSave(page, 'Alt', 0);
    await deleteFile(page, 'Zwei.cfg');
    await page.reload();
    await started(page);
    state = await holds(page, { 'Alt.cfg': alt });
    check(state.ok && !same(alt, old['Alt.cfg']),
          `${way}: only once: a later save stays, a deleted file stays deleted: ${state.said}`);
  } finally {
    await finish(browser);
  }
}

// --- Asking to keep the storage; nothing to download --------------------------------
function persistAnswer(granted) {
  window.persistCalls = 0;
  navigator.storage.persisted = async () => false;
  navigator.storage.persist = async () => { ++window.persistCalls; return granted; };
}
async function keepingAndNothing(way) {
  for (const granted of [false, true]) {
    const browser = await launch();
    try {
      const page = await newPage(browser, WAYS[way], persistAnswer, granted);
      const note = () => page.$eval('#storage-note', (s) => s.textContent);
      // The list holds the lessons: nothing chosen in it.
      await page.$eval('#files', (s) => { s.value = ''; });
      await page.click('#download');
      await sleep(200);
      check((await page.$eval('#status', (s) => s.textContent)) === 'Keine Konfiguration gespeichert.',
            `${way}: "Herunterladen" without a saved file says so`);
      await page.$eval('#files', (s) => { s.value = ''; });
      await page.click('#delete');
      await sleep(200);
      check((await page.$eval('#delete-ask', (a) => a.hidden)) &&
            (await page.$eval('#status', (s) => s.textContent)) === 'Keine Konfiguration gespeichert.',
            `${way}: "Löschen" without a saved file says so and asks nothing`);
      const before = await page.evaluate(() => window.persistCalls);
      await press(page, ['Escape']);
      await programSave(page, 'P1');
      await programSave(page, 'P2');
      await upload(page, 'P3.cfg', randomBytes(50, 4));
      const calls = await page.evaluate(() => window.persistCalls);
      const said = await note();
      check(before === 0 && calls === 1 && (granted ? said === '' : said.includes('dauerhaften')),
            `${way}: persistence asked once after the first save, ` +
            `${granted ? 'granted: nothing said' : 'refused: said in the bar'} (${calls} asks, "${said}")`);
    } finally {
      await finish(browser);
    }
  }
}

// KAVENT_STORAGE_ONLY=WORD runs the parts whose name has WORD (while mending).
const only = process.env.KAVENT_STORAGE_ONLY || '';
const wanted = (name) => name.includes(only);
await runChecks(async () => {
  const pictures = refusedPictures();
  for (const way of ['http', 'file']) {
    if (wanted(`${way} pages`)) await severalPages(way);
    for (const kind of ['quota', 'throws', 'errors']) {
      if (wanted(`${way} refused ${kind}`)) await refusedSave(way, kind, pictures);
    }
    if (wanted(`${way} no storage`)) await noStorage(way, 'throws');
    if (wanted(`${way} no storage errors`)) await noStorage(way, 'errors');
    if (wanted(`${way} reload`)) await reloadDuringSave(way);
    if (wanted(`${way} late`)) await slowStorage(way);
    if (wanted(`${way} keeping`)) await keepingAndNothing(way);
    if (wanted(`${way} idbfs`)) await bringsOverIdbfs(way);
  }
  check(errors.length === 0, 'no errors in the pages' + (errors.length ? ': ' + errors.join('; ') : ''));
}, () => server.close());

report('all storage checks passed');
