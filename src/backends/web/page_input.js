// The program's input from the page: keys, the mouse, touch, the on-screen
// keys, the device's keyboard for typed text, and the focus between the
// program and the page controls. Everything goes into the page's event queue
// (page.js) in the program's terms: keys as the window's codes, the hand in
// picture pixels, buttons as the mouse driver's bits.
(function (page) {
  'use strict';
  const push = page.push;
  const canvas = page.canvas;
  const picture = document.getElementById('picture');
  const typing = document.getElementById('typing');
  const keysBar = document.getElementById('keys');
  const clampButton = document.getElementById('clamp');
  const ended = () => !document.getElementById('ended').hidden;
  const focusProgram = () => canvas.focus({ preventScroll: true });

  // --- Keys ----------------------------------------------------------------

  const CONTROL_KEYS = { Escape: 27, Enter: 13, Backspace: 8 };
  const EXTENDED_KEYS = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
  };
  // One key as the program gets it; false for a key it does not take.
  function sendKey(key) {
    if (key in CONTROL_KEYS) {
      push(2, CONTROL_KEYS[key]);
    } else if (key in EXTENDED_KEYS) {
      push(3, EXTENDED_KEYS[key]);
    } else if ([...key].length === 1) {
      push(1, key.codePointAt(0));
    } else {
      return false;
    }
    return true;
  }
  page.sendKey = sendKey;
  // The browser keeps F11 (full screen), F12 and Tab (the page's focus);
  // shortcuts with Ctrl, Alt or Meta stay the browser's, except with AltGr,
  // which types '@', '{', ...
  function programKey(e) {
    if (e.key === 'F11' || e.key === 'F12' || e.key === 'Tab') return false;
    const altGr = e.getModifierState && e.getModifierState('AltGraph');
    return !((e.ctrlKey || e.altKey || e.metaKey) && !altGr);
  }
  // The program's keys while the picture has the focus, or nothing on the
  // page has it (a click beside the picture); the page controls keep theirs.
  document.addEventListener('keydown', (e) => {
    const focus = document.activeElement;
    if (focus && focus !== canvas && focus !== document.body) return;
    if (ended()) return;
    page.startAudio();
    if (e.isComposing || !programKey(e)) return;
    e.preventDefault();
    sendKey(e.key);
  });
  // Esc on a page control (the file list, a button) hands the keys back to
  // the program; so does a choice in the file list.
  document.getElementById('bar').addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && e.target !== canvas) {
      e.preventDefault();
      focusProgram();
    }
  });
  // The file list walks by its arrow keys; Enter, or a choice by the
  // pointer, ends the walk and gives the keys back to the program.
  const fileList = document.getElementById('files');
  let listKeyDown = false;
  fileList.addEventListener('keydown', (e) => {
    listKeyDown = true;
    if (e.key === 'Enter') {
      e.preventDefault();
      focusProgram();
    }
  });
  fileList.addEventListener('keyup', () => { listKeyDown = false; });
  fileList.addEventListener('blur', () => { listKeyDown = false; });
  fileList.addEventListener('change', () => {
    if (!listKeyDown) focusProgram();
  });
  // A message in the bar (a configuration of the address that could not be
  // fetched) stays until the next page action.
  document.getElementById('bar').addEventListener('click', (e) => {
    if (e.target.closest('button, select')) page.status.textContent = '';
  }, true);

  // --- Buttons ---------------------------------------------------------------

  // The driver's bits: 1 left, 2 right, 4 middle, from the mouse, from touch
  // and from the "Klammer" control, which holds the right one.
  const held = { mouse: 0, touch: 0, clamp: 0 };
  let sentButtons = 0;
  function sendButtons() {
    const now = held.mouse | held.touch | held.clamp;
    if (now !== sentButtons) {
      sentButtons = now;
      push(7, now);
    }
  }
  // A tap's press, held for a few frames: a loop that reads the position
  // before it asks for the buttons (the nonstop run, placing a bell) would
  // miss a press that is released in the same instant.
  const CLICK_MS = 80;
  function click(bits) {
    held.touch |= bits;
    sendButtons();
    setTimeout(() => {
      held.touch &= ~bits;
      sendButtons();
    }, CLICK_MS);
  }
  clampButton.addEventListener('click', () => {
    held.clamp = held.clamp ? 0 : 2;
    clampButton.setAttribute('aria-pressed', held.clamp ? 'true' : 'false');
    sendButtons();
  });
  // A release while the focus is elsewhere may never come.
  window.addEventListener('blur', () => {
    held.mouse = 0;
    held.touch = 0;
    sendButtons();
  });

  // --- The hand --------------------------------------------------------------

  const HAND_UNITS = 64;  // web_backend.cpp's kHandUnits
  function at(e) {
    const r = picture.getBoundingClientRect();
    return [Math.round((e.clientX - r.left) * canvas.width / r.width * HAND_UNITS),
            Math.round((e.clientY - r.top) * canvas.height / r.height * HAND_UNITS)];
  }
  function locked() { return document.pointerLockElement === picture; }
  let restX = 0;
  let restY = 0;
  function lockedMotion(e) {
    // Device motion in picture pixels; fractions carried to the next event.
    const r = picture.getBoundingClientRect();
    restX += e.movementX * canvas.width / r.width;
    restY += e.movementY * canvas.height / r.height;
    const dx = Math.trunc(restX);
    const dy = Math.trunc(restY);
    restX -= dx;
    restY -= dy;
    if (dx !== 0 || dy !== 0) push(6, dx, dy);
  }
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && locked()) document.exitPointerLock();
  });

  // The mouse (and a pen): the hand is the system pointer.
  function mouseDown(e) {
    e.preventDefault();
    focusProgram();
    page.startAudio();
    // In full screen the pointer is caught: the program's pointer then
    // follows the device's motion wherever the program puts it.
    if (document.fullscreenElement && !locked() && picture.requestPointerLock) {
      picture.requestPointerLock();
    }
    if (picture.setPointerCapture) picture.setPointerCapture(e.pointerId);
    held.mouse = e.buttons & 7;
    sendButtons();
  }
  function mouseMove(e) {
    if (!outsidePicture(e)) handOutside = false;
    if (locked()) lockedMotion(e);
    else push(4, ...at(e));
    // A second button pressed while one is held comes as a move.
    if ((e.buttons & 7) !== held.mouse) {
      held.mouse = e.buttons & 7;
      sendButtons();
    }
  }
  function mouseUp(e) {
    held.mouse = e.buttons & 7;
    sendButtons();
  }

  // Touch: a finger put down brings the program's pointer under it; a tap is
  // a left click there; a drag moves the pointer with the finger (from where
  // the program puts it, as a mouse would), so the experiment mode pushes
  // the gripped element; two fingers hold the right button.
  const TAP_SLOP = 10;  // CSS pixels a tap may wander
  const fingers = new Map();  // pointerId -> where it went down
  let leading = null;         // the finger that moves the pointer
  let tapOpen = false;
  let downAt = 0;
  // A tap's click comes at least this long after its finger went down, so
  // that the program has seen the pointer arrive first (a tap on the menu
  // bar ends the experiment mode by the arrival, then opens the menu).
  const TAP_SETTLE_MS = 100;
  function touchDown(e) {
    e.preventDefault();
    page.startAudio();
    showKeys();
    if (picture.setPointerCapture) picture.setPointerCapture(e.pointerId);
    fingers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (fingers.size === 1) {
      leading = e.pointerId;
      tapOpen = true;
      downAt = performance.now();
      push(5, ...at(e));
    } else {
      tapOpen = false;
      held.touch = 2;
      sendButtons();
    }
  }
  function touchMove(e) {
    const start = fingers.get(e.pointerId);
    if (!start || e.pointerId !== leading) return;
    if (Math.hypot(e.clientX - start.x, e.clientY - start.y) > TAP_SLOP) tapOpen = false;
    push(4, ...at(e));
  }
  function touchUp(e, cancelled) {
    if (!fingers.delete(e.pointerId)) return;
    if (e.pointerId === leading) {
      if (tapOpen && !cancelled) {
        const where = at(e);
        const tapped = () => {
          push(5, ...where);
          click(1);
        };
        const wait = downAt + TAP_SETTLE_MS - performance.now();
        if (wait > 0) setTimeout(tapped, wait);
        else tapped();
        // Where the program waits for text, the tap may bring up the device's
        // keyboard (only a user's gesture may).
        if (typingWanted) startTyping();
      }
      tapOpen = false;
      leading = fingers.size > 0 ? fingers.keys().next().value : null;
    }
    if (fingers.size === 0 && held.touch !== 0) {
      held.touch = 0;
      sendButtons();
    }
  }

  picture.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'touch') touchDown(e);
    else mouseDown(e);
  });
  picture.addEventListener('pointermove', (e) => {
    if (e.pointerType === 'touch') touchMove(e);
    else mouseMove(e);
  });
  picture.addEventListener('pointerup', (e) => {
    if (e.pointerType === 'touch') touchUp(e, false);
    else mouseUp(e);
  });
  picture.addEventListener('pointercancel', (e) => {
    if (e.pointerType === 'touch') touchUp(e, true);
    else mouseUp(e);
  });
  // The hand enters anew only when it was outside: pointer capture makes
  // WebKit fire leave and enter around every click with the hand inside
  // (down, leave, gotcapture, up, lostcapture, leave, enter, enter), which
  // must not put the program's pointer under the hand.
  let handOutside = true;
  function outsidePicture(e) {
    const r = picture.getBoundingClientRect();
    return e.clientX < r.left || e.clientX >= r.right || e.clientY < r.top || e.clientY >= r.bottom;
  }
  picture.addEventListener('pointerleave', (e) => {
    if (e.pointerType !== 'touch' && outsidePicture(e)) handOutside = true;
  });
  picture.addEventListener('pointerenter', (e) => {
    if (e.pointerType === 'touch' || locked() || e.buttons !== 0 || !handOutside) return;
    if (outsidePicture(e)) return;
    handOutside = false;
    push(5, ...at(e));
  });
  picture.addEventListener('contextmenu', (e) => e.preventDefault());
  // No scrolling, zooming or long-press menu over the picture.
  for (const type of ['touchstart', 'touchmove']) {
    picture.addEventListener(type, (e) => e.preventDefault(), { passive: false });
  }
  page.stage.addEventListener('mousedown', (e) => {
    if (e.target === page.stage) focusProgram();
  });

  // --- On-screen keys ----------------------------------------------------------

  // Shown on a device with touch, from the start or from its first touch.
  function showKeys() {
    if (!keysBar.hidden) return;
    keysBar.hidden = false;
    page.fit();
  }
  if (navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches) {
    keysBar.hidden = false;
  }
  for (const button of keysBar.querySelectorAll('button[data-key]')) {
    // The focus stays where it is (the device's keyboard stays up).
    button.addEventListener('pointerdown', (e) => e.preventDefault());
    button.addEventListener('click', () => {
      if (ended()) return;
      page.startAudio();
      sendKey(button.dataset.key);
    });
  }
  clampButton.addEventListener('pointerdown', (e) => e.preventDefault());

  // --- Typed text ----------------------------------------------------------------

  // While the program reads text (the file-name box, the formula form) on a
  // touch device, a text box off the picture takes the focus, which brings up
  // the device's keyboard; what it types reaches the program as keys.
  let typingWanted = false;
  let typed = '';  // the box's text as the program has it
  function startTyping() {
    typing.value = '';
    typed = '';
    typing.focus({ preventScroll: true });
  }
  page.textEntry = function (active) {
    typingWanted = active;
    if (active) {
      if (!keysBar.hidden) startTyping();
    } else if (document.activeElement === typing) {
      typing.blur();
      focusProgram();
    }
  };
  page.typingWanted = () => typingWanted;
  typing.addEventListener('keydown', (e) => {
    if (e.isComposing || !programKey(e)) return;
    // Characters come with the input event (also from a device's keyboard,
    // which gives no key names); the rest as keys.
    if ([...e.key].length === 1) return;
    if (sendKey(e.key)) e.preventDefault();
  });
  // The difference to the text as it was: characters removed are Backspaces,
  // characters added are typed, so word suggestions and composed characters
  // arrive as a user would type them.
  typing.addEventListener('input', (e) => {
    const now = [...typing.value];
    const was = [...typed];
    let same = 0;
    while (same < now.length && same < was.length && now[same] === was[same]) ++same;
    for (let i = same; i < was.length; ++i) push(2, 8);
    for (const ch of now.slice(same)) push(1, ch.codePointAt(0));
    typed = typing.value;
    if (!e.isComposing) {
      typing.value = '';
      typed = '';
    }
  });
  typing.addEventListener('compositionend', () => {
    typing.value = '';
    typed = '';
  });
  typing.addEventListener('blur', () => {
    typing.value = '';
    typed = '';
  });
})(KaventPage);
