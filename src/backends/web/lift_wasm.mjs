// Moves the WebAssembly that Emscripten puts into kavent.html as a string in
// the script into a script element of its own, of a type the browser does
// not run, and packs it with gzip on the way (a third of the size). The
// browser's JavaScript parser then never scans the code, and the HTML parser
// reads 0.34 MB of base64 instead of 1.1 MB. The element and the scripts
// that start unpacking and compiling it (inflate.js, loader.js) go where the
// page's shell has its marker, at the end of the head, so the code is on its
// way before the rest of the page is read; the page's own script becomes the
// element kavent-main, which loader.js runs once the code is unpacked
// (docs/web.md, "Measured"). A script named by --kept is kept back as an
// element of that id, for the page to run when it first needs it.
//
//   node lift_wasm.mjs KAVENT.HTML [--kept ID SCRIPT]... SCRIPT...
import fs from 'node:fs';
import zlib from 'node:zlib';

const [file, ...rest] = process.argv.slice(2);
const kept = [];
while (rest[0] === '--kept') {
  kept.push({ id: rest[1], text: fs.readFileSync(rest[2], 'utf8') });
  rest.splice(0, 3);
}
const scripts = rest;
const html = fs.readFileSync(file, 'utf8');
const fail = (why) => {
  console.error(`lift_wasm: ${why} in ${file}`);
  process.exit(1);
};
const literal = /wasmBinaryFile\s*=\s*"data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/;
const found = literal.exec(html);
if (!found) {
  if (html.includes('id="kavent-wasm"')) process.exit(0);  // done before
  fail('no WebAssembly string');
}
const MARKER = '<!--kavent-code-->';
const marker = html.indexOf(MARKER);
if (marker < 0 || marker > found.index) fail(`no ${MARKER} before the WebAssembly`);
const main = html.indexOf('<script>', marker);
if (main < 0 || main > found.index) fail('no script before the WebAssembly');
const code = Buffer.from(found[1], 'base64');
if (code.readUInt32BE(0) !== 0x0061736d) fail('the string is not WebAssembly');
const starter = scripts.map((name) => fs.readFileSync(name, 'utf8')).join('\n');
if (/<\/script/i.test(starter + kept.map((k) => k.text).join(''))) {
  fail('a script that ends its element');
}
// gzip's header holds no time or name here, so the same code packs the same.
const packed = zlib.gzipSync(code, { level: 9 }).toString('base64');
// Module.instantiateWasm (page.js) compiles the code; the loader's own
// reading of it is never reached and gets a name in place of the data.
const lifted = html.slice(0, marker) +
               `<script type="application/octet-stream" id="kavent-wasm">${packed}</script>\n` +
               `<script>\n${starter}</script>` +
               html.slice(marker + MARKER.length, main) +
               kept.map((k) => `<script type="text/plain" id="${k.id}">${k.text}</script>\n`).join('') +
               '<script type="text/plain" id="kavent-main">' +
               html.slice(main + '<script>'.length, found.index) + 'wasmBinaryFile="kavent-wasm"' +
               html.slice(found.index + found[0].length);
fs.writeFileSync(file, lifted);
