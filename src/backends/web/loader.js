// Starts the program's code on its way first thing in the page: the code
// (gzip in base64, lift_wasm.mjs) is unpacked and compiled as it streams.
// The unpacking needs the main thread, the compiling does not: the page's
// own scripts (kept back by lift_wasm.mjs as the element kavent-main) run
// once the code is unpacked, while the browser's threads compile it.
// page.js instantiates KaventCode, a promise of the compiled module.
var KaventCode = (function () {
  'use strict';
  let unpacked;
  const whenUnpacked = new Promise((resolve) => { unpacked = resolve; });
  let code;
  try {
    const text = document.getElementById('kavent-wasm').textContent;
    const unpackedHere = () => {
      const packed = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const bytes = KaventInflate(packed);
      unpacked();
      return WebAssembly.compile(bytes);
    };
    if (typeof DecompressionStream !== 'function' ||
        typeof WebAssembly.compileStreaming !== 'function') {
      // Safari before 16.4, Firefox before 113.
      code = Promise.resolve().then(unpackedHere);
    } else {
      // Decoding the base64 here takes a tenth of a fetch of it as a data:
      // address, where the browser has Uint8Array.fromBase64.
      const packed = typeof Uint8Array.fromBase64 === 'function'
                         ? Promise.resolve(new Response(Uint8Array.fromBase64(text)))
                         : fetch('data:application/gzip;base64,' + text);
      code = packed
        .then((response) => WebAssembly.compileStreaming(new Response(
          response.body.pipeThrough(new DecompressionStream('gzip'))
            .pipeThrough(new TransformStream({ flush: unpacked })),
          { headers: { 'Content-Type': 'application/wasm' } })))
        .catch((error) => {
          console.error('kavent: streaming compilation failed, unpacking in one go:', error);
          return unpackedHere();
        });
    }
  } catch (error) {
    // No WebAssembly at all: Emscripten's loader says so in the bar.
    code = Promise.reject(error);
  }
  // page.js says a failure in the bar; until it takes the promise, a
  // rejection is no unhandled one.
  const settled = code.then(() => {}, () => {});
  function runPage() {
    const main = document.getElementById('kavent-main');
    if (!main) {
      document.addEventListener('DOMContentLoaded', runPage, { once: true });
      return;
    }
    const script = document.createElement('script');
    script.textContent = main.textContent;
    main.replaceWith(script);
  }
  Promise.race([whenUnpacked, settled]).then(runPage);
  // The stored files are read meanwhile.
  KaventStorage.begin();
  return code;
})();
