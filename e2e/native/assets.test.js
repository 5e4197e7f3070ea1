// The asset panel in the real executable, on real files: a folder of PNG, JPEG, WebP and BMP
// pictures in nested folders bound through the (scripted) folder panel, pictures placed into
// panels by clicking their tiles, then files changed, added and removed on disk while the app
// watches, a language variant folder switched in, a two-language export batch that takes each
// language's pictures from its own folder, and a rescan that catches up with changes the watcher
// never saw.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { openExport, runExport } from './export_dialog.js';
import { Session } from './webdriver.js';

const work = mkdtempSync(join(tmpdir(), 'brindlex-assets-'));
const root = join(work, 'artwork');
const variant = join(work, 'artwork-ja');
let s;

// A picture of one colour in the format its name says, written by Debian's python3-pil.
function picture(path, rgb, size = [96, 72]) {
  mkdirSync(dirname(path), { recursive: true });
  const script = 'import sys\nfrom PIL import Image\nImage.new("RGB", (int(sys.argv[2]), int(sys.argv[3])), tuple(map(int, sys.argv[4:7]))).save(sys.argv[1])';
  execFileSync('/usr/bin/python3', ['-c', script, path, ...size.map(String), ...rgb.map(String)]);
}

const RED = [220, 20, 20];
const GREEN = [20, 200, 40];
const BLUE = [30, 40, 220];
const YELLOW = [230, 210, 20];
const MAGENTA = [200, 30, 200];

before(async () => {
  picture(join(root, 'cover.png'), RED);
  picture(join(root, 'chars', 'hero.jpg'), GREEN);
  picture(join(root, 'bg', 'sky.webp'), BLUE);
  picture(join(root, 'bg', 'deep', 'old.bmp'), YELLOW);
  picture(join(variant, 'chars', 'hero.jpg'), MAGENTA);
  s = await Session.start();
  await s.ready();
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length >= 2`);
});

after(async () => {
  await s?.stop();
  rmSync(work, { recursive: true, force: true });
});

const tiles = () =>
  s.exec(`return [...document.querySelectorAll('[data-testid="asset-tile"]')].map((t) => t.dataset.relPath).sort()`);
const tile = (rel) => `[data-testid="asset-tile"][data-rel-path="${rel}"]`;
const toast = () => s.exec(`return document.querySelector('[data-testid="toast"]')?.textContent ?? ''`);

// Selects panel `index` of the page by a click in its middle.
async function selectPanel(index) {
  const at = await s.exec(
    `const stage = document.querySelector('[data-testid="canvas-stage"]');
     const r = stage.getBoundingClientRect();
     const [px, py, pw, ph] = stage.dataset.pageRect.split(',').map(Number);
     const li = document.querySelectorAll('[data-testid="canvas-panels"] li')[arguments[0]];
     const [x1, y1, x2, y2] = li.dataset.bounds.split(',').map(Number);
     return { x: Math.round(r.left + px + ((x1 + x2) / 2) * pw), y: Math.round(r.top + py + ((y1 + y2) / 2) * ph) };`,
    [index],
  );
  await s.pointer([
    { type: 'pointerMove', origin: 'viewport', x: at.x, y: at.y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ]);
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li')[${index}].dataset.selected === 'true'`);
  return at;
}

const waitColour = (at, want) => s.waitCanvasColour(at, want);

let heroPanel;

test('a folder bound through the folder panel lists every picture of its tree', async () => {
  s.answerDialogs(root);
  await s.click('[data-testid="asset-bind"]');
  await s.waitFor(`return document.querySelectorAll('[data-testid="asset-tile"]').length === 4`);
  assert.deepEqual(await tiles(), ['bg/deep/old.bmp', 'bg/sky.webp', 'chars/hero.jpg', 'cover.png']);
  assert.equal(s.dialogLog().at(-1).kind, 'choose_folder');
  // Every tile has its thumbnail.
  assert.equal(await s.exec(`return document.querySelectorAll('[data-testid="asset-tile"] img').length`), 4);
});

test('clicking a tile puts its picture into the selected panel and marks the tile as used', async () => {
  heroPanel = await selectPanel(0);
  await s.click(`${tile('chars/hero.jpg')} [data-testid="asset-place"]`);
  await waitColour(heroPanel, GREEN);
  await selectPanel(1).then((at) => s.click(`${tile('cover.png')} [data-testid="asset-place"]`).then(() => waitColour(at, RED)));
  await s.waitFor(`return !!document.querySelector('${tile('chars/hero.jpg')} [data-testid="asset-usage"]')`);
  assert.match(await s.exec(`return document.title`), /^\* /);
});

test('a picture changed on disk is reloaded into its panel; a new file is marked new', async () => {
  picture(join(root, 'chars', 'hero.jpg'), BLUE);
  await waitColour(heroPanel, BLUE);
  picture(join(root, 'chars', 'villain.png'), YELLOW);
  await s.waitFor(`return !!document.querySelector('${tile('chars/villain.png')} [data-testid="asset-new"]')`, {
    timeout: 15000,
  });
});

test('removing a picture a panel uses takes its tile away and warns, naming the file', async () => {
  rmSync(join(root, 'cover.png'));
  await s.waitFor(`return !document.querySelector('${tile('cover.png')}')`, { timeout: 15000 });
  await s.waitFor(`return (document.querySelector('[data-testid="toast"]')?.textContent ?? '').includes('cover.png')`);
  assert.ok((await toast()).includes('cover.png'));
});

test('a language variant folder replaces the pictures the panels use', async () => {
  s.answerDialogs(variant);
  await s.click('[data-testid="asset-variant-bind-ja"]');
  await s.click('[data-testid="asset-variant-ja"]');
  await waitColour(heroPanel, MAGENTA);
});

// How many pixels of a written page are near each colour, counted on the page shrunk eightfold.
function colourCounts(path, colours) {
  const script = `import json, sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB").reduce(8)
want = json.loads(sys.argv[2])
counts = [0] * len(want)
for px in im.getdata():
    for i, c in enumerate(want):
        if all(abs(a - b) < 40 for a, b in zip(px, c)):
            counts[i] += 1
print(json.dumps(counts))`;
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, path, JSON.stringify(colours)]).toString());
}

test('a two-language batch writes each language into its own folder with that language\'s pictures', async () => {
  // English takes its pictures from the root folder (the hero is blue there); Japanese, the
  // language shown, keeps the magenta hero of its variant folder.
  s.answerDialogs(root);
  await s.click('[data-testid="asset-variant-bind-en"]');
  await s.waitFor(`return document.querySelector('[data-testid="asset-variant-bind-en"]').getAttribute('aria-pressed') === 'true'`);
  await openExport(s);
  await s.click('[data-testid="export-multi-lang"]');
  for (const code of ['en', 'ja']) {
    await s.waitFor(`return document.querySelector('[data-testid="export-lang-${code}"]')?.checked === true`);
  }
  const out = join(work, 'export');
  const outcome = await runExport(s, out);
  assert.equal(outcome.error, null);
  assert.match(outcome.success, /\b2\b/);
  assert.deepEqual(readdirSync(out).sort(), ['en', 'ja']);
  const pages = readdirSync(join(out, 'en'));
  assert.equal(pages.length, 1);
  assert.deepEqual(readdirSync(join(out, 'ja')), pages);
  const [enBlue, enMagenta] = colourCounts(join(out, 'en', pages[0]), [BLUE, MAGENTA]);
  const [jaBlue, jaMagenta] = colourCounts(join(out, 'ja', pages[0]), [BLUE, MAGENTA]);
  assert.ok(enBlue > 1000 && enMagenta === 0, `en: ${enBlue} blue, ${enMagenta} magenta`);
  assert.ok(jaMagenta > 1000 && jaBlue === 0, `ja: ${jaBlue} blue, ${jaMagenta} magenta`);
  // The run draws from the folders without touching the document: the canvas still shows Japanese.
  await s.click('[data-testid="export-cancel"]');
  await waitColour(heroPanel, MAGENTA);
});

test('rescanning lists what is on disk now, changes made while nothing watched included, and watches again', async () => {
  // Stopped behind the panel's back: the folder changes without an event reaching it.
  assert.deepEqual(await s.invoke('stop_asset_watcher', {}), { ok: true, value: null });
  picture(join(root, 'bg', 'moon.png'), RED);
  rmSync(join(root, 'bg', 'sky.webp'));
  const listed = ['bg/deep/old.bmp', 'bg/sky.webp', 'chars/hero.jpg', 'chars/villain.png'];
  // Longer than the watcher's debounce and poll together: a running one would have reported.
  await new Promise((ok) => setTimeout(ok, 1000));
  assert.deepEqual(await tiles(), listed, 'no event reached the panel');
  assert.equal(await s.exec(`return document.querySelectorAll('[data-testid="asset-new"]').length`), 1);

  await s.click('[data-testid="asset-rescan"]');
  await s.waitFor(`return !!document.querySelector('${tile('bg/moon.png')} img')`);
  assert.deepEqual(await tiles(), ['bg/deep/old.bmp', 'bg/moon.png', 'chars/hero.jpg', 'chars/villain.png']);
  // A fresh list carries no marks; the folder stays bound as it was.
  assert.equal(await s.exec(`return document.querySelectorAll('[data-testid="asset-new"]').length`), 0);
  assert.equal(await s.exec(`return document.querySelector('[data-testid="asset-root"]').textContent`), root);

  // The rescan started a watcher again.
  picture(join(root, 'late.png'), GREEN);
  await s.waitFor(`return !!document.querySelector('${tile('late.png')} [data-testid="asset-new"]')`, { timeout: 15000 });
});

test('rescanning a folder that has gone keeps the list as it was and says nothing', async () => {
  assert.deepEqual(await s.invoke('stop_asset_watcher', {}), { ok: true, value: null });
  renameSync(root, `${root}-moved`);
  const listed = await tiles();
  await s.waitFor(`return !document.querySelector('[data-testid="toast"]')`);

  await s.click('[data-testid="asset-rescan"]');
  // The failed scan answers at once; the button is usable again when it has.
  await new Promise((ok) => setTimeout(ok, 300));
  await s.waitFor(`return !document.querySelector('[data-testid="asset-rescan"]').disabled`);
  assert.deepEqual(await tiles(), listed);
  assert.equal(await s.exec(`return document.querySelector('[data-testid="asset-root"]').textContent`), root);
  assert.equal(await toast(), '');
});
