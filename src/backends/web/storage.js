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
  const META = 'meta';  // what this storage has done once
  // The page before kept the folder in Emscripten's IDBFS, a database named
  // after the folder; its files are brought over once.
  const IDBFS_DB = '/kavent';
  const BROUGHT_OVER = 'idbfs-brought-over';
  // A storage that does not answer fails the save instead of holding the program.
  const TIMEOUT_MS = 10000;
  const storage = {
    dir: '/kavent',
    available: false,  // the storage opened at the start
    onChange: null,    // the folder changed (the page lists it anew)
    onNote: null,      // a lasting word for the bar
    onRefused: null,   // (name, full): a store refused, full when for want of room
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
      request.onupgradeneeded = () => {
        request.result.createObjectStore(STORE);
        request.result.createObjectStore(META);
      };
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
  // One transaction, settled when it has committed (or failed); work gets
  // the transaction and a function for the result.
  async function transact(mode, work, stores = STORE) {
    for (let attempt = 0;; ++attempt) {
      const d = await connection();
      let tx;
      try {
        // 'strict': committed means on disk, so a save outlives a closed browser.
        tx = d.transaction(stores, mode, { durability: 'strict' });
      } catch (error) {
        // A connection the browser closed (cleared storage): opened once more.
        if (db === d) db = null;
        if (attempt === 0 && error && error.name === 'InvalidStateError') continue;
        throw error;
      }
      return withTimeout(new Promise((resolve, reject) => {
        let result;
        work(tx, (value) => { result = value; });
        tx.oncomplete = () => resolve(result);
        tx.onabort = () => reject(tx.error || new Error('the storage refused'));
      }));
    }
  }

  function readAll() {
    return transact('readonly', (tx, give) => {
      const records = [];
      const request = tx.objectStore(STORE).openCursor();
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
  // A name in the folder itself; the program's names may hold a backslash.
  function plainName(name) {
    return /^[^\/]+$/.test(name) && name !== '.' && name !== '..';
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

  function newStamp() {
    return Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
  }

  // The files of IDBFS's database, as [name, bytes]; none when there is no
  // such database (it is not created by looking).
  function readIdbfsFiles() {
    return new Promise((resolve) => {
      const request = indexedDB.open(IDBFS_DB);
      request.onupgradeneeded = () => request.transaction.abort();
      request.onerror = () => resolve([]);
      request.onsuccess = () => {
        const old = request.result;
        if (!old.objectStoreNames.contains('FILE_DATA')) {
          old.close();
          resolve([]);
          return;
        }
        const files = [];
        const tx = old.transaction('FILE_DATA', 'readonly');
        const cursor = tx.objectStore('FILE_DATA').openCursor();
        cursor.onsuccess = () => {
          const c = cursor.result;
          if (!c) return;
          const key = String(c.key);
          const v = c.value;
          const name = key.slice(IDBFS_DB.length + 1);
          if (key.startsWith(IDBFS_DB + '/') && plainName(name) && v && v.contents &&
              (v.mode & 0o170000) === 0o100000) {
            files.push([name, new Uint8Array(v.contents)]);
          }
          c.continue();
        };
        tx.oncomplete = () => {
          old.close();
          resolve(files);
        };
        tx.onabort = () => {
          old.close();
          resolve([]);
        };
      };
    });
  }
  // Once, in one transaction: a file of the same name stored since stays.
  // The old database is left as it is.
  async function bringOverIdbfs() {
    const done = await transact('readonly', (tx, give) => {
      const request = tx.objectStore(META).get(BROUGHT_OVER);
      request.onsuccess = () => give(request.result === true);
    }, META);
    if (done) return;
    const files = await withTimeout(readIdbfsFiles());
    await transact('readwrite', (tx) => {
      const store = tx.objectStore(STORE);
      for (const file of files) {
        const request = store.add({ bytes: file[1], stamp: newStamp() }, file[0]);
        request.onerror = (e) => {
          e.preventDefault();  // there already: not an abort
          e.stopPropagation();
        };
      }
      tx.objectStore(META).put(true, BROUGHT_OVER);
    }, [STORE, META]);
  }

  // The stored files, read as soon as the page's script runs: the storage
  // answers while the program's code compiles. What it read, or why not.
  let firstRead = null;
  storage.begin = function () {
    if (!firstRead) {
      firstRead = (async () => {
        try {
          await bringOverIdbfs();
        } catch (error) {
          // Tried again at the next start; the storage itself may still work.
          console.error('kavent: the files of the page before cannot be brought over:', error);
        }
        return { records: await readAll() };
      })().catch((error) => ({ error: error }));
    }
    return firstRead;
  };

  // The stored files into the folder, once the folder exists, then
  // complete() (the page's own files beside them). The program may start
  // meanwhile: its listings, saves and deletions queue behind this, so none
  // misses a stored file or goes unstored. A storage that cannot be opened
  // leaves a folder in memory only, and the bar says so.
  storage.start = function (complete = () => {}) {
    return serial(async () => {
      try {
        const read = await storage.begin();
        if (read.error) throw read.error;
        apply(read.records);
        storage.available = true;
      } catch (error) {
        console.error('kavent: the browser\'s storage cannot be opened:', error);
        note('Der Browser gibt der Seite keinen Speicher: was gespeichert wird, bleibt nur, ' +
             'bis die Seite geschlossen wird.');
      }
      complete();
    });
  };

  // What other pages saved or deleted since; the folder as it is when the
  // storage does not answer.
  storage.refresh = function () {
    return serial(async () => {
      if (!storage.available) return;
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
    return serial(async () => {
      if (!storage.available) {
        changedHere();
        return true;
      }
      const stamp = newStamp();
      try {
        await transact('readwrite',
                       (tx) => tx.objectStore(STORE).put({ bytes: bytes, stamp: stamp }, name));
      } catch (error) {
        console.error('kavent: the browser refused to store ' + name + ':', error);
        if (storage.onRefused) storage.onRefused(name, !!error && error.name === 'QuotaExceededError');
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

  // Settles when this page's storage work begun so far is done.
  storage.settled = function () { return queue; };

  storage.remove = function (name) {
    return serial(async () => {
      if (storage.available) {
        try {
          await transact('readwrite', (tx) => tx.objectStore(STORE).delete(name));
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
