// A picture file dragged from another application onto a panel of the canvas becomes that
// panel's picture; a file of another kind is refused with the canvas notice naming it. A drop
// on the page outside every panel fills the selected panel, else the first; one onto the asset
// panel binds the picture's folder and leaves the canvas alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { rgbPng } from '../lib/png.js';
import { Session } from './webdriver.js';
import { dragFilesTo } from './drag.js';

let s;

// A 64 x 48 PNG of one colour.
const png = (w, h, rgb) => rgbPng(w, h, () => rgb);

before(async () => {
  s = await Session.start();
  await s.ready();
  await s.record('brindlex://drag-drop', '__drag');
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length > 0`);
});

after(async () => {
  await s?.stop();
});

/** The panels as the canvas's text mirror lists them, with their centres in screen pixels. */
function panels() {
  return s.exec(`
    const stage = document.querySelector('[data-testid="canvas-stage"]');
    const r = stage.getBoundingClientRect();
    const [px, py, pw, ph] = stage.dataset.pageRect.split(',').map(Number);
    const ratio = window.devicePixelRatio || 1;
    return [...document.querySelectorAll('[data-testid="canvas-panels"] li')].map((li) => {
      const [x1, y1, x2, y2] = li.dataset.bounds.split(',').map(Number);
      return {
        id: li.dataset.panelId,
        imageScale: li.dataset.imageScale ?? null,
        // The centre in the viewport's CSS pixels, where WebDriver clicks and the canvas is read.
        at: { x: Math.round(r.left + px + ((x1 + x2) / 2) * pw), y: Math.round(r.top + py + ((y1 + y2) / 2) * ph) },
        // The window's page starts at the screen's top-left corner (as the drop tests find).
        screen: {
          x: Math.round((r.left + px + ((x1 + x2) / 2) * pw) * ratio),
          y: Math.round((r.top + py + ((y1 + y2) / 2) * ph) * ratio),
        },
      };
    });`);
}

test('a PNG dropped onto a panel becomes its picture; only the first dropped file is used', async () => {
  const picture = join(s.files.dir, 'dropped picture.png');
  writeFileSync(picture, png(64, 48, [200, 40, 40]));
  const notes = join(s.files.dir, 'notes.txt');
  writeFileSync(notes, 'not a picture');
  const before = await panels();
  const target = before.find((p) => p.imageScale === null);
  assert.ok(target, 'the default page has a panel without a picture');

  await dragFilesTo([picture, notes], target.screen);
  // The core reports the drop where it was released, over the panel, with both paths.
  const drop = await s.waitFor(`return window.__drag.find((e) => e.type === 'drop')`);
  assert.deepEqual(drop, { type: 'drop', paths: [picture, notes], position: target.screen });
  await s.waitFor(
    `return document.querySelector('[data-testid="canvas-panels"] li[data-panel-id="${target.id}"]').dataset.imageScale !== undefined`,
  );
  const after = await panels();
  assert.deepEqual(
    after.map((p) => [p.id, p.imageScale !== null]),
    before.map((p) => [p.id, p.imageScale !== null || p.id === target.id]),
    'only the panel under the drop got a picture',
  );
  assert.equal(await s.exec(`return document.querySelector('[data-testid="canvas-notice"]')`), null, 'the text file was never looked at');
  // The panel was selected with its new picture, which the quick bar offers to frame.
  await s.waitFor(`return document.querySelector('[data-testid="image-quick-bar"]')?.dataset.panelId === '${target.id}'`);
});

test('a text file dropped onto a panel is refused with the notice naming it', async () => {
  const notes = join(s.files.dir, 'refused notes.txt');
  writeFileSync(notes, 'not a picture');
  const list = await panels();
  const target = list.find((p) => p.imageScale === null) ?? list[0];
  const scale = target.imageScale;

  await dragFilesTo([notes], target.screen);
  const text = await s.waitFor(`return document.querySelector('[data-testid="canvas-notice"]')?.textContent`);
  assert.match(text, /refused notes\.txt/);
  assert.equal((await panels()).find((p) => p.id === target.id).imageScale, scale);
});

const waitColour = (at, want) => s.waitCanvasColour(at, want);

async function selectPanel(panel) {
  await s.pointer([
    { type: 'pointerMove', origin: 'viewport', x: panel.at.x, y: panel.at.y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ]);
  await s.waitFor(
    `return document.querySelector('[data-testid="canvas-panels"] li[data-panel-id="${panel.id}"]').dataset.selected === 'true'`,
  );
}

async function selectNothing() {
  await s.keys('\uE00C');
  await s.waitFor(`return !document.querySelector('[data-testid="canvas-panels"] li[data-selected="true"]')`);
}

// A screen point on the page left of every panel, halfway down: inside the page, outside each
// panel's bounds (so outside the panel itself).
async function pageMarginPoint() {
  const m = await s.exec(`
    const stage = document.querySelector('[data-testid="canvas-stage"]');
    const r = stage.getBoundingClientRect();
    const [px, py, pw, ph] = stage.dataset.pageRect.split(',').map(Number);
    const ratio = window.devicePixelRatio || 1;
    const left = Math.min(...[...document.querySelectorAll('[data-testid="canvas-panels"] li')].map((li) => Number(li.dataset.bounds.split(',')[0])));
    return { nx: left / 2, x: Math.round((r.left + px + (left / 2) * pw) * ratio), y: Math.round((r.top + py + ph / 2) * ratio) };`);
  assert.ok(m.nx > 0.002, 'the default page has a margin left of its panels');
  return m;
}

const BLUE = [30, 40, 220];
const GREEN = [20, 200, 40];
const YELLOW = [230, 210, 20];

test('a drop lands in the panel under it, not in the selected one', async () => {
  const list = await panels();
  const [selected, under] = [list[0], list.at(-1)];
  assert.notEqual(selected.id, under.id, 'the default page has two panels or more');
  const picture = join(s.files.dir, 'blue.png');
  writeFileSync(picture, png(40, 30, BLUE));
  await selectNothing();
  const was = await s.canvasColour(selected.at);
  await selectPanel(selected);

  await dragFilesTo([picture], under.screen);
  await waitColour(under.at, BLUE);
  assert.deepEqual(await s.canvasColour(selected.at), was, 'the selected panel kept what it showed');
});

test('a drop on the page outside every panel fills the selected panel, else the first one', async () => {
  const margin = await pageMarginPoint();
  const list = await panels();
  const cases = [
    { name: 'green.png', rgb: GREEN, select: list[1], filled: list[1] },
    { name: 'yellow.png', rgb: YELLOW, select: null, filled: list[0] },
  ];
  for (const c of cases) {
    const picture = join(s.files.dir, c.name);
    writeFileSync(picture, png(40, 30, c.rgb));
    if (c.select) await selectPanel(c.select);
    else await selectNothing();
    const others = list.filter((p) => p.id !== c.filled.id);
    const was = await Promise.all(others.map((p) => s.canvasColour(p.at)));

    await dragFilesTo([picture], margin);
    await waitColour(c.filled.at, c.rgb);
    const now = await Promise.all(others.map((p) => s.canvasColour(p.at)));
    assert.deepEqual(now, was, `${c.name}: no other panel changed`);
  }
});

test('a picture dropped onto the asset panel binds its folder and leaves the canvas alone', async () => {
  const folder = join(s.files.dir, 'dropped art');
  mkdirSync(folder);
  const picture = join(folder, 'tile.png');
  writeFileSync(picture, png(40, 30, BLUE));
  const list = await panels();
  await selectNothing();
  const was = await Promise.all(list.map((p) => s.canvasColour(p.at)));
  const box = await s.exec(`
    const r = document.querySelector('[data-testid="asset-panel"]').getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    return { x: Math.round((r.left + r.width / 2) * ratio), y: Math.round((r.top + r.height / 2) * ratio) };`);

  await dragFilesTo([picture], box);
  await s.waitFor(`return document.querySelector('[data-testid="asset-root"]')?.textContent === ${JSON.stringify(folder)}`);
  await s.waitFor(`return !!document.querySelector('[data-testid="asset-tile"][data-rel-path="tile.png"]')`);
  // Time for a wrongly taken drop to reach a panel: it reads the file as the bind scans it.
  await new Promise((ok) => setTimeout(ok, 1000));
  await s.keys('\uE00C');
  assert.deepEqual(await Promise.all(list.map((p) => s.canvasColour(p.at))), was, 'no panel changed');
});
