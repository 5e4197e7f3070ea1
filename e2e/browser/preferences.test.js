// The preferences dialog driven with real input, without the core: each tab's controls
// change what they should in the running editor, and a change storage refuses says so.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, fixturePage, openEditor, rectPanel, settledPixelAt, stageState } from '../lib/editor.js';
import { rgbPng } from '../lib/png.js';

const env = useServedBrowser();

const twoPanels = () => fixturePage([rectPanel('a', 0.1, 0.1, 0.3, 0.2), rectPanel('b', 0.5, 0.5, 0.3, 0.2)]);

async function openPrefs(page, opener = 'preferences-open') {
  await page.getByTestId(opener).click();
  await page.getByTestId('preferences-dialog').waitFor();
}

const isOpen = async (page) => (await page.getByTestId('preferences-dialog').count()) === 1;
const tab = (page, id) => page.getByTestId(`prefs-tab-${id}`).click();
const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('brindlex-settings-v1')).state);
const pressed = (page, testId) => page.getByTestId(testId).getAttribute('aria-pressed');
const bindingOf = (page, action) => page.getByTestId(`prefs-shortcut-${action}`).textContent();

/** A file for a file chooser: a noisy PNG, so its data URL is as large as its side asks. */
function pngFile(name, side = 8, seed = 1) {
  let n = seed;
  const next = () => (n = (n * 1103515245 + 12345) & 0x7fffffff) % 256;
  return { name, mimeType: 'image/png', buffer: rgbPng(side, side, () => [next(), next(), next()]) };
}

async function choose(page, opener, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByTestId(opener).click()]);
  await chooser.setFiles(file);
}

test('the toolbar opens it on its tab, closing keeps the tab, and only Escape or its shortcut close it by key', async () => {
  const { page, errors } = await openEditor(env.browser, env.server);
  assert.equal(await page.getByTestId('about-open').getAttribute('title'), 'About'); // no core, no version
  assert.equal(await page.getByTestId('preferences-open').getAttribute('title'), 'Preferences (Ctrl+,)');

  await openPrefs(page, 'about-open');
  assert.equal(await page.getByTestId('prefs-tab-about').getAttribute('aria-selected'), 'true');
  // Without the core: the page's own name and version.
  assert.equal(await page.getByTestId('prefs-about-name').textContent(), 'Brindlex');
  assert.equal(await page.getByTestId('prefs-about-version').textContent(), 'v0.1.0');
  await page.getByTestId('prefs-close').click();
  assert.equal(await isOpen(page), false);

  // Reopened from the preferences button: the same tab as before.
  await openPrefs(page);
  assert.equal(await page.getByTestId('prefs-tab-about').getAttribute('aria-selected'), 'true');
  await tab(page, 'layout');
  // Escape typed in a field leaves the dialog open; after a click on the tab list it closes.
  await page.getByTestId('prefs-default-gutter').click();
  await page.keyboard.press('Escape');
  assert.equal(await isOpen(page), true);
  await tab(page, 'layout');
  await page.keyboard.press('Escape');
  assert.equal(await isOpen(page), false);

  // The shortcut opens and closes it; other shortcuts do nothing while it is open.
  await page.keyboard.press('Control+,');
  assert.equal(await isOpen(page), true);
  assert.equal(await page.getByTestId('prefs-tab-layout').getAttribute('aria-selected'), 'true');
  await page.keyboard.press('p');
  assert.equal((await stageState(page)).tool, 'select');
  await page.keyboard.press('Control+,');
  assert.equal(await isOpen(page), false);

  // The backdrop and the footer button close it too.
  await openPrefs(page);
  await page.mouse.click(5, 300);
  assert.equal(await isOpen(page), false);
  await openPrefs(page);
  await page.getByTestId('prefs-close-footer').click();
  assert.equal(await isOpen(page), false);

  // "Choose Folder..." without the core changes nothing and shows nothing.
  await openPrefs(page);
  await tab(page, 'general');
  await page.getByTestId('prefs-choose-folder').click();
  assert.equal(await page.getByTestId('prefs-project-dir').textContent(), 'System default / last used folder');
  assert.equal(await page.getByTestId('prefs-clear-folder').count(), 0);
  assert.equal(await page.locator('[role="status"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the general tab: language, theme and scale change the running editor at once; the defaults reach the new-project dialog', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { prefs: { locale: 'en' } });
  await openPrefs(page);

  await page.getByTestId('prefs-language-ja').click();
  assert.equal(await page.getByRole('dialog').locator('h2').textContent(), '環境設定');
  assert.equal(await page.getByTestId('prefs-tab-shortcuts').textContent(), 'キーボードショートカット');
  assert.equal(await page.getByTestId('ui-language').textContent(), '日本語');
  assert.equal(await pressed(page, 'prefs-language-ja'), 'true');
  await page.getByTestId('prefs-language-en').click();
  assert.equal(await page.getByRole('dialog').locator('h2').textContent(), 'Preferences');

  const colours = () =>
    page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      window: getComputedStyle(document.querySelector('[data-testid="app-shell"]')).backgroundColor,
      dialog: getComputedStyle(document.querySelector('[role="dialog"]')).backgroundColor,
    }));
  assert.deepEqual(await colours(), { theme: 'dark', window: 'rgb(15, 17, 21)', dialog: 'rgb(26, 29, 36)' });
  await page.getByTestId('prefs-theme-light-paper').click();
  assert.deepEqual(await colours(), { theme: 'light-paper', window: 'rgb(244, 241, 234)', dialog: 'rgb(255, 255, 255)' });
  await page.getByTestId('prefs-theme-warm-gray').click();
  assert.deepEqual(await colours(), { theme: 'warm-gray', window: 'rgb(28, 26, 23)', dialog: 'rgb(45, 41, 36)' });

  await page.getByTestId('prefs-scale-130').click();
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).fontSize), '20.8px');
  await page.getByTestId('prefs-large-tooltips').click();
  await page.getByTestId('prefs-direction-ltr').click();
  assert.equal(await pressed(page, 'prefs-direction-ltr'), 'true');
  await page.getByTestId('prefs-default-preset').selectOption('a4');
  // Presets offered: every page size except "custom".
  const options = await page.getByTestId('prefs-default-preset').locator('option').evaluateAll((os) => os.map((o) => o.value));
  assert.equal(options.includes('custom'), false);
  assert.equal(options.length, 14);

  assert.deepEqual(
    await stored(page).then((s) => [s.locale, s.theme, s.uiScale, s.largeTooltips, s.readingDirection, s.defaultPreset]),
    ['en', 'warm-gray', 130, false, 'ltr', 'a4'],
  );

  await tab(page, 'layout');
  await page.getByTestId('prefs-default-bleed').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('5');
  await page.keyboard.press('Escape');
  await page.getByTestId('prefs-tab-layout').click();
  await page.keyboard.press('Escape');
  await page.getByTestId('new-project').click();
  assert.equal(await page.getByTestId('page-setup-preset').inputValue(), 'a4');
  assert.equal(await page.getByTestId('page-setup-bleed').inputValue(), '5');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the layout tab: typed limits, switches the canvas and toolbar follow, and the threshold select', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { prefs: { dpiWarningThreshold: 200 } });
  await openPrefs(page);
  await tab(page, 'layout');
  const gutter = page.getByTestId('prefs-default-gutter');

  // Every keystroke stores: 25 is limited to 20, an emptied field is 0.
  await gutter.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('25');
  assert.equal((await stored(page)).defaultGutterMm, 20);
  assert.equal(await gutter.inputValue(), '20');
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  assert.equal((await stored(page)).defaultGutterMm, 0);
  await page.keyboard.type('2.5');
  assert.equal((await stored(page)).defaultGutterMm, 2.5);
  const bleed = page.getByTestId('prefs-default-bleed');
  await bleed.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('12');
  assert.equal((await stored(page)).defaultBleedMm, 10);

  // A stored threshold that is no option stays until one is picked.
  const dpi = page.getByTestId('prefs-dpi-threshold');
  assert.equal(await dpi.inputValue(), '200');
  assert.equal((await stored(page)).dpiWarningThreshold, 200); // still in force after the writes above
  await dpi.selectOption('600');
  assert.equal((await stored(page)).dpiWarningThreshold, 600);
  assert.equal(await dpi.locator('option').count(), 3);

  await page.getByTestId('prefs-smart-snap').click();
  await page.getByTestId('prefs-show-guides').click();
  await page.getByTestId('prefs-corner-proportional').click();
  const s = await stored(page);
  assert.deepEqual([s.smartSnap, s.showGuides, s.proportionalCornerScale], [false, false, true]);
  assert.match(await page.getByTestId('prefs-corner-free').locator('xpath=..').textContent(), /\(Alt = From center\)/);

  await page.getByTestId('prefs-close').click();
  assert.equal(await pressed(page, 'smart-snap'), 'false');
  assert.equal(await pressed(page, 'guides'), 'false');
  await page.getByTestId('tool-knife').click();
  assert.equal(await page.getByTestId('gutter-field').inputValue(), '2.5');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the project default background: each change is one undoable edit the canvas shows', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage([])] });
  const centre = await at(page, 0.5, 0.5);
  assert.deepEqual(await settledPixelAt(page, centre.x, centre.y, [255, 255, 255]), [255, 255, 255]);
  await openPrefs(page);
  await tab(page, 'layout');

  await page.getByTestId('prefs-bg-swatch-flashbackBlack').click();
  assert.equal(await pressed(page, 'prefs-bg-swatch-flashbackBlack'), 'true');
  await page.getByTestId('prefs-bg-save-swatch').click();
  await page.getByTestId('prefs-bg-swatch-warmPaper').click();
  await page.getByTestId('prefs-bg-saved-swatch-#111111').click();
  assert.deepEqual((await stored(page)).savedColorSwatches, ['#111111']);

  // The same picture chosen twice: one favourite; its fit and opacity can then be set.
  const picture = pngFile('paper.png', 8, 7);
  await choose(page, 'prefs-bg-pick-image', picture);
  await page.getByTestId('prefs-bg-fit-tile').waitFor();
  await choose(page, 'prefs-bg-pick-image', picture);
  await page.getByTestId('prefs-bg-fit-tile').click();
  await page.getByTestId('prefs-bg-opacity').focus();
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.getByTestId('prefs-bg-opacity-value').textContent(), '90%');
  assert.equal((await stored(page)).favoriteBackgroundImages.length, 1);
  // An unsupported file is ignored without a word.
  await choose(page, 'prefs-bg-pick-image', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hi') });
  assert.equal(await page.getByTestId('prefs-bg-favourite').count(), 1);
  await page.getByTestId('prefs-bg-clear-image').click();
  assert.equal(await page.getByTestId('prefs-bg-fit-tile').count(), 0);

  await page.getByTestId('prefs-close').click();
  assert.deepEqual(await settledPixelAt(page, centre.x, centre.y, [17, 17, 17]), [17, 17, 17]);
  // Edits: black, warm paper, saved black, picture, same picture, tile, two opacity steps, clear.
  let undos = 0;
  while (!(await page.getByTestId('undo').isDisabled())) {
    await page.getByTestId('undo').click();
    undos++;
  }
  assert.equal(undos, 9);
  assert.deepEqual(await settledPixelAt(page, centre.x, centre.y, [255, 255, 255]), [255, 255, 255]);
  // Preferences are no document edits: the saved swatch and the favourite stay.
  assert.equal((await stored(page)).savedColorSwatches.length, 1);
  assert.equal((await stored(page)).favoriteBackgroundImages.length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the assets tab stores both choices', async () => {
  const { page } = await openEditor(env.browser, env.server);
  await openPrefs(page);
  await tab(page, 'assets');
  await page.getByTestId('prefs-sync-notify').check();
  await page.getByTestId('prefs-drop-link').check();
  const s = await stored(page);
  assert.deepEqual([s.syncMode, s.externalDropAction], ['notify', 'link']);
  await page.getByTestId('prefs-sync-auto').check();
  assert.equal((await stored(page)).syncMode, 'auto');
  await page.close();
});

test('the stamp presets: save, update, new, default and delete, with the editor kept across closing', async () => {
  const { page, errors } = await openEditor(env.browser, env.server);
  await openPrefs(page);
  await tab(page, 'export');
  await choose(page, 'prefs-stamp-pick', pngFile('logo.final.png'));
  await page.getByTestId('prefs-stamp-position-top-left').click();
  await page.getByTestId('prefs-stamp-scale').focus();
  await page.keyboard.press('ArrowRight');
  await page.getByTestId('prefs-stamp-opacity').focus();
  await page.keyboard.press('ArrowLeft');
  await page.getByTestId('prefs-stamp-save').click();
  const rows = page.getByTestId('prefs-stamp-row');
  assert.equal(await rows.count(), 1);
  assert.match(await rows.first().textContent(), /logo\.final.*top-left · 15% · 80%/);

  // The editor now edits that preset: a second save updates it.
  await page.getByTestId('prefs-stamp-name').fill('Circle');
  await page.getByTestId('prefs-stamp-save').click();
  let presets = (await stored(page)).exportStampPresets;
  assert.deepEqual(
    presets.map((p) => [p.name, p.position, p.scalePct, p.opacity, p.marginPct]),
    [['Circle', 'top-left', 15, 0.8, 3]],
  );

  // Closing keeps the editor's fields.
  await page.keyboard.press('Escape');
  await openPrefs(page);
  assert.equal(await page.getByTestId('prefs-stamp-name').inputValue(), 'Circle');
  assert.equal(await rows.first().getAttribute('data-editing'), 'true');

  // "New Preset" makes another; a picture named ".png" with no name is "Stamp".
  await page.getByTestId('prefs-stamp-new').click();
  assert.equal(await page.getByTestId('prefs-stamp-name').count(), 0);
  await choose(page, 'prefs-stamp-pick', pngFile('.png', 8, 3));
  await page.getByTestId('prefs-stamp-save').click();
  assert.deepEqual((await stored(page)).exportStampPresets.map((p) => p.name), ['Circle', 'Stamp']);

  await rows.nth(0).getByTestId('prefs-stamp-default').click();
  assert.equal(await rows.nth(0).getByTestId('prefs-stamp-default').textContent(), 'Default');
  assert.equal((await stored(page)).defaultExportStampPresetId, presets[0].id);

  // Deleting the edited preset, then saving, makes a new one with the typed name.
  await rows.nth(0).getByTestId('prefs-stamp-load').click();
  await page.getByTestId('prefs-stamp-name').fill('Kept name');
  await rows.nth(0).getByTestId('prefs-stamp-delete').click();
  presets = (await stored(page)).exportStampPresets;
  assert.deepEqual(presets.map((p) => p.name), ['Stamp']);
  assert.equal((await stored(page)).defaultExportStampPresetId, null);
  await page.getByTestId('prefs-stamp-save').click();
  const after = (await stored(page)).exportStampPresets;
  assert.deepEqual(after.map((p) => p.name), ['Stamp', 'Kept name']);
  assert.notEqual(after[1].id, after[0].id);
  assert.deepEqual(errors, []);
  await page.close();
});

test('rebinding: the capture takes every key, a conflict asks first, and the keyboard handler follows', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [twoPanels()] });
  await openPrefs(page);
  await tab(page, 'shortcuts');
  const knife = page.getByTestId('prefs-shortcut-tool.knife');

  // Escape only ends the capture; Shift alone keeps waiting; K binds.
  await knife.click();
  assert.equal(await knife.textContent(), 'Press new shortcut... (Esc to cancel)');
  await page.keyboard.press('Escape');
  assert.equal(await isOpen(page), true);
  assert.equal(await knife.textContent(), 'C');
  await knife.click();
  await page.keyboard.press('Shift');
  assert.equal(await knife.textContent(), 'Press new shortcut... (Esc to cancel)');
  // A backdrop click while capturing does not close the dialog.
  await page.mouse.click(5, 300);
  assert.equal(await isOpen(page), true);
  await page.keyboard.press('k');
  assert.equal(await knife.textContent(), 'K');

  // Space is taken as a combination, not as a click that restarts the capture.
  await page.getByTestId('prefs-shortcut-view.fitPage').click();
  await page.keyboard.press('Space');
  assert.equal(await bindingOf(page, 'view.fitPage'), 'Space');

  // B belongs to the hidden bubble tool.
  await page.getByTestId('prefs-shortcut-view.fitPage').click();
  await page.keyboard.press('b');
  assert.equal(
    await page.getByTestId('prefs-shortcut-conflict').locator('p').textContent(),
    '"B" is already assigned to "Speech Bubble Tool". Overwrite it?',
  );
  await page.getByTestId('prefs-shortcut-cancel').click();
  assert.equal(await bindingOf(page, 'view.fitPage'), 'Space');

  // Group takes ungroup's combination: cancel keeps both, overwrite moves it.
  const group = page.getByTestId('prefs-shortcut-edit.group');
  await group.click();
  await page.keyboard.press('Control+Shift+G');
  assert.equal(
    await page.getByTestId('prefs-shortcut-conflict').locator('p').textContent(),
    '"Ctrl+Shift+G" is already assigned to "Ungroup". Overwrite it?',
  );
  await page.getByTestId('prefs-shortcut-cancel').click();
  assert.deepEqual([await bindingOf(page, 'edit.group'), await bindingOf(page, 'edit.ungroup')], ['Ctrl+G', 'Ctrl+Shift+G']);
  await group.click();
  await page.keyboard.press('Control+Shift+G');
  await page.getByTestId('prefs-shortcut-overwrite').click();
  assert.deepEqual([await bindingOf(page, 'edit.group'), await bindingOf(page, 'edit.ungroup')], ['Ctrl+Shift+G', '—']);
  assert.equal(await page.getByTestId('prefs-shortcut-conflict').count(), 0);

  // A pending conflict does not outlive the dialog.
  await group.click();
  await page.keyboard.press('Control+Z');
  await page.getByTestId('prefs-shortcut-conflict').waitFor();
  await page.getByTestId('prefs-close').click();
  await openPrefs(page);
  assert.equal(await page.getByTestId('prefs-shortcut-conflict').count(), 0);
  await page.getByTestId('prefs-close').click();

  // The editor follows the new bindings.
  await page.keyboard.press('k');
  assert.equal((await stageState(page)).tool, 'knife');
  await page.keyboard.press('v');
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Control+g'); // no longer bound to anything
  assert.equal(await page.getByTestId('ungroup').isDisabled(), true);
  await page.keyboard.press('Control+Shift+G');
  assert.equal(await page.getByTestId('ungroup').isDisabled(), false);

  // Another preset replaces every custom binding without a question; its toggle closes the dialog.
  await openPrefs(page);
  await page.getByTestId('prefs-shortcut-preset').selectOption('photoshop');
  assert.deepEqual(
    [await bindingOf(page, 'tool.panel'), await bindingOf(page, 'tool.knife'), await bindingOf(page, 'edit.group')],
    ['U', 'C', 'Ctrl+G'],
  );
  await page.keyboard.press('Control+k');
  assert.equal(await isOpen(page), false);
  await page.keyboard.press('u');
  assert.equal((await stageState(page)).tool, 'panel');
  await openPrefs(page);
  await page.getByTestId('prefs-shortcut-reset').click();
  assert.equal(await bindingOf(page, 'app.preferences'), 'Ctrl+,');
  assert.equal((await stored(page)).shortcutPreset, 'default');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a change the storage refuses stays in force and says so beside its control until a write goes through', async () => {
  const { page, errors } = await openEditor(env.browser, env.server);
  await openPrefs(page);
  await page.getByTestId('prefs-theme-high-contrast').click(); // the whole record is stored once
  // Fill the page's storage to the last few hundred characters.
  await page.evaluate(() => {
    let chunk = 'x'.repeat(1 << 20);
    let i = 0;
    while (chunk.length >= 256) {
      try {
        localStorage.setItem(`filler-${i++}`, chunk);
      } catch {
        chunk = chunk.slice(chunk.length / 2);
      }
    }
  });
  // A same-size change still fits.
  await page.getByTestId('prefs-theme-dark').click();
  assert.equal(await page.locator('[data-testid^="prefs-unsaved-"]').count(), 0);
  assert.equal((await stored(page)).theme, 'dark');

  await tab(page, 'export');
  await choose(page, 'prefs-stamp-pick', pngFile('big.png', 40));
  await page.getByTestId('prefs-stamp-save').click();
  const notice = page.getByTestId('prefs-unsaved-exportStampPresets');
  assert.equal(
    await notice.textContent(),
    'Could not be saved: this setting applies only until the app is closed',
  );
  assert.equal(await page.getByTestId('prefs-stamp-row').count(), 1); // in force for the session
  assert.deepEqual((await stored(page)).exportStampPresets, []);

  // While the record is too large, every change is refused and marked where it was made.
  await tab(page, 'general');
  await page.getByTestId('prefs-theme-light-paper').click();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light-paper');
  await page.getByTestId('prefs-unsaved-theme').waitFor();
  assert.equal((await stored(page)).theme, 'dark');
  await tab(page, 'layout');
  await page.getByTestId('prefs-bg-save-swatch').click();
  await page.getByTestId('prefs-unsaved-savedColorSwatches').waitFor();
  assert.equal(await page.getByTestId('prefs-bg-saved-swatch-#FFFFFF').count(), 1);
  assert.deepEqual((await stored(page)).savedColorSwatches, []);

  // Deleting the preset makes the record fit again: the write stores the theme, and the notices go.
  await tab(page, 'export');
  await page.getByTestId('prefs-stamp-delete').click();
  assert.equal(await page.locator('[data-testid^="prefs-unsaved-"]').count(), 0);
  assert.equal((await stored(page)).theme, 'light-paper');
  assert.deepEqual(errors, []);
  await page.close();
});
