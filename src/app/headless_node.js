// kavent-headless.js under node: a trap of the program's code (a WebAssembly
// RuntimeError such as "remainder by zero") or an error thrown out of it
// reaches Emscripten's quit with status 1; the native build calls such a run
// a crash, exit status 3, and so does this one.
Module['quit'] = function (status, toThrow) {
  if (toThrow && toThrow.name !== 'ExitStatus') {
    process.stderr.write('kavent-headless: the program crashed: ' +
                         (toThrow.message || String(toThrow)) + '\n');
    process.exit(3);
  }
  process.exit(status);
};
