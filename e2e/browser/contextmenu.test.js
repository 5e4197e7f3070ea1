// The canvas's right-click menu, the image quick bar under the selected panel, and image files
// put into panels by the picker or by a drop, driven with real pointer input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rgbPng } from '../lib/png.js';
import { useServedBrowser } from '../lib/browser.js';
import { at, fixturePage, near, openEditor, panels, pixelAt, rectPanel, stageState } from '../lib/editor.js';

const env = useServedBrowser();

// A PNG in four coloured quadrants, so that a rotation or a flip shows in the drawn pixels.
const QUADRANTS = { tl: [220, 30, 30], tr: [30, 60, 220], bl: [30, 180, 60], br: [240, 220, 30] };
const quadrantPng = (w = 80, h = 60) =>
  rgbPng(w, h, (x, y) => QUADRANTS[(y < h / 2 ? 't' : 'b') + (x < w / 2 ? 'l' : 'r')]);
const PNG = quadrantPng();
const pngFile = (name = 'quads.png') => ({ name, mimeType: 'image/png', buffer: PNG });
const pictureRecord = () => ({
  src: `data:image/png;base64,${PNG.toString('base64')}`,
  name: 'quads.png',
  naturalWidth: 80,
  naturalHeight: 60,
  offsetX: 0,
  offsetY: 0,
  scale: 1,
  rotation: 0,
  flipX: false,
  flipY: false,
});

/** Which quadrant colour the canvas shows at a page point (or null for something else). */
async function colourAt(page, nx, ny) {
  const p = await at(page, nx, ny);
  const rgb = await pixelAt(page, p.x, p.y);
  for (const [name, c] of Object.entries(QUADRANTS)) if (c.every((v, i) => Math.abs(v - rgb[i]) < 24)) return name;
  return null;
}

/** The colours at the four quadrant centres of the box (x, y, w, h), as tl tr bl br. */
async function quadrantsOf(page, [x, y, w, h]) {
  const out = [];
  for (const [fy, fx] of [[0.25, 0.25], [0.25, 0.75], [0.75, 0.25], [0.75, 0.75]]) out.push(await colourAt(page, x + fx * w, y + fy * h));
  return out.join(' ');
}

async function rightClick(page, nx, ny) {
  const p = await at(page, nx, ny);
  // The stage counts two clicks of any button within 400 ms on one panel as a double click.
  await page.waitForTimeout(420);
  await page.mouse.click(p.x, p.y, { button: 'right' });
}

/** The open menu's rows: label, shortcut, disabled, or '---' for a separator. */
async function menuRows(page) {
  return page.getByRole('menu').evaluate((menu) =>
    [...menu.children].map((el) => {
      if (el.getAttribute('role') === 'separator') return '---';
      const [, label, shortcut] = el.querySelectorAll('span');
      return `${label.textContent}${shortcut ? ` [${shortcut.textContent}]` : ''}${el.getAttribute('aria-disabled') ? ' (off)' : ''}`;
    }),
  );
}

async function choose(page, label) {
  await page.getByRole('menuitem').filter({ has: page.getByText(label, { exact: true }) }).click();
  await page.getByRole('menu').waitFor({ state: 'detached' });
}

const selectedIds = async (page) => (await panels(page)).filter((p) => p.selected).map((p) => p.id);
const panelOf = async (page, id) => (await panels(page)).find((p) => p.id === id);

const SHARED_ROWS = [
  'Duplicate [Ctrl+D]',
  'Copy [Ctrl+C]',
  'Paste [Ctrl+V] (off)',
  '---',
  'Rotate 90° CW [Alt+]]',
  'Rotate 90° CCW [Alt+[]',
  'Reset Rotation (0°)',
  '---',
  'Bring to Front [Ctrl+Shift+]]',
  'Send to Back [Ctrl+Shift+[]',
  '---',
  'Group [Ctrl+G] (off)',
  'Ungroup [Ctrl+Shift+G] (off)',
  'Hide [Ctrl+H]',
  'Lock Selected [Ctrl+L]',
  '---',
  'Delete [Delete]',
];

test('the panel menu of a panel with a picture: every picture entry', async () => {
  const fixture = [rectPanel('pic', 0.1, 0.1, 0.5, 0.4, { image: pictureRecord() }), rectPanel('b', 0.1, 0.6, 0.3, 0.3)];
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage(fixture)] });
  const box = [0.1, 0.1, 0.5, 0.4];
  assert.equal(await quadrantsOf(page, box), 'tl tr bl br');

  // A right click selects the panel and opens the menu at the click, not the browser's own.
  await rightClick(page, 0.3, 0.3);
  assert.deepEqual(await selectedIds(page), ['pic']);
  const click = await at(page, 0.3, 0.3);
  const menuBox = await page.getByRole('menu').boundingBox();
  near(menuBox.x, click.x, 1, 'menu left');
  // Too tall to hang below the click here, it is moved up to stay in the window.
  assert.ok(menuBox.y <= click.y && menuBox.y + menuBox.height >= click.y && menuBox.y + menuBox.height <= 900);
  assert.deepEqual(await menuRows(page), [
    'Import / Replace Image...',
    'Load Sample Render',
    'Auto-Cover Panel',
    'Rotate Image 90° CW',
    'Rotate Image 90° CCW',
    'Flip Image Horizontal',
    'Flip Image Vertical',
    'Reset Image Transform',
    'Remove Image',
    '---',
    'Edit Vertices',
    '---',
    ...SHARED_ROWS,
  ]);
  // Escape closes it without doing anything.
  await page.keyboard.press('Escape');
  await page.getByRole('menu').waitFor({ state: 'detached' });

  const steps = [
    ['Rotate Image 90° CW', 'bl tl br tr'],
    ['Rotate Image 90° CCW', 'tl tr bl br'],
    ['Flip Image Horizontal', 'tr tl br bl'],
    ['Flip Image Vertical', 'br bl tr tl'],
    ['Reset Image Transform', 'tl tr bl br'],
  ];
  for (const [label, expected] of steps) {
    await rightClick(page, 0.3, 0.3);
    await choose(page, label);
    assert.equal(await quadrantsOf(page, box), expected, label);
  }

  // Auto-cover brings a zoomed-out picture back to the cover scale.
  const cover = (await panelOf(page, 'pic')).imageScale;
  await page.getByTestId('quick-zoom-out').click();
  near((await panelOf(page, 'pic')).imageScale, cover / 1.12, 0.002, 'zoomed out');
  await rightClick(page, 0.3, 0.3);
  await choose(page, 'Auto-Cover Panel');
  near((await panelOf(page, 'pic')).imageScale, cover, 0.002, 'covered again');

  // Import through the menu: the picker opens for this panel; the same picture comes in fresh.
  await rightClick(page, 0.3, 0.3);
  await choose(page, 'Flip Image Horizontal');
  await rightClick(page, 0.3, 0.3);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), choose(page, 'Import / Replace Image...')]);
  assert.equal(chooser.isMultiple(), false);
  await chooser.setFiles(pngFile());
  await page.waitForFunction(async () => true);
  await waitForQuadrants(page, box, 'tl tr bl br');

  await rightClick(page, 0.3, 0.3);
  await choose(page, 'Load Sample Render');
  assert.equal(await colourAt(page, 0.15, 0.15), null, 'the sample replaced the quadrants');

  await rightClick(page, 0.3, 0.3);
  await choose(page, 'Remove Image');
  assert.equal((await panelOf(page, 'pic')).imageScale, null);
  // Without a picture only import and sample remain of the picture entries.
  await rightClick(page, 0.3, 0.3);
  assert.deepEqual((await menuRows(page)).slice(0, 3), ['Import / Replace Image...', 'Load Sample Render', '---']);
  await choose(page, 'Edit Vertices');
  // While the panel is vertex-edited the quick bar is gone and a right click on it opens nothing.
  await page.getByTestId('image-quick-bar').waitFor({ state: 'detached' });
  await rightClick(page, 0.3, 0.3);
  await page.waitForTimeout(100);
  assert.equal(await page.getByRole('menu').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

async function waitForQuadrants(page, box, expected) {
  for (let i = 0; i < 50; i++) {
    if ((await quadrantsOf(page, box)) === expected) return;
    await page.waitForTimeout(50);
  }
  assert.equal(await quadrantsOf(page, box), expected);
}

test('the panel menu: clipboard, rotation, order, grouping, hiding, locking and deleting', async () => {
  const fixture = [rectPanel('a', 0.1, 0.1, 0.3, 0.15), rectPanel('b', 0.5, 0.1, 0.3, 0.15), rectPanel('c', 0.1, 0.6, 0.3, 0.15)];
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage(fixture)] });
  const ids = async () => (await panels(page)).map((p) => p.id);

  await rightClick(page, 0.2, 0.15);
  await choose(page, 'Duplicate');
  let list = await panels(page);
  assert.equal(list.length, 4);
  assert.deepEqual(await selectedIds(page), [list[3].id]);
  assert.equal(list[3].name, 'a Copy');

  // Copy enables Paste; pasting adds another copy.
  await rightClick(page, 0.2, 0.15);
  await choose(page, 'Copy');
  await rightClick(page, 0.2, 0.15);
  assert.ok((await menuRows(page)).includes('Paste [Ctrl+V]'));
  await choose(page, 'Paste');
  assert.equal((await panels(page)).length, 5);
  await page.getByTestId('undo').click();
  await page.getByTestId('undo').click();
  assert.deepEqual(await ids(page), ['a', 'b', 'c']);

  // Rotating a wide panel by 90 degrees makes it tall about its centre; reset puts it back.
  await rightClick(page, 0.65, 0.15);
  const before = (await panelOf(page, 'b')).bounds;
  await choose(page, 'Rotate 90° CW');
  const turned = (await panelOf(page, 'b')).bounds;
  assert.ok(turned[3] - turned[1] > before[3] - before[1] * 1.5, 'taller after the turn');
  near((turned[0] + turned[2]) / 2, 0.65, 1e-6, 'same centre');
  await rightClick(page, 0.65, 0.15);
  await choose(page, 'Rotate 90° CCW');
  near((await panelOf(page, 'b')).bounds[3], before[3], 1e-6, 'back');
  await rightClick(page, 0.65, 0.15);
  await choose(page, 'Rotate 90° CW');
  await rightClick(page, 0.65, 0.15);
  await choose(page, 'Reset Rotation (0°)');
  (await panelOf(page, 'b')).bounds.forEach((v, i) => near(v, before[i], 1e-6, 'reset'));

  await rightClick(page, 0.2, 0.15);
  await choose(page, 'Bring to Front');
  assert.deepEqual(await ids(page), ['b', 'c', 'a']);
  await choose2(page, 0.2, 0.15, 'Send to Back');
  assert.deepEqual(await ids(page), ['a', 'b', 'c']);

  // Two free panels group; a right click on one member of the group then selects both and the
  // single-panel entries are gone; Group is off and Ungroup on.
  const b = await at(page, 0.65, 0.15);
  await page.mouse.click(...Object.values(await at(page, 0.2, 0.15)));
  await page.keyboard.down('Shift');
  await page.mouse.click(b.x, b.y);
  await page.keyboard.up('Shift');
  await rightClick(page, 0.65, 0.15);
  const two = await menuRows(page);
  assert.equal(two[0], 'Duplicate [Ctrl+D]');
  assert.ok(two.includes('Group [Ctrl+G]') && two.includes('Ungroup [Ctrl+Shift+G] (off)'));
  await choose(page, 'Group');
  await page.mouse.click(...Object.values(await at(page, 0.2, 0.65))); // select c
  await rightClick(page, 0.65, 0.15);
  assert.deepEqual(await selectedIds(page), ['a', 'b']);
  const grouped = await menuRows(page);
  assert.equal(grouped[0], 'Duplicate [Ctrl+D]');
  assert.ok(grouped.includes('Group [Ctrl+G] (off)') && grouped.includes('Ungroup [Ctrl+Shift+G]'));
  await choose(page, 'Ungroup');
  await page.mouse.click(...Object.values(await at(page, 0.2, 0.65)));
  await rightClick(page, 0.65, 0.15);
  assert.deepEqual(await selectedIds(page), ['b'], 'no group any more');
  await page.keyboard.press('Escape');

  // Lock: the entry turns into Unlock and Delete goes off; unlocking brings both back.
  await choose2(page, 0.2, 0.65, 'Lock Selected');
  assert.equal((await panelOf(page, 'c')).locked, true);
  await rightClick(page, 0.2, 0.65);
  const locked = await menuRows(page);
  assert.ok(locked.includes('Unlock Selected [Ctrl+L]') && locked.includes('Delete [Delete] (off)'));
  await choose(page, 'Unlock Selected');
  assert.equal((await panelOf(page, 'c')).locked, false);

  await choose2(page, 0.2, 0.65, 'Hide');
  assert.deepEqual(await ids(page), ['a', 'b']);
  await choose2(page, 0.65, 0.15, 'Delete');
  assert.deepEqual(await ids(page), ['a']);
  await page.close();
});

async function choose2(page, nx, ny, label) {
  await rightClick(page, nx, ny);
  await choose(page, label);
}

test('the empty-canvas menu, and the menu on a locked page', async () => {
  const fixture = [rectPanel('a', 0.1, 0.1, 0.3, 0.2), rectPanel('h', 0.5, 0.1, 0.3, 0.2, { visible: false }), rectPanel('b', 0.1, 0.5, 0.3, 0.2)];
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage(fixture)] });
  const empty = { nx: 0.75, ny: 0.8 };
  await rightClick(page, empty.nx, empty.ny);
  assert.deepEqual(await menuRows(page), [
    'Paste [Ctrl+V] (off)',
    'Select All Visible [Ctrl+A]',
    '---',
    'Fit Page to View [Ctrl+0]',
    'Toggle Guides [Ctrl+;]',
    'Toggle Rulers [Ctrl+R]',
  ]);
  // A right click outside the page is empty canvas too.
  const s = await stageState(page);
  await page.mouse.click(s.left + 5, s.top + s.height - 5, { button: 'right' });
  assert.equal((await menuRows(page))[1], 'Select All Visible [Ctrl+A]');
  await choose(page, 'Select All Visible');
  assert.deepEqual(await selectedIds(page), ['a', 'b']);

  const pressed = (id) => page.getByTestId(id).getAttribute('aria-pressed');
  const guides = await pressed('guides');
  await choose2(page, empty.nx, empty.ny, 'Toggle Guides');
  assert.notEqual(await pressed('guides'), guides);
  const rulers = await page.getByTestId('ruler-unit').count();
  await choose2(page, empty.nx, empty.ny, 'Toggle Rulers');
  assert.notEqual(await page.getByTestId('ruler-unit').count(), rulers);

  // Fit Page resets a zoomed and panned view.
  const c = await at(page, 0.5, 0.5);
  await page.mouse.move(c.x, c.y);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  await page.waitForFunction(() => document.querySelector('[data-testid="canvas-stage"]').dataset.zoom === '1.12');
  await rightClick(page, 0.98, 0.98);
  await choose(page, 'Fit Page to View');
  const fitted = await stageState(page);
  assert.deepEqual([fitted.zoom, fitted.panX, fitted.panY], [1, 0, 0]);

  await page.close();
});

test('on a locked page only the lock entry and Delete are off', async () => {
  const fixture = [rectPanel('a', 0.1, 0.1, 0.3, 0.2), rectPanel('b', 0.5, 0.1, 0.3, 0.2)];
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage(fixture, { locked: true })] });
  await rightClick(page, 0.2, 0.2);
  assert.deepEqual(await selectedIds(page), ['a']);
  const rows = (await menuRows(page)).filter((r) => r.endsWith('(off)'));
  assert.deepEqual(rows, ['Paste [Ctrl+V] (off)', 'Group [Ctrl+G] (off)', 'Ungroup [Ctrl+Shift+G] (off)', 'Unlock Selected [Ctrl+L] (off)', 'Delete [Delete] (off)']);
  // A disabled entry does nothing and leaves the menu open.
  await page.getByRole('menuitem').filter({ has: page.getByText('Delete', { exact: true }) }).click({ force: true });
  assert.equal(await page.getByRole('menu').count(), 1);
  assert.equal((await panels(page)).length, 2);
  await page.close();
});

test('select all is off on a page without visible panels', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('h', 0.1, 0.1, 0.3, 0.2, { visible: false })])] });
  await rightClick(page, 0.5, 0.5);
  assert.deepEqual((await menuRows(page)).slice(0, 2), ['Paste [Ctrl+V] (off)', 'Select All Visible [Ctrl+A] (off)']);
  await page.close();
});

test('the quick bar sits under the panel, drags by its grip, keeps its place and resets by double-click', async () => {
  const fixture = [rectPanel('a', 0.1, 0.1, 0.3, 0.2, { image: pictureRecord() }), rectPanel('b', 0.5, 0.5, 0.3, 0.2), rectPanel('l', 0.1, 0.5, 0.2, 0.2, { locked: true })];
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage(fixture)] });
  const bar = page.getByTestId('image-quick-bar');
  const select = async (nx, ny) => page.mouse.click(...Object.values(await at(page, nx, ny)));
  assert.equal(await bar.count(), 0);
  await select(0.25, 0.2);
  const s = await stageState(page);
  const under = async (panelBox) => {
    const r = await bar.boundingBox();
    const [x, , w, h] = panelBox;
    near(r.y - s.top, s.page.y + (panelBox[1] + h) * s.page.h + 10, 1, 'top');
    near(r.x - s.left + r.width / 2, s.page.x + (x + w / 2) * s.page.w, 1, 'centred');
  };
  await under([0.1, 0.1, 0.3, 0.2]);
  assert.equal(await page.getByTestId('quick-scale').textContent(), `${Math.round((await panelOf(page, 'a')).imageScale * 100)}%`);

  // A press on the bar neither clears the selection nor starts a marquee.
  await page.getByTestId('quick-scale').click();
  assert.deepEqual(await selectedIds(page), ['a']);
  // Framing and brush toggles show their state; zoom in steps by 1.12.
  const framing = page.getByTestId('quick-framing');
  assert.equal(await framing.textContent(), 'Move Frame');
  await framing.click();
  assert.equal(await framing.textContent(), 'Pan Image');
  await framing.click();
  await page.getByTestId('quick-brush').click();
  assert.equal(await page.getByTestId('quick-brush').getAttribute('aria-pressed'), 'true');
  await page.getByTestId('quick-brush').click();
  const scale = (await panelOf(page, 'a')).imageScale;
  await page.getByTestId('quick-zoom-in').click();
  near((await panelOf(page, 'a')).imageScale, scale * 1.12, 0.002);
  await page.getByTestId('quick-flip-h').click();
  assert.equal(await page.getByTestId('quick-flip-h').getAttribute('aria-pressed'), 'true');
  assert.equal(await quadrantsOf(page, [0.1, 0.1, 0.3, 0.2]), 'tr tl br bl');

  // Drag the grip: the bar follows the pointer, and stays 8 px inside the stage.
  const grip = await page.getByTestId('quick-bar-grip').boundingBox();
  const start = await bar.boundingBox();
  const g = { x: grip.x + grip.width / 2, y: grip.y + grip.height / 2 };
  await page.mouse.move(g.x, g.y);
  await page.mouse.down();
  await page.mouse.move(g.x + 120, g.y + 200, { steps: 8 });
  await page.mouse.up();
  let moved = await bar.boundingBox();
  near(moved.x, start.x + 120, 1);
  near(moved.y, start.y + 200, 1);
  await page.mouse.move(g.x + 120, g.y + 200);
  await page.mouse.down();
  await page.mouse.move(1439, 899, { steps: 4 });
  await page.mouse.up();
  moved = await bar.boundingBox();
  near(moved.x + moved.width, s.left + s.width - 8, 1, 'right edge');
  near(moved.y + moved.height, s.top + s.height - 8, 1, 'bottom edge');
  assert.deepEqual(await selectedIds(page), ['a'], 'the drag was not a canvas gesture');

  // Another panel: the bar keeps its dragged place and offers import without a picture.
  await select(0.65, 0.6);
  const kept = await bar.boundingBox();
  near(kept.x, moved.x, 1, 'same left');
  near(kept.y, moved.y, 1, 'same top');
  assert.equal(await page.getByTestId('quick-import').textContent(), 'Import Image');
  await page.getByTestId('quick-bar-grip').dblclick();
  await under([0.5, 0.5, 0.3, 0.2]);

  // Samples fills the panel and the bar switches to the picture controls.
  await page.getByTestId('quick-samples').click();
  await page.getByTestId('quick-framing').waitFor();
  assert.notEqual((await panelOf(page, 'b')).imageScale, null);

  // Hidden on a locked panel, with two panels, during a marquee, and with another tool.
  await select(0.2, 0.6);
  assert.equal(await bar.count(), 0, 'locked');
  await select(0.65, 0.6);
  const p = await at(page, 0.95, 0.95);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x - 40, p.y - 40, { steps: 4 });
  assert.equal(await bar.count(), 0, 'during the marquee');
  await page.mouse.move(p.x - 3, p.y - 3, { steps: 2 });
  await page.mouse.up();
  await select(0.65, 0.6);
  assert.equal(await bar.count(), 1);
  await page.getByTestId('tool-knife').click();
  assert.equal(await bar.count(), 0, 'knife tool');
  await page.close();
});

test('import through the picker: a PNG becomes the picture, the same file twice loads twice, others are refused', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.1, 0.1, 0.5, 0.4)])] });
  const box = [0.1, 0.1, 0.5, 0.4];
  await page.mouse.click(...Object.values(await at(page, 0.3, 0.3)));
  const pick = async (button, file) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByTestId(button).click()]);
    assert.equal(await chooser.element().evaluate((el) => el.accept), '.png,.jpg,.jpeg,.webp,.bmp,image/png,image/jpeg,image/webp,image/bmp');
    await chooser.setFiles(file);
  };
  await pick('quick-import', pngFile());
  await waitForQuadrants(page, box, 'tl tr bl br');
  // 80 x 60 into a 0.5 x 0.4 box of a B5 page: the cover scale fills the box.
  assert.ok((await panelOf(page, 'a')).imageScale > 0);

  // Flip it, then choose the same file again: a fresh picture arrives, unflipped.
  await page.getByTestId('quick-flip-h').click();
  await waitForQuadrants(page, box, 'tr tl br bl');
  await pick('quick-replace', pngFile());
  await waitForQuadrants(page, box, 'tl tr bl br');
  assert.equal(await page.getByTestId('quick-flip-h').getAttribute('aria-pressed'), null);

  // A text file: the notice names it and the picture stays.
  await pick('quick-replace', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
  const notice = page.getByTestId('canvas-notice');
  assert.equal(await notice.textContent(), 'Unsupported format "notes.txt": only PNG / JPG / WebP / BMP are supported');
  assert.equal(await quadrantsOf(page, box), 'tl tr bl br');
  // A file named as a PNG that is not one is dropped without a word.
  await pick('quick-replace', { name: 'broken.png', mimeType: 'image/png', buffer: Buffer.from('not a png') });
  await page.waitForTimeout(200);
  assert.equal(await quadrantsOf(page, box), 'tl tr bl br');
  // The notice clears itself after a few seconds.
  await notice.waitFor({ state: 'detached', timeout: 6000 });
  assert.deepEqual(errors, []);
  await page.close();
});

/** Drops files onto the stage at a page point as the browser delivers a drop from the desktop. */
async function dropFiles(page, nx, ny, files) {
  const p = await at(page, nx, ny);
  const payload = files.map((f) => ({ name: f.name, type: f.mimeType, data: [...f.buffer] }));
  return page.getByTestId('canvas-stage').evaluate(
    (el, [x, y, list]) => {
      const dt = new DataTransfer();
      for (const f of list) dt.items.add(new File([new Uint8Array(f.data)], f.name, { type: f.type }));
      const fire = (type) => {
        const e = new DragEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: dt });
        el.dispatchEvent(e);
        return e.defaultPrevented;
      };
      return { over: fire('dragover'), dropped: fire('drop') };
    },
    [p.x, p.y, payload],
  );
}

test('files dropped onto the canvas: into the panel under the drop, the first file only, else the selected or first panel', async () => {
  const fixture = [rectPanel('a', 0.05, 0.05, 0.4, 0.3), rectPanel('b', 0.5, 0.05, 0.4, 0.3), rectPanel('c', 0.05, 0.5, 0.4, 0.3)];
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage(fixture)] });
  const scale = async (id) => (await panelOf(page, id)).imageScale;

  const first = await dropFiles(page, 0.7, 0.2, [pngFile(), { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('x') }]);
  assert.deepEqual(first, { over: true, dropped: true });
  await waitForQuadrants(page, [0.5, 0.05, 0.4, 0.3], 'tl tr bl br');
  assert.equal(await page.getByTestId('canvas-notice').count(), 0, 'the second file was not looked at');
  assert.deepEqual([await scale('a'), await scale('c')], [null, null]);

  // A text file is refused by name.
  await dropFiles(page, 0.2, 0.2, [{ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('x') }]);
  assert.match(await page.getByTestId('canvas-notice').textContent(), /^Unsupported format "notes\.txt"/);
  assert.equal(await scale('a'), null);

  // Empty canvas with c selected: into c; with nothing selected: into the first panel.
  await page.mouse.click(...Object.values(await at(page, 0.2, 0.6)));
  await dropFiles(page, 0.7, 0.7, [pngFile()]);
  await waitForQuadrants(page, [0.05, 0.5, 0.4, 0.3], 'tl tr bl br');
  await page.mouse.click(...Object.values(await at(page, 0.7, 0.9)));
  assert.deepEqual(await selectedIds(page), []);
  await dropFiles(page, 0.7, 0.9, [pngFile()]);
  await waitForQuadrants(page, [0.05, 0.05, 0.4, 0.3], 'tl tr bl br');

  // A drag without files is refused.
  const text = await page.getByTestId('canvas-stage').evaluate((el) => {
    const dt = new DataTransfer();
    dt.setData('text/plain', 'hello');
    const e = new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: dt });
    el.dispatchEvent(e);
    return e.defaultPrevented;
  });
  assert.equal(text, false);
  assert.deepEqual(errors, []);
  await page.close();
});
