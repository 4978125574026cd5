// The page's side of the web backend (web_backend.cpp): events into a queue
// the program reads when it polls, the canvas, the tone, the bar of page
// controls; the program's directory in the browser's storage is storage.js's.
// The picture's place on the page is page_view.js's, the keyboard, mouse and
// touch are page_input.js's.
var KaventPage = (function () {
  'use strict';
  const DIR = '/kavent';
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const page = {
    events: [],
    presented: 0,         // pictures shown (the tests read it)
    firstPictureMs: null, // performance.now() at the first one
    exitCode: null,
    times: { script: performance.now() },  // the start's steps (the figures read them)
    beforeMain: [],  // each gets the command line just before the program starts
    errors: [],           // errors the page met (the tests read them, in every engine)
  };
  // A WebDriver session has no console to read: what the page logs as an
  // error, and what it failed to catch, is kept too.
  const logError = console.error.bind(console);
  console.error = (...what) => {
    page.errors.push(what.map(String).join(' '));
    logError(...what);
  };
  window.addEventListener('error', (e) => page.errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => page.errors.push(String(e.reason)));
  let waiter = null;

  function push(type, a, b) {
    page.events.push([type, a | 0, b | 0]);
    if (waiter) waiter();
  }

  page.push = push;
  page.canvas = canvas;
  page.stage = stage;
  page.status = status;
  // Set by page_view.js: the picture's place, and what follows a present.
  page.fit = function () {};
  page.presentedRows = function (top, rows) {};

  // --- Picture -------------------------------------------------------------

  page.pointer = { x: 0, y: 0 };  // the program's pointer at the last picture
  // rgba holds the changed rows, from row top on.
  page.present = function (rgba, width, height, top, pointerX, pointerY) {
    page.pointer = { x: pointerX, y: pointerY };
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      page.fit();
    }
    const rows = rgba.length / (4 * width);
    context.putImageData(new ImageData(rgba, width, rows), 0, top);
    page.presentedRows(top, rows);
    if (page.presented++ === 0) {
      page.firstPictureMs = performance.now();
      // A message of the start (a configuration that could not be fetched)
      // stays until the next page action.
      if (status.textContent === 'Lädt …') status.textContent = '';
    }
  };
  page.frameWaits = 0;  // presents, changed or not, each waiting for a frame
  page.frames = 0;      // frames the program handed over, changed or not, at rest too
  page.nextFrame = function (frames) {
    ++page.frameWaits;
    page.frames = frames;
    return new Promise((resolve) => requestAnimationFrame(() => resolve()));
  };
  page.rests = 0;  // wake-ups of a loop at rest (the tests read them)
  // A loop at rest computes its frames in batches and sleeps between them.
  page.rest = function (ms, frames) {
    ++page.rests;
    page.frames = frames;
    return page.waitInput(ms);
  };
  page.waits = 0;  // idle waits begun (the measurements read it)
  // Until input arrives, or ms milliseconds (a negative ms: input only).
  page.waitInput = function (ms) {
    if (page.events.length > 0) return Promise.resolve();
    ++page.waits;
    return new Promise((resolve) => {
      let timer = null;
      const done = () => {
        if (timer !== null) clearTimeout(timer);
        waiter = null;
        resolve();
      };
      if (ms >= 0) timer = setTimeout(done, ms);
      waiter = done;
    });
  };

  // --- Sound -----------------------------------------------------------------

  // Browsers start audio only after a user gesture; until then the tone is
  // silent, and so is a browser without Web Audio. A running audio context
  // costs the browser's audio service CPU even when silent, so it is
  // suspended after a second of silence and resumed for the next tone.
  let audio = null;
  let oscillator = null;
  let gain = null;
  let toneHz = 0;
  let suspendTimer = null;
  // The tone is hz from now on, for ms milliseconds when ms is given.
  function applyTone(ms) {
    if (!audio) return;
    const sounding = toneHz > 0 && toneHz < audio.sampleRate / 2;
    const t = audio.currentTime;
    gain.gain.cancelScheduledValues(t);
    if (sounding) {
      oscillator.frequency.setValueAtTime(toneHz, t);
      gain.gain.setValueAtTime(0.08, t);
      if (ms !== undefined) gain.gain.setValueAtTime(0, t + ms / 1000);
    } else {
      gain.gain.setValueAtTime(0, t);
    }
    clearTimeout(suspendTimer);
    if (sounding && audio.state === 'suspended') audio.resume();
    if (!sounding || ms !== undefined) {
      suspendTimer = setTimeout(() => {
        if (audio.state === 'running') audio.suspend();
      }, 1000 + (sounding ? ms : 0));
    }
  }
  function startAudio() {
    if (audio) return;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    try {
      audio = new AudioContextClass();
      oscillator = audio.createOscillator();
      oscillator.type = 'square';
      gain = audio.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start();
      applyTone();
    } catch (error) {
      audio = null;
    }
  }
  page.sound = function (hz) {
    toneHz = hz;
    applyTone();
  };
  page.soundFor = function (hz, ms) {
    toneHz = hz;
    applyTone(ms);
  };
  page.audioState = () => (audio ? audio.state : 'none');
  page.startAudio = startAudio;

  // --- Files -----------------------------------------------------------------

  // The folder and the browser's storage are storage.js's; the page lists,
  // uploads, downloads and deletes.
  function cfgNames() {
    try {
      return FS.readdir(DIR).filter((n) => /\.cfg$/i.test(n) &&
                                           FS.isFile(FS.stat(DIR + '/' + n).mode)).sort();
    } catch (error) {
      return [];
    }
  }
  // The prepared lessons come inside the page (the folder LESSONS) and stand
  // in the program's folder from the start, loadable like a saved file. The
  // browser never stores them, so nothing deletes them: a lesson missing from
  // the folder is put back, and a file the class saved under a lesson's name
  // is the class's own until it is deleted.
  const LESSONS = '/lektionen';
  function lessonNames() {
    try {
      return FS.readdir(LESSONS).filter((n) => /\.cfg$/.test(n)).sort();
    } catch (error) {
      return [];
    }
  }
  function isPrepared(name) {
    try {
      const lesson = FS.readFile(LESSONS + '/' + name);
      const file = FS.readFile(DIR + '/' + name);
      return lesson.length === file.length && lesson.every((b, i) => b === file[i]);
    } catch (error) {
      return false;
    }
  }
  function placeLessons() {
    for (const name of lessonNames()) {
      if (!FS.analyzePath(DIR + '/' + name).exists) {
        FS.writeFile(DIR + '/' + name, FS.readFile(LESSONS + '/' + name));
      }
    }
  }
  page.isPrepared = isPrepared;
  page.download = download;

  const fileSelect = document.getElementById('files');
  function listFiles() {
    placeLessons();
    const chosen = fileSelect.value;
    fileSelect.textContent = '';
    const names = cfgNames();
    if (names.length === 0) {
      fileSelect.add(new Option('(keine gespeichert)', ''));
    }
    for (const n of names) {
      fileSelect.add(new Option(isPrepared(n) ? n + ' (Lektion)' : n, n));
    }
    if (names.includes(chosen)) fileSelect.value = chosen;
  }
  // Other pages' saves, before the list is opened.
  function relist() { KaventStorage.refresh().then(listFiles); }
  KaventStorage.onChange = listFiles;
  // A refused store is said in the bar: the program's own message says only
  // that the save failed, not that the browser is out of room.
  function refusal(name, full) {
    return full ? 'Der Browser hat keinen Platz mehr für ' + name +
                  ': eine gespeicherte Konfiguration herunterladen und löschen schafft Platz.'
                : 'Der Browser hat das Speichern verweigert: ' + name;
  }
  const refusals = new Map();  // name -> the last refusal's text
  KaventStorage.onRefused = (name, full) => {
    refusals.set(name, refusal(name, full));
    status.textContent = refusal(name, full);
  };
  const storageNote = document.getElementById('storage-note');
  KaventStorage.onNote = (text) => { storageNote.textContent = text; };
  function safeName(name) {
    return /^[^\/\\]+$/.test(name) && name !== '.' && name !== '..';
  }
  const NOTHING_SAVED = 'Keine Konfiguration gespeichert.';

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type: type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  const uploadInput = document.getElementById('upload-file');
  document.getElementById('upload').addEventListener('click', () => uploadInput.click());
  uploadInput.addEventListener('change', async () => {
    const done = [];
    const refused = [];
    let others = false;
    for (const file of uploadInput.files) {
      if (!safeName(file.name) || !/\.cfg$/i.test(file.name)) {
        others = true;
        continue;
      }
      const bytes = new Uint8Array(await file.arrayBuffer());
      (await KaventStorage.save(file.name, bytes) ? done : refused).push(file.name);
    }
    uploadInput.value = '';
    const said = [];
    if (done.length > 0) said.push('Hochgeladen: ' + done.join(', '));
    for (const name of refused) said.push(refusals.get(name) || refusal(name, false));
    if (others || said.length === 0) said.push('Nur .cfg-Dateien können hochgeladen werden.');
    status.textContent = said.join(' – ');
    listFiles();
    canvas.focus();
  });
  fileSelect.addEventListener('focus', relist);
  fileSelect.addEventListener('mouseenter', relist);
  document.getElementById('download').addEventListener('click', async () => {
    const name = fileSelect.value;
    if (name) {
      // As saved last, by whichever page.
      await KaventStorage.refresh();
      listFiles();
      if (cfgNames().includes(name)) {
        download(name, FS.readFile(DIR + '/' + name), 'application/octet-stream');
      } else {
        status.textContent = 'Nicht mehr gespeichert: ' + name;
      }
    } else {
      status.textContent = NOTHING_SAVED;
    }
    canvas.focus();
  });

  // Deleting asks first, in the bar; the program goes on meanwhile.
  const deleteButton = document.getElementById('delete');
  const deleteAsk = document.getElementById('delete-ask');
  const deleteYes = document.getElementById('delete-yes');
  const deleteNo = document.getElementById('delete-no');
  let toDelete = '';
  function endAsking() {
    deleteAsk.hidden = true;
    deleteButton.hidden = false;
    toDelete = '';
  }
  deleteButton.addEventListener('click', () => {
    toDelete = fileSelect.value;
    if (!toDelete) {
      status.textContent = NOTHING_SAVED;
      canvas.focus();
      return;
    }
    if (isPrepared(toDelete)) {
      status.textContent = toDelete + ' ist eine vorbereitete Lektion und bleibt.';
      toDelete = '';
      canvas.focus();
      return;
    }
    document.getElementById('delete-question').textContent = toDelete + ' löschen?';
    deleteButton.hidden = true;
    deleteAsk.hidden = false;
    deleteNo.focus();
  });
  deleteNo.addEventListener('click', () => {
    endAsking();
    canvas.focus();
  });
  deleteAsk.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    endAsking();
    canvas.focus();
  });
  deleteYes.addEventListener('click', async () => {
    const name = toDelete;
    endAsking();
    status.textContent = (await KaventStorage.remove(name))
                             ? 'Gelöscht: ' + name
                             : 'Der Browser hat das Löschen verweigert: ' + name;
    listFiles();
    canvas.focus();
  });

  document.getElementById('fullscreen').addEventListener('click', () => {
    stage.requestFullscreen().then(() => {
      // Esc stays the program's where the browser allows it.
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']);
      canvas.focus();
    }).catch(() => {});
  });

  function stamp() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' +
           two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds());
  }
  document.getElementById('shot').addEventListener('click', () => {
    push(8);
    canvas.focus();
  });
  page.lastScreenshot = null;
  page.screenshotReady = function (png) {
    page.lastScreenshot = png;
    download('kavent-' + stamp() + '.png', png, 'image/png');
  };

  const recordButton = document.getElementById('record');
  recordButton.addEventListener('click', () => {
    push(9);
    canvas.focus();
  });
  page.recording = function (active) {
    recordButton.textContent = active ? '\u25CF Aufnahme beenden' : 'Aufnahme';
    document.title = active ? 'KAVENT 1 L  \u25CF Aufnahme' : 'KAVENT 1 L';
    if (status.textContent.startsWith(HELD)) status.textContent = '';
  };
  const HELD = 'Die Aufnahme konnte nicht ganz geschrieben werden';
  page.recordingHeld = function (why) {
    recordButton.textContent = 'Aufnahme erneut schreiben';
    document.title = 'KAVENT 1 L';
    status.textContent = HELD + ' (' + why + '). Sie bleibt erhalten: ' +
                         '\u201EAufnahme erneut schreiben\u201C versucht es noch einmal.';
  };
  page.offered = [];  // the recording's files offered so far (the tests read them)
  // The files of one recording are made one after the other, over some
  // seconds: they share the name of the time they were begun.
  let filesStamp = null;
  page.filesBegin = function () { filesStamp = stamp(); };
  page.offerFile = function (path, suffix) {
    const bytes = FS.readFile(path);
    FS.unlink(path);
    const name = 'kavent-' + (filesStamp || stamp()) + suffix;
    page.offered.push({ name: name, bytes: bytes });
    const types = { '.png': 'image/png', '.gif': 'image/gif', '.csv': 'text/csv' };
    const type = types[suffix.slice(suffix.lastIndexOf('.'))];
    if (endOffers) endOffers.push({ name: name, bytes: bytes, type: type });
    download(name, bytes, type);
  };

  // A recording still running at the end: its files stay on the end page,
  // to download before a fresh start.
  let endOffers = null;
  page.ending = function () { endOffers = []; };
  function showEndOffers() {
    const list = document.getElementById('ended-files');
    list.textContent = '';
    for (const file of endOffers || []) {
      const button = document.createElement('button');
      button.textContent = file.name;
      button.addEventListener('click', () => download(file.name, file.bytes, file.type));
      list.appendChild(button);
    }
    document.getElementById('ended-recording').hidden = !(endOffers && endOffers.length > 0);
  }

  page.ended = function (exitCode) {
    page.exitCode = exitCode;
    page.sound(0);
    document.getElementById('picture').hidden = true;
    document.getElementById('ended').hidden = false;
    showEndOffers();
    document.getElementById('restart').focus();
  };
  // A fresh start once this page's storage work is done: a save or a deletion
  // still in flight would be cut off by the reload.
  function restart() { KaventStorage.settled().then(() => location.reload()); }
  document.getElementById('restart').addEventListener('click', restart);

  // --- A failed program ----------------------------------------------------------

  // A trap of the program's code (a WebAssembly RuntimeError such as
  // "remainder by zero"), an error thrown out of it, Emscripten's abort, or
  // code that cannot be loaded: the program is dead. The bar says why and
  // offers a fresh start; the saved files are in the browser's storage, and
  // the page's file controls go on working.
  page.failure = null;  // the reason, once the program failed (the tests read it)
  const restartFailed = document.getElementById('restart-failed');
  restartFailed.addEventListener('click', restart);
  function failed(reason) {
    if (page.failure !== null || page.exitCode !== null) return;
    page.failure = reason;
    page.sound(0);  // a tone that was sounding would sound for ever
    status.textContent = 'Das Programm ist abgebrochen: ' + reason;
    status.classList.add('failed');
    for (const control of
         document.querySelectorAll('#shot, #record, #share, #keys button:not(#bar-toggle)')) {
      control.disabled = true;
    }
    restartFailed.hidden = false;
    // A phone across keeps the bar folded away: the message must be seen.
    if (page.setBarOpen) page.setBarOpen(true);
  }
  const reasonOf = (error) => (error && error.message) || String(error);
  // Errors of the program's code: traps, and whatever came out through its
  // frames (every browser names them "wasm" in the stack). The program's own
  // end (Emscripten's ExitStatus) is none.
  function fromProgram(error) {
    if (!error || error.name === 'ExitStatus') return false;
    if (error instanceof WebAssembly.RuntimeError) return true;
    return /wasm/.test(String(error.stack || ''));
  }
  window.addEventListener('error', (e) => {
    if (fromProgram(e.error)) failed(reasonOf(e.error));
  });
  // An error after the program's first wait comes out of a promise (Asyncify
  // resumes the program from one).
  window.addEventListener('unhandledrejection', (e) => {
    if (!fromProgram(e.reason)) return;
    failed(reasonOf(e.reason));
    e.preventDefault();  // said in the bar
  });

  // --- Start -------------------------------------------------------------------

  // The command line from the address: words of "args" and keys beginning
  // with "/" (kavent.html?/i&args=Guten+Morgen), then every "cfg" file,
  // fetched from beside the page into the program's directory.
  const params = new URLSearchParams(location.search);
  page.params = params;
  const commandLine = [];
  params.forEach((value, key) => {
    if (key.startsWith('/')) commandLine.push(key);
    if (key === 'args') commandLine.push(...value.split(/\s+/).filter((w) => w.length > 0));
  });
  const cfgFiles = params.getAll('cfg').filter(safeName);

  // Fetched from the start on, while the code compiles; saved in their order.
  function fetchConfiguration(name) {
    return fetch(name).then((response) => {
      if (!response.ok) throw new Error(response.status);
      return response.arrayBuffer();
    });
  }
  async function fetchConfigurations() {
    for (let i = 0; i < cfgFiles.length; ++i) {
      const name = cfgFiles[i];
      try {
        const bytes = new Uint8Array(await cfgFetches[i]);
        // Refused by the storage, it is still this start's file.
        if (!(await KaventStorage.save(name, bytes))) FS.writeFile(DIR + '/' + name, bytes);
        commandLine.push(name);
      } catch (error) {
        status.textContent = name + ' konnte nicht geladen werden.';
      }
    }
  }

  // The program's code, gzip in base64 in the page (lift_wasm.mjs): unpacked
  // and compiled as it streams, on the browser's own threads, while the rest
  // of the script runs and the storage is read.
  function compileProgram() {
    const text = document.getElementById('kavent-wasm').textContent;
    const unpackedHere = () => {
      const packed = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      return WebAssembly.compile(KaventInflate(packed));
    };
    if (typeof DecompressionStream !== 'function' ||
        typeof WebAssembly.compileStreaming !== 'function') {
      // Safari before 16.4, Firefox before 113.
      return Promise.resolve().then(unpackedHere);
    }
    return fetch('data:application/gzip;base64,' + text)
      .then((response) => WebAssembly.compileStreaming(new Response(
        response.body.pipeThrough(new DecompressionStream('gzip')),
        { headers: { 'Content-Type': 'application/wasm' } })))
      .catch((error) => {
        console.error('kavent: streaming compilation failed, unpacking in one go:', error);
        return unpackedHere();
      });
  }
  const programCode = compileProgram();
  KaventStorage.begin();
  const cfgFetches = cfgFiles.map((name) => {
    const fetching = fetchConfiguration(name);
    fetching.catch(() => {});  // said when it is awaited
    return fetching;
  });
  Module.instantiateWasm = (imports, receive) => {
    programCode
      .then((module) => WebAssembly.instantiate(module, imports)
        .then((instance) => receive(instance, module)))
      .catch((error) => abort('der Programmcode lässt sich nicht laden (' + error + ')'));
    return {};
  };
  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    FS.mkdir(DIR);
    FS.chdir(DIR);
    page.times.preRun = performance.now();
    addRunDependency('kavent-files');
    KaventStorage.start().then(async () => {
      page.times.files = performance.now();
      await fetchConfigurations();
      placeLessons();
      removeRunDependency('kavent-files');
    });
  });
  Module.onRuntimeInitialized = () => {
    page.times.main = performance.now();
    page.fit();
    canvas.focus();
    for (const prepare of page.beforeMain) prepare(commandLine);
    try {
      Module.callMain(commandLine);
    } catch (error) {
      if (error && error.name !== 'ExitStatus') failed(reasonOf(error));
    }
    // The page's list waits for the program's first picture.
    setTimeout(listFiles, 0);
  };
  // A browser without WebAssembly, or a program that failed: said in the bar.
  Module.onAbort = (what) => failed(String(what));
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => console.error(text);
  return page;
})();
