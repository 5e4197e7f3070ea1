// A picture file dragged from another application onto a panel of the canvas becomes that
// panel's picture; a file of another kind is refused with the canvas notice naming it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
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
