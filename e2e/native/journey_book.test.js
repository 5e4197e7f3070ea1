// A book made, saved, reopened and recovered in the real application, the way a person does
// it: the toolbar, the dialogs' fields and buttons, pointer gestures on the canvas, clicks on
// the asset tiles, the scripted system file panels, the window's close button and the session's
// keyring. Results are read from what the window shows: the canvas's pixels and text mirror, the
// pages bar, the layer tree, the status bar and the page-setup dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as J from './journey.js';

const work = mkdtempSync(join(tmpdir(), 'brindlex-journey-'));
// Local storage (preferences, the auto-recovery snapshot) lives under the data folder; every
// start of the app shares it, as the starts of one user's desktop do.
const dataHome = join(work, 'data');
const art = join(work, 'artwork');
const bookPath = join(work, 'Book.zorv');
let s;

// Sixty pictures of distinct colours in nested folders; a picture is known on the canvas by its colour.
const FOLDERS = ['chars', 'chars/side', 'bg/city', 'bg/nature/deep', 'fx', ''];
const pictures = Array.from({ length: 60 }, (_, i) => {
  const h = i / 60;
  const sector = Math.floor(h * 6);
  const f = h * 6 - sector;
  const [v, p, q, t] = [0.9, 0.9 * 0.15, 0.9 * (1 - 0.85 * f), 0.9 * (1 - 0.85 * (1 - f))];
  const rgb = [
    [v, t, p],
    [q, v, p],
    [p, v, t],
    [p, q, v],
    [t, p, v],
    [v, p, q],
  ][sector].map((c) => Math.round(c * 255));
  const rel = [FOLDERS[i % FOLDERS.length], `pic${String(i).padStart(2, '0')}.png`].filter(Boolean).join('/');
  return { rel, path: join(art, rel), rgb };
});
const palette = Object.fromEntries(pictures.map((p) => [p.rel, p.rgb]));
const pic = (i) => pictures[i].rel;

// What the book holds once made; filled by the first journey, checked by the others.
let made;
let popOutAt;
let framedImage;

before(async () => {
  mkdirSync(dataHome, { recursive: true });
  J.writePictures(pictures);
  s = await J.startApp(dataHome);
  await J.chooseLanguage(s, 'English');
});

after(async () => {
  await s?.stop();
  rmSync(work, { recursive: true, force: true });
});

const title = () => s.exec(`return document.title`);
const undoable = () => s.exec(`return !document.querySelector('[data-testid="undo"]').disabled`);

test('a book of 24 B5 pages is laid out with stencils, the knife, pictures, a pop-out and a locked group; undo and redo walk all of it', async () => {
  const readout = await J.newProject(s, { name: 'Book', pages: 24, preset: 'b5', bleedMm: 3 });
  assert.equal(readout, 'Output Pixels: 2150 × 3035 px (+bleed: 2220 × 3106 px)');
  assert.equal((await J.pageChips(s)).length, 24);
  assert.equal(await title(), 'Book — Brindlex');
  assert.equal(await undoable(), false);

  await J.bindAssetFolder(s, art);
  await s.waitFor(`return document.querySelector('[data-testid="asset-filter-count"]')?.textContent === '60'`);
  const chips = await s.exec(
    `return [...document.querySelectorAll('[data-testid="asset-folder-chip"]')].slice(1).map((c) => c.textContent)`,
  );
  assert.deepEqual(chips, ['bg/city', 'bg/nature/deep', 'chars', 'chars/side', 'fx']);
  await J.showFolder(s, 'bg/nature/deep');
  await s.waitFor(`return document.querySelectorAll('[data-testid="asset-tile"]').length === 10`);
  assert.deepEqual(
    await J.tilesShown(s),
    pictures.filter((p) => p.rel.startsWith('bg/nature/deep/')).map((p) => p.rel),
  );
  await J.showFolder(s, null);

  // Page 1: four tiers; the second cut across, the lower two cut down the middle.
  await J.applyStencil(s, 1);
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length === 4`);
  await J.knife(s, [0.02, 0.39], [0.98, 0.36]);
  await J.knife(s, [0.5, 0.7], [0.5, 1.02]);
  let shown = await J.panels(s);
  assert.deepEqual(
    shown.map((p) => p.name),
    ['Zorv 1', 'Zorv 2 A', 'Zorv 2 B', 'Zorv 3 A', 'Zorv 3 B', 'Zorv 4 A', 'Zorv 4 B'],
  );
  await s.click('[data-testid="tool-select"]');
  const page1 = [0, 7, 14, 21, 28, 35, 42];
  for (const [panel, i] of page1.entries()) {
    await J.clickPanel(s, panel);
    await J.placeFromTile(s, pic(i));
    await s.waitFor(
      `return document.querySelectorAll('[data-testid="canvas-panels"] li')[${panel}].dataset.imageScale !== undefined`,
    );
  }
  // The first picture framed: moved inside its panel, the panel staying put.
  const frameBefore = (await J.panels(s))[0].bounds;
  await J.framePicture(s, 0, [0.05, 0.03]);
  const framed = await J.panelFields(s, shown[0].id);
  assert.ok(framed.image.offsetX > 0.03 && framed.image.offsetY > 0.05, JSON.stringify(framed.image));
  assert.deepEqual((await J.panels(s))[0].bounds, frameBefore);
  // A pop-out dab just above the top panel shows its picture beyond the border.
  popOutAt = [0.5, shown[0].bounds[1] - 0.015];
  await J.clearSelection(s);
  assert.equal(J.pictureNamed(palette, await J.colourAt(s, ...popOutAt)), null);
  await J.popOut(s, 0, popOutAt);
  await J.clearSelection(s);
  await J.waitColour(s, ...popOutAt, pictures[0].rgb);

  // Page 2: a 2x2 grid with four pictures; the top two grouped, and the group locked.
  await J.showPage(s, 1);
  await J.applyStencil(s, 4);
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length === 4`);
  await s.click('[data-testid="tool-select"]');
  for (const [panel, i] of [3, 17, 31, 45].entries()) {
    await J.clickPanel(s, panel);
    await J.placeFromTile(s, pic(i));
    await s.waitFor(
      `return document.querySelectorAll('[data-testid="canvas-panels"] li')[${panel}].dataset.imageScale !== undefined`,
    );
  }
  await J.clickPanel(s, 0);
  await J.clickPanel(s, 1, { add: true });
  await s.click('[data-testid="group"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="layer-tree"] [data-testid^="layer-row-group-"]')`);
  await s.click('[data-testid="selection-lock"]');
  await s.waitFor(`return document.querySelector('[data-testid="canvas-panels"] li').dataset.locked === 'true'`);
  // A click on one member selects the whole group; the knife and a drag leave the locked group as it is.
  await J.clearSelection(s);
  await J.clickPanel(s, 1);
  assert.deepEqual(
    (await J.panels(s)).map((p) => p.selected),
    [true, true, false, false],
  );
  const lockedPage = await J.panels(s);
  await J.knife(s, [0.02, 0.25], [0.98, 0.25]);
  await s.click('[data-testid="tool-select"]');
  const grip = J.centreOf(lockedPage[0].bounds);
  await J.dragThrough(s, [await J.pagePoint(s, grip.nx, grip.ny), await J.pagePoint(s, grip.nx + 0.1, grip.ny + 0.2)]);
  assert.deepEqual(
    (await J.panels(s)).map((p) => [p.name, p.bounds]),
    lockedPage.map((p) => [p.name, p.bounds]),
  );

  // The tiles say where their pictures are used: page and panel.
  assert.equal(await J.tileUsage(s, pic(0)), 'P1-1');
  assert.equal(await J.tileUsage(s, pic(45)), 'P2-4');
  assert.equal(await J.tileUsage(s, pic(1)), null);

  made = await J.bookShown(s, palette);
  assert.deepEqual(
    made.map((p) => p.panels.length),
    [7, 4, ...Array(22).fill(0)],
  );
  assert.deepEqual(
    made[0].panels.map((p) => p.picture),
    page1.map(pic),
  );
  assert.deepEqual(
    made[1].panels.map((p) => [p.picture, p.locked]),
    [
      [pic(3), true],
      [pic(17), true],
      [pic(31), false],
      [pic(45), false],
    ],
  );
  assert.deepEqual(made[1].layers.slice(0, 3), ['Group 1(2)', 'Zorv 1', 'Zorv 2']);
  assert.ok(
    made.every((p) => p.size === '|182×257mm · 300 DPI'),
    JSON.stringify(made.map((p) => p.size)),
  );

  // Every gesture above is one step: 2 stencils, 2 cuts, 11 pictures, framing, pop-out, group, lock.
  assert.equal(await J.pressUntilDisabled(s, 'undo'), 19);
  const undone = await J.bookShown(s, palette);
  assert.deepEqual(
    undone.map((p) => [p.panels.length, p.size]),
    Array(24).fill([0, '|182×257mm · 300 DPI']),
  );
  assert.equal((await J.pageChips(s)).length, 24);
  assert.equal(await J.tileUsage(s, pic(0)), null);
  assert.equal(await J.pressUntilDisabled(s, 'redo'), 19);
  assert.equal(await J.tileUsage(s, pic(0)), 'P1-1');
  assert.deepEqual(await J.bookShown(s, palette), made);
  await J.showPage(s, 0);
  await J.clearSelection(s);
  await J.waitColour(s, ...popOutAt, pictures[0].rgb);
  await J.clickPanel(s, 0);
  assert.deepEqual((await J.panelFields(s, shown[0].id)).image, framed.image);
  framedImage = framed.image;
  await J.clearSelection(s);
});

test('saved at level l2 with the password in the keyring, closed with the close button and reopened, the book is as it was', async () => {
  assert.ok(made, 'the book of the first journey');
  await J.saveProjectAs(s, bookPath, { name: 'Book', level: 'l2', password: 'inky fingers', remember: true });
  assert.equal(readFileSync(bookPath)[6], 0x02, 'a password-protected container');
  assert.equal(await title(), 'Book — Brindlex');

  // A clean project lets the close request through: the window goes, and the app with it.
  J.pressCloseButton(s);
  const end = Date.now() + 10000;
  while (!J.appGone(s)) {
    assert.ok(Date.now() < end, 'the app quits when its window is closed');
    await J.sleep(100);
  }
  await s.stop();

  s = await J.startApp(dataHome);
  assert.equal(await s.exec(`return !!document.querySelector('[data-testid="recovery-banner"]')`), false);
  await J.openProject(s, bookPath);
  // The keyring has the password: the dialog closes without asking for it.
  await s.waitFor(
    `return !document.querySelector('[data-testid="project-file-dialog"]') || !!document.querySelector('[data-testid="project-unlock"]')`,
  );
  assert.equal(await s.exec(`return !!document.querySelector('[data-testid="project-unlock"]')`), false);
  assert.equal(s.dialogLog().at(-1).kind, 'open_file');
  assert.equal(await title(), 'Book — Brindlex');
  assert.equal(await J.textOf(s, '[data-testid="asset-root"]'), art);

  assert.deepEqual(await J.bookShown(s, palette), made);
  await J.showPage(s, 0);
  await J.waitColour(s, ...popOutAt, pictures[0].rgb);
  await J.clickPanel(s, 0);
  assert.deepEqual((await J.panelFields(s, (await J.panels(s))[0].id)).image, framedImage);
  await J.clearSelection(s);
  const setup = await J.pageSetupShown(s);
  assert.deepEqual(
    { preset: setup.preset, width: setup.width, height: setup.height, bleed: setup.bleed, dpi: setup.dpi },
    { preset: 'b5', width: '182', height: '257', bleed: '3', dpi: '300' },
  );
  assert.equal(setup.readout, 'Output Pixels: 2150 × 3035 px (+bleed: 2220 × 3106 px)');
  // Opening leaves no history to undo.
  assert.equal(await undoable(), false);
});

// Snapshots are taken every 15 s from the first unsaved change (a fixed interval the test build
// keeps): the journey waits for the first one taken after its last change.
const SNAPSHOT_EVERY_MS = 15000;

async function crashAfterSnapshot(firstChangeAt, lastChangeAt) {
  const snapshotAt =
    firstChangeAt + SNAPSHOT_EVERY_MS * (Math.floor((lastChangeAt - firstChangeAt) / SNAPSHOT_EVERY_MS) + 1);
  await J.sleep(Math.max(0, snapshotAt + 1500 - Date.now()));
  await s.killApp();
  s = await J.startApp(dataHome);
  await s.waitFor(`return !!document.querySelector('[data-testid="recovery-banner"]')`);
  return J.textOf(s, '[data-testid="recovery-banner"]');
}

test('killed in the middle of editing: an l1 project is restored from the banner, an l2 one is said to have recovery off', async () => {
  assert.ok(made, 'the book of the first journey');
  // The l2 book, open from the last journey, edited and the process killed.
  await J.showPage(s, 2);
  const changedAt = Date.now();
  await J.applyStencil(s, 2);
  await s.waitFor(`return document.title.startsWith('* ')`);
  const notice = await crashAfterSnapshot(changedAt, Date.now());
  assert.equal(
    notice,
    'Unsaved changes to a password- or owner-key-protected project from your previous session cannot be recovered: Auto-Recovery is off for protected projects.Dismiss',
  );
  assert.equal(await s.exec(`return !!document.querySelector('[data-testid="recovery-restore"]')`), false);
  await s.click('[data-testid="recovery-dismiss"]');
  assert.equal(await s.exec(`return !!document.querySelector('[data-testid="recovery-banner"]')`), false);
  // The file is as it was saved; the unsaved stencil is gone with the process.
  await J.openProject(s, bookPath);
  await s.waitFor(`return document.title === 'Book — Brindlex'`);
  assert.deepEqual(await J.bookShown(s, palette), made);

  // An l1 project: made, saved, then edited further before the process is killed.
  await J.newProject(s, { name: 'Strip', pages: 3, preset: 'a5', bleedMm: 5 });
  await J.bindAssetFolder(s, art);
  await J.saveProjectAs(s, join(work, 'Strip.zorv'), { level: 'l1' });
  assert.equal(await title(), 'Strip — Brindlex');
  const editedAt = Date.now();
  await J.applyStencil(s, 4);
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length === 4`);
  await J.knife(s, [0.02, 0.25], [0.98, 0.25]);
  await s.click('[data-testid="tool-select"]');
  for (const [panel, i] of [
    [0, 5],
    [4, 50],
  ]) {
    await J.clickPanel(s, panel);
    await J.placeFromTile(s, pic(i));
    await s.waitFor(
      `return document.querySelectorAll('[data-testid="canvas-panels"] li')[${panel}].dataset.imageScale !== undefined`,
    );
  }
  await J.showPage(s, 2);
  await J.applyStencil(s, 0);
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length === 1`);
  const lastEditAt = Date.now();
  const strip = await J.bookShown(s, palette);
  assert.deepEqual(
    strip.map((p) => p.panels.length),
    [6, 0, 1],
  );
  // The cut went through both upper cells.
  assert.deepEqual(
    strip[0].panels.map((p) => [p.name, p.picture]),
    [
      ['Zorv 1 A', pic(5)],
      ['Zorv 1 B', null],
      ['Zorv 2 A', null],
      ['Zorv 2 B', null],
      ['Zorv 3', pic(50)],
      ['Zorv 4', null],
    ],
  );

  assert.equal(
    await crashAfterSnapshot(editedAt, lastEditAt),
    'An Auto-Recovery snapshot from your previous session was found.RestoreDismiss',
  );
  await s.click('[data-testid="recovery-restore"]');
  await s.waitFor(`return !document.querySelector('[data-testid="recovery-banner"]')`);
  assert.match(await title(), /^\* /);
  assert.deepEqual(await J.bookShown(s, palette), strip);
  const setup = await J.pageSetupShown(s);
  assert.deepEqual([setup.preset, setup.width, setup.height, setup.bleed], ['a5', '148', '210', '5']);
  // A page added to the restored work takes its page setup, not the preferences' B5.
  await s.click('[data-testid="page-insert"]');
  await s.waitFor(`return document.querySelectorAll('[data-testid="page-chip"]').length === 4`);
  assert.equal(await J.textOf(s, '[data-testid="status-size"]'), '|148×210mm · 300 DPI');
  assert.equal((await J.pageSetupShown(s)).bleed, '5');
  assert.equal(await J.textOf(s, '[data-testid="asset-root"]'), art);
});
