// The page's side of the web backend (web_backend.cpp): events into a queue
// the program reads when it polls, the canvas, the tone, the bar of page
// controls; the program's directory in the browser's storage is storage.js's.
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
  };
  let waiter = null;

  function push(type, a, b) {
    page.events.push([type, a | 0, b | 0]);
    if (waiter) waiter();
  }

  // --- Picture -------------------------------------------------------------

  // Whole multiples of the picture in device pixels, centred, black around.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = stage.getBoundingClientRect();
    const scale = Math.max(1, Math.floor(Math.min(room.width * ratio / canvas.width,
                                                  room.height * ratio / canvas.height)));
    canvas.style.width = (canvas.width * scale / ratio) + 'px';
    canvas.style.height = (canvas.height * scale / ratio) + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  page.pointer = { x: 0, y: 0 };  // the program's pointer at the last picture
  // rgba holds the changed rows, from row top on.
  page.present = function (rgba, width, height, top, pointerX, pointerY) {
    page.pointer = { x: pointerX, y: pointerY };
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      fit();
    }
    context.putImageData(new ImageData(rgba, width, rgba.length / (4 * width)), 0, top);
    if (page.presented++ === 0) {
      page.firstPictureMs = performance.now();
      status.textContent = '';
    }
  };
  page.frameWaits = 0;  // presents, changed or not, each waiting for a frame
  page.nextFrame = function () {
    ++page.frameWaits;
    return new Promise((resolve) => requestAnimationFrame(() => resolve()));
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

  // --- Keyboard --------------------------------------------------------------

  const CONTROL_KEYS = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 };
  const EXTENDED_KEYS = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
  };
  // The program's keys while the canvas has the focus, or nothing on the page
  // has it (a click beside the picture); the page controls keep theirs.
  document.addEventListener('keydown', (e) => {
    const focus = document.activeElement;
    if (focus && focus !== canvas && focus !== document.body) return;
    if (!document.getElementById('ended').hidden) return;
    startAudio();
    if (e.isComposing) return;
    const key = e.key;
    // The browser keeps F11 (full screen) and F12; shortcuts with Ctrl, Alt
    // or Meta stay the browser's, except with AltGr, which types '@', '{', ...
    if (key === 'F11' || key === 'F12') return;
    const altGr = e.getModifierState && e.getModifierState('AltGraph');
    if ((e.ctrlKey || e.altKey || e.metaKey) && !altGr) return;
    e.preventDefault();
    if (key in CONTROL_KEYS) {
      push(2, CONTROL_KEYS[key]);
    } else if (key in EXTENDED_KEYS) {
      push(3, EXTENDED_KEYS[key]);
    } else if ([...key].length === 1) {
      push(1, key.codePointAt(0));
    }
  });

  // --- Mouse -------------------------------------------------------------------

  let buttons = 0;
  let restX = 0;
  let restY = 0;
  const BUTTON_BITS = [1, 4, 2];  // left, middle, right
  function locked() { return document.pointerLockElement === canvas; }
  function at(e) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * canvas.width / r.width),
            Math.floor((e.clientY - r.top) * canvas.height / r.height)];
  }
  canvas.addEventListener('mousemove', (e) => {
    if (locked()) {
      // Device motion in picture pixels; fractions carried to the next event.
      const r = canvas.getBoundingClientRect();
      restX += e.movementX * canvas.width / r.width;
      restY += e.movementY * canvas.height / r.height;
      const dx = Math.trunc(restX);
      const dy = Math.trunc(restY);
      restX -= dx;
      restY -= dy;
      if (dx !== 0 || dy !== 0) push(6, dx, dy);
    } else {
      push(4, ...at(e));
    }
  });
  canvas.addEventListener('mouseenter', (e) => { if (!locked()) push(5, ...at(e)); });
  canvas.addEventListener('mousedown', (e) => {
    e.preventDefault();
    canvas.focus();
    startAudio();
    // In full screen the pointer is caught: the program's pointer then
    // follows the device's motion wherever the program puts it.
    if (document.fullscreenElement && !locked() && canvas.requestPointerLock) {
      canvas.requestPointerLock();
    }
    buttons |= BUTTON_BITS[e.button] || 0;
    push(7, buttons);
  });
  window.addEventListener('mouseup', (e) => {
    buttons &= ~(BUTTON_BITS[e.button] || 0);
    push(7, buttons);
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  stage.addEventListener('mousedown', (e) => {
    if (e.target === stage) canvas.focus();
  });
  // A release while the focus is elsewhere may never come.
  window.addEventListener('blur', () => {
    if (buttons !== 0) {
      buttons = 0;
      push(7, 0);
    }
  });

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
    if (refused.length > 0) {
      said.push('Der Browser hat das Speichern verweigert: ' + refused.join(', '));
    }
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
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && locked()) document.exitPointerLock();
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
  };
  page.offered = [];  // the recording's files offered so far (the tests read them)
  page.offerFile = function (path, suffix) {
    const bytes = FS.readFile(path);
    FS.unlink(path);
    const name = 'kavent-' + stamp() + suffix;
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
    canvas.hidden = true;
    document.getElementById('ended').hidden = false;
    showEndOffers();
    document.getElementById('restart').focus();
  };
  document.getElementById('restart').addEventListener('click', () => location.reload());

  // --- Start -------------------------------------------------------------------

  // The command line from the address: words of "args" and keys beginning
  // with "/" (kavent.html?/i&args=Guten+Morgen), then every "cfg" file,
  // fetched from beside the page into the program's directory.
  const params = new URLSearchParams(location.search);
  const commandLine = [];
  params.forEach((value, key) => {
    if (key.startsWith('/')) commandLine.push(key);
    if (key === 'args') commandLine.push(...value.split(/\s+/).filter((w) => w.length > 0));
  });
  const cfgFiles = params.getAll('cfg').filter(safeName);

  async function fetchConfigurations() {
    for (const name of cfgFiles) {
      try {
        const response = await fetch(name);
        if (!response.ok) throw new Error(response.status);
        const bytes = new Uint8Array(await response.arrayBuffer());
        // Refused by the storage, it is still this start's file.
        if (!(await KaventStorage.save(name, bytes))) FS.writeFile(DIR + '/' + name, bytes);
        commandLine.push(name);
      } catch (error) {
        status.textContent = name + ' konnte nicht geladen werden.';
      }
    }
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    FS.mkdir(DIR);
    FS.chdir(DIR);
    addRunDependency('kavent-files');
    KaventStorage.start().then(async () => {
      await fetchConfigurations();
      listFiles();  // with the lessons
      removeRunDependency('kavent-files');
    });
  });
  Module.onRuntimeInitialized = () => {
    fit();
    canvas.focus();
    Module.callMain(commandLine);
  };
  // A browser without WebAssembly, or a program that failed: said in the bar.
  Module.onAbort = (what) => {
    status.textContent = 'Das Programm ist abgebrochen: ' + what;
  };
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => console.error(text);
  return page;
})();
