// The editor's states, menus and dialogs in Japanese and Traditional Chinese at 1024 × 680: no
// label may be cut off or run out of its control (each view at rest is also in screens.test.js);
// and the toolbar with each tool at every window width up to 1680 px, in each language: no
// control pushed out of view. Views reached with real clicks; each check reads the laid-out page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, fixturePage, openEditor, pictureOf, rectPanel } from '../lib/editor.js';
import { rgbPng } from '../lib/png.js';
import { cutLabels, cutOrCovered } from './checks.js';

const env = useServedBrowser();
const VIEWPORT = { width: 1024, height: 680 };

async function check(page, problems, view, rootSelector) {
  for (const problem of await page.evaluate(cutLabels, rootSelector ?? null)) problems.push(`${view}: ${problem}`);
}

const noisyPng = (name) => {
  let n = 5;
  const next = () => (n = (n * 1103515245 + 12345) & 0x7fffffff) % 256;
  return { name, mimeType: 'image/png', buffer: rgbPng(24, 24, () => [next(), next(), next()]) };
};

async function choose(page, opener, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByTestId(opener).click()]);
  await chooser.setFiles(file);
}

const project = () => [
  fixturePage([rectPanel('a', 0.05, 0.05, 0.5, 0.35, { image: pictureOf() }), rectPanel('b', 0.6, 0.05, 0.35, 0.35)], {
    memo: 'memo',
  }),
  { ...fixturePage([rectPanel('c', 0.1, 0.1, 0.8, 0.8)]), id: 'page-two', name: 'Two', locked: true, lockedAt: 1700000000000 },
];

async function closeDialog(page) {
  await page.keyboard.press('Escape');
  await page.locator('[role="dialog"]').waitFor({ state: 'detached' });
}

// The panel and knife tools add their options to the toolbar's row; the row scrolls without a
// scroll bar, so whatever it pushes past its edge is out of reach.
for (const locale of ['en', 'ja', 'zh-TW']) {
  test(`${locale}: the toolbar keeps every control in view with each tool from 1024 to 1680 px`, async () => {
    const problems = [];
    const { page, errors } = await openEditor(env.browser, env.server, { pages: project(), viewport: VIEWPORT });
    if (locale !== 'en') {
      await page.getByRole('combobox', { name: 'UI Language' }).click();
      await page.getByRole('option', { name: locale === 'ja' ? '日本語' : '繁體中文' }).click();
    }
    const toolbar = '[data-testid="toolbar"]';
    // Where the tool buttons stand with the select tool, by window width: picking another tool
    // must not move them from under the pointer, except where the page-size button makes room.
    const toolsAt = new Map();
    const toolButtons = () =>
      page.evaluate(() =>
        ['select', 'panel', 'knife'].map((t) => Math.round(document.querySelector(`[data-testid="tool-${t}"]`).getBoundingClientRect().left)),
      );
    for (const tool of ['select', 'panel', 'knife']) {
      await page.getByTestId(`tool-${tool}`).click();
      await page.mouse.move(VIEWPORT.width - 2, VIEWPORT.height - 2);
      for (let width = 1024; width <= 1680; width += 8) {
        await page.setViewportSize({ width, height: VIEWPORT.height });
        const found = [...(await page.evaluate(cutOrCovered, { root: toolbar })), ...(await page.evaluate(cutLabels, toolbar))];
        problems.push(...found.map((p) => `${tool} tool at ${width} px: ${p}`));
        const at = await toolButtons();
        if (tool === 'select') toolsAt.set(width, at);
        else if (width > 1300 && at.join() !== toolsAt.get(width).join()) {
          problems.push(`${tool} tool at ${width} px: the tool buttons moved from ${toolsAt.get(width)} to ${at}`);
        }
      }
      await page.setViewportSize(VIEWPORT);
    }
    assert.deepEqual(problems, []);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const locale of ['ja', 'zh-TW']) {
  test(`${locale}: the editor, its menus and every dialog fit their texts at 1024 × 680`, async () => {
    const problems = [];
    const { page, errors } = await openEditor(env.browser, env.server, {
      prefs: { savedColorSwatches: ['#FAF6EE'] },
      pages: project(),
      viewport: VIEWPORT,
    });
    await page.getByRole('combobox', { name: 'UI Language' }).click();
    await page.getByRole('option', { name: locale === 'ja' ? '日本語' : '繁體中文' }).click();

    // The editor with nothing selected, then with an imaged panel selected and every section open.
    await check(page, problems, 'editor');
    const a = await at(page, 0.3, 0.2);
    await page.mouse.click(a.x, a.y);
    await page.getByTestId('background-toggle').click();
    for (const memo of ['page-memo', 'panel-memo']) await page.getByTestId(memo).locator('button').first().click();
    await check(page, problems, 'editor with a selected panel');
    await page.getByTestId('inspector').evaluate((el) => el.querySelector('[data-testid="inspector-lower"]')?.scrollIntoView());
    await check(page, problems, 'inspector, lower part');
    // Vertex editing shows its own banner in the inspector.
    await page.mouse.dblclick(a.x, a.y);
    await page.getByTestId('vertex-banner').waitFor();
    await check(page, problems, 'vertex editing');
    await page.keyboard.press('Escape');
    await page.getByTestId('tool-panel').click();
    await check(page, problems, 'panel tool', '[data-testid="toolbar"]');
    await page.getByTestId('tool-knife').click();
    await check(page, problems, 'knife tool', '[data-testid="toolbar"]');
    await page.getByTestId('tool-select').click();

    // Menus.
    await page.mouse.click(a.x, a.y, { button: 'right' });
    await check(page, problems, 'canvas menu', '[role="menu"]');
    await page.keyboard.press('Escape');
    await page.getByTestId('layer-row-a').click({ button: 'right' });
    await check(page, problems, 'layer menu', '[role="menu"]');
    await page.keyboard.press('Escape');
    await page.getByTestId('page-insert-menu-toggle').click();
    await check(page, problems, 'page insert menu', '[data-testid="page-insert-menu"]');
    await page.getByTestId('page-insert-menu-toggle').click();
    await page.getByTestId('page-jump').click();
    await check(page, problems, 'page jump', '[data-testid="page-jump-popover"]');
    await page.keyboard.press('Escape');

    // Dialogs of the project.
    await page.getByTestId('page-size').click();
    await check(page, problems, 'page setup', '[role="dialog"]');
    await closeDialog(page);
    for (const button of ['project-button', 'open-project', 'archive-project']) {
      await page.getByTestId(button).click();
      await check(page, problems, button, '[role="dialog"]');
      await closeDialog(page);
    }
    await page.getByTestId('project-button').click();
    for (const level of ['l2', 'l3']) {
      const option = page.locator(`input[value="${level}"]`);
      if ((await option.count()) > 0) {
        await option.check();
        await check(page, problems, `save at ${level}`, '[role="dialog"]');
      }
    }
    await closeDialog(page);
    // A change makes the project dirty: the new-project button asks first.
    await page.getByTestId('page-lock').click();
    await page.getByTestId('new-project').click();
    await check(page, problems, 'unsaved changes', '[role="dialog"]');
    await page.getByTestId('unsaved-discard').click();
    await page.getByTestId('new-project-dialog').waitFor();
    await check(page, problems, 'new project', '[role="dialog"]');
    await closeDialog(page);

    // Preferences, each tab, with their optional parts showing.
    await page.getByTestId('preferences-open').click();
    for (const tab of ['general', 'layout', 'assets', 'export', 'shortcuts', 'about']) {
      await page.getByTestId(`prefs-tab-${tab}`).click();
      if (tab === 'layout') await choose(page, 'prefs-bg-pick-image', noisyPng('paper.png'));
      if (tab === 'export') {
        await choose(page, 'prefs-stamp-pick', noisyPng('logo.png'));
        await page.getByTestId('prefs-stamp-save').click();
      }
      await check(page, problems, `preferences ${tab}`, '[role="dialog"]');
      if (tab === 'shortcuts') {
        await page.getByTestId('prefs-shortcut-view.toggleLivePreview').click();
        await check(page, problems, 'preferences shortcuts, capturing', '[role="dialog"]');
        await page.keyboard.press('Control+z');
        await page.getByTestId('prefs-shortcut-conflict').waitFor();
        await check(page, problems, 'preferences shortcuts, conflict', '[role="dialog"]');
      }
      const panel = page.getByTestId('prefs-panel');
      await panel.evaluate((el) => el.scrollTo(0, el.scrollHeight));
      await check(page, problems, `preferences ${tab}, scrolled down`, '[role="dialog"]');
    }
    await page.getByTestId('prefs-close').click();

    assert.deepEqual(problems, []);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${locale}: the recovery banner fits its texts`, async () => {
    const page = await env.browser.newPage({ viewport: VIEWPORT });
    await page.addInitScript(
      ([l, pages]) => {
        localStorage.setItem('brindlex-settings-v1', JSON.stringify({ state: { locale: l }, version: 0 }));
        localStorage.setItem(
          'brindlex-autorecovery-v1',
          JSON.stringify({ projectName: 'Fixture', savedAt: Date.now(), activePageId: pages[0].id, pages, assetRootDir: null }),
        );
      },
      [locale, project()],
    );
    await page.goto(env.server.url);
    await page.getByTestId('recovery-banner').waitFor();
    const problems = [];
    await check(page, problems, 'recovery banner', '[data-testid="recovery-banner"]');
    assert.deepEqual(problems, []);
    await page.close();
  });
}
