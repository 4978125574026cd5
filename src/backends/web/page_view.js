// The picture's place on the page, as the window places it (docs/window.md):
// whole multiples from twice its size up, "sharp bilinear" between once and
// twice (2x by nearest neighbour, then smoothly to the size) and, at a
// device scale of 2 or more, above twice too; smoothly down below once, so
// the whole picture is always seen; always on whole device pixels, so no row
// is blended with its neighbour or the black around.
(function (page) {
  'use strict';
  const canvas = page.canvas;
  const stage = page.stage;
  const picture = document.getElementById('picture');
  const smooth = document.getElementById('smooth');
  const smoothContext = smooth.getContext('2d', { alpha: false });
  const view = { mode: 'whole', scale: 1, prescale: 1, left: 0, top: 0, width: 0, height: 0 };
  page.view = view;  // the tests read it

  // How the picture is shown in a room of width x height device pixels, at
  // ratio device pixels per CSS pixel. "sharp" scales it by prescale with
  // nearest neighbour, then smoothly to its size.
  function placement(width, height, roomWidth, roomHeight, ratio) {
    const fits = Math.min(roomWidth / width, roomHeight / height);
    const whole = Math.floor(fits);
    const whole_ = { mode: 'whole', scale: whole, prescale: 1, width: width * whole,
                     height: height * whole };
    // 1x leaves a fifth or more of the room black: fill it instead.
    if (whole === 1 && fits < 9 / 8) return whole_;
    // From 2x up a whole multiple, except where a device pixel is too small to
    // see the blending at the edges (a device scale of 2 or more): there the
    // picture fills the room, unless that gains less than 8 device pixels.
    if (whole >= 2 && (ratio < 2 || Math.floor(height * fits) - height * whole < 8)) return whole_;
    return { mode: whole >= 1 ? 'sharp' : 'down', scale: fits,
             prescale: whole >= 1 ? Math.max(2, Math.ceil(fits)) : 1,
             width: Math.floor(width * fits), height: Math.floor(height * fits) };
  }

  // The sharp mode's picture scaled by a whole number (nearest neighbour),
  // which the page then reduces into the shown canvas itself: WebKit scales
  // a canvas shown larger or smaller than its pixels without smoothing, and
  // 2-pixel bars came out 2 or 3 pixels wide.
  const prescaled = document.createElement('canvas');
  const prescaledContext = prescaled.getContext('2d', { alpha: false });

  // Rows from top on (rows of the program's canvas) into the shown canvas.
  function redrawSmooth(top = 0, rows = canvas.height) {
    const source = view.mode === 'sharp' ? prescaled : canvas;
    const n = source.height / canvas.height;
    if (view.mode === 'sharp') {
      prescaledContext.imageSmoothingEnabled = false;
      prescaledContext.drawImage(canvas, 0, top, canvas.width, rows,
                                 0, n * top, n * canvas.width, n * rows);
    }
    // The whole picture drawn under a clip to the rows that changed (a row
    // more each side for the filter), so the rows join without a seam.
    const f = smooth.height / canvas.height;
    const y0 = Math.max(0, Math.floor(top * f) - 1);
    const y1 = Math.min(smooth.height, Math.ceil((top + rows) * f) + 1);
    smoothContext.save();
    smoothContext.beginPath();
    smoothContext.rect(0, y0, smooth.width, y1 - y0);
    smoothContext.clip();
    smoothContext.imageSmoothingEnabled = true;
    smoothContext.imageSmoothingQuality = 'high';
    smoothContext.drawImage(source, 0, 0, smooth.width, smooth.height);
    smoothContext.restore();
  }

  // Device pixels per whole CSS pixel, or the fewest that make a whole
  // number of them (5 at a scale of 1.25): the picture's corner goes there,
  // since the browser may round a corner between two (and a transformed box
  // by whole CSS pixels).
  function gridStep(ratio) {
    for (let m = 1; m <= 64; ++m) {
      const css = m / ratio;
      if (Math.abs(css - Math.round(css)) < 1e-6) return m;
    }
    return 1;
  }

  // A phone: a touch screen whose shorter side is below 600 CSS pixels.
  // Upright, the picture would be a third of the screen and its menus far
  // below a finger's size: the page asks to turn it. Across, the picture
  // takes the whole height; the keys stand beside it and the page's bar
  // folds away behind one control.
  const turnNote = document.getElementById('turn');
  const barToggle = document.getElementById('bar-toggle');
  function phoneLayout() {
    const touch = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
    const phone = touch && Math.min(screen.width, screen.height) < 600;
    const across = window.innerWidth > window.innerHeight;
    document.body.classList.toggle('phone-across', phone && across);
    turnNote.hidden = !(phone && !across);
    barToggle.hidden = !(phone && across);
    if (!(phone && across)) setBarOpen(false);
  }
  function setBarOpen(open) {
    document.body.classList.toggle('bar-open', open);
    barToggle.setAttribute('aria-expanded', open ? 'true' : 'false');
  }
  barToggle.addEventListener('pointerdown', (e) => e.preventDefault());
  barToggle.addEventListener('click', () => {
    setBarOpen(!document.body.classList.contains('bar-open'));
  });
  // A control used in the unfolded bar folds it again.
  document.getElementById('bar').addEventListener('click', (e) => {
    if (e.target.closest('button, a') && !e.target.closest('#delete, #upload')) {
      setTimeout(() => setBarOpen(false), 0);
    }
  });
  page.setBarOpen = setBarOpen;

  function fit() {
    phoneLayout();
    const ratio = window.devicePixelRatio || 1;
    const room = stage.getBoundingClientRect();
    const m = gridStep(ratio);
    // The room's whole device pixels, its corner on the layout grid.
    const x0 = Math.ceil(room.left * ratio / m - 1e-6) * m;
    const y0 = Math.ceil(room.top * ratio / m - 1e-6) * m;
    const x1 = Math.floor(room.right * ratio + 0.01);
    const y1 = Math.floor(room.bottom * ratio + 0.01);
    const place = placement(canvas.width, canvas.height, Math.max(1, x1 - x0),
                            Math.max(1, y1 - y0), ratio);
    view.mode = place.mode;
    view.scale = place.scale;
    view.prescale = place.prescale;
    view.width = Math.max(1, place.width);
    view.height = Math.max(1, place.height);
    view.left = x0 + Math.floor((x1 - x0 - view.width) / 2 / m) * m;
    view.top = y0 + Math.max(0, Math.floor((y1 - y0 - view.height) / 2 / m)) * m;
    // The corner on the grid; the size in device pixels, brought back to
    // CSS pixels by a transform, which keeps it whole where a CSS size of
    // width / ratio would fall between the grid's steps.
    picture.style.left = (view.left / ratio) + 'px';
    picture.style.top = (view.top / ratio) + 'px';
    picture.style.width = view.width + 'px';
    picture.style.height = view.height + 'px';
    picture.style.transform = ratio === 1 ? '' : `scale(${1 / ratio})`;
    const smoothed = view.mode !== 'whole';
    if (smoothed) {
      if (view.mode === 'sharp') {
        prescaled.width = view.prescale * canvas.width;
        prescaled.height = view.prescale * canvas.height;
      } else {
        prescaled.width = 0;
        prescaled.height = 0;
      }
      if (smooth.width !== view.width || smooth.height !== view.height) {
        smooth.width = view.width;
        smooth.height = view.height;
      }
      redrawSmooth();
    }
    smooth.hidden = !smoothed;
    // The program's canvas stays in place for the keys and the focus; it is
    // only not drawn when the smoothed one stands in for it.
    canvas.style.opacity = smoothed ? '0' : '';
  }

  // Changed rows of the program's canvas: the smoothed copy follows.
  page.presentedRows = function (top, rows) {
    if (view.mode !== 'whole') redrawSmooth(top, rows);
  };

  page.fit = fit;
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  // A change of the device scale (zoom, another screen) fires no resize
  // everywhere.
  let ratioQuery = null;
  function watchRatio() {
    if (ratioQuery) ratioQuery.removeEventListener('change', onRatio);
    ratioQuery = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    ratioQuery.addEventListener('change', onRatio);
  }
  function onRatio() {
    watchRatio();
    fit();
  }
  watchRatio();
  // The bar may wrap onto more lines as the page narrows.
  if (window.ResizeObserver) new ResizeObserver(fit).observe(stage);

  // The focus shows on the picture's frame when the keyboard brought it
  // there (Tab), not after a click.
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Tab') setTimeout(() => {
      picture.classList.toggle('focused', document.activeElement === canvas);
    }, 0);
  }, true);
  canvas.addEventListener('blur', () => picture.classList.remove('focused'));
  picture.addEventListener('pointerdown', () => picture.classList.remove('focused'));
})(KaventPage);
