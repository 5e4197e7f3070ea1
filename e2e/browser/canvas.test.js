import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, drag, fixturePage, near, openEditor, panels, pictureOf, rectPanel, stageState, undoEnabled } from '../lib/editor.js';

const env = useServedBrowser();

test('draws a panel of each shape and returns to the select tool after each', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage()] });
  const shapes = [
    ['rect', 4],
    ['triangle', 3],
    ['parallelogram', 4],
    ['trapezoid', 4],
    ['hexagon', 6],
    ['circle', 32],
  ];
  for (const [i, [shape, vertices]] of shapes.entries()) {
    await page.getByTestId('tool-panel').click();
    await page.getByTestId(`shape-${shape}`).click();
    const x = 0.1 + (i % 3) * 0.28;
    const y = 0.1 + Math.floor(i / 3) * 0.4;
    await drag(page, await at(page, x, y), await at(page, x + 0.2, y + 0.25));
    const list = await panels(page);
    assert.equal(list.length, i + 1);
    const made = list[i];
    assert.equal(made.vertices, vertices, shape);
    assert.equal(made.name, `Zorv ${i + 1}`);
    assert.equal(made.selected, true);
    // Every shape touches the top and bottom of its box (the hexagon not its sides).
    near(made.bounds[1], y, 0.005, `${shape} top`);
    near(made.bounds[3], y + 0.25, 0.005, `${shape} bottom`);
    if (shape !== 'hexagon') near(made.bounds[0], x, 0.005, `${shape} left`);
    assert.equal((await stageState(page)).tool, 'select');
  }
  // Each panel was one recorded step.
  for (let i = 0; i < shapes.length; i++) await page.getByTestId('undo').click();
  assert.equal((await panels(page)).length, 0);
  assert.equal(await undoEnabled(page), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a tiny panel box creates nothing and keeps the panel tool; a press on a panel does nothing', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.2, 0.2, 0.3, 0.3)])] });
  await page.getByTestId('tool-panel').click();
  const p = await at(page, 0.7, 0.7);
  await drag(page, p, { x: p.x + 5, y: p.y + 5 });
  assert.equal((await panels(page)).length, 1);
  assert.equal((await stageState(page)).tool, 'panel');
  await drag(page, await at(page, 0.3, 0.3), await at(page, 0.45, 0.45));
  assert.equal((await panels(page)).length, 1);
  assert.equal(await undoEnabled(page), false);
  await page.close();
});

test('click, toggle and marquee selection', async () => {
  const fixture = [rectPanel('a', 0.1, 0.1, 0.2, 0.2), rectPanel('b', 0.5, 0.1, 0.2, 0.2), rectPanel('c', 0.1, 0.5, 0.2, 0.2, { locked: true }), rectPanel('h', 0.5, 0.5, 0.2, 0.2, { visible: false })];
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage(fixture)] });
  const sel = async () => (await panels(page)).filter((p) => p.selected).map((p) => p.id);

  await page.mouse.click(...Object.values(await at(page, 0.2, 0.2)));
  assert.deepEqual(await sel(), ['a']);
  const b = await at(page, 0.6, 0.2);
  await page.keyboard.down('Shift');
  await page.mouse.click(b.x, b.y);
  await page.keyboard.up('Shift');
  assert.deepEqual(await sel(), ['a', 'b']);

  // A marquee over everything selects the locked panel too but never the hidden one.
  await drag(page, await at(page, 0.02, 0.02), await at(page, 0.95, 0.95));
  assert.deepEqual(await sel(), ['a', 'b', 'c']);
  // A click on empty canvas with Shift keeps the selection; without it clears.
  const empty = await at(page, 0.9, 0.05);
  await page.keyboard.down('Shift');
  await page.mouse.click(empty.x, empty.y);
  await page.keyboard.up('Shift');
  assert.deepEqual(await sel(), ['a', 'b', 'c']);
  await page.mouse.click(empty.x, empty.y);
  assert.deepEqual(await sel(), []);
  // A marquee that only reaches one panel, dragged up-left.
  await drag(page, await at(page, 0.75, 0.35), await at(page, 0.55, 0.25));
  assert.deepEqual(await sel(), ['b']);
  // Selection is not recorded.
  assert.equal(await undoEnabled(page), false);
  await page.close();
});

test('dragging a panel moves it after 3 px, snaps it, and is one undo step', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.1, 0.1, 0.2, 0.2), rectPanel('b', 0.55, 0.5, 0.3, 0.2)])] });
  const s = await stageState(page);
  const start = await at(page, 0.2, 0.2);

  // 2 px is not a drag.
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 2, start.y + 2, { steps: 2 });
  await page.mouse.up();
  near((await panels(page))[0].bounds[0], 0.1, 1e-9);
  assert.equal(await undoEnabled(page), false);

  // Drag a's left edge to 0.007 short of b's left edge (0.55): it snaps onto it.
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 0.443 * s.page.w, start.y + 0.1 * s.page.h, { steps: 15 });
  const during = await stageState(page);
  assert.equal(during.gesture, 'drag');
  assert.match(during.guides, /vertical:0\.55\b/);
  await page.mouse.up();
  const [a] = await panels(page);
  near(a.bounds[0], 0.55, 1e-9, 'snapped left edge');
  near(a.bounds[1], 0.2, 0.004, 'top');
  assert.equal((await stageState(page)).guides, '');

  // Without smart snap the same drag lands where the pointer put it.
  await page.getByTestId('undo').click();
  near((await panels(page))[0].bounds[0], 0.1, 1e-9, 'undone');
  assert.equal(await undoEnabled(page), false);
  await page.getByTestId('smart-snap').click();
  await drag(page, start, { x: start.x + 0.443 * s.page.w, y: start.y }, { steps: 15 });
  near((await panels(page))[0].bounds[0], 0.543, 0.003, 'unsnapped');
  await page.close();
});

test('Alt-drag duplicates at the offset, keeps the original, selects the copy', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.1, 0.1, 0.2, 0.2)])], prefs: { smartSnap: false } });
  const s = await stageState(page);
  const from = await at(page, 0.2, 0.2);
  await page.mouse.click(from.x, from.y);
  await page.keyboard.down('Alt');
  await drag(page, from, { x: from.x + 0.3 * s.page.w, y: from.y + 0.2 * s.page.h }, { steps: 10 });
  await page.keyboard.up('Alt');
  const list = await panels(page);
  assert.equal(list.length, 2);
  near(list[0].bounds[0], 0.1, 1e-9, 'original stays');
  assert.equal(list[0].selected, false);
  assert.equal(list[1].selected, true);
  assert.equal(list[1].name, 'a Copy');
  near(list[1].bounds[0], 0.4, 0.003);
  near(list[1].bounds[1], 0.3, 0.003);
  await page.getByTestId('undo').click();
  assert.equal((await panels(page)).length, 1);
  assert.equal(await undoEnabled(page), false);
  await page.close();
});

test('the knife cuts along the drawn line, with Shift on a 15-degree step', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.1, 0.1, 0.8, 0.8)])] });
  await page.getByTestId('tool-knife').click();
  // Without Shift: a slanted line stays slanted.
  const p1 = await at(page, 0.02, 0.4);
  const p2 = await at(page, 0.98, 0.46);
  await page.mouse.move(p1.x, p1.y);
  await page.mouse.down();
  await page.mouse.move(p2.x, p2.y, { steps: 10 });
  assert.match(await page.getByTestId('knife-label').textContent(), /^\d+° · 4mm$/);
  await page.mouse.up();
  let list = await panels(page);
  assert.equal(list.length, 2);
  assert.deepEqual(list.map((p) => p.id.slice(-2)), ['-a', '-b']);
  assert.equal((await stageState(page)).tool, 'knife');
  await page.getByTestId('undo').click();
  assert.equal((await panels(page)).length, 1);
  assert.equal(await undoEnabled(page), false);

  // With Shift the same line becomes horizontal: both pieces' facing edges are level.
  await page.keyboard.down('Shift');
  await drag(page, p1, p2, { steps: 10 });
  await page.keyboard.up('Shift');
  list = await panels(page);
  assert.equal(list.length, 2);
  const [lower, upper] = list; // piece A of a left-to-right line is the lower one
  const gap = lower.bounds[1] - upper.bounds[3];
  near(gap, 4 / 263, 1e-4, 'a 4 mm gutter between level edges');
  near(upper.bounds[3] + gap / 2, 0.4, 0.002, 'cut at the press height');
  await page.close();
});

test('Ctrl + wheel zooms about the pointer; a plain wheel does nothing', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage()] });
  const raw = await at(page, 0.3, 0.6);
  const point = { x: Math.round(raw.x), y: Math.round(raw.y) }; // wheel events carry whole pixels
  const before = await stageState(page);
  const nx = (point.x - before.left - before.page.x) / before.page.w;
  const ny = (point.y - before.top - before.page.y) / before.page.h;
  await page.mouse.move(point.x, point.y);
  await page.mouse.wheel(0, 100);
  assert.equal((await stageState(page)).zoom, 1);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(() => document.querySelector('[data-testid="canvas-stage"]').dataset.zoom === '1.12');
  await page.mouse.wheel(0, -1);
  await page.waitForFunction(() => document.querySelector('[data-testid="canvas-stage"]').dataset.zoom === '1.254');
  await page.keyboard.up('Control');
  const after = await at(page, nx, ny);
  near(after.x, point.x, 1e-6, 'x under the pointer');
  near(after.y, point.y, 1e-6, 'y under the pointer');
  // The page itself never zoomed.
  assert.equal(await page.evaluate(() => window.visualViewport.scale), 1);
  await page.close();
});

test('pans with the middle button and with Space held, over panels too', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.1, 0.1, 0.8, 0.8)])] });
  const c = await at(page, 0.5, 0.5);
  await drag(page, c, { x: c.x + 40, y: c.y - 30 }, { button: 'middle' });
  let s = await stageState(page);
  assert.deepEqual([s.panX, s.panY], [40, -30]);

  await page.keyboard.down('Space');
  assert.match(await page.getByTestId('canvas-stage').evaluate((el) => el.style.cursor), /^grab$/);
  await drag(page, c, { x: c.x - 100, y: c.y + 10 });
  await page.keyboard.up('Space');
  s = await stageState(page);
  assert.deepEqual([s.panX, s.panY], [-60, -20]);
  // The panel under the pointer neither moved nor got selected; panning is not recorded.
  const [a] = await panels(page);
  near(a.bounds[0], 0.1, 1e-9);
  assert.equal(a.selected, false);
  assert.equal(await undoEnabled(page), false);
  await page.close();
});

test('a gesture ends on a release outside the canvas and never continues afterwards', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage()] });
  await page.getByTestId('tool-panel').click();
  const from = await at(page, 0.2, 0.2);
  const toolbar = await page.getByTestId('toolbar').boundingBox();
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 150, toolbar.y + 10, { steps: 10 }); // up over the toolbar
  await page.mouse.up();
  assert.equal((await stageState(page)).gesture, 'none');
  const list = await panels(page);
  assert.equal(list.length, 1);
  // Moving back over the canvas with no button held changes nothing.
  await page.mouse.move(from.x + 200, from.y + 200, { steps: 5 });
  assert.equal((await stageState(page)).gesture, 'none');
  assert.deepEqual(await panels(page), list);
  await page.close();
});

test('a locked page ignores the panel tool and the knife and offers to unlock', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.1, 0.1, 0.8, 0.3)], { locked: true, lockedAt: Date.UTC(2031, 0, 2, 3, 4) })] });
  const badge = page.getByTestId('page-lock-badge');
  assert.match(await badge.textContent(), /Page Locked.*31\/01\/0\d/);
  await page.getByTestId('tool-panel').click();
  await drag(page, await at(page, 0.2, 0.6), await at(page, 0.5, 0.9));
  await page.getByTestId('tool-knife').click();
  await drag(page, await at(page, 0.02, 0.25), await at(page, 0.98, 0.25));
  assert.equal((await panels(page)).length, 1);
  await badge.getByRole('button', { name: 'Unlock Page' }).click();
  await badge.waitFor({ state: 'detached' });
  await drag(page, await at(page, 0.02, 0.25), await at(page, 0.98, 0.25));
  assert.equal((await panels(page)).length, 2);
  await page.close();
});

test('a plain wheel over an unlocked panel picture zooms the picture, not the view', async () => {
  const fixture = [
    rectPanel('pic', 0.1, 0.1, 0.35, 0.3, { image: pictureOf() }),
    rectPanel('locked', 0.55, 0.1, 0.35, 0.3, { image: pictureOf('#2563eb'), locked: true }),
    rectPanel('plain', 0.1, 0.5, 0.35, 0.3),
  ];
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage(fixture)] });
  const scales = async () => (await panels(page)).map((p) => p.imageScale);
  const wheelAt = async (nx, ny, dy, ctrl = false) => {
    const p = await at(page, nx, ny);
    await page.mouse.move(p.x, p.y);
    if (ctrl) await page.keyboard.down('Control');
    await page.mouse.wheel(0, dy);
    if (ctrl) await page.keyboard.up('Control');
    await page.waitForTimeout(50);
  };
  await wheelAt(0.25, 0.25, -120); // in, whatever the size of the delta
  await page.waitForFunction(() => document.querySelector('[data-panel-id="pic"]').dataset.imageScale !== '1');
  const zoomedIn = (await scales())[0];
  near(zoomedIn, 1.08, 0.001);
  await wheelAt(0.25, 0.25, 3); // out
  near((await scales())[0], 1, 0.002);
  await wheelAt(0.7, 0.25, -120); // a locked panel's picture: nothing
  await wheelAt(0.25, 0.6, -120); // a panel without a picture: nothing
  assert.deepEqual((await scales()).slice(1), [1, null]);
  assert.equal((await stageState(page)).zoom, 1);
  await wheelAt(0.7, 0.25, -120, true); // with Ctrl over the locked picture: the view zooms
  assert.equal((await stageState(page)).zoom, 1.12);
  await page.close();
});
