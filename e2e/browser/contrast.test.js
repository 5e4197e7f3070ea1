import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, drag, fixturePage, openEditor, rectPanel } from '../lib/editor.js';
import { contrast } from './checks.js';

const env = useServedBrowser();

const themes = ['dark', 'warm-gray', 'high-contrast', 'light-paper'];

test('every theme keeps all interface text at WCAG AA contrast, whatever the toolbar shows', async () => {
  const found = [];
  for (const theme of themes) {
    const { page } = await openEditor(env.browser, env.server, {
      prefs: { theme },
      // b crosses the safe frame without reaching the page edge: a SAFE badge.
      pages: [fixturePage([rectPanel('a', 0.1, 0.1, 0.3, 0.2), rectPanel('b', 0.5, 0.03, 0.3, 0.2)])],
    });
    const p = await at(page, 0.2, 0.2);
    await page.mouse.click(p.x, p.y); // a selection brings the readout
    const states = [
      ['select tool', null],
      ['shape picker', () => page.getByTestId('tool-panel').click()],
      ['knife gutter', () => page.getByTestId('tool-knife').click()],
      ['language list', () => page.getByRole('combobox', { name: 'UI Language' }).click()],
      ['stencils tab', () => page.getByRole('tab', { name: 'Stencils' }).click()],
    ];
    for (const [state, enter] of states) {
      if (enter) await enter();
      // Measured and passing, not skipped for want of a known ground: these were unreadable.
      const measured = [
        '[data-testid="selection-readout"]',
        '[data-testid="page-label"]',
        '[data-testid="print-badges"] span',
        ...(state === 'stencils tab'
          ? ['[data-testid="stencil-library"] h3', '[data-testid="stencil-card"] span']
          : ['[data-testid="asset-variants"] h3', '[data-testid="asset-empty"] p']),
      ];
      const r = await contrast(page, measured);
      found.push(...r.violations.map((v) => `${theme}, ${state}: ${v}`));
      found.push(...measured.filter((_, i) => !r.passed[i]).map((s) => `${theme}, ${state}: ${s} not passed`));
    }
    await page.close();
  }
  assert.deepEqual(found, []);
});

test('at 1024 × 680 the print badges, the page label and the selection readout never overlap', async () => {
  for (const uiScale of [100, 150]) {
    const { page } = await openEditor(env.browser, env.server, {
      prefs: { uiScale },
      viewport: { width: 1024, height: 680 },
      // Crosses the safe frame without reaching the edge: a SAFE badge at its top-right corner.
      pages: [fixturePage([rectPanel('a', 0.03, 0.03, 0.3, 0.2)])],
    });
    const inside = await at(page, 0.2, 0.15);
    await page.mouse.click(inside.x, inside.y);
    // Pan the panel's top-right corner up past the stage's top-left, where the badges are kept
    // on the stage next to the labels.
    const corner = await at(page, 0.33, 0.03);
    const stage = await page.getByTestId('canvas-stage').boundingBox();
    const dx = stage.x + 30 - corner.x;
    const dy = stage.y - 20 - corner.y;
    const from = { x: stage.x + stage.width / 2, y: stage.y + stage.height / 2 };
    await drag(page, from, { x: from.x + dx, y: from.y + dy }, { button: 'middle' });

    const badges = page.getByTestId('print-badges');
    await badges.waitFor();
    assert.match(await badges.textContent(), /SAFE/);
    const boxes = {
      badges: await badges.boundingBox(),
      label: await page.getByTestId('page-label').boundingBox(),
      readout: await page.getByTestId('selection-readout').boundingBox(),
    };
    const meet = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    for (const [a, b] of [
      ['badges', 'label'],
      ['badges', 'readout'],
      ['label', 'readout'],
    ]) {
      assert.equal(meet(boxes[a], boxes[b]), false, `${a} and ${b} at ${uiScale} %: ${JSON.stringify(boxes)}`);
    }
    // The readout now lies over the white page; like the others it brings its own ground.
    const r = await contrast(page, [
      '[data-testid="selection-readout"]',
      '[data-testid="page-label"]',
      '[data-testid="print-badges"] span',
    ]);
    assert.deepEqual(r.violations, []);
    assert.deepEqual(r.passed, [true, true, true], `at ${uiScale} %`);
    await page.close();
  }
});
