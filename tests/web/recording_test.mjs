// A recording of 20 s stopped in the page: its files are made while the
// picture goes on moving (the pictures presented a second while they are
// made, against those of the seconds before), and they arrive whole under
// one name;
// an "Aufnahme" meanwhile starts the next recording once they are written.
// The chain is pushed to and fro in the experiment mode all along.
//
//   node recording_test.mjs KAVENT.HTML
import { check, closeChromium, commandLine, fileUrl, launchChromium, openPage,
         pushChainToAndFro, report, runChecks, sleep } from './common.mjs';

const [htmlPath] = commandLine('node recording_test.mjs KAVENT.HTML', 1);
const browser = await launchChromium('recording');

// Pictures presented (and browser frames) from now until `done` says so.
function countPictures(files, ms) {
  return new Promise((resolve) => {
    const before = KaventPage.offered.length;
    const presented = KaventPage.presented;
    const start = performance.now();
    let ticks = 0;
    const tick = () => {
      ++ticks;
      const now = performance.now();
      const over = files > 0 ? KaventPage.offered.length >= before + files || ticks > 3000
                             : now - start >= ms;
      if (over) {
        const pictures = KaventPage.presented - presented;
        resolve({ ticks, pictures, perSecond: pictures * 1000 / (now - start) });
      } else {
        requestAnimationFrame(tick);
      }
    };
    requestAnimationFrame(tick);
  });
}

// Each file as the browser reads it.
async function readFiles(page) {
  return page.evaluate(async () => {
    const text = (f) => new TextDecoder().decode(f.bytes);
    const table = (f, separator) => {
      const lines = text(f).split('\n');
      const last = lines.pop();
      const cells = lines.map((l) => l.replace(/"[^"]*"/g, 'x').split(separator).length);
      return { rows: lines.length - 1, endsWithNewline: last === '',
               sameCells: cells.every((n) => n === cells[0]),
               lastImage: Number(lines[lines.length - 1].split(separator)[0]) };
    };
    const picture = async (f, type) => {
      try {
        const bitmap = await createImageBitmap(new Blob([f.bytes], { type }));
        return { width: bitmap.width, height: bitmap.height };
      } catch (e) {
        return null;
      }
    };
    const out = { names: KaventPage.offered.map((f) => f.name) };
    const [csv, de, xt, gif, energy] = KaventPage.offered;
    out.csv = table(csv, ',');
    out.de = table(de, ';');
    out.xt = await picture(xt, 'image/png');
    out.energy = await picture(energy, 'image/png');
    const decoder = new ImageDecoder({ data: gif.bytes, type: 'image/gif' });
    await decoder.tracks.ready;
    const frames = decoder.tracks.selectedTrack.frameCount;
    const lastFrame = await decoder.decode({ frameIndex: frames - 1 });
    out.gif = { frames, width: lastFrame.image.displayWidth };
    return out;
  });
}

await runChecks(async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1040 });
  await openPage(page, fileUrl(htmlPath));
  const stopPushing = await pushChainToAndFro(page);

  await page.click('#record');
  await sleep(17000);
  const moving = await page.evaluate(countPictures, 0, 3000);
  const counting = page.evaluate(countPictures, 5, 0);
  await page.click('#record');
  const made = await counting;
  console.log(`before the stop ${moving.perSecond.toFixed(1)} pictures a second; while the ` +
              `files were made ${made.perSecond.toFixed(1)} (${made.pictures} pictures over ` +
              `${made.ticks} browser frames)`);
  check(made.ticks >= 6 && made.perSecond >= 0.8 * moving.perSecond,
        'while the files are made, the picture moves on at 80 % of its rate before at least: ' +
            `${made.perSecond.toFixed(1)} against ${moving.perSecond.toFixed(1)} a second`);

  const files = await readFiles(page);
  const stamp = files.names[0].slice(0, 22);
  check(JSON.stringify(files.names.map((n) => n.slice(22))) ===
            '[".csv","-de.csv","-xt.png",".gif","-energie.png"]' &&
            files.names.every((n) => n.startsWith(stamp)),
        'the five files share one name: ' + JSON.stringify(files.names));
  check(files.csv.rows > 600 && files.csv.endsWithNewline && files.csv.sameCells &&
            files.csv.lastImage === files.csv.rows &&
            JSON.stringify(files.de) === JSON.stringify(files.csv),
        'both tables hold every image of 20 s, row for row: ' +
            JSON.stringify([files.csv, files.de]));
  check(files.xt !== null && files.xt.width > 640 && files.energy !== null &&
            files.energy.width > 640 && files.gif.frames > 200 && files.gif.width === 640,
        'the diagram, the energy and the animation decode whole: ' +
            JSON.stringify([files.xt, files.energy, files.gif]));

  // "Aufnahme" while the files are made (two presses in one frame): the
  // next recording starts once they are written.
  await page.click('#record');
  await sleep(3000);
  const offered = await page.evaluate(() => KaventPage.offered.length);
  await page.evaluate(() => { KaventPage.push(9); KaventPage.push(9); });
  await page.waitForFunction((n) => KaventPage.offered.length >= n + 5, { timeout: 30000 },
                             offered);
  await sleep(300);
  const next = await page.evaluate(() => ({ button: document.getElementById('record').textContent,
                                            title: document.title }));
  check(next.button.includes('beenden') && next.title.includes('Aufnahme'),
        '"Aufnahme" while the files are made starts the next recording once they are written: ' +
            JSON.stringify(next));
  await page.click('#record');
  await stopPushing();
}, () => closeChromium(browser));
report('the recording\'s files are made while the picture moves');
