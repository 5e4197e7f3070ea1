import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, fixturePage, openEditor, pictureOf, rectPanel } from '../lib/editor.js';

const env = useServedBrowser();

const field = (page, id) => page.getByTestId(id).textContent();

test('the status bar reads the pointer on the page as it moves, in the ruler unit', async () => {
  for (const [unit, middle, lower] of [
    ['mm', '94mm, 105mm', '47mm, 197mm'],
    ['cm', '9.4cm, 10.5cm', '4.7cm, 19.7cm'],
    ['in', '3.70in, 4.14in', '1.85in, 7.77in'],
    ['px', '1110px, 1242px', '555px, 2330px'],
  ]) {
    const { page, errors } = await openEditor(env.browser, env.server, { prefs: { rulerUnit: unit }, pages: [fixturePage()] });
    assert.equal(await field(page, 'status-cursor'), 'Cursor —');
    const a = await at(page, 0.5, 0.4);
    await page.mouse.move(a.x, a.y);
    assert.equal(await field(page, 'status-cursor'), `Cursor ${middle}`, unit);
    const b = await at(page, 0.25, 0.75);
    await page.mouse.move(b.x, b.y, { steps: 5 });
    assert.equal(await field(page, 'status-cursor'), `Cursor ${lower}`, unit);
    // Off the canvas the position is gone.
    await page.mouse.move(5, 890);
    assert.equal(await field(page, 'status-cursor'), 'Cursor —');
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('the status bar follows edits, pages, zoom and the save state', async () => {
  const low = { ...pictureOf(), naturalWidth: 40, naturalHeight: 30 };
  const { page } = await openEditor(env.browser, env.server, {
    pages: [
      fixturePage([rectPanel('a', 0.2, 0.2, 0.3, 0.3, { image: low }), rectPanel('b', 0.5, 0.6, 0.2, 0.2, { locked: true })], { pageNumber: 5 }),
      fixturePage([], { id: 'page-2', name: 'Second', unit: 'px' }),
    ],
  });
  assert.equal(await field(page, 'status-position'), 'P.5/2 · Fixture');
  assert.equal(await field(page, 'status-size'), '|182×257mm · 300 DPI');
  assert.equal(await field(page, 'status-counts'), '|Panels: 2Images: 1/21');
  assert.equal(await field(page, 'status-preflight'), '1 Warning(s)');
  assert.equal(await field(page, 'status-zoom'), '100%');
  // A restored project has not been saved.
  assert.equal(await field(page, 'status-save'), '● Unsaved changes');

  // Deleting the picture's panel clears the warning.
  const a = await at(page, 0.3, 0.3);
  await page.mouse.click(a.x, a.y);
  await page.keyboard.press('Delete');
  assert.equal(await field(page, 'status-counts'), '|Panels: 1Images: 0/11');
  assert.equal(await field(page, 'status-preflight'), 'Preflight OK');

  await page.keyboard.press('Control+=');
  assert.equal(await field(page, 'status-zoom'), '115%');
  await page.keyboard.press('PageDown');
  assert.equal(await field(page, 'status-position'), 'P.2/2 · Second');
  assert.equal(await field(page, 'status-size'), '|2220×3106px · 300 DPI');
  // Undone, the panel is back; hidden, it counts as hidden and its warning goes.
  await page.keyboard.press('PageUp');
  await page.keyboard.press('Control+z');
  assert.equal(await field(page, 'status-preflight'), '1 Warning(s)');
  await page.mouse.click(a.x, a.y);
  await page.keyboard.press('Control+h');
  assert.equal(await field(page, 'status-counts'), '|Panels: 2Images: 1/2Hidden: 11');
  assert.equal(await field(page, 'status-preflight'), 'Preflight OK');
  // The page's own lock shows its time, and no locked count.
  await page.keyboard.press('Control+Shift+l');
  assert.match(await field(page, 'status-page-lock'), /^\d\d\/\d\d\/\d\d \d\d:\d\d$/);
  assert.match(await page.getByTestId('status-page-lock').getAttribute('title'), /^Locked at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  assert.equal(await page.getByTestId('status-locked').count(), 0);
  await page.close();
});

test('a fresh document is saved until its first edit', async () => {
  const { page } = await openEditor(env.browser, env.server);
  assert.equal(await field(page, 'status-position'), 'P.1/1 · Page 1');
  assert.equal(await field(page, 'status-save'), 'Saved');
  await page.keyboard.press('Control+Shift+n');
  assert.equal(await field(page, 'status-position'), 'P.2/2 · Page 2');
  assert.equal(await field(page, 'status-save'), '● Unsaved changes');
  await page.close();
});

test('narrow windows drop the cursor, then the counts, then the size', async () => {
  // width, then whether size, counts and cursor show
  for (const [width, shown] of [
    [1024, [true, true, true]],
    [1000, [true, true, false]],
    [700, [true, false, false]],
    [600, [false, false, false]],
  ]) {
    const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage()], viewport: { width, height: 700 } });
    const got = [];
    for (const id of ['status-size', 'status-counts', 'status-cursor']) got.push(await page.getByTestId(id).isVisible());
    assert.deepEqual(got, shown, `at ${width} px`);
    assert.ok(await page.getByTestId('status-save').isVisible());
    await page.close();
  }
});
