import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, fixturePage, near, openEditor, panels, rectPanel, stageState } from '../lib/editor.js';

const env = useServedBrowser();

// B5 with 3 mm bleed: 188 x 263 mm, 2220 x 3106 px at 300 dpi.
const FULL_W_PX = 2220;
const ASPECT = 188 / 263;

const twoPanels = () => [rectPanel('a', 0.1, 0.1, 0.2, 0.1), rectPanel('b', 0.5, 0.5, 0.2, 0.2)];

async function openWith(prefs = {}, pagePanels = twoPanels(), extraPages = []) {
  return openEditor(env.browser, env.server, { prefs, pages: [fixturePage(pagePanels), ...extraPages] });
}

async function clickPanel(page, nx, ny) {
  const p = await at(page, nx, ny);
  await page.mouse.click(p.x, p.y);
}

const panelById = async (page, id) => (await panels(page)).find((p) => p.id === id);
const width = (p) => p.bounds[2] - p.bounds[0];
const height = (p) => p.bounds[3] - p.bounds[1];
const selectedIds = async (page) => (await panels(page)).filter((p) => p.selected).map((p) => p.id);

/** The page-normalised width of the bounds of a w x h panel turned by `deg` degrees. */
function turnedWidth(w, h, deg) {
  const r = (deg * Math.PI) / 180;
  return (Math.abs(w * ASPECT * Math.cos(r)) + Math.abs(h * Math.sin(r))) / ASPECT;
}

test('the fixed keys act on the selection: delete, nudge, rotate, scale', async () => {
  const { page, errors } = await openWith();
  await clickPanel(page, 0.2, 0.15);
  assert.deepEqual(await selectedIds(page), ['a']);

  // Nudge: 1 px, 10 px with Shift, by the page's full pixel width.
  await page.keyboard.press('ArrowRight');
  near((await panelById(page, 'a')).bounds[0], 0.1 + 1 / FULL_W_PX, 1e-9, 'nudged right');
  await page.keyboard.press('Shift+ArrowLeft');
  near((await panelById(page, 'a')).bounds[0], 0.1 - 9 / FULL_W_PX, 1e-9, 'nudged left by 10');
  await page.keyboard.press('Shift+ArrowDown');
  near((await panelById(page, 'a')).bounds[1], 0.1 + 10 / 3106, 1e-9, 'nudged down by 10');
  await page.keyboard.press('ArrowUp');
  near((await panelById(page, 'a')).bounds[1], 0.1 + 9 / 3106, 1e-9, 'nudged up');

  // Rotate: "]" +1, Shift+"]" +15, "[" back by 1.
  await page.keyboard.press(']');
  near(width(await panelById(page, 'a')), turnedWidth(0.2, 0.1, 1), 1e-9, 'turned by 1');
  await page.keyboard.press('Shift+]');
  near(width(await panelById(page, 'a')), turnedWidth(0.2, 0.1, 16), 1e-9, 'turned by 15 more');
  await page.keyboard.press('[');
  near(width(await panelById(page, 'a')), turnedWidth(0.2, 0.1, 15), 1e-9, 'turned back by 1');
  await page.keyboard.press('Shift+[');
  near(width(await panelById(page, 'a')), 0.2, 1e-9, 'upright again');

  // Scale: Alt+"=" by 1.05, Alt+"-" back.
  await page.keyboard.press('Alt+Equal');
  near(width(await panelById(page, 'a')), 0.2 * 1.05, 1e-9, 'scaled up');
  await page.keyboard.press('Alt+Minus');
  near(width(await panelById(page, 'a')), 0.2, 1e-9, 'scaled back');

  // Backspace is no binding of the default preset; as a fixed key it deletes the selection.
  await page.keyboard.press('Backspace');
  assert.deepEqual((await panels(page)).map((p) => p.id), ['b']);
  // Nothing selected: the keys change nothing.
  await page.keyboard.press('Backspace');
  await page.keyboard.press('ArrowLeft');
  assert.deepEqual((await panels(page)).map((p) => p.bounds[0]), [0.5]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('select-all, copy and paste need no selection', async () => {
  const hidden = rectPanel('h', 0.1, 0.6, 0.2, 0.2, { visible: false });
  const { page } = await openWith({}, [...twoPanels(), hidden]);
  await page.keyboard.press('Control+a');
  assert.deepEqual(await selectedIds(page), ['a', 'b']);
  await page.keyboard.press('Control+c');
  await page.keyboard.press('Control+v');
  assert.equal((await panels(page)).length, 4);
  // The pasted copies are the selection now.
  assert.equal((await selectedIds(page)).length, 2);
  assert.ok(!(await selectedIds(page)).includes('a'));

  await page.close();
});

test('Escape clears the selection', async () => {
  const { page } = await openWith();
  await page.keyboard.press('Control+a');
  assert.deepEqual(await selectedIds(page), ['a', 'b']);
  await page.keyboard.press('Escape');
  assert.deepEqual(await selectedIds(page), []);
  await page.close();
});

// Per preset: key, what to check. Each row starts from panel a selected and the select tool.
const presetTables = {
  default: [
    ['p', 'tool', 'panel'],
    ['c', 'tool', 'knife'],
    ['Control+d', 'count', 3],
    ['Delete', 'count', 1],
    ['Backspace', 'count', 1], // fixed key: deletes the selection too
    ['Control+=', 'zoom', 1.15],
    ['Control+-', 'zoom', 0.85],
    ['Alt+]', 'turn', 90],
    ['Control+r', 'rulers', false],
    ['PageDown', 'pageLabel', 'P.2'],
  ],
  photoshop: [
    ['u', 'tool', 'panel'],
    ['p', 'tool', 'select'],
    ['Control+j', 'count', 3],
    ['Control+d', 'count', 2],
    ['Backspace', 'count', 1],
    ['Control+=', 'zoom', 1.15],
    ['Alt+[', 'turn', -90],
  ],
  csp: [
    ['o', 'tool', 'select'],
    ['u', 'tool', 'panel'],
    ['k', 'tool', 'knife'],
    ['c', 'tool', 'select'],
    ['Control+d', 'count', 3],
    ['Delete', 'count', 1],
    ['Control+Shift+]', 'order', ['b', 'a']],
  ],
};

for (const [preset, rows] of Object.entries(presetTables)) {
  test(`bound shortcuts of the ${preset} preset`, async () => {
    const { page, errors } = await openWith({ shortcutPreset: preset }, twoPanels(), [fixturePage([], { id: 'page-2', name: 'Second' })]);
    for (const [key, what, want] of rows) {
      if (preset === 'csp' && key === 'o') await page.getByTestId('tool-knife').click();
      await clickPanel(page, 0.2, 0.15);
      await page.keyboard.press(key);
      const s = await stageState(page);
      const list = await panels(page);
      const msg = `${preset}: ${key}`;
      if (what === 'tool') assert.equal(s.tool, want, msg);
      if (what === 'count') assert.equal(list.length, want, msg);
      if (what === 'zoom') assert.equal(s.zoom, want, msg);
      if (what === 'order') assert.deepEqual(list.map((p) => p.id), want, msg);
      if (what === 'turn') near(width(list.find((p) => p.id === 'a')), turnedWidth(0.2, 0.1, want), 1e-9, msg);
      if (what === 'rulers') assert.equal(await page.getByTestId('ruler-unit').count(), 0, msg);
      if (what === 'pageLabel') assert.match(await page.getByTestId('page-label').textContent(), /^P\.2/, msg);
      // Back to the starting point for the next row.
      await page.keyboard.press('Escape');
      if (what === 'count' && want !== 2) await page.keyboard.press('Control+z');
      if (what === 'turn' || what === 'order') await page.keyboard.press('Control+z');
      if (what === 'zoom') await page.keyboard.press('Control+0');
      if (what === 'rulers') await page.keyboard.press('Control+r');
      if (what === 'pageLabel') await page.keyboard.press('PageUp');
      if (what === 'tool') await page.getByTestId('tool-select').click();
      assert.equal((await panels(page)).length, 2, `${msg}: undone`);
    }
    // Undo and redo by the preset's keys.
    await clickPanel(page, 0.2, 0.15);
    await page.keyboard.press('Delete');
    await page.keyboard.press('Backspace');
    assert.equal((await panels(page)).length, 1);
    await page.keyboard.press('Control+z');
    assert.equal((await panels(page)).length, 2);
    await page.keyboard.press(preset === 'csp' ? 'Control+y' : 'Control+Shift+z');
    assert.equal((await panels(page)).length, 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('a custom binding from the stored preferences replaces the preset one', async () => {
  const { page } = await openWith({ shortcuts: { 'tool.panel': 'Shift+Q', 'edit.delete': '' } });
  await page.keyboard.press('p');
  assert.equal((await stageState(page)).tool, 'select');
  await page.keyboard.press('Shift+q');
  assert.equal((await stageState(page)).tool, 'panel');
  await page.getByTestId('tool-select').click();
  // Delete unbound: the fixed key still deletes the selection.
  await clickPanel(page, 0.2, 0.15);
  await page.keyboard.press('Delete');
  assert.deepEqual((await panels(page)).map((p) => p.id), ['b']);
  await page.close();
});

test('on an Apple machine Command is the modifier and Control+A still selects all', async () => {
  const { page: mac } = await openEditorOn('MacIntel');
  await clickPanel(mac, 0.2, 0.15);
  await mac.keyboard.press('Delete');
  assert.equal((await panels(mac)).length, 1);
  await mac.keyboard.press('Control+z'); // Ctrl+Z is no binding on an Apple machine
  assert.equal((await panels(mac)).length, 1);
  await mac.keyboard.press('Meta+z');
  assert.equal((await panels(mac)).length, 2);
  await mac.keyboard.press('Control+a');
  assert.deepEqual(await selectedIds(mac), ['a', 'b']);
  await mac.keyboard.press('Escape');
  await mac.keyboard.press('Meta+a');
  assert.deepEqual(await selectedIds(mac), ['a', 'b']);
  await mac.context().close();
});

async function openEditorOn(platform) {
  const context = await env.browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript((name) => {
    Object.defineProperty(Navigator.prototype, 'platform', { get: () => name });
    Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => ({ platform: 'macOS' }) });
  }, platform);
  const browser = { newPage: (opts) => context.newPage(opts) };
  return openEditor(browser, env.server, { pages: [fixturePage(twoPanels())] });
}

test('typing in a text field triggers no shortcut', async () => {
  const { page } = await openWith();
  await clickPanel(page, 0.2, 0.15);
  await page.getByTestId('tool-knife').click();
  const field = page.getByTestId('gutter-field');
  await field.click();
  await field.press('Control+a');
  await page.keyboard.type('5');
  for (const key of ['v', 'p', 'Delete', 'Backspace', 'ArrowLeft', 'Escape', 'Control+z', 'Control+a']) {
    await field.press(key);
  }
  assert.equal((await stageState(page)).tool, 'knife');
  assert.deepEqual(await selectedIds(page), ['a']);
  assert.deepEqual((await panels(page)).map((p) => p.bounds[0]), [0.1, 0.5]);
  await page.close();
});

test('no shortcut acts while a modal dialog is open', async () => {
  const { page } = await openWith();
  await clickPanel(page, 0.2, 0.15);
  await page.keyboard.press('ArrowRight');
  const before = await panelById(page, 'a');
  // Any dialog marked modal counts, whichever view opened it.
  await page.evaluate(() => {
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    dialog.id = 'test-dialog';
    dialog.innerHTML = '<button type="button">OK</button>';
    document.body.appendChild(dialog);
    dialog.querySelector('button').focus();
  });
  for (const key of ['Control+z', 'Delete', 'Backspace', 'ArrowRight', 'Escape', 'p', 'Control+a', 'Control+=', ']']) {
    await page.keyboard.press(key);
  }
  const s = await stageState(page);
  assert.equal(s.tool, 'select');
  assert.equal(s.zoom, 1);
  assert.deepEqual(await selectedIds(page), ['a']);
  assert.deepEqual(await panelById(page, 'a'), before);
  // Closed again, the same keys act.
  await page.evaluate(() => document.getElementById('test-dialog').remove());
  await page.keyboard.press('Control+z');
  near((await panelById(page, 'a')).bounds[0], 0.1, 1e-9, 'undone after the dialog closed');
  await page.close();
});
