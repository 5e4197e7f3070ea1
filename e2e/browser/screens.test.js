// Every view in each theme at 1440 × 900 and at the 1024 × 680 minimum: no text below AA
// contrast, no label cut off, no control cut off or covered; and the same views in Japanese and
// Traditional Chinese at the minimum for the last two (the colours do not change with the
// language). With SCREENS_OUT set, each view is also saved there as a PNG to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { useServedBrowser } from '../lib/browser.js';
import { at, fixturePage, openEditor, pictureOf, rectPanel } from '../lib/editor.js';
import { rgbPng } from '../lib/png.js';
import { contrast, cutLabels, cutOrCovered } from './checks.js';

const env = useServedBrowser();
const out = process.env.SCREENS_OUT;

const WIDE = { width: 1440, height: 900 };
const SMALL = { width: 1024, height: 680 };
const themes = ['dark', 'warm-gray', 'high-contrast', 'light-paper'];
const passes = [
  ...themes.flatMap((theme) => [WIDE, SMALL].map((size) => ({ theme, size, locale: 'en' }))),
  ...['ja', 'zh-TW'].map((locale) => ({ theme: 'dark', size: SMALL, locale })),
];
const languageName = { ja: '日本語', 'zh-TW': '繁體中文' };
// Rows of any length that scroll sideways by design; everything else must stay in view.
const lists = ['[data-testid="page-chips"]', '[data-testid="asset-folders"]'];

let pictures;
before(() => {
  pictures = join(mkdtempSync(join(tmpdir(), 'bx-screens-')), 'Shots');
  const colours = { 'a.png': [220, 30, 30], 'b.png': [30, 200, 60], 'ch01/c.png': [40, 60, 220], '背景/夕焼け.png': [250, 150, 20] };
  for (const [path, colour] of Object.entries(colours)) {
    mkdirSync(join(pictures, path, '..'), { recursive: true });
    writeFileSync(
      join(pictures, path),
      rgbPng(40, 30, () => colour),
    );
  }
});
after(() => rmSync(join(pictures, '..'), { recursive: true, force: true }));

const book = () => [
  fixturePage([rectPanel('a', 0.05, 0.05, 0.5, 0.35, { image: pictureOf() }), rectPanel('b', 0.6, 0.05, 0.35, 0.35)]),
  { ...fixturePage([rectPanel('c', 0.1, 0.1, 0.8, 0.8)]), id: 'page-two', name: 'Two' },
];

async function closeDialog(page, button = null) {
  if (button) await page.getByTestId(button).click();
  else await page.keyboard.press('Escape');
  await page.locator('[role="dialog"]').waitFor({ state: 'detached' });
}

for (const { theme, size, locale } of passes) {
  const where = `${theme}, ${size.width}×${size.height}${locale === 'en' ? '' : `, ${locale}`}`;
  test(`every view reads and fits: ${where}`, async () => {
    const problems = [];
    const context = await env.browser.newContext({ viewport: size });
    const { page, errors } = await openEditor({ newPage: () => context.newPage() }, env.server, {
      prefs: { theme },
      pages: book(),
      viewport: size,
    });
    if (locale !== 'en') {
      await page.getByRole('combobox', { name: 'UI Language' }).click();
      await page.getByRole('option', { name: languageName[locale] }).click();
    }

    /** Runs every check over one view (or the part of it under `root`) and keeps its picture. */
    const look = async (view, root = null, on = page) => {
      // Away from anything with a tooltip or a hover look.
      await on.mouse.move(size.width - 2, size.height - 2);
      const found = [...(await on.evaluate(cutLabels, root)), ...(await on.evaluate(cutOrCovered, { root, lists }))];
      if (locale === 'en') found.push(...(await contrast(on, [], root)).violations);
      problems.push(...found.map((p) => `${view} (${where}): ${p}`));
      if (out) {
        mkdirSync(out, { recursive: true });
        const file = `${view.replace(/[^a-z0-9]+/gi, '-')}_${theme}_${size.width}x${size.height}${locale === 'en' ? '' : `_${locale}`}.png`;
        await on.screenshot({ path: join(out, file) });
      }
    };
    const dialog = '[role="dialog"]';

    // The editor with the pictured panel selected: the inspector, the pages bar and the quick bar.
    const a = await at(page, 0.3, 0.2);
    await page.mouse.click(a.x, a.y);
    await page.getByTestId('image-quick-bar').waitFor();
    await look('editor');
    // The panel and knife tools add their options to the toolbar.
    for (const tool of ['panel', 'knife']) {
      await page.getByTestId(`tool-${tool}`).click();
      await look(`${tool} tool`, '[data-testid="toolbar"]');
    }
    await page.getByTestId('tool-select').click();

    // The asset panel with a few pictures from the folder input; nothing selected.
    await page.keyboard.press('Escape');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByTestId('asset-bind').click()]);
    await chooser.setFiles(pictures);
    await page.getByTestId('asset-tile').nth(3).waitFor();
    await look('asset panel');

    await page.getByTestId('page-size').click();
    await look('page setup', dialog);
    await closeDialog(page);

    await page.getByTestId('project-button').click();
    await look('save project', dialog);
    for (const level of ['l2', 'l3']) {
      await page.locator(`input[name="zorvSecurity"][value="${level}"]`).check();
      await look(`save project ${level}`, dialog);
    }
    await closeDialog(page);
    // The restored work is unsaved: opening asks first; dropping it goes on to the open mode.
    await page.getByTestId('open-project').click();
    await look('unsaved changes', dialog);
    await page.getByTestId('unsaved-discard').click();
    await page.locator('[data-testid="project-file-dialog"][data-mode="open"]').waitFor();
    await look('open project', dialog);
    await closeDialog(page);
    for (const [view, button, close] of [
      ['archive project', 'archive-project'],
      ['export', 'export-open', 'export-close'],
    ]) {
      await page.getByTestId(button).click();
      await look(view, dialog);
      await closeDialog(page, close);
    }

    await page.getByTestId('preferences-open').click();
    for (const tab of ['general', 'layout', 'assets', 'export', 'shortcuts', 'about']) {
      await page.getByTestId(`prefs-tab-${tab}`).click();
      await look(`preferences ${tab}`, dialog);
    }
    await page.getByTestId('prefs-close').click();

    await page.getByTestId('reader-open').click();
    await page.getByTestId('reader-page-label').waitFor();
    await look('reader', dialog);
    await page.keyboard.press('Escape');
    await page.getByTestId('reader').waitFor({ state: 'detached' });

    const [preview] = await Promise.all([page.waitForEvent('popup'), page.getByTestId('live-preview-toggle').click()]);
    preview.on('pageerror', (e) => errors.push(`preview: ${e}`));
    await preview.setViewportSize(size);
    await preview.getByTestId('preview-label').waitFor();
    await look('preview window', null, preview);
    await preview.close();

    await page.getByTestId('new-project').click();
    await page.getByTestId('new-project-dialog').waitFor();
    await look('new project', dialog);
    await closeDialog(page);

    await context.close();
    assert.deepEqual(problems, []);
    assert.deepEqual(errors, []);
  });
}
