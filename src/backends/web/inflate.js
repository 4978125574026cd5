// The page's WebAssembly is stored gzipped; browsers without
// DecompressionStream (Safari before 16.4, Firefox before 113) unpack it
// here. One gzip member, checked to its trailer: anything malformed throws,
// so the page never starts on wrong bytes.
//
//   KaventInflate(bytes: Uint8Array) -> Uint8Array
//   KaventInflate.raw(bytes, limit) -> { bytes, used }  (raw deflate)
var KaventInflate = (function () {
  'use strict';
  // Refused whatever the trailer says: no page of ours unpacks that much.
  const MAX_OUTPUT = 1 << 30;
  // Codes up to this long are one table look-up; longer ones are rare by
  // their nature and are decoded from the counts per length.
  const LIT_BITS = 10;
  const DIST_BITS = 8;

  const LENGTH_BASE = new Uint16Array([
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258]);
  const LENGTH_EXTRA = new Uint8Array([
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0]);
  const DIST_BASE = new Uint16Array([
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577]);
  const DIST_EXTRA = new Uint8Array([
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13]);
  // The order in which a dynamic block sends the code lengths' code lengths.
  const LENGTHS_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];

  function fail(what) {
    throw new Error('gzip: ' + what);
  }

  let crcTable = null;
  function crc32(bytes, start, end) {
    if (!crcTable) {
      crcTable = new Int32Array(256);
      for (let n = 0; n < 256; ++n) {
        let c = n;
        for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c;
      }
    }
    let c = -1;
    for (let i = start; i < end; ++i) c = crcTable[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return (c ^ -1) >>> 0;
  }

  // A canonical code from its lengths. `fast` is indexed by the next `bits`
  // of input; the codes arrive first bit first, so they are stored
  // reversed, each entry symbol << 4 | length, 0 where the code is longer.
  // `counts` and `symbols` (by length, then value) decode the rest.
  // A code may be incomplete only the way encoders send one distance (a
  // single code of one bit) or none at all; the missing codes then throw.
  function makeCode(lengths, start, n, bits, mayBeIncomplete) {
    const counts = new Uint16Array(16);
    for (let s = 0; s < n; ++s) ++counts[lengths[start + s]];
    counts[0] = 0;
    let left = 1;
    let used = 0;
    for (let len = 1; len <= 15; ++len) {
      left = (left << 1) - counts[len];
      if (left < 0) fail('over-subscribed code');
      used += counts[len];
    }
    if (left > 0 && !(mayBeIncomplete && (used === 0 || (used === 1 && counts[1] === 1)))) {
      fail('incomplete code');
    }
    const next = new Uint16Array(16);
    for (let len = 1; len < 15; ++len) next[len + 1] = next[len] + counts[len];
    const symbols = new Uint16Array(used);
    for (let s = 0; s < n; ++s) {
      const len = lengths[start + s];
      if (len) symbols[next[len]++] = s;
    }
    const size = 1 << bits;
    const fast = new Uint16Array(size);
    let code = 0;
    let k = 0;
    for (let len = 1; len <= bits; ++len) {
      for (let i = 0; i < counts[len]; ++i, ++k, ++code) {
        let reversed = 0;
        for (let b = 0; b < len; ++b) reversed |= ((code >>> b) & 1) << (len - 1 - b);
        const entry = (symbols[k] << 4) | len;
        for (let j = reversed; j < size; j += 1 << len) fast[j] = entry;
      }
      code <<= 1;
    }
    return { fast: fast, mask: size - 1, counts: counts, symbols: symbols };
  }

  // A code longer than the table's, bit by bit: the codes of one length are
  // consecutive numbers, following on from the shorter ones.
  function slowEntry(h, buf) {
    let code = 0;
    let first = 0;
    let index = 0;
    for (let len = 1; len <= 15; ++len) {
      code |= (buf >>> (len - 1)) & 1;
      const count = h.counts[len];
      if (code - first < count) return (h.symbols[index + code - first] << 4) | len;
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    fail('invalid code');
  }

  let fixedLit = null;
  let fixedDist = null;
  function makeFixed() {
    const lengths = new Uint8Array(288 + 32);
    lengths.fill(8, 0, 144);
    lengths.fill(9, 144, 256);
    lengths.fill(7, 256, 280);
    lengths.fill(8, 280, 288);
    // All 32 distances, so that the code is complete; 30 and 31 throw.
    lengths.fill(5, 288, 320);
    fixedLit = makeCode(lengths, 0, 288, LIT_BITS, false);
    fixedDist = makeCode(lengths, 288, 32, DIST_BITS, false);
  }

  // The reader: st.buf holds st.cnt unread bits, low bit first.
  function bits(st, n) {
    while (st.cnt < n) {
      if (st.pos >= st.end) fail('truncated data');
      st.buf |= st.src[st.pos++] << st.cnt;
      st.cnt += 8;
    }
    const value = st.buf & ((1 << n) - 1);
    st.buf >>>= n;
    st.cnt -= n;
    return value;
  }
  function symbol(st, h) {
    while (st.cnt < 15 && st.pos < st.end) {
      st.buf |= st.src[st.pos++] << st.cnt;
      st.cnt += 8;
    }
    let entry = h.fast[st.buf & h.mask];
    if (entry === 0) entry = slowEntry(h, st.buf);
    const len = entry & 15;
    if (len > st.cnt) fail('truncated data');
    st.buf >>>= len;
    st.cnt -= len;
    return entry >>> 4;
  }

  // More room, at most to what the trailer says: a lying trailer then
  // stops the output instead of the memory running out.
  function grow(o, need) {
    if (need > o.limit) fail('more data than the trailer says');
    const size = Math.min(Math.max(2 * o.out.length, need), o.limit);
    const bigger = new Uint8Array(size);
    bigger.set(o.out.subarray(0, o.op));
    o.out = bigger;
    return bigger;
  }

  function stored(st, o) {
    // To the byte boundary, and the whole bytes in the buffer back.
    st.pos -= st.cnt >>> 3;
    st.buf = 0;
    st.cnt = 0;
    const src = st.src;
    const pos = st.pos;
    if (pos + 4 > st.end) fail('truncated data');
    const len = src[pos] | (src[pos + 1] << 8);
    if ((src[pos + 2] | (src[pos + 3] << 8)) !== (~len & 0xffff)) {
      fail('stored block length mismatch');
    }
    if (pos + 4 + len > st.end) fail('truncated data');
    if (o.op + len > o.out.length) grow(o, o.op + len);
    o.out.set(src.subarray(pos + 4, pos + 4 + len), o.op);
    o.op += len;
    st.pos = pos + 4 + len;
  }

  function dynamicCodes(st) {
    const nlit = bits(st, 5) + 257;
    const ndist = bits(st, 5) + 1;
    const nlengths = bits(st, 4) + 4;
    if (nlit > 286 || ndist > 30) fail('too many length or distance codes');
    const lengths = new Uint8Array(nlit + ndist > 19 ? nlit + ndist : 19);
    for (let i = 0; i < nlengths; ++i) lengths[LENGTHS_ORDER[i]] = bits(st, 3);
    const lengthsCode = makeCode(lengths, 0, 19, 7, false);
    lengths.fill(0);
    // Literal/length and distance lengths are one sequence: a repeat may
    // run from one into the other.
    const total = nlit + ndist;
    let i = 0;
    while (i < total) {
      const sym = symbol(st, lengthsCode);
      if (sym < 16) {
        lengths[i++] = sym;
        continue;
      }
      let value = 0;
      let repeat;
      if (sym === 16) {
        if (i === 0) fail('repeated length with none before');
        value = lengths[i - 1];
        repeat = 3 + bits(st, 2);
      } else if (sym === 17) {
        repeat = 3 + bits(st, 3);
      } else {
        repeat = 11 + bits(st, 7);
      }
      if (i + repeat > total) fail('too many code lengths');
      lengths.fill(value, i, i + repeat);
      i += repeat;
    }
    if (lengths[256] === 0) fail('no end-of-block code');
    return [makeCode(lengths, 0, nlit, LIT_BITS, true),
            makeCode(lengths, nlit, ndist, DIST_BITS, true)];
  }

  // One Huffman block's symbols, up to its end-of-block. The hot loop: the
  // reader's and the output's state live in locals here. With at least 25
  // bits in the buffer, a length code and its extra bits (20) fit, and a
  // distance code (15) after a second fill.
  function huffman(st, o, lit, dist) {
    const src = st.src;
    const end = st.end;
    let pos = st.pos;
    let buf = st.buf;
    let cnt = st.cnt;
    let out = o.out;
    let op = o.op;
    const litFast = lit.fast;
    const litMask = lit.mask;
    const distFast = dist.fast;
    const distMask = dist.mask;
    for (;;) {
      while (cnt < 25 && pos < end) {
        buf |= src[pos++] << cnt;
        cnt += 8;
      }
      let entry = litFast[buf & litMask];
      if (entry === 0) entry = slowEntry(lit, buf);
      let len = entry & 15;
      if (len > cnt) fail('truncated data');
      buf >>>= len;
      cnt -= len;
      const sym = entry >>> 4;
      if (sym < 256) {
        if (op === out.length) {
          o.op = op;
          out = grow(o, op + 1);
        }
        out[op++] = sym;
        continue;
      }
      if (sym === 256) break;
      if (sym > 285) fail('invalid length code');
      let length = LENGTH_BASE[sym - 257];
      const lengthExtra = LENGTH_EXTRA[sym - 257];
      if (lengthExtra) {
        if (lengthExtra > cnt) fail('truncated data');
        length += buf & ((1 << lengthExtra) - 1);
        buf >>>= lengthExtra;
        cnt -= lengthExtra;
      }
      while (cnt < 25 && pos < end) {
        buf |= src[pos++] << cnt;
        cnt += 8;
      }
      entry = distFast[buf & distMask];
      if (entry === 0) entry = slowEntry(dist, buf);
      len = entry & 15;
      if (len > cnt) fail('truncated data');
      buf >>>= len;
      cnt -= len;
      const dsym = entry >>> 4;
      if (dsym > 29) fail('invalid distance code');
      let distance = DIST_BASE[dsym];
      const distExtra = DIST_EXTRA[dsym];
      if (distExtra) {
        while (cnt < distExtra && pos < end) {
          buf |= src[pos++] << cnt;
          cnt += 8;
        }
        if (distExtra > cnt) fail('truncated data');
        distance += buf & ((1 << distExtra) - 1);
        buf >>>= distExtra;
        cnt -= distExtra;
      }
      if (distance > op) fail('distance too far back');
      if (op + length > out.length) {
        o.op = op;
        out = grow(o, op + length);
      }
      // Byte by byte: a distance shorter than the length repeats what the
      // copy itself writes.
      let from = op - distance;
      const stop = op + length;
      while (op < stop) out[op++] = out[from++];
    }
    st.pos = pos;
    st.buf = buf;
    st.cnt = cnt;
    o.op = op;
  }

  function inflate(st, o) {
    let last = 0;
    while (!last) {
      last = bits(st, 1);
      const type = bits(st, 2);
      if (type === 0) {
        stored(st, o);
      } else if (type === 1) {
        if (!fixedLit) makeFixed();
        huffman(st, o, fixedLit, fixedDist);
      } else if (type === 2) {
        const codes = dynamicCodes(st);
        huffman(st, o, codes[0], codes[1]);
      } else {
        fail('invalid block type');
      }
    }
    // The rest of the last byte is padding; whole bytes read ahead go back.
    return st.pos - (st.cnt >>> 3);
  }

  function read32(bytes, at) {
    return (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;
  }

  function gunzip(bytes) {
    const n = bytes.length;
    if (n < 18) fail('too short for gzip data');
    if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) fail('not gzip data');
    if (bytes[2] !== 8) fail('unknown compression method');
    const flags = bytes[3];
    if (flags & 0xe0) fail('unknown header flags');
    // The trailer is the last 8 bytes: the stream must end right before it.
    const trailer = n - 8;
    let pos = 10;
    if (flags & 4) {  // FEXTRA
      if (pos + 2 > trailer) fail('truncated header');
      pos += 2 + (bytes[pos] | (bytes[pos + 1] << 8));
    }
    for (let flag = 8; flag <= 16; flag <<= 1) {  // FNAME, FCOMMENT: zero-terminated
      if (!(flags & flag)) continue;
      while (pos < trailer && bytes[pos] !== 0) ++pos;
      ++pos;
    }
    if (flags & 2) {  // FHCRC: the low half of the header's CRC-32
      if (pos + 2 > trailer) fail('truncated header');
      if ((crc32(bytes, 0, pos) & 0xffff) !== (bytes[pos] | (bytes[pos + 1] << 8))) {
        fail('header checksum mismatch');
      }
      pos += 2;
    }
    if (pos >= trailer) fail('truncated header');
    const size = read32(bytes, trailer + 4);
    if (size > MAX_OUTPUT) fail('stated size too large');
    // The trailer's size as the first guess, not beyond what so much input
    // is likely to give: a damaged trailer must not take the memory.
    const o = { out: new Uint8Array(Math.min(size, 16 * n + 65536)), op: 0, limit: size };
    const st = { src: bytes, pos: pos, end: trailer, buf: 0, cnt: 0 };
    if (inflate(st, o) !== trailer) fail('data after the compressed stream');
    if (o.op !== size) fail('size mismatch');
    const out = o.out.length === o.op ? o.out : o.out.subarray(0, o.op);
    if (crc32(out, 0, out.length) !== read32(bytes, trailer)) fail('CRC mismatch');
    return out;
  }

  // A raw deflate stream that unpacks to at most limit bytes: the bytes,
  // and how many of the input the stream took (a shared link's record).
  gunzip.raw = function (bytes, limit) {
    const o = { out: new Uint8Array(Math.min(limit, 16 * bytes.length + 1024)), op: 0,
                limit: limit };
    const st = { src: bytes, pos: 0, end: bytes.length, buf: 0, cnt: 0 };
    const used = inflate(st, o);
    return { bytes: o.out.subarray(0, o.op), used: used };
  };

  return gunzip;
})();
