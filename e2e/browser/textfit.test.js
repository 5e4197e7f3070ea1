// Every view in Japanese and Traditional Chinese at 1024 × 680: no label may be cut off or
// run out of its control. Views reached with real clicks; each check reads the laid-out page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, fixturePage, openEditor, pictureOf, rectPanel } from '../lib/editor.js';
import { rgbPng } from '../lib/png.js';

const env = useServedBrowser();
const VIEWPORT = { width: 1024, height: 680 };

/**
 * In the page: every visible element that carries text of its own (and every select, by its
 * shown option) whose text is wider or taller than its box, or reaches out of a box that clips
 * it. Boxes that scroll on purpose, and text cut with an ellipsis under a tooltip, are by design.
 */
function cutLabels(rootSelector) {
  const root = rootSelector ? document.querySelector(rootSelector) : document.body;
  if (!root) return [`missing ${rootSelector}`];
  const found = [];
  const scrolls = (cs, axis) => /auto|scroll/.test(axis === 'x' ? cs.overflowX : cs.overflowY);
  const clips = (cs, axis) => /hidden|clip/.test(axis === 'x' ? cs.overflowX : cs.overflowY);
  // A tooltip that shows the whole of the cut text, on the element or a near ancestor.
  const hasTip = (el, text) => {
    for (let e = el, i = 0; e && i < 4; e = e.parentElement, i++) {
      const tip = e.title || e.dataset?.zorvTip || '';
      if (tip.includes(text)) return true;
    }
    return false;
  };
  const ownText = (el) =>
    [...el.childNodes]
      .filter((n) => n.nodeType === Node.TEXT_NODE)
      .map((n) => n.textContent)
      .join('')
      .trim();
  const describe = (el, text, why) => {
    const id = el.closest('[data-testid]')?.dataset.testid ?? el.tagName.toLowerCase();
    return `${why}: "${text.slice(0, 60)}" in ${id}`;
  };
  const canvas = document.createElement('canvas').getContext('2d');

  for (const el of root.querySelectorAll('*')) {
    if (el.closest('.sr-only, [hidden], svg, canvas')) continue;
    if (el.getClientRects().length === 0) continue;
    const cs = getComputedStyle(el);
    if (cs.visibility === 'hidden' || Number(cs.opacity) === 0) continue;

    if (el.tagName === 'SELECT') {
      const text = el.selectedOptions[0]?.textContent.trim() ?? '';
      canvas.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      // The text, its padding and the drop-down arrow must fit.
      const need = canvas.measureText(text).width + parseFloat(cs.paddingLeft) + parseFloat(cs.paddingRight) + 16;
      if (need > el.clientWidth + 1) found.push(describe(el, text, 'select too narrow'));
      continue;
    }
    const text = ownText(el);
    if (!text) continue;
    // An inline piece of text is measured by the box that lays it out.
    let box = el;
    while (box && getComputedStyle(box).display === 'inline') box = box.parentElement;
    if (!box) continue;
    const bs = getComputedStyle(box);
    // A glyph from a fallback font may reach a little past a tight line box; a wrapped line
    // or a clipped half line may not.
    const slack = 0.5 * parseFloat(bs.fontSize);
    const lines = new Set(
      [...el.childNodes]
        .filter((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim())
        .flatMap((n) => {
          const range = document.createRange();
          range.selectNodeContents(n);
          return [...range.getClientRects()].map((rect) => Math.round(rect.top));
        }),
    ).size;
    const tooTall = (over) => over > (lines > 1 ? 1 : slack);
    const ellipsisByDesign = bs.textOverflow === 'ellipsis' && hasTip(box, text);
    if (!ellipsisByDesign && !scrolls(bs, 'x') && box.scrollWidth > box.clientWidth + 1) {
      found.push(describe(el, text, `wider than its box (${box.scrollWidth} > ${box.clientWidth})`));
      continue;
    }
    if (!scrolls(bs, 'y') && box.clientHeight > 0 && tooTall(box.scrollHeight - box.clientHeight)) {
      found.push(describe(el, text, `taller than its box (${box.scrollHeight} > ${box.clientHeight}, ${lines} lines)`));
      continue;
    }
    // Pushed out of a box that clips it (a button, a card, a panel), unless that box scrolls.
    const r = box.getBoundingClientRect();
    for (let a = box.parentElement; a && a !== document.body; a = a.parentElement) {
      const as = getComputedStyle(a);
      const ar = a.getBoundingClientRect();
      const outX = r.right > ar.right + 1 || r.left < ar.left - 1;
      const outY = tooTall(Math.max(r.bottom - ar.bottom, ar.top - r.top));
      if ((outX && scrolls(as, 'x')) || (outY && scrolls(as, 'y'))) break;
      if ((outX && clips(as, 'x')) || (outY && clips(as, 'y'))) {
        if (!(as.textOverflow === 'ellipsis' && hasTip(a, text))) found.push(describe(el, text, 'cut by a clipping box'));
        break;
      }
    }
  }
  return [...new Set(found)];
}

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
    // With both side panels open at this width the image quick bar is wider than the canvas
    // area in every language (its placement, not its texts); the left panel makes room.
    await page.getByTestId('toggle-left-panel').click();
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
