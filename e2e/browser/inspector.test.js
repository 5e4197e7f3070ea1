import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { fixturePage, openEditor, panels, pictureOf, rectPanel, undoEnabled } from '../lib/editor.js';

const env = useServedBrowser();
const undo = (page) => page.getByTestId('undo').click();
const rowNames = (page) =>
  page.getByTestId('layer-tree').locator('[role=treeitem]').evaluateAll((els) => els.map((e) => e.dataset.testid.replace('layer-row-', '')));

/** Drags a range input's thumb from its current place to the fraction `to` of its track. */
async function dragSlider(page, testId, to) {
  const el = page.getByTestId(testId);
  const box = await el.boundingBox();
  const value = Number(await el.inputValue());
  const min = Number(await el.getAttribute('min'));
  const max = Number(await el.getAttribute('max'));
  const from = (value - min) / (max - min);
  const y = box.y + box.height / 2;
  // The thumb is about a height wide; its centre travels that much less than the box.
  const x = (f) => box.x + box.height / 2 + f * (box.width - box.height);
  await page.mouse.move(x(from), y);
  await page.mouse.down();
  await page.mouse.move(x(to), y, { steps: 15 });
  await page.mouse.up();
}

const three = () => [
  rectPanel('a', 0.1, 0.1, 0.2, 0.2, { rotation: 10 }),
  rectPanel('b', 0.4, 0.1, 0.2, 0.2, { rotation: 20 }),
  rectPanel('c', 0.1, 0.5, 0.2, 0.2, { rotation: 30, strokeWidth: 0 }),
];

test('page header: name on Enter, a page number that is not one reverts, a valid one sets', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage(three())] });
  const name = page.getByTestId('page-name');
  await name.fill('Cover');
  await name.press('Enter');
  assert.equal(await name.inputValue(), 'Cover');
  await undo(page);
  assert.equal(await name.inputValue(), 'Fixture');
  assert.equal(await undoEnabled(page), false);

  const num = page.getByTestId('page-number');
  for (const bad of ['0', 'abc', '-']) {
    await num.fill(bad);
    await num.press('Tab');
    assert.equal(await num.inputValue(), '1', bad);
  }
  assert.equal(await undoEnabled(page), false);
  await num.fill('7');
  await num.press('Enter');
  assert.equal(await page.getByTestId('inspector-page-label').textContent(), 'Page 7');
  await page.getByTestId('reset-page-numbers').click();
  assert.equal(await page.getByTestId('inspector-page-label').textContent(), 'Page 1');
  assert.equal(await page.getByTestId('reset-page-numbers').count(), 0);

  // A swatch gives the page its own background; reset returns to the project default.
  await page.getByTestId('background-toggle').click();
  assert.equal(await page.getByTestId('background-badge').textContent(), 'Project Default');
  await page.getByTestId('bg-swatch-nightNavy').click();
  assert.equal(await page.getByTestId('background-badge').textContent(), 'Page Override');
  await page.getByTestId('bg-reset').click();
  assert.equal(await page.getByTestId('background-badge').textContent(), 'Project Default');
  assert.equal(await page.getByTestId('inspector-empty').isVisible(), true);
  assert.deepEqual(errors, []);
  await page.close();
});

test('one panel: a slider drag, a key step and a colour are one undo step each', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.1, 0.1, 0.3, 0.3)])] });
  await page.getByTestId('layer-name-a').click();
  const readout = page.getByTestId('rotation-readout');
  assert.equal(await readout.textContent(), '0°');
  const before = (await panels(page))[0].bounds;

  await dragSlider(page, 'rotation-slider', 0.75);
  const turned = Number((await readout.textContent()).replace('°', ''));
  assert.ok(turned > 60 && turned < 120, `turned to ${turned}`);
  assert.notDeepEqual((await panels(page))[0].bounds, before);
  await undo(page);
  assert.equal(await readout.textContent(), '0°');
  assert.equal(await undoEnabled(page), false, 'the drag was one step');

  await page.getByTestId('stroke-width-slider').focus();
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.getByTestId('stroke-width-readout').textContent(), '3px');
  await undo(page);
  assert.equal(await page.getByTestId('stroke-width-readout').textContent(), '2.5px');
  assert.equal(await undoEnabled(page), false);

  await page.getByTestId('fill-color').fill('#ff0000');
  assert.equal(await page.getByTestId('fill-color').inputValue(), '#ff0000');
  await undo(page);
  assert.equal(await page.getByTestId('fill-color').inputValue(), '#f4f4f5');
  assert.equal(await undoEnabled(page), false);

  // The single panel's memo.
  await page.getByTestId('panel-memo').getByRole('button').click();
  await page.getByTestId('panel-memo-text').fill('check lettering');
  await page.getByTestId('page-name').click();
  assert.equal(await page.getByTestId('layer-row-a').locator('svg.lucide-notebook-pen').count(), 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('several panels: mixed values, one step for all, grouping and the gutter', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage(three())] });
  await page.getByTestId('layer-name-a').click();
  await page.getByTestId('layer-name-b').click({ modifiers: ['Shift'] });
  await page.getByTestId('layer-name-c').click({ modifiers: ['Control'] });
  assert.equal(await page.getByTestId('selected-count').textContent(), '3 items selected');
  assert.equal(await page.getByTestId('rotation-readout').textContent(), 'Mixed');
  assert.equal(await page.getByTestId('stroke-width-readout').textContent(), 'Mixed');
  assert.equal(await page.getByTestId('uniform-gutter').isVisible(), true);
  assert.equal(await page.getByTestId('image-section').count(), 0);

  await dragSlider(page, 'rotation-slider', 0.25);
  const set = await page.getByTestId('rotation-readout').textContent();
  assert.match(set, /^-?\d+°$/);
  await undo(page);
  assert.equal(await page.getByTestId('rotation-readout').textContent(), 'Mixed');
  assert.equal(await undoEnabled(page), false, 'one step for three panels');

  // The first panel has a border: borderless sets 0 on all.
  await page.getByTestId('borderless').click();
  assert.equal(await page.getByTestId('stroke-width-readout').textContent(), '0px');
  assert.equal(await page.getByTestId('borderless').getAttribute('aria-pressed'), 'true');
  await undo(page);

  assert.equal(await page.getByTestId('action-ungroup').isDisabled(), true);
  await page.getByTestId('action-group').click();
  assert.equal(await page.getByTestId('group-name').inputValue(), 'Group 1');
  await page.getByTestId('group-name').fill('  Heroes  ');
  await page.getByTestId('group-name').press('Enter');
  assert.match(await page.getByTestId('layer-row-' + (await groupId(page))).textContent(), /Heroes\(3\)/);
  await page.getByTestId('group-name').fill('   ');
  await page.getByTestId('group-name').press('Tab');
  assert.equal(await page.getByTestId('group-name').inputValue(), 'Heroes');
  assert.equal(await page.getByTestId('action-group').isDisabled(), true);
  await page.getByTestId('action-ungroup').click();
  assert.equal(await page.getByTestId('group-name').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

async function groupId(page) {
  return page.getByTestId('layer-tree').locator('[aria-expanded]').first().evaluate((e) => e.dataset.testid.replace('layer-row-', ''));
}

test('layer tree: nesting, collapse, row lock and hide, hidden-by-parent', async () => {
  const pg = fixturePage(
    [
      rectPanel('a', 0.1, 0.1, 0.2, 0.2, { groupId: 'outer' }),
      rectPanel('b', 0.4, 0.1, 0.2, 0.2, { groupId: 'inner' }),
      rectPanel('loose', 0.1, 0.5, 0.2, 0.2),
    ],
    {
      groups: [
        { id: 'outer', name: 'Outer', childIds: ['a', 'inner'], parentGroupId: null },
        { id: 'inner', name: 'Inner', childIds: ['b'], parentGroupId: 'outer' },
      ],
      bubbles: [],
    },
  );
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [pg] });
  assert.deepEqual(await rowNames(page), ['outer', 'a', 'inner', 'b', 'loose']);
  await page.getByTestId('layer-chevron-outer').click();
  assert.deepEqual(await rowNames(page), ['outer', 'loose']);
  await page.getByTestId('layer-name-loose').click();
  assert.deepEqual(await rowNames(page), ['outer', 'loose'], 'collapse survives selecting');
  await page.getByTestId('layer-chevron-outer').click();

  await page.getByTestId('layer-vis-outer').click();
  assert.equal(await page.getByTestId('layer-hidden-count').textContent(), '2 hidden');
  assert.equal(await page.getByTestId('layer-vis-b').getAttribute('aria-label'), 'Hidden by parent group');
  assert.equal(await page.getByTestId('layer-vis-outer').getAttribute('aria-label'), 'Show');
  await page.getByTestId('layer-vis-outer').click();
  assert.equal(await page.getByTestId('layer-hidden-count').count(), 0);

  await page.getByTestId('layer-lock-inner').click();
  assert.equal(await page.getByTestId('layer-lock-inner').getAttribute('aria-label'), 'Unlock Item / Group');
  assert.equal(await page.getByTestId('layer-lock-b').getAttribute('aria-label'), 'Locked by parent group or page');
  // Row buttons do not select the row.
  assert.deepEqual((await panels(page)).filter((p) => p.selected).map((p) => p.id), ['loose']);

  await page.getByTestId('page-lock').click();
  for (const id of ['outer', 'a', 'loose']) assert.equal(await page.getByTestId(`layer-lock-${id}`).isDisabled(), true, id);
  assert.equal(await page.getByTestId('selection-lock').isDisabled(), true);
  assert.equal(await page.getByTestId('layer-lock-a').getAttribute('aria-label'), 'Locked by parent group or page');

  // A group click selects its leaves.
  await page.getByTestId('page-lock').click();
  await page.getByTestId('layer-name-inner').click();
  assert.deepEqual((await panels(page)).filter((p) => p.selected).map((p) => p.id), ['b']);
  assert.equal(await page.getByTestId('layer-row-inner').getAttribute('aria-selected'), 'true');
  assert.deepEqual(errors, []);
  await page.close();
});

async function menu(page, rowId) {
  await page.getByTestId(`layer-row-${rowId}`).click({ button: 'right' });
  return page.getByRole('menu');
}

/** A menu entry by its label alone (its accessible name also holds the shortcut). */
const entry = (m, label) =>
  m.getByRole('menuitem').filter({ has: m.page().locator('span.flex-1').getByText(label, { exact: true }) });

async function choose(page, rowId, label) {
  const m = await menu(page, rowId);
  await entry(m, label).click();
  await m.waitFor({ state: 'detached' });
}

test('layer menu: every entry runs its command', async () => {
  const pg = fixturePage([
    rectPanel('a', 0.1, 0.1, 0.3, 0.3, { image: pictureOf() }),
    rectPanel('b', 0.5, 0.1, 0.3, 0.3),
  ]);
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [pg] });
  const m = await menu(page, 'a');
  const labels = await m.getByRole('menuitem').evaluateAll((els) => els.map((e) => e.textContent));
  assert.deepEqual(labels.map((l) => l.replace(/(Ctrl|⌘)\S*$|Delete$|Alt\+\S+$/, '')), [
    'Import / Replace Image...',
    'Load Sample Render',
    'Auto-Cover Panel',
    'Rotate Image 90° CW',
    'Rotate Image 90° CCW',
    'Flip Image Horizontal',
    'Flip Image Vertical',
    'Reset Image Transform',
    'Remove Image',
    'Edit Vertices',
    'Hide',
    'Lock Item / Group',
    'Duplicate',
    'Copy',
    'Rotate 90° CW',
    'Rotate 90° CCW',
    'Reset Rotation (0°)',
    'Bring to Front',
    'Send to Back',
    'Group',
    'Ungroup',
    'Delete',
  ]);
  await page.keyboard.press('Escape');
  await m.waitFor({ state: 'detached' });
  // The right-click selected the row.
  assert.deepEqual((await panels(page)).filter((p) => p.selected).map((p) => p.id), ['a']);

  const field = (k) => page.getByTestId(`image-${k}`);
  await choose(page, 'a', 'Rotate Image 90° CW');
  assert.equal(await field('rotation').inputValue(), '90');
  await choose(page, 'a', 'Rotate Image 90° CCW');
  assert.equal(await field('rotation').inputValue(), '0');
  await choose(page, 'a', 'Flip Image Horizontal');
  assert.equal(await page.getByTestId('image-flip-h').getAttribute('aria-pressed'), 'true');
  await choose(page, 'a', 'Flip Image Vertical');
  assert.equal(await page.getByTestId('image-flip-v').getAttribute('aria-pressed'), 'true');
  await choose(page, 'a', 'Reset Image Transform');
  assert.equal(await page.getByTestId('image-flip-h').getAttribute('aria-pressed'), 'false');
  await field('scale').fill('50');
  await field('scale').press('Enter');
  await choose(page, 'a', 'Auto-Cover Panel');
  assert.ok(Number(await field('scale').inputValue()) >= 100);
  await choose(page, 'a', 'Remove Image');
  assert.equal(await page.getByTestId('image-import').isVisible(), true);
  await choose(page, 'a', 'Load Sample Render');
  assert.equal(await page.getByTestId('image-name').textContent(), 'action-hero-render.png');
  const chooser = page.waitForEvent('filechooser');
  await choose(page, 'a', 'Import / Replace Image...');
  assert.equal((await chooser).element() !== null, true);

  await choose(page, 'a', 'Edit Vertices');
  assert.equal(await page.getByTestId('vertex-banner').isVisible(), true);
  await page.getByTestId('vertex-done').click();
  await choose(page, 'a', 'Hide');
  assert.equal(await page.getByTestId('layer-vis-a').getAttribute('aria-label'), 'Show');
  assert.equal(await entry(await menu(page, 'a'), 'Edit Vertices').getAttribute('aria-disabled'), 'true');
  await page.keyboard.press('Escape');
  await choose(page, 'a', 'Show');
  await choose(page, 'a', 'Lock Item / Group');
  assert.equal(await page.getByTestId('layer-lock-a').getAttribute('aria-label'), 'Unlock Item / Group');
  await choose(page, 'a', 'Unlock Item / Group');

  await choose(page, 'a', 'Rotate 90° CW');
  assert.equal(await page.getByTestId('rotation-readout').textContent(), '90°');
  await choose(page, 'a', 'Rotate 90° CCW');
  assert.equal(await page.getByTestId('rotation-readout').textContent(), '0°');
  await choose(page, 'a', 'Rotate 90° CW');
  await choose(page, 'a', 'Reset Rotation (0°)');
  assert.equal(await page.getByTestId('rotation-readout').textContent(), '0°');

  await choose(page, 'a', 'Bring to Front');
  assert.deepEqual(await rowNames(page), ['b', 'a']);
  await choose(page, 'a', 'Send to Back');
  assert.deepEqual(await rowNames(page), ['a', 'b']);

  await choose(page, 'a', 'Duplicate');
  assert.equal((await panels(page)).length, 3);
  const copyId = (await panels(page)).find((p) => p.selected).id;
  await choose(page, copyId, 'Delete');
  assert.equal((await panels(page)).length, 2);
  await choose(page, 'a', 'Copy');
  await page.getByTestId('canvas-stage').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+V');
  assert.equal((await panels(page)).length, 3, 'the copy pastes');
  await undo(page);

  // Group needs two selection units: Ctrl-click adds b, the right-click keeps both.
  await page.getByTestId('layer-name-a').click();
  await page.getByTestId('layer-name-b').click({ modifiers: ['Control'] });
  assert.equal(await entry(await menu(page, 'a'), 'Ungroup').getAttribute('aria-disabled'), 'true');
  await entry(page.getByRole('menu'), 'Group').click();
  const g = await groupId(page);
  const gm = await menu(page, g);
  assert.equal(await gm.getByRole('menuitem', { name: 'Load Sample Render' }).count(), 0);
  assert.equal(await gm.getByRole('menuitem', { name: 'Edit Vertices' }).count(), 0);
  await entry(gm, 'Ungroup').click();
  assert.equal(await page.getByTestId(`layer-row-${g}`).count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('image, print-check and pop-out sections', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, {
    pages: [fixturePage([rectPanel('a', 0.2, 0.2, 0.3, 0.3), rectPanel('full', 0, 0, 1, 0.4, { image: { ...pictureOf(), scale: 6 } })])],
  });
  await page.getByTestId('layer-name-full').click();
  const scale = page.getByTestId('image-scale');
  assert.equal(await scale.inputValue(), '600');
  assert.equal(await page.getByTestId('image-scale-slider').inputValue(), '400');
  assert.equal(await page.getByTestId('print-bleed').isVisible(), true);

  // The field keeps half-typed text while focused; a text that is no number reverts.
  await scale.click();
  await scale.press('Control+A');
  await page.keyboard.type('-');
  assert.equal(await scale.inputValue(), '-');
  await page.keyboard.type('1.');
  assert.equal(await scale.inputValue(), '-1.');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Tab');
  assert.equal(await scale.inputValue(), '600');
  assert.equal(await undoEnabled(page), false);
  await scale.fill('50');
  await scale.press('Enter');
  assert.equal(await scale.inputValue(), '50');
  await undo(page);
  assert.equal(await scale.inputValue(), '600');
  assert.equal(await undoEnabled(page), false);
  await page.getByTestId('image-rotation').fill('270');
  await page.getByTestId('image-rotation').press('Enter');
  assert.equal(await page.getByTestId('image-rotation').inputValue(), '-90');
  await page.getByTestId('image-offsetX').fill('');
  await page.getByTestId('image-offsetX').press('Enter');
  await dragSlider(page, 'image-rotation-slider', 0.5);
  assert.equal(await page.getByTestId('image-rotation').inputValue(), '0');
  await page.getByTestId('image-mode-pan').click();
  assert.equal(await page.getByTestId('image-mode-pan').getAttribute('aria-pressed'), 'true');

  // A panel without an image: samples, and only "Print Ready".
  await page.getByTestId('layer-name-a').click();
  assert.equal(await page.getByTestId('print-ready').isVisible(), true);
  assert.equal(await page.getByTestId('print-low-dpi').count(), 0);
  assert.equal(await page.getByTestId('brush-toggle').count(), 0);
  await page.getByTestId('image-sample-2').click();
  assert.equal(await page.getByTestId('image-name').textContent(), 'cyber-alley-02.png');

  // An unsupported file is refused with the message; nothing changes.
  await page.getByTestId('picker-panel').setInputFiles({ name: 'anim.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
  assert.match(await page.getByTestId('inspector-message').textContent(), /Unsupported format "anim\.gif"/);
  assert.equal(await page.getByTestId('image-name').textContent(), 'cyber-alley-02.png');

  // Cut-out: sample, toggle, fields, flip, removal.
  await page.getByTestId('cutout-sample-1').click();
  assert.equal(await page.getByTestId('cutout-name').textContent(), 'hero-cutout.png');
  const toggle = page.getByTestId('cutout-toggle');
  const on = await toggle.textContent();
  await toggle.click();
  assert.notEqual(await toggle.textContent(), on);
  await page.getByTestId('cutout-offsetX').fill('25');
  await page.getByTestId('cutout-offsetX').press('Enter');
  assert.equal(await page.getByTestId('cutout-offsetX').inputValue(), '25');
  await page.getByTestId('cutout-flip-h').click();
  assert.equal(await page.getByTestId('cutout-flip-h').getAttribute('aria-pressed'), 'true');
  await page.getByTestId('cutout-remove').click();
  assert.equal(await page.getByTestId('cutout-import').isVisible(), true);

  // Brush mode: eraser switch and the radius slider (one step per drag).
  await page.getByTestId('brush-toggle').click();
  assert.equal(await page.getByTestId('brush-toggle').textContent(), 'Done Painting');
  await page.getByTestId('brush-erase').click();
  assert.equal(await page.getByTestId('brush-erase').getAttribute('aria-pressed'), 'true');
  const size = await page.getByTestId('brush-size-readout').textContent();
  await dragSlider(page, 'brush-size', 1);
  assert.equal(await page.getByTestId('brush-size-readout').textContent(), '12.0%');
  assert.notEqual(size, '12.0%');
  await page.getByTestId('brush-toggle').click();
  assert.equal(await page.getByTestId('brush-erase').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

// A 1×1 PNG, as a file picked from disk.
const onePixelPng = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

async function pickFile(page, opener, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByTestId(opener).click()]);
  await chooser.setFiles(file);
}

test('page background: image picker, favourites, saved swatches, apply to all and reset, one undo step each', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, {
    pages: [fixturePage(three()), fixturePage([], { id: 'page-two', name: 'Two' })],
  });
  const bg = page.getByTestId('inspector-background');
  const badge = page.getByTestId('background-badge');
  await page.getByTestId('background-toggle').click();

  // A picked picture becomes the page's image and a favourite; undo takes only the image back.
  await pickFile(page, 'bg-pick-image', { name: 'dots.png', mimeType: 'image/png', buffer: onePixelPng });
  await page.getByTestId('bg-clear-image').waitFor();
  assert.equal(await badge.textContent(), 'Page Override');
  assert.equal(await bg.getByRole('button', { name: 'Cover', exact: true }).getAttribute('aria-pressed'), 'true');
  const favourite = bg.getByRole('button', { name: 'dots.png', exact: true });
  assert.equal(await favourite.count(), 1);
  await undo(page);
  assert.equal(await page.getByTestId('bg-clear-image').count(), 0);
  assert.equal(await badge.textContent(), 'Project Default');
  assert.equal(await undoEnabled(page), false, 'the pick was one step');

  // An unsupported file changes nothing.
  await pickFile(page, 'bg-pick-image', { name: 'anim.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
  assert.equal(await page.getByTestId('bg-clear-image').count(), 0);
  assert.equal(await undoEnabled(page), false);

  // The favourite puts the picture back in one step; picking the same file again adds no second favourite.
  await favourite.click();
  await page.getByTestId('bg-clear-image').waitFor();
  await bg.getByRole('button', { name: 'Contain', exact: true }).click();
  await undo(page);
  assert.equal(await bg.getByRole('button', { name: 'Cover', exact: true }).getAttribute('aria-pressed'), 'true');
  await pickFile(page, 'bg-pick-image', { name: 'dots.png', mimeType: 'image/png', buffer: onePixelPng });
  assert.equal(await favourite.count(), 1);
  await undo(page);
  await undo(page);
  assert.equal(await undoEnabled(page), false);
  // Removing the favourite is not a document edit.
  await favourite.hover();
  await bg.getByRole('button', { name: '× dots.png' }).click();
  assert.equal(await favourite.count(), 0);
  assert.equal(await undoEnabled(page), false);

  // Saved swatches: save the current colour once, apply it from the list, remove it.
  await page.getByTestId('bg-swatch-nightNavy').click();
  const navy = (await page.getByTestId('bg-color').inputValue()).toUpperCase();
  await page.getByTestId('bg-save-swatch').click();
  await page.getByTestId('bg-save-swatch').click();
  const saved = bg.getByRole('button', { name: navy, exact: true });
  assert.equal(await saved.count(), 1, 'a colour is saved once');
  await undo(page);
  assert.equal(await undoEnabled(page), false, 'saving a swatch is not a document edit');
  assert.notEqual((await page.getByTestId('bg-color').inputValue()).toUpperCase(), navy);
  await saved.click();
  assert.equal((await page.getByTestId('bg-color').inputValue()).toUpperCase(), navy);
  await undo(page);
  assert.equal(await undoEnabled(page), false);
  await saved.hover();
  await bg.getByRole('button', { name: `× ${navy}` }).click();
  assert.equal(await saved.count(), 0);

  // Apply to All Pages makes the colour the project default for every page; one undo takes it back.
  await page.getByTestId('bg-swatch-nightNavy').click();
  await page.getByTestId('bg-apply-all').click();
  assert.equal(await badge.textContent(), 'Project Default');
  assert.equal((await page.getByTestId('bg-color').inputValue()).toUpperCase(), navy);
  await page.getByTestId('page-chip').nth(1).click();
  await page.getByTestId('inspector-page-label').filter({ hasText: 'Page 2' }).waitFor();
  assert.equal(await badge.textContent(), 'Project Default');
  assert.equal((await page.getByTestId('bg-color').inputValue()).toUpperCase(), navy);
  // Undo returns to the page the step was made on, with its own colour again.
  await undo(page);
  await page.getByTestId('inspector-page-label').filter({ hasText: 'Page 1' }).waitFor();
  assert.equal(await badge.textContent(), 'Page Override', 'the swatch step stays');
  assert.equal((await page.getByTestId('bg-color').inputValue()).toUpperCase(), navy);
  await page.getByTestId('page-chip').nth(1).click();
  await page.getByTestId('inspector-page-label').filter({ hasText: 'Page 2' }).waitFor();
  assert.notEqual((await page.getByTestId('bg-color').inputValue()).toUpperCase(), navy);
  await page.getByTestId('page-chip').nth(0).click();
  await page.getByTestId('inspector-page-label').filter({ hasText: 'Page 1' }).waitFor();

  // Reset to Default: one step, and undo brings the page's own colour back.
  await page.getByTestId('bg-reset').click();
  assert.equal(await badge.textContent(), 'Project Default');
  assert.equal(await page.getByTestId('bg-reset').count(), 0);
  await undo(page);
  assert.equal(await badge.textContent(), 'Page Override');
  assert.equal((await page.getByTestId('bg-color').inputValue()).toUpperCase(), navy);
  assert.deepEqual(errors, []);
  await page.close();
});

test('uniform gutter: horizontal and vertical each space the selection in one undo step', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage(three())] });
  const bounds = async () => Object.fromEntries((await panels(page)).map((p) => [p.id, p.bounds]));
  const start = await bounds();
  for (const [button, second, moved] of [
    ['gutter-h', 'b', (a, o) => a.b[0] !== o.b[0] || a.a[2] !== o.a[2]],
    ['gutter-v', 'c', (a, o) => a.c[1] !== o.c[1] || a.a[3] !== o.a[3]],
  ]) {
    await page.getByTestId('layer-name-a').click();
    await page.getByTestId(`layer-name-${second}`).click({ modifiers: ['Control'] });
    await page.getByTestId(button).click();
    const after = await bounds();
    assert.ok(moved(after, start), `${button} moved the panels: ${JSON.stringify(after)}`);
    await undo(page);
    assert.deepEqual(await bounds(), start, button);
    assert.equal(await undoEnabled(page), false, `${button} is one step`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});
