// The program's directory in the browser's storage (docs/web.md, "Files").
// Every file is one IndexedDB record, written or deleted in a transaction of
// its own, so a save, an upload or a deletion changes that file only: pages
// of the same address share the records and never overwrite the folder as a
// whole. The program works on an in-memory copy of the folder (Emscripten's
// MEMFS), which a listing brings up to date with the records.
var KaventStorage = (function () {
  'use strict';
  const DB_NAME = 'kavent';
  const STORE = 'files';
  // A storage that does not answer fails the save instead of holding the program.
  const TIMEOUT_MS = 10000;
  const storage = {
    dir: '/kavent',
    available: false,  // the storage opened at the start
    onChange: null,    // the folder changed (the page lists it anew)
    onNote: null,      // a lasting word for the bar
  };
  let db = null;
  // name -> stamp of the stored version the in-memory folder holds
  const known = new Map();
  let queue = Promise.resolve();
  let askedToKeep = false;

  // This page's storage work, one piece after the other, so that a listing
  // never applies records older than a save it overtook.
  function serial(task) {
    const run = queue.then(task, task);
    queue = run.catch(() => {});
    return run;
  }
  function withTimeout(promise) {
    let timer = null;
    const late = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('the storage does not answer')), TIMEOUT_MS);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
  }

  function open() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(DB_NAME, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => {
        const d = request.result;
        // A newer page's upgrade, or the browser clearing the storage.
        d.onversionchange = () => {
          d.close();
          if (db === d) db = null;
        };
        d.onclose = () => {
          if (db === d) db = null;
        };
        resolve(d);
      };
      request.onerror = () => reject(request.error || new Error('cannot open the storage'));
    });
  }
  async function connection() {
    if (!db) db = await withTimeout(open());
    return db;
  }
  // One transaction, settled when it has committed (or failed).
  async function transact(mode, work) {
    for (let attempt = 0;; ++attempt) {
      const d = await connection();
      let tx;
      try {
        // 'strict': committed means on disk, so a save outlives a closed browser.
        tx = d.transaction(STORE, mode, { durability: 'strict' });
      } catch (error) {
        // A connection the browser closed (cleared storage): opened once more.
        if (db === d) db = null;
        if (attempt === 0 && error && error.name === 'InvalidStateError') continue;
        throw error;
      }
      return withTimeout(new Promise((resolve, reject) => {
        let result;
        work(tx.objectStore(STORE), (value) => { result = value; });
        tx.oncomplete = () => resolve(result);
        tx.onabort = () => reject(tx.error || new Error('the storage refused'));
      }));
    }
  }

  function readAll() {
    return transact('readonly', (store, give) => {
      const records = [];
      const request = store.openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) {
          give(records);
          return;
        }
        records.push([String(cursor.key), cursor.value]);
        cursor.continue();
      };
    });
  }

  function path(name) { return storage.dir + '/' + name; }
  function plainName(name) {
    return /^[^\/\\]+$/.test(name) && name !== '.' && name !== '..';
  }
  // The records into the folder: new and changed files written, files that
  // another page deleted removed; files the storage never held stay.
  function apply(records) {
    let changed = false;
    const present = new Set();
    // (No destructuring in for-of: Emscripten 3.1.6's optimizer loses it.)
    for (const record of records) {
      const name = record[0];
      const value = record[1];
      if (!plainName(name) || !value || !(value.bytes instanceof Uint8Array)) continue;
      present.add(name);
      if (known.get(name) === value.stamp) continue;
      FS.writeFile(path(name), value.bytes);
      known.set(name, value.stamp);
      changed = true;
    }
    for (const name of [...known.keys()]) {
      if (present.has(name)) continue;
      known.delete(name);
      try {
        FS.unlink(path(name));
      } catch (error) {
        // already gone
      }
      changed = true;
    }
    return changed;
  }
  function changedHere() {
    if (storage.onChange) setTimeout(storage.onChange, 0);
  }
  function note(text) {
    if (storage.onNote) storage.onNote(text);
  }

  // Asks once, after the first file is stored, that the browser keep the
  // storage under pressure instead of evicting it.
  function askToKeep() {
    if (askedToKeep) return;
    askedToKeep = true;
    const refused = () => note('Der Browser sagt keinen dauerhaften Speicher zu: bei ' +
                               'Platzmangel darf er die gespeicherten Konfigurationen löschen.');
    const s = navigator.storage;
    if (!s || !s.persist) {
      refused();
      return;
    }
    Promise.resolve(s.persisted ? s.persisted() : false)
      .then((already) => already || s.persist())
      .then((granted) => { if (!granted) refused(); }, refused);
  }

  // Before the program starts: the stored files into the folder. A storage
  // that cannot be opened leaves a folder in memory only, and the bar says so.
  storage.start = async function () {
    try {
      apply(await readAll());
      storage.available = true;
    } catch (error) {
      console.error('kavent: the browser\'s storage cannot be opened:', error);
      note('Der Browser gibt der Seite keinen Speicher: was gespeichert wird, bleibt nur, ' +
           'bis die Seite geschlossen wird.');
    }
  };

  // What other pages saved or deleted since; the folder as it is when the
  // storage does not answer.
  storage.refresh = function () {
    if (!storage.available) return Promise.resolve();
    return serial(async () => {
      try {
        if (apply(await readAll())) changedHere();
      } catch (error) {
        console.error('kavent: the stored files cannot be read:', error);
      }
    });
  };

  // Stores the bytes as the file name: true once they are committed. The
  // caller writes the folder's file after that, so nothing is in the folder
  // that the storage refused.
  storage.keep = function (name, bytes) {
    if (!storage.available) {
      changedHere();
      return Promise.resolve(true);
    }
    return serial(async () => {
      const stamp = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
      try {
        await transact('readwrite', (store) => store.put({ bytes: bytes, stamp: stamp }, name));
      } catch (error) {
        console.error('kavent: the browser refused to store ' + name + ':', error);
        return false;
      }
      known.set(name, stamp);
      askToKeep();
      changedHere();
      return true;
    });
  };

  // An upload or a fetched file: stored, then into the folder.
  storage.save = async function (name, bytes) {
    if (!(await storage.keep(name, bytes))) return false;
    FS.writeFile(path(name), bytes);
    changedHere();
    return true;
  };

  storage.remove = function (name) {
    return serial(async () => {
      if (storage.available) {
        try {
          await transact('readwrite', (store) => store.delete(name));
        } catch (error) {
          console.error('kavent: the browser refused to delete ' + name + ':', error);
          return false;
        }
        known.delete(name);
      }
      try {
        FS.unlink(path(name));
      } catch (error) {
        // not in the folder
      }
      changedHere();
      return true;
    });
  };

  return storage;
})();
