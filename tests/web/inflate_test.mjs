// The page's gzip fallback (src/backends/web/inflate.js) under node, loaded
// the way the page has it, as a plain script:
//
//   node inflate_test.mjs [KAVENT.HTML]
//
// What node's zlib packs, at every kind of block, comes back byte for byte,
// and so does the code a page carries when one is named; damaged or
// hand-made bad streams throw, never give other bytes.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import zlib from 'node:zlib';
import { check, report, runChecks } from './common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const context = vm.createContext({});
vm.runInContext(fs.readFileSync(path.join(here, '../../src/backends/web/inflate.js'), 'utf8'),
                context);
const gunzip = context.KaventInflate;

// Deterministic bytes (a small LCG), so that a failure repeats.
function randomBytes(n, seed) {
  const bytes = Buffer.alloc(n);
  let x = seed;
  for (let i = 0; i < n; ++i) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}
// Words from a small vocabulary: matches at every distance, beyond 32 KiB too.
function text(n, seed) {
  const words = ['Welle', 'Kette', 'Element', 'Wärme', 'Diffusion', 'longitudinal', 'Feder',
                 'Masse', 'und', 'die', 'der', 'Zeit', 'Schritt', '\n'];
  const pick = randomBytes(n, seed);
  let s = '';
  for (let i = 0; s.length < n; ++i) s += words[pick[i] % words.length] + ' ';
  return Buffer.from(s.slice(0, n));
}
const same = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a), b) === 0;
function thrown(f) {
  try {
    f();
    return null;
  } catch (error) {
    return error.message;
  }
}
function crc32(bytes) {
  if (zlib.crc32) return zlib.crc32(bytes);
  let c = -1;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ -1) >>> 0;
}
function u32(value) {
  const b = Buffer.alloc(4);
  b.writeUInt32LE(value >>> 0);
  return b;
}
// A gzip member around a raw deflate stream, the trailer that of `data`.
function member(deflated, data, header = Buffer.from([0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3])) {
  return Buffer.concat([header, deflated, u32(crc32(data)), u32(data.length)]);
}
// A hand-made deflate stream: values low bit first, Huffman codes high bit
// first, as the format sends them.
function bitStream(parts) {
  const bytes = [];
  let n = 0;
  const put = (bit) => {
    if (n % 8 === 0) bytes.push(0);
    bytes[bytes.length - 1] |= bit << (n % 8);
    ++n;
  };
  for (const [value, width, huffman] of parts) {
    for (let i = 0; i < width; ++i) put((value >>> (huffman ? width - 1 - i : i)) & 1);
  }
  return Buffer.from(bytes);
}

const sample = text(200000, 7);
const mixed = Buffer.concat([sample.subarray(0, 70000), randomBytes(70000, 4), sample]);
const fixed = { strategy: zlib.constants.Z_FIXED };
const cases = [
  ['empty', Buffer.alloc(0), {}],
  ['three bytes', Buffer.from('abc'), {}],
  ['a line of text', Buffer.from('Die Welle läuft die Kette entlang.\n'), {}],
  ['text, level 1', sample, { level: 1 }],
  ['text, level 9', sample, { level: 9 }],
  ['text, fixed Huffman blocks only', sample, fixed],
  ['text, Huffman only (no matches)', sample, { strategy: zlib.constants.Z_HUFFMAN_ONLY }],
  ['one byte repeated (distance 1 runs)', Buffer.alloc(300000, 0x41), { level: 9 }],
  ['one byte repeated, fixed blocks', Buffer.alloc(100000, 0x41), fixed],
  ['a short pattern repeated (RLE)', Buffer.from('abc'.repeat(50000)),
   { strategy: zlib.constants.Z_RLE }],
  ['random bytes, level 0 (stored)', randomBytes(200000, 1), { level: 0 }],
  ['random bytes, level 9', randomBytes(200000, 2), { level: 9 }],
  ['random bytes, then again 30000 bytes on',
   Buffer.concat([randomBytes(30000, 3), randomBytes(30000, 3)]), {}],
  // Stored blocks between Huffman ones, starting mid-byte with input read ahead.
  ['text, random bytes, text', mixed, {}],
  ['the same, small window', mixed, { windowBits: 9 }],
];

await runChecks(async () => {
  for (const [name, data, options] of cases) {
    const gz = zlib.gzipSync(data, options);
    const message = thrown(() => check(same(gunzip(gz), data), `${name}: ${data.length} bytes`));
    if (message !== null) check(false, `${name}: ${message}`);
  }
  // The code the page carries, unpacked as the page does without
  // DecompressionStream.
  const page = process.argv[2];
  if (page) {
    const element = /<script type="application\/octet-stream" id="kavent-wasm">([^<]*)<\/script>/
      .exec(fs.readFileSync(page, 'utf8'));
    check(element !== null, `${page} carries its code packed`);
    if (element) {
      const packed = Buffer.from(element[1], 'base64');
      const code = gunzip(packed);
      check(same(code, zlib.gunzipSync(packed)) && code[0] === 0 && code[1] === 0x61 && code[2] === 0x73 && code[3] === 0x6d,
            `${page}: its WebAssembly, ${code.length} bytes`);
    }
  }

  // FEXTRA, FNAME, FCOMMENT and FHCRC, which zlib never writes.
  const data = sample.subarray(0, 5000);
  let header = Buffer.concat([
    Buffer.from([0x1f, 0x8b, 8, 0x1e, 1, 2, 3, 4, 2, 3]),
    Buffer.from([6, 0, 0x41, 0x42, 2, 0, 7, 7]),  // FEXTRA: one subfield 'AB' of two bytes
    Buffer.from('kette.txt\0Zwei Wellen\0', 'latin1')]);
  header = Buffer.concat([header, u32(crc32(header) & 0xffff).subarray(0, 2)]);
  const headed = member(zlib.deflateRawSync(data), data, header);
  check(same(gunzip(headed), data), 'a header with extra field, name, comment and its CRC');

  // Bad streams, each with the trailer of the data it stands for.
  const gz = zlib.gzipSync(sample.subarray(0, 20000));
  const changed = (at, value, bytes = gz) => {
    const b = Buffer.from(bytes);
    b[at < 0 ? b.length + at : at] = value;
    return b;
  };
  const a = Buffer.from('a');
  const half = zlib.deflateRawSync(sample.subarray(0, 20000));
  const bad = [
    ['bad magic', changed(1, 0x8c), /not gzip/],
    ['bad method', changed(2, 7), /compression method/],
    ['reserved flag', changed(3, 0x20), /header flags/],
    ['header CRC wrong', changed(header.length - 1, header[header.length - 1] ^ 1, headed),
     /header checksum/],
    ['cut in the middle', gz.subarray(0, gz.length >> 1), /./],
    ['the stream cut in the middle, the trailer kept',
     member(half.subarray(0, half.length >> 1), sample.subarray(0, 20000)), /truncated/],
    ['trailer missing', gz.subarray(0, gz.length - 8), /./],
    ['CRC byte flipped', changed(-6, gz[gz.length - 6] ^ 0x10), /CRC mismatch/],
    ['size one larger', changed(-4, gz[gz.length - 4] + 1), /size mismatch/],
    ['size one smaller', changed(-4, gz[gz.length - 4] - 1), /more data than the trailer/],
    ['a byte between stream and trailer',
     member(Buffer.concat([zlib.deflateRawSync(a), Buffer.from([0])]), a), /data after/],
    ['a second member after it', Buffer.concat([gz, zlib.gzipSync(a)]), /./],
    ['block type 3', member(bitStream([[1, 1], [3, 2]]), a), /block type/],
    ['stored length not matching its complement',
     member(Buffer.from([1, 1, 0, 0xff, 0xff, 0x61]), a), /stored block length/],
    // Fixed block: 'a', then length 3 at distance 2, one byte before the start.
    ['distance too far back',
     member(bitStream([[1, 1], [1, 2], [0x91, 8, true], [1, 7, true], [1, 5, true], [0, 7, true]]),
            Buffer.from('aaaa')),
     /too far back/],
    // Dynamic block whose code-length code gives 19 codes one bit each.
    ['over-subscribed code lengths',
     member(bitStream([[1, 1], [2, 2], [0, 5], [0, 5], [15, 4], ...Array(19).fill([1, 3])]), a),
     /over-subscribed/],
    // A code-length code of one code, which must be complete.
    ['incomplete code lengths', member(bitStream([[1, 1], [2, 2], [0, 5], [0, 5], [0, 4],
                                                  [0, 3], [0, 3], [0, 3], [1, 3]]), a),
     /incomplete/],
    // 16 (repeat the previous length) as the very first code length.
    ['repeat with no length before',
     member(bitStream([[1, 1], [2, 2], [0, 5], [0, 5], [0, 4], [1, 3], [1, 3], [0, 3], [0, 3],
                       [0, 1, true]]), a),
     /none before/],
  ];
  for (const [name, bytes, expected] of bad) {
    const message = thrown(() => gunzip(bytes));
    check(message !== null && expected.test(message), `${name}: ${message}`);
  }

  // A damaged byte anywhere, or the stream cut anywhere: an error, or the
  // very bytes (a flipped bit may only move a copy to where the same text
  // stands, or fall into the last byte's padding).
  const original = sample.subarray(0, 3000);
  const small = zlib.gzipSync(original);
  let wrong = 0;
  for (let at = 10; at < small.length; ++at) {
    for (const mask of [0x01, 0x80, 0xff]) {
      const b = Buffer.from(small);
      b[at] ^= mask;
      thrown(() => {
        if (!same(gunzip(b), original)) ++wrong;
      });
    }
  }
  check(wrong === 0, `no damaged byte of ${small.length} gives other bytes (${wrong} did)`);
  let cut = 0;
  for (let length = 0; length < small.length; ++length) {
    if (thrown(() => gunzip(small.subarray(0, length))) === null) ++cut;
  }
  check(cut === 0, `the stream cut at every length throws (${cut} did not)`);
}, async () => {});
report('inflate: all checks passed');
