// The gestures that need a mode switched on through the image quick bar: framing (the picture
// moves inside its frame), the picture's rotation handle, and the pop-out brush with its ring.
// Driven with real pointer input; state is read from the canvas's hidden mirrors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import {
  at,
  dragWith,
  fixturePage,
  handlesOf,
  near,
  openEditor,
  panels,
  pictureOf,
  pixelAt,
  rectPanel,
  stageState,
  undoEnabled,
} from '../lib/editor.js';

const env = useServedBrowser();

async function click(page, nx, ny) {
  const p = await at(page, nx, ny);
  await page.mouse.click(p.x, p.y);
}

/** A client point as page-normalised coordinates (the frame of an unturned, unmoved panel). */
function toPage(s, p) {
  return { x: (p.x - s.left - s.page.x) / s.page.w, y: (p.y - s.top - s.page.y) / s.page.h };
}

async function undoSteps(page) {
  let n = 0;
  while (await undoEnabled(page)) {
    await page.getByTestId('undo').click();
    n++;
  }
  return n;
}

test('framing mode: a drag on the panel moves only its picture, no snapping; without it the panel moves', async () => {
  const fixture = [rectPanel('a', 0.1, 0.1, 0.2, 0.2, { image: pictureOf() }), rectPanel('b', 0.55, 0.5, 0.3, 0.2)];
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage(fixture)] });
  await click(page, 0.15, 0.15);
  const s = await stageState(page);
  const framing = page.getByTestId('quick-framing');
  await framing.click();
  assert.equal(await framing.textContent(), 'Pan Image');

  // The drag that, as a panel drag, brings a's left edge next to b's and snaps it there.
  const from = await at(page, 0.15, 0.15);
  const d = { x: 0.443 * s.page.w, y: 0.1 * s.page.h };
  const press = async () => {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + d.x, from.y + d.y, { steps: 15 });
    return stageState(page);
  };

  const before = await handlesOf(page, 'a');
  const bounds = (await panels(page))[0].bounds;
  const during = await press();
  assert.equal(during.gesture, 'image-pan');
  assert.equal(during.guides, '', 'no snap guides while the picture moves');
  await page.mouse.up();
  const after = await handlesOf(page, 'a');
  assert.deepEqual([after.panel.x, after.panel.y, after.panel.points], [0, 0, before.panel.points], 'the frame stays');
  assert.deepEqual((await panels(page))[0].bounds, bounds);
  // The picture followed the pointer exactly: its offsets are in box widths and heights.
  near(after.panel.image.offsetX, d.x / (0.2 * s.page.w), 1e-4, 'offsetX');
  near(after.panel.image.offsetY, d.y / (0.2 * s.page.h), 1e-4, 'offsetY');
  near(after['image-centre'].x, before['image-centre'].x + d.x, 0.05, 'centre handle x');
  near(after['image-centre'].y, before['image-centre'].y + d.y, 0.05, 'centre handle y');
  assert.equal(await undoSteps(page), 1, 'one undo step');
  assert.deepEqual((await handlesOf(page, 'a')).panel.image, before.panel.image, 'undone');

  // Framing off: the same drag moves the panel and snaps it, the picture staying in its frame.
  await framing.click();
  assert.equal(await framing.textContent(), 'Move Frame');
  const dragging = await press();
  assert.equal(dragging.gesture, 'drag');
  assert.match(dragging.guides, /vertical:0\.55\b/);
  await page.mouse.up();
  near((await panels(page))[0].bounds[0], 0.55, 1e-9, 'snapped left edge');
  assert.deepEqual((await handlesOf(page, 'a')).panel.image, before.panel.image);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the picture rotation handle of a turned panel: angles in the panel frame, Shift in 15-degree steps', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, {
    pages: [fixturePage([rectPanel('a', 0.3, 0.3, 0.3, 0.2, { rotation: 20, image: pictureOf() })])],
  });
  await click(page, 0.4, 0.38);
  // Screen directions are the panel's plus its 20 degrees; the stored angle is the panel's own,
  // so a Shift drag at 52 degrees in the panel frame gives 45 (not 75 - 20).
  const cases = [
    { deg: 37, keys: [], expected: 37, eps: 0.2 },
    { deg: 52, keys: ['Shift'], expected: 45, eps: 0 },
    { deg: -100, keys: ['Shift'], expected: -105, eps: 0 },
  ];
  for (const { deg, keys, expected, eps } of cases) {
    const hs = await handlesOf(page, 'a');
    const c = hs['image-centre'];
    const a = ((deg + 20) * Math.PI) / 180;
    await dragWith(page, hs['image-rotation'], { x: c.x + 90 * Math.sin(a), y: c.y - 90 * Math.cos(a) }, { keys });
    const now = await handlesOf(page, 'a');
    near(now.panel.image.rotation, expected, eps, `${deg} ${keys.join('') || 'plain'}`);
    assert.equal(now.panel.rotation, 20, 'the panel keeps its angle');
    // The handle stands 28 px from the picture's centre in the picture's up direction.
    const up = ((now.panel.image.rotation + 20) * Math.PI) / 180;
    near(now['image-rotation'].x, c.x + 28 * Math.sin(up), 0.05, 'handle x');
    near(now['image-rotation'].y, c.y - 28 * Math.cos(up), 0.05, 'handle y');
  }
  assert.equal(await undoSteps(page), cases.length, 'one undo step per drag');
  assert.equal((await handlesOf(page, 'a')).panel.image.rotation, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

/** Panel a with a picture twice its cover size, selected, with the pop-out brush on. */
async function brushing() {
  const picture = { ...pictureOf('#e11d48'), scale: 2 };
  const opened = await openEditor(env.browser, env.server, {
    pages: [fixturePage([rectPanel('a', 0.3, 0.3, 0.4, 0.3, { image: picture })])],
  });
  const { page } = opened;
  await click(page, 0.4, 0.4);
  await page.getByTestId('quick-brush').click();
  assert.equal(await page.getByTestId('quick-brush').getAttribute('aria-pressed'), 'true');
  return { ...opened, s: await stageState(page) };
}

const strokesOf = async (page) => (await handlesOf(page, 'a')).panel.strokes;

test('the brush ring stands for the pointer at the brush size while the brush has a target', async () => {
  const { page, s, errors } = await brushing();
  const ring = page.getByTestId('brush-ring');
  const diameter = Math.max(8, 0.035 * s.page.w * 2);
  for (const [nx, ny] of [
    [0.5, 0.45],
    [0.1, 0.9],
  ]) {
    const p = await at(page, nx, ny);
    await page.mouse.move(p.x, p.y);
    const r = await ring.boundingBox();
    near(r.width, diameter, 0.5, 'width');
    near(r.height, diameter, 0.5, 'height');
    near(r.x + r.width / 2, p.x, 0.5, 'centre x');
    near(r.y + r.height / 2, p.y, 0.5, 'centre y');
  }
  assert.equal(await ring.getAttribute('data-mode'), 'paint');
  assert.equal(await page.getByTestId('canvas-stage').evaluate((el) => el.style.cursor), 'none');
  // Off the stage there is no pointer to stand for.
  await page.mouse.move(s.left + s.width + 60, s.top + s.height / 2);
  assert.equal(await ring.count(), 0);
  // Brush mode off: no ring, and the pointer is back.
  await page.mouse.move(...Object.values(await at(page, 0.5, 0.45)));
  await page.getByTestId('quick-brush').click();
  await page.mouse.move(...Object.values(await at(page, 0.5, 0.5)));
  assert.equal(await ring.count(), 0);
  assert.notEqual(await page.getByTestId('canvas-stage').evaluate((el) => el.style.cursor), 'none');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a brush stroke follows the pointer at even spacing and is one stroke, one undo step', async () => {
  const { page, s, errors } = await brushing();
  const bounds = (await panels(page))[0].bounds;
  const from = await at(page, 0.35, 0.35);
  const to = await at(page, 0.62, 0.5);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 12 });
  assert.equal((await stageState(page)).gesture, 'brush');
  assert.deepEqual(await strokesOf(page), [], 'nothing stored before the release');
  await page.mouse.up();
  assert.equal((await stageState(page)).gesture, 'none');

  const strokes = await strokesOf(page);
  assert.equal(strokes.length, 1);
  const [{ points, radiusNorm }] = strokes;
  assert.equal(radiusNorm, 0.035);
  const a = toPage(s, from);
  const b = toPage(s, to);
  const px = 0.5 / s.page.w;
  near(points[0], a.x, px, 'first x');
  near(points[1], a.y, px, 'first y');
  near(points.at(-2), b.x, px, 'last x');
  near(points.at(-1), b.y, px, 'last y');
  const spacing = Math.max(0.004, radiusNorm * 0.45);
  for (let i = 2; i < points.length; i += 2) {
    const step = Math.hypot(points[i] - points[i - 2], points[i + 1] - points[i - 1]);
    assert.ok(step <= spacing + 1e-9, `step ${i / 2} is ${step}`);
  }
  assert.ok(points.length / 2 >= Math.hypot(b.x - a.x, b.y - a.y) / spacing, 'no gaps along the path');
  assert.deepEqual((await panels(page))[0].bounds, bounds, 'the brush drags nothing');
  assert.equal(await undoSteps(page), 1);
  assert.deepEqual(await strokesOf(page), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a brush press without movement leaves a round dab that reveals the picture beyond the border', async () => {
  const { page, s, errors } = await brushing();
  const rose = ([r, g, b]) => Math.abs(r - 225) < 24 && Math.abs(g - 29) < 24 && Math.abs(b - 72) < 24;
  // Left of the panel, clear of the page guides: paper before the dab.
  const dab = await at(page, 0.22, 0.45);
  const radius = 0.035 * s.page.w;
  assert.ok(!rose(await pixelAt(page, dab.x, dab.y)), 'paper before');
  await page.mouse.click(dab.x, dab.y);
  const strokes = await strokesOf(page);
  assert.equal(strokes.length, 1);
  const p = toPage(s, dab);
  assert.equal(strokes[0].points.length, 2, 'one point');
  near(strokes[0].points[0], p.x, 0.5 / s.page.w);
  near(strokes[0].points[1], p.y, 0.5 / s.page.h);
  // With the brush off (no tint) the dab shows the picture within its radius and not beyond.
  await page.getByTestId('quick-brush').click();
  for (const [f, inside] of [
    [0, true],
    [0.7, true],
    [1.4, false],
  ]) {
    for (const [ux, uy] of [
      [-1, 0],
      [0, 1],
    ])
      assert.equal(rose(await pixelAt(page, dab.x + ux * f * radius, dab.y + uy * f * radius)), inside, `at ${f} r`);
  }
  assert.equal(await undoSteps(page), 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a stroke released over another part of the window ends there and is stored', async () => {
  const { page, s, errors } = await brushing();
  const from = await at(page, 0.6, 0.5);
  const outside = { x: s.left + s.width + 80, y: from.y };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(outside.x, outside.y, { steps: 10 });
  await page.mouse.up();
  assert.equal((await stageState(page)).gesture, 'none');
  assert.equal(await page.getByTestId('brush-ring').count(), 0, 'no ring away from the stage');
  let strokes = await strokesOf(page);
  assert.equal(strokes.length, 1);
  // The stroke reaches the last pointer position over the stage and no further.
  const xs = strokes[0].points.filter((_, i) => i % 2 === 0);
  const edge = toPage(s, { x: s.left + s.width, y: 0 }).x;
  const stepPx = (outside.x - from.x) / 10;
  assert.ok(Math.max(...xs) <= edge + 1e-9, 'not past the stage');
  assert.ok(Math.max(...xs) >= edge - (stepPx + 1) / s.page.w, 'up to the stage edge');
  // Back over the canvas without the button: nothing is painted.
  await page.mouse.move(from.x, from.y + 40, { steps: 6 });
  await page.mouse.move(from.x - 80, from.y + 40, { steps: 6 });
  assert.equal((await stageState(page)).gesture, 'none');
  strokes = await strokesOf(page);
  assert.equal(strokes.length, 1);
  // The ring is back with the pointer.
  const r = await page.getByTestId('brush-ring').boundingBox();
  near(r.x + r.width / 2, from.x - 80, 0.5);
  assert.equal(await undoSteps(page), 1);
  assert.deepEqual(errors, []);
  await page.close();
});
