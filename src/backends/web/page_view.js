// The picture's place on the page, as the window places it (docs/window.md):
// whole multiples from twice its size up, "sharp bilinear" between once and
// twice (2x by nearest neighbour, then smoothly to the size), smoothly down
// below once, so the whole picture is always seen; always on whole device
// pixels, so no row is blended with its neighbour or the black around.
(function (page) {
  'use strict';
  const canvas = page.canvas;
  const stage = page.stage;
  const picture = document.getElementById('picture');
  const smooth = document.getElementById('smooth');
  const smoothContext = smooth.getContext('2d', { alpha: false });
  const view = { mode: 'whole', scale: 1, left: 0, top: 0, width: 0, height: 0 };
  page.view = view;  // the tests read it

  // How the picture is shown in a room of width x height device pixels.
  function placement(width, height, roomWidth, roomHeight) {
    const fits = Math.min(roomWidth / width, roomHeight / height);
    const whole = Math.floor(fits);
    // 1x leaves a fifth or more of the room black: fill it instead.
    if (whole >= 2 || (whole === 1 && fits < 9 / 8)) {
      return { mode: 'whole', scale: whole, width: width * whole, height: height * whole };
    }
    return { mode: whole >= 1 ? 'sharp' : 'down', scale: fits,
             width: Math.floor(width * fits), height: Math.floor(height * fits) };
  }

  function redrawSmooth() {
    if (view.mode === 'sharp') {
      smoothContext.imageSmoothingEnabled = false;
      smoothContext.drawImage(canvas, 0, 0, smooth.width, smooth.height);
    } else if (view.mode === 'down') {
      smoothContext.imageSmoothingEnabled = true;
      smoothContext.imageSmoothingQuality = 'high';
      smoothContext.drawImage(canvas, 0, 0, smooth.width, smooth.height);
    }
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

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = stage.getBoundingClientRect();
    const m = gridStep(ratio);
    // The room's whole device pixels, its corner on the layout grid.
    const x0 = Math.ceil(room.left * ratio / m - 1e-6) * m;
    const y0 = Math.ceil(room.top * ratio / m - 1e-6) * m;
    const x1 = Math.floor(room.right * ratio + 0.01);
    const y1 = Math.floor(room.bottom * ratio + 0.01);
    const place = placement(canvas.width, canvas.height, Math.max(1, x1 - x0),
                            Math.max(1, y1 - y0));
    view.mode = place.mode;
    view.scale = place.scale;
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
      const w = view.mode === 'sharp' ? 2 * canvas.width : view.width;
      const h = view.mode === 'sharp' ? 2 * canvas.height : view.height;
      if (smooth.width !== w || smooth.height !== h) {
        smooth.width = w;
        smooth.height = h;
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
    if (view.mode === 'whole') return;
    if (view.mode === 'sharp') {
      smoothContext.imageSmoothingEnabled = false;
      smoothContext.drawImage(canvas, 0, top, canvas.width, rows,
                              0, 2 * top, 2 * canvas.width, 2 * rows);
    } else {
      redrawSmooth();
    }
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
