// Moves the WebAssembly that Emscripten puts into kavent.html as a string in
// the script into a script element of its own, of a type the browser does
// not run, and packs it with gzip on the way (a third of the size). The
// browser's JavaScript parser then never scans the code, and the HTML parser
// reads 0.34 MB of base64 instead of 1.1 MB; page.js unpacks and compiles it
// while the rest of the page starts (docs/web.md, "Measured").
//
//   node lift_wasm.mjs KAVENT.HTML
import fs from 'node:fs';
import zlib from 'node:zlib';

const file = process.argv[2];
const html = fs.readFileSync(file, 'utf8');
const literal = /wasmBinaryFile\s*=\s*"data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/;
const found = literal.exec(html);
if (!found) {
  if (html.includes('id="kavent-wasm"')) process.exit(0);  // done before
  console.error(`lift_wasm: no WebAssembly string in ${file}`);
  process.exit(1);
}
const script = html.indexOf('<script>');
if (script < 0 || script > found.index) {
  console.error(`lift_wasm: no script before the WebAssembly in ${file}`);
  process.exit(1);
}
const code = Buffer.from(found[1], 'base64');
if (code.readUInt32BE(0) !== 0x0061736d) {
  console.error(`lift_wasm: the string in ${file} is not WebAssembly`);
  process.exit(1);
}
// gzip's header holds no time or name here, so the same code packs the same.
const packed = zlib.gzipSync(code, { level: 9 }).toString('base64');
// Module.instantiateWasm (page.js) compiles the code; the loader's own
// reading of it is never reached and gets a name in place of the data.
const lifted = html.slice(0, script) +
               `<script type="application/octet-stream" id="kavent-wasm">${packed}</script>\n` +
               html.slice(script, found.index) + 'wasmBinaryFile="kavent-wasm"' +
               html.slice(found.index + found[0].length);
fs.writeFileSync(file, lifted);
