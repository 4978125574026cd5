// Moves the WebAssembly that Emscripten puts into kavent.html as a string in
// the script into a script element of its own, of a type the browser does
// not run, which the script then reads. The browser's JavaScript parser then
// never scans the megabyte of base64: the first picture came 50 ms sooner.
//
//   node lift_wasm.mjs KAVENT.HTML
import fs from 'node:fs';

const file = process.argv[2];
const html = fs.readFileSync(file, 'utf8');
const literal = /wasmBinaryFile\s*=\s*"(data:application\/octet-stream;base64,[A-Za-z0-9+/=]+)"/;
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
const lifted = html.slice(0, script) +
               `<script type="application/octet-stream" id="kavent-wasm">${found[1]}</script>\n` +
               html.slice(script, found.index) +
               'wasmBinaryFile=document.getElementById("kavent-wasm").textContent' +
               html.slice(found.index + found[0].length);
fs.writeFileSync(file, lifted);
