// The page's start from its packed code: a browser without
// DecompressionStream (Safari before 16.4, Firefox before 113) unpacks it
// with the page's own inflate.js and shows the same picture; damaged code,
// and a browser without WebAssembly, are said in the bar instead of leaving
// the page hanging at "Lädt …".
//
//   node start_test.mjs KAVENT.HTML WORK-DIR
import fs from 'node:fs';
import path from 'node:path';
import { check, closeChromium, commandLine, fileUrl, firstPicture, freshDir, launchChromium,
         report, runChecks, sleep } from './common.mjs';

const [htmlPath, workDir] = commandLine('node start_test.mjs KAVENT.HTML WORK-DIR', 2);
freshDir(workDir);
const browser = await launchChromium('start');

// The canvas' bytes once the start has settled, and what the page said.
async function start(url, prepare) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1040 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  if (prepare) await page.evaluateOnNewDocument(prepare);
  await page.goto(url);
  return { page, errors };
}
const pixels = (page) => page.evaluate(() => {
  const canvas = document.getElementById('screen');
  const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let hash = 0;
  for (let i = 0; i < d.length; ++i) hash = (hash * 31 + d[i]) >>> 0;
  return `${canvas.width}x${canvas.height}:${hash}`;
});

await runChecks(async () => {
  const url = fileUrl(htmlPath);
  const usual = await start(url);
  await firstPicture(usual.page);
  await sleep(800);
  const want = await pixels(usual.page);
  await usual.page.close();

  const unpacked = await start(url, () => { delete window.DecompressionStream; });
  await firstPicture(unpacked.page);
  await sleep(800);
  check(await unpacked.page.evaluate(() => typeof DecompressionStream === 'undefined'),
        'the browser without DecompressionStream has none');
  check(await pixels(unpacked.page) === want,
        'without DecompressionStream the page unpacks its code itself and shows the same picture');
  check(unpacked.errors.length === 0, `no page error: ${unpacked.errors.join('; ')}`);
  await unpacked.page.close();

  // Characters of the packed code changed in its middle: the gzip check fails.
  const html = fs.readFileSync(htmlPath, 'utf8');
  const open = html.indexOf('id="kavent-wasm">') + 'id="kavent-wasm">'.length;
  const middle = open + Math.floor((html.indexOf('</script>', open) - open) / 2);
  const damagedPath = path.join(workDir, 'damaged.html');
  fs.writeFileSync(damagedPath, html.slice(0, middle) + 'AAAAAAAA' + html.slice(middle + 8));
  // The same for a browser without WebAssembly at all (the page's loader
  // once stopped at it, and the bar said "Lädt …" for ever).
  for (const [what, file, prepare] of [
    ['damaged code, with DecompressionStream', damagedPath, null],
    ['damaged code, without DecompressionStream', damagedPath,
     () => { delete window.DecompressionStream; }],
    ['a browser without WebAssembly', htmlPath, () => { delete window.WebAssembly; }]]) {
    const failing = await start(fileUrl(file), prepare);
    let said = '';
    for (let waited = 0; waited < 10000 && !said.startsWith('Das Programm'); waited += 100) {
      await sleep(100);
      said = await failing.page.evaluate(() => document.getElementById('status').textContent);
    }
    check(said.startsWith('Das Programm ist abgebrochen: '), `${what} is said in the bar: "${said}"`);
    check(await failing.page.evaluate(() => KaventPage.presented) === 0, `${what}: no picture`);
    await failing.page.close();
  }
}, () => closeChromium(browser));
report('all start checks passed');
