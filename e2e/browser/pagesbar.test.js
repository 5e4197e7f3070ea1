import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { fixturePage, openEditor, panels, rectPanel, stageState, undoEnabled } from '../lib/editor.js';

const env = useServedBrowser();

/** Pages p1..pN, each with one panel named after it so the canvas shows which page is up. */
function pagesOf(names) {
  return names.map((name, i) => fixturePage([rectPanel(`panel-${i + 1}`, 0.1, 0.1, 0.3, 0.3)], { id: `p${i + 1}`, name }));
}
const numbered = (n) => pagesOf(Array.from({ length: n }, (_, i) => `Page ${i + 1}`));

async function chips(page) {
  return page.getByTestId('page-chip').evaluateAll((els) =>
    els.map((el) => ({ id: el.dataset.pageId, text: el.textContent.trim(), active: el.dataset.active === 'true' })),
  );
}
const activeChip = async (page) => (await chips(page)).find((c) => c.active);
const shownPanel = async (page) => (await panels(page)).map((p) => p.id);
const jumpText = (page) => page.getByTestId('page-jump').textContent();
const entries = (page) =>
  page.getByTestId('page-jump-entry').evaluateAll((els) => els.map((el) => el.textContent.trim()));

test('previous, next and the chips move between pages; the ends disable their buttons', async () => {
  const pages = pagesOf(['Cover', 'Page 2', 'Finale']);
  Object.assign(pages[2], { locked: true, lockedAt: new Date(2024, 2, 5, 9, 7).getTime() });
  const { page, errors } = await openEditor(env.browser, env.server, { pages });
  assert.deepEqual(await chips(page), [
    { id: 'p1', text: 'P.1Cover', active: true },
    { id: 'p2', text: 'P.2', active: false }, // the generic name is not repeated
    { id: 'p3', text: 'P.3Finale', active: false },
  ]);
  assert.equal(await jumpText(page), 'P.1/3Cover');
  assert.equal(await page.getByTestId('page-prev').getAttribute('title'), 'Previous Page (PageUp)');
  assert.equal(await page.getByTestId('page-next').getAttribute('title'), 'Next Page (PageDown)');
  // The locked page's chip carries its lock time in the tooltip and on the lock mark.
  const locked = page.getByTestId('page-chip').nth(2);
  assert.match(await locked.getAttribute('title'), /^Finale · 🔒 .*2024.*09:07/);
  assert.equal(await locked.getByRole('img').getAttribute('aria-label'), '24/03/05 09:07');
  assert.equal(await page.getByTestId('page-prev').isDisabled(), true);
  assert.equal(await page.getByTestId('page-next').isDisabled(), false);

  await page.getByTestId('page-next').click();
  assert.equal((await activeChip(page)).id, 'p2');
  assert.deepEqual(await shownPanel(page), ['panel-2']);
  assert.equal(await page.getByTestId('page-prev').isDisabled(), false);

  await page.getByTestId('page-chip').nth(2).click();
  assert.equal((await activeChip(page)).id, 'p3');
  assert.deepEqual(await shownPanel(page), ['panel-3']);
  assert.equal(await jumpText(page), 'P.3/3Finale');
  assert.equal(await page.getByTestId('page-next').isDisabled(), true);

  await page.getByTestId('page-prev').click();
  await page.getByTestId('page-prev').click();
  assert.equal((await activeChip(page)).id, 'p1');
  assert.equal(await page.getByTestId('page-prev').isDisabled(), true);
  // Moving between pages is not an edit.
  assert.equal(await undoEnabled(page), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('rename in place: Enter and leaving commit, Escape and a blank name do not', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: pagesOf(['Cover', 'Page 2', 'Finale']) });
  const input = page.getByTestId('page-chip-input');
  const chip = (i) => page.getByTestId('page-chip').nth(i);

  await chip(1).dblclick();
  assert.equal(await input.inputValue(), 'Page 2');
  assert.equal(await input.evaluate((el) => el === document.activeElement), true);
  await page.keyboard.type('Opening');
  await page.keyboard.press('Enter');
  assert.equal(await input.count(), 0);
  assert.equal((await chips(page))[1].text, 'P.2Opening');
  assert.equal(await undoEnabled(page), true);
  await page.getByTestId('undo').click();
  assert.equal((await chips(page))[1].text, 'P.2');
  assert.equal(await undoEnabled(page), false);

  // Escape drops the half-typed name, and the field going away commits nothing either.
  await chip(0).dblclick();
  await page.keyboard.type('Half-typ');
  await page.keyboard.press('Escape');
  assert.equal(await input.count(), 0);
  assert.equal((await chips(page))[0].text, 'P.1Cover');
  await page.getByTestId('page-chip').nth(2).click();
  assert.equal((await chips(page))[0].text, 'P.1Cover');
  assert.equal(await undoEnabled(page), false);

  // Leaving the field commits what was typed.
  await chip(2).dblclick();
  await page.keyboard.type('  Last  ');
  await page.getByTestId('zoom-reset').click();
  assert.equal(await input.count(), 0);
  assert.equal((await chips(page))[2].text, 'P.3Last');

  // A blank name keeps the old one and records nothing.
  await page.getByTestId('undo').click();
  await chip(2).dblclick();
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('   ');
  await page.keyboard.press('Enter');
  assert.equal((await chips(page))[2].text, 'P.3Finale');
  assert.equal(await undoEnabled(page), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('insert, duplicate and delete, with the insert menu and the one-page edge', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: numbered(5) });
  await page.getByTestId('page-chip').nth(2).click();
  assert.match(await page.getByTestId('page-insert').getAttribute('title'), /^Insert After Current \(P\.4\) \(.+\)$/);

  await page.getByTestId('page-insert-menu-toggle').click();
  const menu = page.getByTestId('page-insert-menu');
  assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), [
    'Insert Before Current (P.3)Ctrl+Alt+N',
    'Insert After Current (P.4)Ctrl+Shift+N',
    'Append to End (P.6)',
  ]);
  // The main part inserts after the active page and shows the new one.
  await page.getByTestId('page-insert-menu-toggle').click();
  assert.equal(await menu.count(), 0);
  await page.getByTestId('page-insert').click();
  let list = await chips(page);
  assert.equal(list.length, 6);
  assert.equal(list[3].active, true);
  assert.deepEqual(await shownPanel(page), []);
  assert.equal(await jumpText(page), 'P.4/6Page 4');

  // Before: at the active page's place; end: after the last.
  await page.getByTestId('page-insert-menu-toggle').click();
  await page.getByTestId('page-insert-before').click();
  assert.equal(await menu.count(), 0);
  list = await chips(page);
  assert.equal(list.length, 7);
  assert.equal(list.findIndex((c) => c.active), 3);
  await page.getByTestId('page-insert-menu-toggle').click();
  await page.getByTestId('page-insert-end').click();
  list = await chips(page);
  assert.equal(list.length, 8);
  assert.equal(list.findIndex((c) => c.active), 7);
  assert.equal(await page.getByTestId('page-next').isDisabled(), true);

  // Duplicate puts the copy after the page and shows it.
  await page.getByTestId('page-chip').nth(0).click();
  await page.getByTestId('page-duplicate').click();
  list = await chips(page);
  assert.equal(list.length, 9);
  assert.equal(list[1].active, true);
  assert.equal(list[1].text, 'P.2Page 1 Copy');
  assert.deepEqual((await panels(page)).length, 1);

  // Delete at once; undo brings the page back.
  await page.getByTestId('page-delete').click();
  list = await chips(page);
  assert.equal(list.length, 8);
  assert.equal(list.some((c) => c.text.includes('Copy')), false);
  await page.getByTestId('undo').click();
  assert.equal((await chips(page))[1].text, 'P.2Page 1 Copy');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a one-page project cannot delete its page and has nowhere to go', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: numbered(1) });
  for (const id of ['page-delete', 'page-prev', 'page-next']) {
    assert.equal(await page.getByTestId(id).isDisabled(), true, id);
  }
  await page.getByTestId('page-duplicate').click();
  assert.equal(await page.getByTestId('page-delete').isDisabled(), false);
  await page.getByTestId('page-delete').click();
  assert.equal((await chips(page)).length, 1);
  assert.equal(await page.getByTestId('page-delete').isDisabled(), true);
  await page.close();
});

test('the jump popover: a search field from 7 pages, filtering, picking, closing', async () => {
  const six = await openEditor(env.browser, env.server, { pages: numbered(6) });
  await six.page.getByTestId('page-jump').click();
  assert.equal(await six.page.getByTestId('page-jump-popover').isVisible(), true);
  assert.equal(await six.page.getByTestId('page-jump-search').count(), 0);
  assert.equal((await entries(six.page)).length, 6);
  await six.page.close();

  const twelve = numbered(12);
  Object.assign(twelve[1], { locked: true });
  Object.assign(twelve[2], { memo: 'tone the sky' });
  Object.assign(twelve[3], { memo: '  ' });
  const { page, errors } = await openEditor(env.browser, env.server, { pages: twelve });
  const popover = page.getByTestId('page-jump-popover');
  const search = page.getByTestId('page-jump-search');
  await page.getByTestId('page-jump').click();
  assert.equal(await search.evaluate((el) => el === document.activeElement), true);
  assert.equal(await search.getAttribute('placeholder'), 'Search page number or name...');
  // Its lower edge sits 6 px above the button.
  const button = await page.getByTestId('page-jump').boundingBox();
  const box = await popover.boundingBox();
  assert.ok(Math.abs(box.y + box.height - (button.y - 6)) <= 1, `popover bottom ${box.y + box.height}, button top ${button.y}`);
  assert.equal(Math.round(box.width), 240);
  const marked = (id) =>
    popover.getByTestId('page-jump-entry').evaluateAll((els, id) => els.filter((el) => el.querySelector(`[data-testid="${id}"]`)).map((el) => el.dataset.pageId), id);
  assert.deepEqual(await marked('jump-lock-mark'), ['p2']);
  assert.deepEqual(await marked('jump-memo-mark'), ['p3']); // a blank memo has no mark

  await page.keyboard.type('p.1');
  assert.deepEqual(await entries(page), ['P.1Page 1', 'P.10Page 10', 'P.11Page 11', 'P.12Page 12']);
  await search.fill('2');
  assert.deepEqual(await entries(page), ['P.2Page 2', 'P.12Page 12']);
  await search.fill('nothing here');
  assert.deepEqual(await entries(page), []);

  await search.fill('11');
  await page.getByTestId('page-jump-entry').click();
  assert.equal(await popover.count(), 0);
  assert.equal((await activeChip(page)).id, 'p11');
  assert.deepEqual(await shownPanel(page), ['panel-11']);

  // Opening again starts with an empty search; Escape closes it.
  await page.getByTestId('page-jump').click();
  assert.equal(await search.inputValue(), '');
  assert.equal((await entries(page)).length, 12);
  await page.keyboard.press('Escape');
  assert.equal(await popover.count(), 0);

  // A press elsewhere closes it; its own button toggles it; opening the insert menu closes it.
  await page.getByTestId('page-jump').click();
  await page.getByTestId('status-bar').click();
  assert.equal(await popover.count(), 0);
  await page.getByTestId('page-jump').click();
  await page.getByTestId('page-jump').click();
  assert.equal(await popover.count(), 0);
  await page.getByTestId('page-jump').click();
  await page.getByTestId('page-insert-menu-toggle').click();
  assert.equal(await popover.count(), 0);
  assert.equal(await page.getByTestId('page-insert-menu').isVisible(), true);
  await page.getByTestId('page-jump').click();
  assert.equal(await page.getByTestId('page-insert-menu').count(), 0);
  assert.equal(await popover.isVisible(), true);
  // A press inside the popover keeps it.
  await search.click();
  assert.equal(await popover.isVisible(), true);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the guide switches follow the guides preferences and flip one layer each', async () => {
  const { page } = await openEditor(env.browser, env.server, {
    pages: numbered(1),
    prefs: { showGuides: false, guides: { bleed: true, trim: true, safe: true } },
  });
  const on = () =>
    Promise.all(['bleed', 'trim', 'safe'].map((l) => page.getByTestId(`guide-toggle-${l}`).getAttribute('data-on')));
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('brindlex-settings-v1')).state);
  assert.deepEqual(await on(), ['false', 'false', 'false']);
  assert.deepEqual(
    await Promise.all(['bleed', 'trim', 'safe'].map((l) => page.getByTestId(`guide-toggle-${l}`).getAttribute('title'))),
    ['Bleed', 'Trim', 'Safe Frame'],
  );

  await page.getByTestId('guide-toggle-trim').click();
  assert.deepEqual(await on(), ['true', 'false', 'true']);
  let prefs = await stored();
  assert.equal(prefs.showGuides, true);
  assert.deepEqual(prefs.guides, { bleed: true, trim: false, safe: true });

  await page.getByTestId('guide-toggle-trim').click();
  await page.getByTestId('guide-toggle-safe').click();
  assert.deepEqual(await on(), ['true', 'true', 'false']);
  prefs = await stored();
  assert.deepEqual(prefs.guides, { bleed: true, trim: true, safe: false });
  await page.close();
});

test('the zoom control steps, shows and resets the view zoom', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: numbered(2) });
  const readout = page.getByTestId('zoom-reset');
  assert.equal(await readout.textContent(), '100%');
  await page.getByTestId('zoom-in').click();
  assert.equal(await readout.textContent(), '115%');
  assert.equal((await stageState(page)).zoom, 1.15);
  await page.getByTestId('zoom-out').click();
  await page.getByTestId('zoom-out').click();
  assert.equal(await readout.textContent(), '85%');
  // The lower limit holds.
  for (let i = 0; i < 8; i++) await page.getByTestId('zoom-out').click();
  assert.equal(await readout.textContent(), '25%');
  await readout.click();
  assert.equal(await readout.textContent(), '100%');
  assert.equal((await stageState(page)).zoom, 1);
  // The zoom stays when moving to another page.
  await page.getByTestId('zoom-in').click();
  await page.getByTestId('page-next').click();
  assert.equal(await readout.textContent(), '115%');
  assert.equal(await undoEnabled(page), false);
  await page.close();
});

test('a narrow centre column keeps only the icons of the add button and the legend', async () => {
  for (const [width, shown] of [
    [1440, true],
    [900, false],
  ]) {
    const { page } = await openEditor(env.browser, env.server, { pages: numbered(3), viewport: { width, height: 800 } });
    const bar = await page.getByTestId('pages-bar').boundingBox();
    assert.equal(await page.getByTestId('page-insert').getByText('Add Page').isVisible(), shown, `bar ${bar.width} px`);
    assert.equal(await page.getByTestId('guide-toggle-safe').getByText('Safe Frame').isVisible(), shown);
    // The zoom box stays in the window either way.
    const zoomIn = await page.getByTestId('zoom-in').boundingBox();
    assert.ok(zoomIn.x + zoomIn.width <= width, `zoom in at ${zoomIn.x}`);
    await page.close();
  }
});
