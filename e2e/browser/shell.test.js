import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, drag, fixturePage, openEditor, rectPanel } from '../lib/editor.js';

const env = useServedBrowser();

test('switching the language from the toolbar re-renders the texts at once and is remembered', async () => {
  const { page } = await openEditor(env.browser, env.server);
  const select = page.getByTestId('tool-select');
  assert.match(await select.textContent(), /Select/);
  await page.getByRole('combobox', { name: 'UI Language' }).click();
  await page.getByRole('listbox', { name: 'UI Language' }).getByRole('option', { name: '日本語' }).click();
  assert.doesNotMatch(await select.textContent(), /Select/);
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('brindlex-settings-v1')));
  assert.equal(stored.state.locale, 'ja');
  await page.reload();
  await page.getByTestId('toolbar').waitFor();
  assert.equal(await page.getByRole('combobox', { name: 'UI Language' }).textContent(), '日本語');
  assert.doesNotMatch(await page.getByTestId('tool-select').textContent(), /Select/);
  await page.close();
});

test('each theme recolours the window, and the interface scale sets the root font size', async () => {
  const expected = { dark: 'rgb(15, 17, 21)', 'warm-gray': 'rgb(28, 26, 23)', 'high-contrast': 'rgb(0, 0, 0)', 'light-paper': 'rgb(244, 241, 234)' };
  for (const [theme, bg] of Object.entries(expected)) {
    const { page } = await openEditor(env.browser, env.server, { prefs: { theme, uiScale: 125 } });
    const got = await page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      scale: document.documentElement.dataset.uiScale,
      font: getComputedStyle(document.documentElement).fontSize,
      shell: getComputedStyle(document.querySelector('[data-testid="app-shell"]')).backgroundColor,
      toolbar: getComputedStyle(document.querySelector('[data-testid="toolbar"]')).backgroundColor,
    }));
    assert.deepEqual(got, { theme, scale: '125', font: '20px', shell: bg, toolbar: 'rgb(21, 24, 30)' });
    await page.close();
  }
});

test('a toast shows for 3.2 s after it was last set; a text-less toast event is ignored', async () => {
  const { page } = await openEditor(env.browser, env.server);
  await page.clock.install();
  const toast = page.getByTestId('toast');
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('brindlex:toast', { detail: 42 })));
  assert.equal(await toast.count(), 0);
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('brindlex:toast', { detail: 'Reloaded <b>page.png</b>' })));
  assert.equal(await toast.textContent(), 'Reloaded <b>page.png</b>'); // shown as text, never markup
  await page.clock.runFor(2000);
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('brindlex:toast', { detail: 'Second' })));
  await page.clock.runFor(3000);
  assert.equal(await toast.textContent(), 'Second'); // the second one got its full time
  await page.clock.runFor(300);
  assert.equal(await toast.count(), 0);
  await page.close();
});

test('large tooltips replace the title after 260 ms; a key press hides them and restores the title', async () => {
  const { page } = await openEditor(env.browser, env.server, { prefs: { uiScale: 150 } });
  const redo = page.getByTestId('redo');
  const box = await redo.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const tip = page.getByRole('tooltip');
  await tip.waitFor();
  assert.equal(await tip.textContent(), 'Redo (Ctrl+Shift+Z)');
  assert.equal(await tip.evaluate((el) => getComputedStyle(el).fontSize), '20px');
  assert.equal(await redo.getAttribute('title'), null);
  await page.keyboard.press('a');
  await tip.waitFor({ state: 'detached' });
  assert.equal(await redo.getAttribute('title'), 'Redo (Ctrl+Shift+Z)');
  await page.close();
});

test('the tool buttons show the shape picker or the knife gutter, never both', async () => {
  const { page } = await openEditor(env.browser, env.server);
  const picker = page.getByTestId('shape-picker');
  const gutter = page.getByTestId('knife-gutter');
  assert.deepEqual([await picker.count(), await gutter.count()], [0, 0]);
  await page.getByTestId('tool-panel').click();
  assert.deepEqual([await picker.count(), await gutter.count()], [1, 0]);
  await page.getByTestId('shape-hexagon').click();
  assert.equal(await page.getByTestId('shape-hexagon').getAttribute('aria-pressed'), 'true');
  await page.getByTestId('tool-knife').click();
  assert.deepEqual([await picker.count(), await gutter.count()], [0, 1]);

  const field = page.getByTestId('gutter-field');
  await gutter.getByRole('button', { name: '6', exact: true }).click();
  assert.equal(await field.inputValue(), '6');
  for (const [typed, shown] of [['-3', '0'], ['25', '20'], ['2.5', '2.5']]) {
    await field.fill(typed);
    assert.equal(await field.inputValue(), shown, typed);
  }
  await page.close();
});

test('a recorded edit marks the project dirty in the title; undo and redo follow the history', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.1, 0.1, 0.2, 0.2), rectPanel('b', 0.5, 0.1, 0.2, 0.2)])] });
  // Restoring the snapshot marks the project dirty already.
  assert.equal(await page.title(), '* Untitled — Brindlex');
  const group = page.getByTestId('group');
  const ungroup = page.getByTestId('ungroup');
  assert.equal(await group.isDisabled(), true);
  await drag(page, await at(page, 0.05, 0.05), await at(page, 0.8, 0.35));
  assert.equal(await group.isDisabled(), false);
  await group.click();
  assert.equal(await group.isDisabled(), true); // one top-level item now
  assert.equal(await ungroup.isDisabled(), false);
  await page.getByTestId('undo').click();
  assert.equal(await ungroup.isDisabled(), true);
  assert.equal(await page.getByTestId('redo').isDisabled(), false);
  await page.close();
});

test('the rulers cycle their unit on click and right click, and read the selection', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.1, 0.1, 0.2, 0.2)])] });
  const unit = page.getByTestId('ruler-unit');
  assert.equal(await unit.textContent(), 'MM');
  await unit.click();
  assert.equal(await unit.textContent(), 'CM');
  await page.locator('canvas[data-ruler="x"]').click({ button: 'right' });
  assert.equal(await unit.textContent(), 'IN');
  // Drawn at the device pixel ratio.
  const sizes = await page.locator('canvas[data-ruler="x"]').evaluate((c) => [c.width, c.clientWidth, devicePixelRatio]);
  assert.equal(sizes[0], Math.round(sizes[1] * sizes[2]));
  const p = await at(page, 0.2, 0.2);
  await page.mouse.click(p.x, p.y);
  // 0.1 of the 188 mm full width less the 3 mm bleed is 15.8 mm = 0.62 in; 0.1 of 263 mm less 3 is 0.92 in.
  assert.equal(await page.getByTestId('selection-readout').textContent(), 'X 0.62–2.10 · Y 0.92–2.99 in');
  await page.getByTestId('rulers').click();
  assert.equal(await unit.count(), 0);
  await page.close();
});

test('the left panel: splitter drag follows the interface scale, double click resets, toggling keeps the width', async () => {
  const { page } = await openEditor(env.browser, env.server, { prefs: { uiScale: 150 } });
  const panel = page.getByTestId('left-panel');
  const stored = async () => JSON.parse(await page.evaluate(() => localStorage.getItem('brindlex-settings-v1'))).state.leftPanelWidth;
  assert.equal((await panel.boundingBox()).width, 420); // 280 at 150 %
  const bar = await page.getByTestId('left-splitter').boundingBox();
  const x = bar.x + bar.width / 2;
  const y = bar.y + 200;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 75, y, { steps: 5 });
  assert.equal(await page.evaluate(() => document.body.style.cursor), 'col-resize');
  await page.mouse.move(x + 150, y, { steps: 5 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => document.body.style.cursor), '');
  assert.equal(await stored(), 380); // 150 screen px at 150 % is 100
  assert.equal((await panel.boundingBox()).width, 570);
  await page.getByTestId('left-splitter').dblclick();
  assert.equal(await stored(), 280);
  await page.getByTestId('toggle-left-panel').click();
  assert.equal(await panel.count(), 0);
  await page.getByTestId('toggle-left-panel').click();
  assert.equal((await panel.boundingBox()).width, 420);
  await page.close();
});
