// Export in the real executable, driven as a person does it: the toolbar's export button and
// Mod+E, the export dialog's controls, the scripted folder panel, and the files on disk checked
// by their headers and by poppler's pdfinfo.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closeExport, openExport, runExport } from './export_dialog.js';
import { nearBox, pdfBoxes, pt } from './pdf.js';
import { Session } from './webdriver.js';

const CONTROL = '\uE009';
const work = mkdtempSync(join(tmpdir(), 'brindlex-export-'));
let s;

before(async () => {
  s = await Session.startEditor(join(work, 'data'));
  // The interface in English, chosen from the toolbar's language menu.
  await s.click('[data-testid="ui-language"]');
  await s.click('[role="listbox"] [role="option"]:nth-child(3)');
  await s.waitFor(`return document.querySelector('[data-testid="export-open"]').textContent === 'Export'`);
  // Three pages: the first with its default panels, two added with the pages bar.
  for (const n of [2, 3]) {
    await s.click('[data-testid="page-insert"]');
    await s.waitFor(`return document.querySelectorAll('[data-testid="page-chip"]').length === ${n}`);
  }
});

after(async () => {
  await s?.stop();
  rmSync(work, { recursive: true, force: true });
});

const text = (id) => s.exec(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);

const files = (dir) => readdirSync(dir).sort();

function pngSize(path) {
  const b = readFileSync(path);
  assert.equal(b.subarray(1, 4).toString('latin1'), 'PNG', path);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

function jpegSize(path) {
  const b = readFileSync(path);
  assert.equal(b.readUInt16BE(0), 0xffd8, path);
  for (let i = 2; i < b.length; ) {
    const marker = b.readUInt16BE(i);
    if (marker >= 0xffc0 && marker <= 0xffc2) return [b.readUInt16BE(i + 7), b.readUInt16BE(i + 5)];
    i += 2 + b.readUInt16BE(i + 2);
  }
  throw new Error(`no frame header in ${path}`);
}

// B5 at 300 dpi with 3 mm bleed: 2150 × 3035 px trimmed, 2220 × 3106 px with the bleed.
const TRIM = [2150, 3035];
const FULL = [2220, 3106];

test('PNG pages are written into the folder chosen in the panel, which the next export starts in', async () => {
  const dir = join(work, 'png');
  // Mod+E opens the dialog, as the toolbar's button does.
  await s.keys(CONTROL, 'e');
  await s.waitFor(`return !!document.querySelector('[data-testid="export-dialog"]')`);
  assert.equal(await text('export-folder'), 'Click Export to choose output folder');
  const outcome = await runExport(s, dir);
  assert.equal(outcome.error, null);
  assert.equal(outcome.success, 'Export complete! Wrote 3 file(s).');
  assert.deepEqual(files(dir), ['Untitled_Manga_P01.png', 'Untitled_Manga_P02.png', 'Untitled_Manga_P03.png']);
  for (const f of files(dir)) assert.deepEqual(pngSize(join(dir, f)), TRIM, f);
  // The first page's panels are drawn; the added pages are blank paper.
  const [one, two, three] = files(dir).map((f) => readFileSync(join(dir, f)));
  assert.ok(two.equals(three));
  assert.ok(one.length > two.length, `${one.length} ${two.length}`);
  assert.equal(await text('export-folder'), dir);
  const panel = s.dialogLog().at(-1);
  assert.equal(panel.kind, 'choose_folder');
});

test('JPEG pages with their bleed, the panel starting in the last folder', async () => {
  const dir = join(work, 'jpg');
  await openExport(s);
  await s.click('[data-testid="export-format-jpg"]');
  await s.click('[data-testid="export-include-bleed"]');
  await s.waitFor(`return document.querySelector('[data-testid="export-scale-readout"]').textContent === '2220px (max 2220px)'`);
  const outcome = await runExport(s, dir);
  assert.equal(outcome.success, 'Export complete! Wrote 3 file(s).');
  assert.deepEqual(files(dir), ['Untitled_Manga_P01.jpg', 'Untitled_Manga_P02.jpg', 'Untitled_Manga_P03.jpg']);
  for (const f of files(dir)) assert.deepEqual(jpegSize(join(dir, f)), FULL, f);
  assert.equal(s.dialogLog().at(-1).startDir, join(work, 'png'));
});

test('a print PDF carries every page with its bleed as the media box and the trimmed page as the trim box', async () => {
  const dir = join(work, 'print');
  await openExport(s);
  await s.click('[data-testid="export-format-pdf"]');
  await s.click('[data-testid="export-pdf-mode-print"]');
  assert.equal(await s.exec(`return document.querySelector('[data-testid="export-crop-marks"]').checked`), true);
  const outcome = await runExport(s, dir);
  assert.equal(outcome.success, 'Export complete! Wrote 1 file(s).');
  assert.deepEqual(files(dir), ['Untitled_Manga_print.pdf']);
  const info = pdfBoxes(join(dir, 'Untitled_Manga_print.pdf'));
  assert.equal(info.pages, 3);
  const b = pt(3);
  for (let i = 0; i < 3; i++) {
    nearBox(info.media[i], [0, 0, pt(188), pt(263)], `page ${i + 1} media box`);
    nearBox(info.trim[i], [b, b, pt(188) - b, pt(263) - b], `page ${i + 1} trim box`);
  }
  const pdf = readFileSync(join(dir, 'Untitled_Manga_print.pdf'), 'latin1');
  // Each page's picture is the bleed-sized JPEG, as rendered.
  assert.equal([...pdf.matchAll(/\/Width 2220\s+\/Height 3106/g)].length, 3);
  assert.doesNotMatch(pdf, /\/ViewerPreferences/);
});

test('a screen PDF is trimmed and records the reading direction and two-page spreads', async () => {
  const dir = join(work, 'screen');
  await openExport(s);
  await s.click('[data-testid="export-pdf-mode-digital"]');
  await s.click('[data-testid="export-reading-rtl"]');
  assert.equal(await s.exec(`return document.querySelector('[data-testid="export-two-page-spread"]').checked`), true);
  const first = await runExport(s, dir);
  assert.equal(first.success, 'Export complete! Wrote 1 file(s).');
  const path = join(dir, 'Untitled_Manga_digital.pdf');
  const info = pdfBoxes(path);
  assert.equal(info.pages, 3);
  for (let i = 0; i < 3; i++) {
    nearBox(info.media[i], [0, 0, pt(182), pt(257)], `page ${i + 1} media box`);
    nearBox(info.trim[i], info.media[i], `page ${i + 1} has no trim box of its own`);
  }
  const pdf = readFileSync(path, 'latin1');
  assert.match(pdf, /\/Direction \/R2L/);
  assert.match(pdf, /\/PageLayout \/TwoPageRight/);
  assert.equal([...pdf.matchAll(/\/Width 2150\s+\/Height 3035/g)].length, 3);

  // Left to right, single pages: the same file, asked about and overwritten.
  await s.click('[data-testid="export-reading-ltr"]');
  await s.click('[data-testid="export-two-page-spread"]');
  const asked = await runExport(s, dir);
  assert.equal(asked.conflicts, 'Untitled_Manga_digital.pdf');
  await s.click('[data-testid="export-resolve-overwrite"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="export-success"]')`, { timeout: 60000 });
  const again = readFileSync(path, 'latin1');
  assert.match(again, /\/Direction \/L2R/);
  assert.match(again, /\/PageLayout \/SinglePage/);
});

test('webtoon slices stack the pages and cut them at the slice height', async () => {
  const dir = join(work, 'webtoon');
  await openExport(s);
  await s.click('[data-testid="export-format-webtoon"]');
  await s.type('[data-testid="export-slice-height"]', '2000');
  await s.keys('\uE007'); // Enter commits the height
  await s.click('[data-testid="export-slice-format-png"]');
  const outcome = await runExport(s, dir);
  // Three trimmed pages of 3035 rows: 9105 rows, four slices of 2000 and one of 1105.
  assert.equal(outcome.success, 'Export complete! Wrote 5 file(s).');
  const names = files(dir);
  assert.deepEqual(names, [1, 2, 3, 4, 5].map((n) => `Untitled_Manga_wt_00${n}.png`));
  assert.deepEqual(
    names.map((f) => pngSize(join(dir, f))),
    [...Array(4).fill([2150, 2000]), [2150, 1105]],
  );
});

test('the conflict prompt lists existing files and writes into the same folder with each policy', async () => {
  const dir = join(work, 'png');
  await openExport(s);
  await s.click('[data-testid="export-format-png"]');
  const panelsBefore = s.dialogLog().length;
  const names = ['Untitled_Manga_P01.png', 'Untitled_Manga_P02.png', 'Untitled_Manga_P03.png'];

  const asked = await runExport(s, dir);
  assert.equal(asked.conflicts, names.join(', '));
  assert.match(await text('export-conflicts'), /^3 existing file\(s\) found in destination:/);
  assert.deepEqual(files(dir), names);

  const before = statSync(join(dir, names[0])).mtimeMs;
  await s.click('[data-testid="export-resolve-overwrite"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="export-success"]')`, { timeout: 60000 });
  assert.equal(await text('export-success'), 'Export complete! Wrote 3 file(s).');
  assert.deepEqual(files(dir), names);
  assert.ok(statSync(join(dir, names[0])).mtimeMs > before);

  assert.ok(await runExport(s, dir).then((o) => o.conflicts));
  await s.click('[data-testid="export-resolve-autoNumber"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="export-success"]')`, { timeout: 60000 });
  assert.deepEqual(files(dir), [
    'Untitled_Manga_P01.png',
    'Untitled_Manga_P01_1.png',
    'Untitled_Manga_P02.png',
    'Untitled_Manga_P02_1.png',
    'Untitled_Manga_P03.png',
    'Untitled_Manga_P03_1.png',
  ]);

  assert.ok(await runExport(s, dir).then((o) => o.conflicts));
  await s.click('[data-testid="export-resolve-skip"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="export-success"]')`, { timeout: 60000 });
  assert.equal(await text('export-success'), 'Export complete! Wrote 0 file(s).');
  assert.equal(files(dir).length, 6);
  // One folder panel per press of the run button; none for the prompt's buttons.
  assert.equal(s.dialogLog().length, panelsBefore + 3);
});

test('a folder the app cannot write to shows the core’s error in the dialog', async () => {
  await openExport(s);
  await s.click('[data-testid="export-policy-overwrite"]');
  const outcome = await runExport(s, '/proc/brindlex-export/out');
  assert.match(outcome.error, /^Create dir failed: /);
  assert.equal(outcome.success, null);
  // The dialog stays usable: the run button is enabled again and the dialog closes.
  await closeExport(s);
});
