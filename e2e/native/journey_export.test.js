// Journeys through the real executable, driven only as a person drives it: pointer and keys on
// the window, the dialogs' fields and buttons, the scripted file panels. A small book is made
// first: a new project of four B5 pages with 3 mm bleed, a layout stencil on each page, and
// pictures from a bound folder placed by clicking their tiles. Then:
//  - the book is exported as print and screen PDFs, webtoon slices and a range of PNG pages with
//    a name template; a picture changed on disk is marked, then reloaded into its panel, and the
//    pages are exported again into the same folder through the conflict prompt;
//  - the live preview follows the editor, and the reader pages through the spreads right to left.
// Results are read from the windows and from the files written (pdfinfo, pdftoppm, PIL).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { closeExport, exportOutcome, openExport, runExport } from './export_dialog.js';
import { nearBox, pdfBoxes, pt } from './pdf.js';
import { Session } from './webdriver.js';

const KEY = { escape: '\uE00C', enter: '\uE007', left: '\uE012', right: '\uE014', f5: '\uE035' };
const work = mkdtempSync(join(tmpdir(), 'brindlex-journey-export-'));
const art = join(work, 'art');
let s;
let main;

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

const RED = [220, 20, 20];
const GREEN = [20, 200, 40];
const BLUE = [30, 40, 220];
const YELLOW = [230, 210, 20];
const MAGENTA = [200, 30, 200];
const CYAN = [20, 200, 210];
const ORANGE = [240, 140, 20];
const FILL = [244, 244, 245]; // an empty panel
const PAPER = [255, 255, 255];

// B5 (182 × 257 mm) with 3 mm bleed at 300 dpi.
const MM = { w: 182, h: 257, bleed: 3 };
const FULL = [2220, 3106];
const TRIM = [2150, 3035];
const INSET = 35;

// A picture of one colour in the format its name says, written by Debian's python3-pil.
function picture(path, rgb) {
  mkdirSync(dirname(path), { recursive: true });
  const script =
    'import sys\nfrom PIL import Image\nImage.new("RGB", (120, 90), tuple(map(int, sys.argv[2:5]))).save(sys.argv[1])';
  execFileSync('/usr/bin/python3', ['-c', script, path, ...rgb.map(String)]);
}

// The colours of image files at pixel positions: [[file, x, y], ...] → [[r, g, b], ...].
function pixels(spots) {
  const script = `import sys, json
from PIL import Image
out, images = [], {}
for f, x, y in json.loads(sys.argv[1]):
    if f not in images: images[f] = Image.open(f).convert("RGB")
    out.append(list(images[f].getpixel((int(x), int(y)))))
print(json.dumps(out))`;
  return JSON.parse(
    execFileSync('/usr/bin/python3', ['-c', script, JSON.stringify(spots)], {
      encoding: 'utf8',
    }),
  );
}

function imageSize(path) {
  const script = 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nprint(im.format, *im.size)';
  const [format, w, h] = execFileSync('/usr/bin/python3', ['-c', script, path], { encoding: 'utf8' }).trim().split(' ');
  return { format, size: [Number(w), Number(h)] };
}

const near = (got, want, tolerance = 40) =>
  Array.isArray(got) && got.every((v, i) => Math.abs(v - want[i]) < tolerance);
function assertColours(got, want, what) {
  got.forEach((g, i) =>
    assert.ok(near(g, want[i]), `${what[i]}: ${JSON.stringify(g)}, not ${JSON.stringify(want[i])}`),
  );
}

// ---- the book -------------------------------------------------------------------------------

// Each page's stencil and the pictures placed into its panels (by panel index).
const book = [
  { stencil: 'Single Full Panel (Knife Ready)', panels: 1, place: { 0: 'cover/red.png' } },
  { stencil: '2x2 Equal Grid', panels: 4, place: { 0: 'chars/green.jpg', 3: 'chars/blue.webp' } },
  { stencil: '3-Tier Classic', panels: 4, place: { 0: 'bg/yellow.png' } },
  { stencil: '4-Zorv Vertical', panels: 4, place: { 0: 'bg/magenta.bmp' } },
];
const colourOf = {
  'cover/red.png': RED,
  'chars/green.jpg': GREEN,
  'chars/blue.webp': BLUE,
  'bg/yellow.png': YELLOW,
  'bg/magenta.bmp': MAGENTA,
};
// Filled in while the book is made: page ids and each panel's centre, in full-page fractions.
const pageIds = [];
const centres = [];

/** What the page at `index` shows at its panel centres, as the book now stands. */
function expectedSpots(index) {
  return centres[index].map((at, k) => {
    const rel = book[index].place[k];
    return { at, rgb: rel ? colourOf[rel] : FILL, what: `page ${index + 1} panel ${k + 1}` };
  });
}
// Where a full-page fraction lands on the trimmed page, as a fraction of the trimmed page.
const trimmed = ([x, y]) => [
  (x * (MM.w + 2 * MM.bleed) - MM.bleed) / MM.w,
  (y * (MM.h + 2 * MM.bleed) - MM.bleed) / MM.h,
];

const q = (id) => `[data-testid="${id}"]`;
const text = (id) => s.exec(`return document.querySelector('${q(id)}')?.textContent ?? null`);
const title = () => s.exec(`return document.title`);
const tile = (rel) => `[data-testid="asset-tile"][data-rel-path="${rel}"]`;

async function showPage(index) {
  await s.click(`[data-testid="page-chip"][data-page-id="${pageIds[index]}"]`);
  await s.waitFor(
    `return document.querySelector('[data-testid="page-chip"][data-page-id="${pageIds[index]}"]').dataset.active === 'true'`,
  );
}

// Where a full-page fraction of the active page is in the viewport.
function onCanvas([x, y]) {
  return s.exec(
    `const stage = document.querySelector('[data-testid="canvas-stage"]');
     const r = stage.getBoundingClientRect();
     const [px, py, pw, ph] = stage.dataset.pageRect.split(',').map(Number);
     return { x: Math.round(r.left + px + arguments[0] * pw), y: Math.round(r.top + py + arguments[1] * ph) };`,
    [x, y],
  );
}

async function clickAt(at) {
  await s.pointer([
    { type: 'pointerMove', origin: 'viewport', x: at.x, y: at.y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ]);
}

async function waitCanvasColour(centre, want, options) {
  await s.waitCanvasColour(await onCanvas(centre), want, options);
}

async function chooseStencil(name) {
  const index = await s.exec(
    `const cards = [...document.querySelectorAll('[data-testid="stencil-library"] ul:last-of-type > li')];
     return cards.findIndex((li) => li.querySelector('button span')?.textContent === arguments[0]);`,
    [name],
  );
  assert.ok(index >= 0, `no stencil named ${name}`);
  await s.click(`[data-testid="stencil-library"] ul:last-of-type > li:nth-child(${index + 1}) > button`);
}

async function makeBook() {
  // The interface in English, chosen from the toolbar's language menu.
  await s.click(q('ui-language'));
  await s.click('[role="listbox"] [role="option"]:nth-child(3)');
  await s.waitFor(`return document.querySelector('${q('export-open')}').textContent === 'Export'`);

  // A new project from the toolbar: name, four pages, B5, 3 mm bleed.
  await s.click(q('new-project'));
  await s.waitFor(`return !!document.querySelector('${q('new-project-dialog')}')`);
  await s.type(q('new-project-name'), 'Journey Book');
  await s.type(q('new-project-pages'), '4');
  await s.click(`${q('page-setup-preset')} option[value="b5"]`);
  await s.click(q('page-setup-bleed-3'));
  assert.match(await text('page-setup-readout'), /2220\D+3106/);
  await s.click(`form:has(${q('new-project-dialog')}) button[type="submit"]`);
  await s.waitFor(`return !document.querySelector('${q('new-project-dialog')}')`);
  await s.waitFor(`return document.querySelectorAll('${q('page-chip')}').length === 4`);
  assert.equal(await title(), 'Journey Book — Brindlex');
  pageIds.push(
    ...(await s.exec(`return [...document.querySelectorAll('${q('page-chip')}')].map((c) => c.dataset.pageId)`)),
  );

  // A stencil on each page, from the stencils tab.
  await s.click(`${q('left-panel')} [role="tab"]:nth-child(1)`);
  for (const [i, page] of book.entries()) {
    await showPage(i);
    await chooseStencil(page.stencil);
    await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length === ${page.panels}`);
    centres.push(
      await s.exec(`return [...document.querySelectorAll('[data-testid="canvas-panels"] li')].map((li) => {
        const [x1, y1, x2, y2] = li.dataset.bounds.split(',').map(Number);
        return [(x1 + x2) / 2, (y1 + y2) / 2];
      })`),
    );
  }

  // The picture folder, bound through the folder panel; each picture placed by a tile's click.
  for (const [rel, rgb] of Object.entries(colourOf)) picture(join(art, rel), rgb);
  await s.click(`${q('left-panel')} [role="tab"]:nth-child(2)`);
  s.answerDialogs(art);
  await s.click(q('asset-bind'));
  await s.waitFor(`return document.querySelectorAll('${q('asset-tile')}').length === 5`);
  for (const [i, page] of book.entries()) {
    await showPage(i);
    for (const [k, rel] of Object.entries(page.place)) {
      await clickAt(await onCanvas(centres[i][k]));
      await s.waitFor(
        `return document.querySelectorAll('[data-testid="canvas-panels"] li')[${k}].dataset.selected === 'true'`,
      );
      await s.click(`${tile(rel)} ${q('asset-place')}`);
      await waitCanvasColour(centres[i][k], colourOf[rel]);
    }
  }
  assert.equal(await title(), '* Journey Book — Brindlex');
}

before(async () => {
  s = await Session.startEditor(join(work, 'data'));
  main = await s.cmd('GET', '/window');
  await makeBook();
});

after(async () => {
  await s?.stop();
  rmSync(work, { recursive: true, force: true });
});

// ---- export ---------------------------------------------------------------------------------

const files = (dir) => readdirSync(dir).sort();

/** Renders every page of a PDF with pdftoppm at `dpi`; answers the PNG files in page order. */
function rasterise(pdf, dpi, extra = []) {
  const prefix = join(dirname(pdf), `r${dpi}`);
  execFileSync('pdftoppm', ['-r', String(dpi), '-png', ...extra, pdf, prefix]);
  return files(dirname(pdf))
    .filter((f) => f.startsWith(`r${dpi}-`))
    .map((f) => join(dirname(pdf), f));
}

/** Checks the panel centres of the pages (indices) in the images, the spot mapped by `place`. */
function checkPages(images, indices, place) {
  const spots = indices.flatMap((p, n) => expectedSpots(p).map((e) => ({ ...e, file: images[n] })));
  const sizes = new Map(images.map((f) => [f, imageSize(f).size]));
  const got = pixels(spots.map(({ file, at }) => [file, ...place(at, sizes.get(file))]));
  assertColours(
    got,
    spots.map((e) => e.rgb),
    spots.map((e) => e.what),
  );
}

describe('journey: the book exported to print, screen, webtoon and PNG, a picture changed, exported again', () => {
  test('a print PDF has every page with its bleed, the trim box, the pictures and the crop marks', async () => {
    const dir = join(work, 'print');
    await openExport(s);
    await s.click(q('export-format-pdf'));
    await s.click(q('export-pdf-mode-print'));
    assert.equal(await s.exec(`return document.querySelector('${q('export-crop-marks')}').checked`), true);
    assert.equal(await text('export-name-preview'), 'Journey_Book_print.pdf');
    const done = await runExport(s, dir);
    assert.deepEqual(done, {
      success: 'Export complete! Wrote 1 file(s).',
      error: null,
      conflicts: null,
    });
    const pdf = join(dir, 'Journey_Book_print.pdf');
    assert.deepEqual(files(dir), ['Journey_Book_print.pdf']);

    const info = pdfBoxes(pdf);
    assert.equal(info.pages, 4);
    const [W, H, b] = [pt(188), pt(263), pt(3)];
    for (let i = 0; i < 4; i++) {
      nearBox(info.media[i], [0, 0, W, H], `page ${i + 1} media box`);
      nearBox(info.trim[i], [b, b, W - b, H - b], `page ${i + 1} trim box`);
    }
    // Each page is one picture of the page with its bleed, drawn over the whole media box.
    const raw = readFileSync(pdf, 'latin1');
    assert.equal([...raw.matchAll(new RegExp(`/Width ${FULL[0]}\\s+/Height ${FULL[1]}`, 'g'))].length, 4);
    checkPages(rasterise(pdf, 30), [0, 1, 2, 3], ([x, y], [w, h]) => [x * w, y * h]);
    // The top-left corner of page 1 at full resolution: paper in the bleed, a crop mark on each
    // axis 3 to 31 px out from the trim corner at (35, 35), paper inside the trim.
    const [corner] = rasterise(pdf, 300, ['-f', '1', '-l', '1', '-x', '0', '-y', '0', '-W', '48', '-H', '48']);
    const [bleed, across, down, inside, beyond] = pixels([
      [corner, 18, 18],
      [corner, 18, INSET],
      [corner, INSET, 18],
      [corner, 44, 44],
      [corner, 2, INSET],
    ]);
    assertColours([bleed, inside, beyond], [PAPER, PAPER, PAPER], ['bleed', 'inside the trim', 'past the mark']);
    assert.ok(across.every((v) => v < 120) && down.every((v) => v < 120), `crop marks: ${across} ${down}`);
  });

  test('a screen PDF read right to left in spreads is trimmed and says so to the viewer', async () => {
    const dir = join(work, 'screen');
    await openExport(s);
    await s.click(q('export-pdf-mode-digital'));
    await s.click(q('export-reading-rtl'));
    assert.equal(await s.exec(`return document.querySelector('${q('export-two-page-spread')}').checked`), true);
    const done = await runExport(s, dir);
    assert.equal(done.success, 'Export complete! Wrote 1 file(s).');
    const pdf = join(dir, 'Journey_Book_digital.pdf');
    const info = pdfBoxes(pdf);
    assert.equal(info.pages, 4);
    for (let i = 0; i < 4; i++) nearBox(info.media[i], [0, 0, pt(182), pt(257)], `page ${i + 1} media box`);
    const raw = readFileSync(pdf, 'latin1');
    assert.match(raw, /\/Direction \/R2L/);
    assert.match(raw, /\/PageLayout \/TwoPageRight/);
    checkPages(rasterise(pdf, 30), [0, 1, 2, 3], (at, [w, h]) => {
      const [x, y] = trimmed(at);
      return [x * w, y * h];
    });
  });

  test('webtoon slices stack the trimmed pages and cut them at the typed height', async () => {
    const dir = join(work, 'webtoon');
    await openExport(s);
    await s.click(q('export-format-webtoon'));
    await s.type(q('export-slice-height'), '3000');
    await s.keys(KEY.enter);
    assert.equal(
      await s.exec(`return document.querySelector('${q('export-slice-format-jpg')}').getAttribute('aria-pressed')`),
      'true',
    );
    const done = await runExport(s, dir);
    // Four pages of 3035 rows: 12140 rows, four slices of 3000 and one of 140.
    assert.equal(done.success, 'Export complete! Wrote 5 file(s).');
    const names = files(dir);
    assert.deepEqual(
      names,
      [1, 2, 3, 4, 5].map((n) => `Journey_Book_wt_00${n}.jpg`),
    );
    assert.deepEqual(
      names.map((f) => imageSize(join(dir, f))),
      [...Array(4).fill({ format: 'JPEG', size: [2150, 3000] }), { format: 'JPEG', size: [2150, 140] }],
    );
    // Each panel centre, found in the slice that holds its row of the strip.
    const spots = [0, 1, 2, 3].flatMap((p) =>
      expectedSpots(p).map((e) => {
        const [x, y] = trimmed(e.at);
        const row = p * TRIM[1] + Math.round(y * TRIM[1]);
        return {
          ...e,
          spot: [join(dir, names[Math.floor(row / 3000)]), Math.round(x * TRIM[0]), row % 3000],
        };
      }),
    );
    assertColours(
      pixels(spots.map((e) => e.spot)),
      spots.map((e) => e.rgb),
      spots.map((e) => e.what),
    );
  });

  const pngDir = join(work, 'png');
  const pngNames = ['p002_Journey_Book.png', 'p003_Journey_Book.png'];
  const trimmedSpot = (at) => {
    const [x, y] = trimmed(at);
    return [Math.round(x * TRIM[0]), Math.round(y * TRIM[1])];
  };
  // Pages 2 and 3, written as the named PNG files: each panel centre at its trimmed spot.
  const checkPngPages = (names) => checkPages(names.map((f) => join(pngDir, f)), [1, 2], trimmedSpot);

  test('PNG pages of a custom range are named by the template built with its token buttons', async () => {
    await openExport(s);
    await s.click(q('export-format-png'));
    await s.click(q('export-range-custom'));
    await s.type(q('export-custom-range'), '2-3');
    assert.equal(await text('export-selected-count'), '2 page(s) selected');
    await s.type(q('export-template'), 'p{page:03d}_');
    await s.click(`${q('export-token')}[data-token="{project}"]`);
    assert.equal(
      await s.exec(`return document.querySelector('${q('export-template')}').value`),
      'p{page:03d}_{project}',
    );
    assert.equal(await text('export-name-preview'), 'p002_Journey_Book.png');
    const done = await runExport(s, pngDir);
    assert.equal(done.success, 'Export complete! Wrote 2 file(s).');
    assert.deepEqual(files(pngDir), pngNames);
    for (const f of pngNames) assert.deepEqual(imageSize(join(pngDir, f)), { format: 'PNG', size: TRIM }, f);
    checkPngPages(pngNames);
    // The dialog closes and keeps its choices for the next export.
    await closeExport(s);
  });

  async function chooseSyncMode(mode) {
    await s.click(q('preferences-open'));
    await s.click(q('prefs-tab-assets'));
    await s.click(q(`prefs-sync-${mode}`));
    assert.equal(await s.exec(`return document.querySelector('${q(`prefs-sync-${mode}`)}').checked`), true);
    await s.click(q('prefs-close'));
    await s.waitFor(`return !document.querySelector('${q('preferences-dialog')}')`);
  }

  const green = 'chars/green.jpg';
  const thumb = () => s.exec(`return document.querySelector('${tile(green)} img')?.src ?? null`);

  test('a picture changed on disk is marked while only notified, then reloaded into its panel once set to auto', async () => {
    await showPage(1);
    await chooseSyncMode('notify');
    picture(join(art, green), CYAN);
    await s.waitFor(`return !!document.querySelector('${tile(green)} ${q('asset-updated')}')`, { timeout: 15000 });
    await waitCanvasColour(centres[1][0], GREEN);

    // Back to the default: the next change goes straight into the panel.
    await chooseSyncMode('auto');
    const before = await thumb();
    picture(join(art, green), ORANGE);
    colourOf[green] = ORANGE;
    await waitCanvasColour(centres[1][0], ORANGE, { timeout: 15000 });
    await s.waitFor(
      `return document.querySelector('${q('toast')}')?.textContent === 'Auto-reloaded 1 updated external asset(s)'`,
    );
    await s.waitFor(`return !document.querySelector('${tile(green)} ${q('asset-updated')}')`);
    assert.notEqual(await thumb(), before);
    // The other pictures and pages are as they were.
    await waitCanvasColour(centres[1][3], BLUE);
  });

  test('exporting the pages again into the same folder asks, then numbers or overwrites as answered', async () => {
    await s.keys('\uE009', 'e'); // Mod+E opens the dialog with the last choices
    await s.waitFor(`return !!document.querySelector('${q('export-dialog')}')`);
    assert.equal(
      await s.exec(`return document.querySelector('${q('export-policy-ask')}').getAttribute('aria-pressed')`),
      'true',
    );
    assert.equal(await text('export-selected-count'), '2 page(s) selected');

    const asked = await runExport(s, pngDir);
    assert.equal(asked.conflicts, pngNames.join(', '));
    assert.match(await text('export-conflicts'), /^2 existing file\(s\) found in destination:/);
    assert.deepEqual(files(pngDir), pngNames);

    // Whether the prompt's answer asks for the folder again or keeps the one chosen, it is this one.
    s.answerDialogs(pngDir);
    await s.click(q('export-resolve-autoNumber'));
    assert.equal((await exportOutcome(s)).success, 'Export complete! Wrote 2 file(s).');
    const numbered = ['p002_Journey_Book_1.png', 'p003_Journey_Book_1.png'];
    assert.deepEqual(files(pngDir), [pngNames[0], numbered[0], pngNames[1], numbered[1]]);
    // The new files have the reloaded picture; the old ones still the first.
    checkPngPages(numbered);
    const [old] = pixels([[join(pngDir, pngNames[0]), ...trimmedSpot(centres[1][0])]]);
    assertColours([old], [GREEN], ['the first export of page 2']);

    assert.ok((await runExport(s, pngDir)).conflicts);
    s.answerDialogs(pngDir);
    await s.click(q('export-resolve-overwrite'));
    assert.equal((await exportOutcome(s)).success, 'Export complete! Wrote 2 file(s).');
    assert.equal(files(pngDir).length, 4);
    checkPngPages(pngNames);
    await closeExport(s);
  });
});

// ---- live preview and reader ----------------------------------------------------------------

/**
 * The colours a stage's canvas shows at trimmed-page fractions of its pages, each page given as
 * {rect, points}: its trim rectangle in stage units, or, for the one page a stage shows, no rect:
 * the page is then found as the white paper's bounds on the dark stage.
 */
function stageColours(stage, pages) {
  return s.exec(
    `const [stage, pages] = arguments;
     const canvas = document.querySelector('[data-testid="' + stage + '"] canvas');
     if (!canvas) return null;
     const ratio = canvas.width / canvas.getBoundingClientRect().width;
     const ctx = canvas.getContext('2d');
     const { data, width, height } = ctx.getImageData(0, 0, canvas.width, canvas.height);
     let paper = null;
     if (pages.some((p) => !p.rect)) {
       let [x0, y0, x1, y1] = [width, height, -1, -1];
       for (let y = 0; y < height; y++)
         for (let x = 0; x < width; x++) {
           const i = (y * width + x) * 4;
           if (data[i] > 250 && data[i + 1] > 250 && data[i + 2] > 250) {
             x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
           }
         }
       if (x1 < 0) return null;
       paper = [x0, y0, x1 - x0 + 1, y1 - y0 + 1];
     }
     return pages.flatMap(({ rect, points }) => {
       const [tx, ty, tw, th] = rect ? rect.map((v) => v * ratio) : paper;
       return points.map(([fx, fy]) => {
         const i = (Math.round(ty + fy * th) * width + Math.round(tx + fx * tw)) * 4;
         return [data[i], data[i + 1], data[i + 2]];
       });
     });`,
    [stage, pages],
  );
}

/** Waits until the stage shows the pages' panel centres as the book stands. */
async function waitStage(stage, pages, rects = []) {
  const expected = pages.flatMap((p) => expectedSpots(p));
  const query = pages.map((p, n) => ({
    rect: rects[n],
    points: centres[p].map(trimmed),
  }));
  const end = Date.now() + 10000;
  for (;;) {
    const got = await stageColours(stage, query);
    if (got && got.every((g, i) => near(g, expected[i].rgb))) return;
    if (Date.now() > end) {
      assertColours(
        got ?? [],
        expected.map((e) => e.rgb),
        expected.map((e) => e.what),
      );
      assert.fail(`the ${stage} shows nothing`);
    }
    await sleep(100);
  }
}

describe('journey: the live preview follows the editor; the reader pages through the spreads', () => {
  const handles = () => s.cmd('GET', '/window/handles');
  const toMain = () => s.cmd('POST', '/window', { handle: main });
  async function until(check, what) {
    const end = Date.now() + 10000;
    for (;;) {
      const v = await check();
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await sleep(50);
    }
  }
  async function toPreview() {
    const handle = await until(async () => (await handles()).find((h) => h !== main), 'the preview window');
    await s.cmd('POST', '/window', { handle });
    await s.ready();
    await s.waitFor(`return !!document.querySelector('${q('live-preview')}')`);
  }
  const previewLabel = (label) =>
    s.waitFor(`return document.querySelector('${q('preview-label')}')?.textContent === '${label}'`);

  test('the preview opened from the toolbar shows the editor’s page and follows its edits and page changes', async () => {
    await toMain();
    await showPage(2);
    await s.click(q('live-preview-toggle'));
    await until(async () => (await handles()).length === 2, 'the preview window');
    await toPreview();
    await previewLabel('P.3 / 4');
    await waitStage('preview-stage', [2]);

    // The red picture into the empty bottom tier of page 3, in the editor.
    await toMain();
    await clickAt(await onCanvas(centres[2][3]));
    await s.waitFor(
      `return document.querySelectorAll('[data-testid="canvas-panels"] li')[3].dataset.selected === 'true'`,
    );
    await s.click(`${tile('cover/red.png')} ${q('asset-place')}`);
    book[2].place[3] = 'cover/red.png';
    await waitCanvasColour(centres[2][3], RED);
    await toPreview();
    await waitStage('preview-stage', [2]);

    // Another page in the editor: the preview goes with it.
    await toMain();
    await showPage(1);
    await toPreview();
    await previewLabel('P.2 / 4');
    await waitStage('preview-stage', [1]);

    await toMain();
    await s.click(q('live-preview-toggle'));
    await until(async () => (await handles()).length === 1, 'the preview closed');
  });

  const reader = (attr) => s.exec(`return document.querySelector('${q('reader')}')?.dataset.${attr} ?? null`);
  const readerRects = () =>
    s.exec(
      `return document.querySelector('${q('reader-stage')}').dataset.rects.split(' ').map((r) => r.split(',').map(Number))`,
    );

  /** Waits for the reader to show `spread` (page indices left to right) with its label, then checks its pixels. */
  async function shows(spread, label) {
    await s.waitFor(`return document.querySelector('${q('reader-stage')}')?.dataset.spread === '${spread.join(',')}'`);
    assert.equal(await text('reader-page-label'), label);
    await waitStage('reader-stage', spread, await readerRects());
  }

  test('the reader opened with F5 pages through the spreads right to left with the arrow keys', async () => {
    await toMain();
    await s.keys(KEY.escape);
    await s.keys(KEY.f5);
    await s.waitFor(`return !!document.querySelector('${q('reader')}')`);
    assert.equal(await reader('direction'), 'rtl');
    await shows([0], 'P.1 / 4');
    await s.click(q('reader-spread'));
    assert.equal(await reader('mode'), 'spread');

    // Right to left: the left arrow goes on, page 3 stands left of page 2; the ends hold.
    const forth = [
      [[2, 1], 'P.3 · P.2 / 4'],
      [[3], 'P.4 / 4'],
      [[3], 'P.4 / 4'],
    ];
    for (const [spread, label] of forth) {
      await s.keys(KEY.left);
      await shows(spread, label);
    }
    for (const [spread, label] of [
      [[2, 1], 'P.3 · P.2 / 4'],
      [[0], 'P.1 / 4'],
      [[0], 'P.1 / 4'],
    ]) {
      await s.keys(KEY.right);
      await shows(spread, label);
    }

    // Escape closes it; its button opens it again at the first spread, still in spreads; F5 closes it.
    await s.keys(KEY.escape);
    await s.waitFor(`return !document.querySelector('${q('reader')}')`);
    await s.click(q('reader-open'));
    await s.waitFor(`return !!document.querySelector('${q('reader')}')`);
    assert.equal(await reader('mode'), 'spread');
    await shows([0], 'P.1 / 4');
    await s.keys(KEY.left);
    await shows([2, 1], 'P.3 · P.2 / 4');
    await s.keys(KEY.f5);
    await s.waitFor(`return !document.querySelector('${q('reader')}')`);
    // F5 stops in the reader: the editor's own F5 does not open it again.
    await s.execAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
    assert.equal(await s.exec(`return !!document.querySelector('${q('reader')}')`), false);
  });
});
