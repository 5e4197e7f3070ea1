// Files dragged from another application onto the asset panel bind a folder: a dropped folder
// itself, a dropped picture the folder it lies in. While the reader covers the window, a drop
// reaches neither the asset panel nor the canvas behind it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { rgbPng } from '../lib/png.js';
import { Session } from './webdriver.js';
import { dragFilesTo } from './drag.js';

const work = mkdtempSync(join(tmpdir(), 'brindlex-drop-assets-'));
const first = join(work, 'first');
const second = join(work, 'second');
let s;

before(async () => {
  mkdirSync(join(first, 'chars'), { recursive: true });
  mkdirSync(second);
  writeFileSync(join(first, 'cover.png'), rgbPng(40, 30, () => [200, 30, 30]));
  writeFileSync(join(first, 'chars', 'hero.png'), rgbPng(40, 30, () => [30, 200, 30]));
  writeFileSync(join(second, 'sky.png'), rgbPng(40, 30, () => [30, 30, 200]));
  writeFileSync(join(second, 'sea.png'), rgbPng(40, 30, () => [30, 90, 200]));
  s = await Session.start();
  await s.ready();
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length > 0`);
});

after(async () => {
  await s?.stop();
  rmSync(work, { recursive: true, force: true });
});

const tiles = () =>
  s.exec(`return [...document.querySelectorAll('[data-testid="asset-tile"]')].map((t) => t.dataset.relPath).sort()`);

// The middle of an element in screen pixels (the window's page starts at the screen's corner).
const middleOf = (selector) =>
  s.exec(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     const ratio = window.devicePixelRatio || 1;
     return { x: Math.round((r.left + r.width / 2) * ratio), y: Math.round((r.top + r.height / 2) * ratio) };`,
    [selector],
  );

const settle = () => new Promise((ok) => setTimeout(ok, 800));

test('with the reader open, a dropped picture goes neither into the panel behind it nor into the asset panel', async () => {
  const panel = await s.exec(`
    const stage = document.querySelector('[data-testid="canvas-stage"]');
    const r = stage.getBoundingClientRect();
    const [px, py, pw, ph] = stage.dataset.pageRect.split(',').map(Number);
    const li = [...document.querySelectorAll('[data-testid="canvas-panels"] li')].find((l) => l.dataset.imageScale === undefined);
    const [x1, y1, x2, y2] = li.dataset.bounds.split(',').map(Number);
    const ratio = window.devicePixelRatio || 1;
    return { id: li.dataset.panelId, x: Math.round((r.left + px + ((x1 + x2) / 2) * pw) * ratio), y: Math.round((r.top + py + ((y1 + y2) / 2) * ph) * ratio) };`);
  const assetPanel = await middleOf('[data-testid="asset-panel"]');
  await s.keys('\uE035'); // F5
  await s.waitFor(`return !!document.querySelector('[data-testid="reader"]')`);

  await dragFilesTo([join(first, 'cover.png')], panel);
  await dragFilesTo([join(first, 'cover.png')], assetPanel);
  await settle();
  assert.equal(
    await s.exec(`return document.querySelector('[data-testid="canvas-panels"] li[data-panel-id="${panel.id}"]').dataset.imageScale ?? null`),
    null,
    'the panel behind the reader stays empty',
  );
  assert.equal(await s.exec(`return document.querySelector('[data-testid="asset-root"]')`), null, 'no folder was bound');
  assert.doesNotMatch(await s.exec(`return document.title`), /^\* /, 'the project is unchanged');

  await s.keys('\uE00C'); // Escape
  await s.waitFor(`return !document.querySelector('[data-testid="reader"]')`);
});

test('a folder dropped onto the asset panel is bound, with every picture of its tree', async () => {
  await dragFilesTo([first], await middleOf('[data-testid="asset-panel"]'));
  await s.waitFor(`return document.querySelectorAll('[data-testid="asset-tile"]').length === 2`);
  assert.deepEqual(await tiles(), ['chars/hero.png', 'cover.png']);
  assert.equal(await s.exec(`return document.querySelector('[data-testid="asset-root"]').textContent`), first);
});

test('a picture dropped onto the asset panel binds the folder it lies in, in place of the bound one', async () => {
  await dragFilesTo([join(second, 'sky.png')], await middleOf('[data-testid="asset-panel"]'));
  await s.waitFor(`return document.querySelector('[data-testid="asset-root"]')?.textContent === ${JSON.stringify(second)}`);
  await s.waitFor(`return document.querySelectorAll('[data-testid="asset-tile"]').length === 2`);
  assert.deepEqual(await tiles(), ['sea.png', 'sky.png']);
});
