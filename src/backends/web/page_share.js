// "Teilen": the program's whole state as a link (the fragment comes from the
// program, share_link.h), shown with its QR code; and a page opened from
// such a link starts on that state. The fragment never reaches a server, and
// what it holds is checked by the program's own reader of files.
(function (page) {
  'use strict';
  const TAG = '#k1=';
  const MAX_TEXT = 8000;     // kMaxFragmentLength
  const RECORD_SIZE = 2810;  // a configuration file
  const LINK_FILE = '/geteilt/Zustand.cfg';  // outside the stored folder: kept nowhere
  const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) throw new Error('kein base64url');
    const bytes = new Uint8Array(Math.floor(text.length * 3 / 4));
    let bits = 0;
    let filled = 0;
    let n = 0;
    for (const c of text) {
      bits = ((bits << 6) | ALPHABET.indexOf(c)) & 0xffffff;
      filled += 6;
      if (filled >= 8) {
        filled -= 8;
        bytes[n++] = (bits >> filled) & 0xff;
      }
    }
    return bytes.subarray(0, n);
  }
  function adler32(bytes) {
    let a = 1;
    let b = 0;
    for (const byte of bytes) {
      a = (a + byte) % 65521;
      b = (b + a) % 65521;
    }
    return ((b << 16) | a) >>> 0;
  }
  // The record a link's fragment holds; throws with the reason.
  function readFragment(hash) {
    if (!hash.startsWith(TAG)) throw new Error('kein Zustand dieses Programms');
    const text = hash.slice(TAG.length);
    if (text.length === 0) throw new Error('leer');
    if (text.length > MAX_TEXT) throw new Error('zu lang');
    const packed = fromBase64Url(text);
    const n = packed.length;
    // A zlib stream: its header, raw deflate, the data's Adler-32.
    if (n < 7 || (packed[0] & 0x0f) !== 8 || ((packed[0] << 8) | packed[1]) % 31 !== 0 ||
        (packed[1] & 0x20)) {
      throw new Error('unbekannte Packung');
    }
    let unpacked;
    try {
      unpacked = KaventInflate.raw(packed.subarray(2, n - 4), RECORD_SIZE);
    } catch (error) {
      throw new Error('unvollständig');
    }
    const stated = ((packed[n - 4] << 24) | (packed[n - 3] << 16) | (packed[n - 2] << 8) |
                    packed[n - 1]) >>> 0;
    if (unpacked.used !== n - 6 || adler32(unpacked.bytes) !== stated) {
      throw new Error('beschädigt');
    }
    if (unpacked.bytes.length !== RECORD_SIZE) throw new Error('keine Konfiguration');
    return unpacked.bytes;
  }
  page.readShareFragment = readFragment;

  // --- Opening a link ------------------------------------------------------------

  let linked = null;  // { bytes } or { error }
  if (location.hash.length > 1) {
    try {
      linked = { bytes: readFragment(location.hash) };
    } catch (error) {
      linked = { error: error.message };
    }
  }
  const refused = (why) => 'Der Link enthält keinen Zustand, der sich laden lässt (' + why +
                           '): das Programm beginnt wie sonst.';
  if (linked && linked.bytes) {
    Module.preRun.push(() => {
      FS.mkdir('/geteilt');
      FS.writeFile(LINK_FILE, linked.bytes);
    });
  }
  page.linkOpened = null;  // what became of the address's link (the tests read it)
  page.beforeMain.push((commandLine) => {
    if (!linked) return;
    if (linked.bytes && Module.ccall('kavent_is_configuration', 'number', ['string'],
                                     [LINK_FILE]) === 1) {
      commandLine.push(LINK_FILE);
      page.linkOpened = 'loaded';
      page.status.textContent = 'Zustand aus dem Link geladen';
    } else {
      page.linkOpened = 'refused';
      page.status.textContent = refused(linked.error || 'keine Konfiguration');
    }
  });

  // --- Making one ------------------------------------------------------------------

  const panel = document.getElementById('share-panel');
  const variant = document.getElementById('share-variant');
  const linkBox = document.getElementById('share-link');
  const note = document.getElementById('share-note');
  const qrCanvas = document.getElementById('share-qr');
  let lastBytes = null;

  // The page the link opens: the one set in this page's address (?seite=),
  // else this page when a server delivered it. From disk a link works on
  // this computer only.
  function linkAddress() {
    const set = page.params.get('seite');
    if (set && /^(https?|file):/i.test(set)) {
      return { address: set.split('#')[0], local: /^file:/i.test(set) };
    }
    const here = location.href.split('#')[0].split('?')[0];
    return { address: here, local: !/^https?:$/.test(location.protocol) };
  }

  // Black modules on white with the quiet zone of four modules; level L keeps
  // the modules large for a long link.
  function drawCode(text) {
    // The generator stands in the page unread until the first code.
    const generator = document.getElementById('kavent-qrcode');
    if (generator) {
      const script = document.createElement('script');
      script.textContent = generator.textContent;
      generator.replaceWith(script);
    }
    const code = qrcode(0, 'L');
    code.addData(text, 'Byte');
    code.make();
    const modules = code.getModuleCount();
    const size = modules + 8;
    const scale = 8;
    qrCanvas.width = size * scale;
    qrCanvas.height = size * scale;
    const g = qrCanvas.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, qrCanvas.width, qrCanvas.height);
    g.fillStyle = '#000';
    for (let y = 0; y < modules; ++y) {
      for (let x = 0; x < modules; ++x) {
        if (code.isDark(y, x)) g.fillRect((x + 4) * scale, (y + 4) * scale, scale, scale);
      }
    }
  }

  page.shareLink = null;  // the link shown (the tests read it)
  page.shareReady = function (fragment) {
    const where = linkAddress();
    const link = where.address + '#' + fragment;
    page.shareLink = link;
    lastBytes = readFragment('#' + fragment);
    linkBox.value = link;
    drawCode(link);
    note.textContent = where.local
        ? 'Diese Seite ist vom Rechner geöffnet, nicht von einem Webserver: der Link öffnet ' +
          'den Zustand nur auf diesem Rechner. Für die Klasse die Datei herunterladen und ' +
          'verteilen, oder die Seite vom Webserver der Schule öffnen.'
        : '';
    panel.hidden = false;
    document.getElementById('share-close').focus();
  };
  function ask() { page.push(10, Number(variant.value)); }
  function close() {
    panel.hidden = true;
    page.canvas.focus();
  }
  document.getElementById('share').addEventListener('click', ask);
  variant.addEventListener('change', ask);
  document.getElementById('share-close').addEventListener('click', close);
  panel.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    close();
  });
  document.getElementById('share-copy').addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(linkBox.value);
      note.textContent = 'Der Link ist kopiert.';
    } catch (error) {
      linkBox.select();
      note.textContent = document.execCommand && document.execCommand('copy')
          ? 'Der Link ist kopiert.'
          : 'Der Browser lässt nicht kopieren: den Link markieren und kopieren.';
    }
  });
  document.getElementById('share-file').addEventListener('click', () => {
    if (lastBytes) page.download('Zustand.cfg', lastBytes, 'application/octet-stream');
  });

  // --- Offline -----------------------------------------------------------------------

  // From a server the page installs as an app and starts without a network
  // after the first visit (kavent-sw.js beside it); opened from disk it needs
  // neither.
  if (/^https?:$/.test(location.protocol) && 'serviceWorker' in navigator) {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'kavent.webmanifest';
    document.head.appendChild(manifest);
    // The page's script may run after the load (loader.js).
    const register = () => navigator.serviceWorker.register('kavent-sw.js').catch(() => {});
    if (document.readyState === 'complete') register();
    else window.addEventListener('load', register);
  }
})(KaventPage);
