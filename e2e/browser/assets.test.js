// The asset panel without the core: a folder chosen through the web view's folder input,
// the filters with their counts, the search, placing a picture by a click and the usage chip.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { useServedBrowser } from '../lib/browser.js';
import { at, fixturePage, openEditor, panels, pixelAt, rectPanel } from '../lib/editor.js';
import { rgbPng } from '../lib/png.js';

const env = useServedBrowser();

// One colour per file, so the canvas shows which picture a panel holds.
const files = {
  'a.png': [220, 30, 30],
  'ch01/b.png': [30, 200, 60],
  'ch01/sub/c.png': [40, 60, 220],
  '背景/夕焼け.png': [250, 150, 20],
  '角色/主角.png': [150, 40, 200],
};
let scratch;
let shots;
let many;
const MANY = 240;

before(() => {
  scratch = mkdtempSync(join(tmpdir(), 'bx-assets-'));
  shots = join(scratch, 'Shots');
  for (const [path, colour] of Object.entries(files)) {
    mkdirSync(join(shots, path, '..'), { recursive: true });
    writeFileSync(
      join(shots, path),
      rgbPng(40, 30, () => colour),
    );
  }
  writeFileSync(join(shots, 'notes.txt'), 'not a picture');
  writeFileSync(join(shots, 'ch01', 'broken.png'), 'not a png either');
  many = join(scratch, 'Many');
  mkdirSync(many);
  for (let i = 0; i < MANY; i++) {
    writeFileSync(
      join(many, `f${String(i).padStart(3, '0')}.png`),
      rgbPng(8, 6, () => [i, 100, 200]),
    );
  }
});
after(() => rmSync(scratch, { recursive: true, force: true }));

const twoPages = () => [
  fixturePage([rectPanel('a', 0.1, 0.1, 0.3, 0.2), rectPanel('b', 0.55, 0.1, 0.3, 0.2)], { id: 'page-1' }),
  fixturePage([rectPanel('c', 0.1, 0.5, 0.3, 0.2)], { id: 'page-2', name: 'Second' }),
];

/** Opens the editor and binds the Shots folder through the folder input, as a user would. */
async function openWithShots(options = {}) {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: twoPages(), ...options });
  const chooser = page.waitForEvent('filechooser');
  await page.getByTestId('asset-bind').click();
  await (await chooser).setFiles(shots);
  await page.getByTestId('asset-tile').nth(4).waitFor();
  return { page, errors };
}

const tilePaths = (page) => page.getByTestId('asset-tile').evaluateAll((tiles) => tiles.map((t) => t.dataset.relPath));
const counts = async (page) => {
  const out = {};
  for (const f of ['all', 'unused', 'used', 'updated']) {
    out[f] = Number(await page.getByTestId(`asset-filter-${f}`).getByTestId('asset-filter-count').textContent());
  }
  return out;
};
const tile = (page, relPath) => page.locator(`[data-testid="asset-tile"][data-rel-path="${relPath}"]`);
const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) <= 3);

/** The colour at a page point once the canvas has drawn the loaded picture (or what it shows after 3 s). */
async function colourAt(page, nx, ny, want) {
  let got;
  for (let i = 0; i < 30; i++) {
    const p = await at(page, nx, ny);
    got = await pixelAt(page, p.x, p.y);
    if (near(got, want)) break;
    await page.waitForTimeout(100);
  }
  return got;
}

test('a folder from the folder input lists its pictures, nested folders included, under the folder name', async () => {
  const { page, errors } = await openWithShots();
  assert.equal(await page.getByTestId('asset-root').textContent(), 'Shots');
  // The text file and the file that does not decode are left out; the others arrive sorted.
  assert.deepEqual(await tilePaths(page), [
    'a.png',
    'ch01/b.png',
    'ch01/sub/c.png',
    '背景/夕焼け.png',
    '角色/主角.png',
  ]);
  assert.deepEqual(await page.getByTestId('asset-folder-chip').allTextContents(), [
    'All',
    'ch01',
    'ch01/sub',
    '背景',
    '角色',
  ]);
  assert.deepEqual(await counts(page), { all: 5, unused: 5, used: 0, updated: 0 });
  // The thumbnail is the picture itself.
  const src = await tile(page, 'ch01/b.png').locator('img').getAttribute('src');
  assert.match(src, /^data:image\/png;base64,/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the folder chips, the search and the filter tabs narrow the grid; counts follow the chip and search', async () => {
  const { page } = await openWithShots();
  await page
    .getByTestId('asset-folder-chip')
    .filter({ hasText: /^ch01$/ })
    .click();
  assert.deepEqual(await tilePaths(page), ['ch01/b.png']); // not ch01/sub
  assert.deepEqual(await counts(page), { all: 1, unused: 1, used: 0, updated: 0 });
  await page.getByTestId('asset-folder-chip').filter({ hasText: /^All$/ }).click();

  const search = page.getByTestId('asset-search');
  for (const [text, expected] of [
    ['CH01', ['ch01/b.png', 'ch01/sub/c.png']],
    ['夕焼', ['背景/夕焼け.png']],
    ['主角', ['角色/主角.png']],
    ['nothing-like-this', []],
  ]) {
    await search.fill(text);
    assert.deepEqual(await tilePaths(page), expected, text);
    assert.equal((await counts(page)).all, expected.length, text);
  }
  assert.equal(
    await page.getByTestId('asset-empty').textContent(),
    'No matching assetsBind a Blender / DAZ / AI render folder for fast thumbnails and bi-directional page links',
  );
  await search.fill('');

  await page.getByTestId('asset-filter-used').click();
  assert.deepEqual(await tilePaths(page), []);
  assert.equal((await counts(page)).all, 5, 'the counts do not follow the tab');
  await page.getByTestId('asset-filter-all').click();
  assert.equal(await page.getByTestId('asset-filter-unused').getAttribute('title'), 'Unused (5)');
  await page.close();
});

test('a click places the full picture into the selected panel, then into the first panel without one', async () => {
  const { page } = await openWithShots();
  // Select b, the second panel.
  const b = await at(page, 0.7, 0.2);
  await page.mouse.click(b.x, b.y);
  await tile(page, 'ch01/b.png').getByTestId('asset-place').click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid="canvas-panels"] [data-panel-id="b"]')?.dataset.imageScale !== undefined,
  );
  assert.deepEqual(
    await colourAt(page, 0.6, 0.27, files['ch01/b.png']),
    files['ch01/b.png'],
    'b shows the green picture',
  );
  assert.equal((await panels(page)).find((p) => p.id === 'a').imageScale, null, 'a is untouched');

  // Nothing selected: the first panel without a picture, a.
  const empty = await at(page, 0.5, 0.85);
  await page.mouse.click(empty.x, empty.y);
  assert.deepEqual(
    (await panels(page)).filter((p) => p.selected),
    [],
  );
  await tile(page, 'a.png').getByTestId('asset-place').click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid="canvas-panels"] [data-panel-id="a"]')?.dataset.imageScale !== undefined,
  );
  assert.deepEqual(await colourAt(page, 0.15, 0.27, files['a.png']), files['a.png'], 'a shows the red picture');
  assert.deepEqual(await colourAt(page, 0.6, 0.27, files['ch01/b.png']), files['ch01/b.png'], 'b keeps its picture');

  assert.equal(await tile(page, 'ch01/b.png').getByTestId('asset-usage').textContent(), 'P1-2');
  assert.deepEqual(await counts(page), { all: 5, unused: 3, used: 2, updated: 0 });
  await page.getByTestId('asset-filter-used').click();
  assert.deepEqual(await tilePaths(page), ['a.png', 'ch01/b.png']);
  await page.close();
});

test('the usage chip jumps to the first panel that shows the asset, on its page, without placing anything', async () => {
  const { page } = await openWithShots();
  await page.getByTestId('page-chip').nth(1).click();
  const c = await at(page, 0.25, 0.6);
  await page.mouse.click(c.x, c.y);
  await tile(page, '背景/夕焼け.png').getByTestId('asset-place').click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid="canvas-panels"] [data-panel-id="c"]')?.dataset.imageScale !== undefined,
  );

  // Back on page 1 with b selected, the chip takes the user to page 2 and selects c.
  await page.getByTestId('page-chip').nth(0).click();
  const b = await at(page, 0.7, 0.2);
  await page.mouse.click(b.x, b.y);
  const chip = tile(page, '背景/夕焼け.png').getByTestId('asset-usage');
  assert.equal(await chip.textContent(), 'P2-1');
  await chip.click();
  assert.deepEqual(
    (await panels(page)).map((p) => [p.id, p.selected]),
    [['c', true]],
  );

  // A second use: the chip counts both and names them all in its tooltip.
  await page.getByTestId('page-chip').nth(0).click();
  await page.mouse.click(b.x, b.y);
  await tile(page, '背景/夕焼け.png').getByTestId('asset-place').click();
  await page.waitForFunction(
    () => document.querySelector('[data-testid="canvas-panels"] [data-panel-id="b"]')?.dataset.imageScale !== undefined,
  );
  assert.equal(await chip.textContent(), 'P1-2 ×2');
  assert.equal(await chip.getAttribute('title'), 'P1-2, P2-1');
  assert.equal(
    (await panels(page)).find((p) => p.id === 'a').imageScale,
    null,
    'only the clicked tile placed anything',
  );
  assert.deepEqual(await counts(page), { all: 5, unused: 4, used: 1, updated: 0 });
  await page.close();
});

test('a large folder keeps only the tiles in view in the page; scrolling brings the others', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: twoPages() });
  const chooser = page.waitForEvent('filechooser');
  await page.getByTestId('asset-bind').click();
  await (await chooser).setFiles(many);
  const grid = page.getByTestId('asset-grid');
  await page.waitForFunction(
    (n) => document.querySelector('[data-testid="asset-grid"]')?.dataset.tileCount === String(n),
    MANY,
  );
  assert.equal((await counts(page)).all, MANY);
  const inPage = await page.getByTestId('asset-tile').count();
  assert.ok(inPage > 0 && inPage < 40, `${inPage} tiles in the page`);
  assert.equal(await tile(page, 'f239.png').count(), 0);

  await grid.evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await tile(page, 'f239.png').waitFor();
  assert.equal(await tile(page, 'f000.png').count(), 0);
  assert.ok((await page.getByTestId('asset-tile').count()) < 40);

  // Four columns: still a screenful, now four across.
  await page.getByTestId('asset-cols-4').click();
  const lefts = await page
    .getByTestId('asset-tile')
    .evaluateAll((tiles) => [...new Set(tiles.map((t) => Math.round(t.getBoundingClientRect().left)))].length);
  assert.equal(lefts, 4);
  await page.close();
});

test('without the core a variant folder is bound by the variant folder input, under its folder name', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: twoPages() });
  const bind = page.getByTestId('asset-variant-bind-ja');
  assert.equal(await bind.getAttribute('title'), 'Bind variant asset folder');
  const chooser = page.waitForEvent('filechooser');
  await bind.click();
  await (await chooser).setFiles(shots);
  await page.waitForFunction(() => document.querySelector('[data-testid="asset-variant-bind-ja"]')?.title === 'Shots');
  assert.equal(await bind.getAttribute('aria-pressed'), 'true');
  // Choosing the language switches it; its folder (a name only) cannot be scanned, so no picture changes.
  await page.getByTestId('asset-variant-ja').click();
  assert.equal(await page.getByTestId('asset-variant-ja').getAttribute('aria-pressed'), 'true');
  assert.equal(await page.getByTestId('asset-variant-zh-TW').getAttribute('aria-pressed'), 'false');
  await page.close();
});
