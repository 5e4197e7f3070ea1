// The gestures that need a mode switched on through the image quick bar: framing (the picture
// moves inside its frame), the picture's rotation handle, and the pop-out brush with its ring;
// and, switched on through the inspector, the eraser and the cut-out's handle.
// Driven with real pointer input; state is read from the canvas's hidden mirrors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rgbPng } from '../lib/png.js';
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

async function undoOnce(page) {
  assert.ok(await undoEnabled(page), 'an undo step is left');
  await page.getByTestId('undo').click();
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

/** Presses at `from`, moves to each point in turn and, unless `hold`, releases at the last. */
async function sweep(page, from, path, { steps = 8, hold = false } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (const p of path) await page.mouse.move(p.x, p.y, { steps });
  if (!hold) await page.mouse.up();
}

async function paintStrokes(page, lines) {
  for (const [a, b] of lines) await sweep(page, await at(page, ...a), [await at(page, ...b)]);
  assert.equal((await strokesOf(page)).length, lines.length, 'painted');
}

async function switchEraser(page, on) {
  await page.getByTestId(on ? 'brush-erase' : 'brush-paint').click();
  assert.equal(await page.getByTestId('brush-erase').getAttribute('aria-pressed'), String(on));
  assert.equal(await page.getByTestId('brush-paint').getAttribute('aria-pressed'), String(!on));
}

test('the eraser sweep removes whole strokes while the button is down, one undo step per removing move', async () => {
  const { page, errors } = await brushing();
  // Three upright strokes 0.12 page widths apart: the eraser reaches one (ring plus stroke
  // radius, 0.07) at a time while it sweeps along y = 0.45 in steps of 0.02.
  const xs = [0.38, 0.5, 0.62];
  await paintStrokes(
    page,
    xs.map((x) => [
      [x, 0.36],
      [x, 0.54],
    ]),
  );
  const painted = await strokesOf(page);
  await switchEraser(page, true);
  const ring = page.getByTestId('brush-ring');
  const from = await at(page, 0.25, 0.45);
  const to = await at(page, 0.75, 0.45);
  await page.mouse.move(from.x, from.y);
  assert.equal(await ring.getAttribute('data-mode'), 'erase');
  await page.mouse.down();
  assert.equal((await stageState(page)).gesture, 'erase');
  assert.equal((await strokesOf(page)).length, 3, 'the press reaches nothing');
  // Each stroke is gone as soon as the eraser reaches it, before the release.
  const remaining = [];
  for (let k = 1; k <= 25; k++) {
    await page.mouse.move(from.x + ((to.x - from.x) * k) / 25, from.y);
    remaining.push((await strokesOf(page)).length);
  }
  assert.deepEqual(
    remaining.filter((n, i) => n !== remaining[i - 1]),
    [3, 2, 1, 0],
    'left to right, one at a time: ' + remaining.join(','),
  );
  await page.mouse.up();
  assert.equal((await stageState(page)).gesture, 'none');
  // Undo brings them back one per step, the last one erased first; then the three paint steps.
  for (const n of [1, 2, 3]) {
    await undoOnce(page);
    assert.deepEqual(await strokesOf(page), painted.slice(3 - n), `after ${n} undo steps`);
  }
  assert.equal(await undoSteps(page), 3, 'the three strokes painted');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a button released outside the stage ends erasing: moves back over the strokes erase nothing', async () => {
  const { page, s, errors } = await brushing();
  await paintStrokes(page, [
    [
      [0.4, 0.36],
      [0.4, 0.54],
    ],
    [
      [0.6, 0.36],
      [0.6, 0.54],
    ],
  ]);
  await switchEraser(page, true);
  // From well below the strokes out to the right of the stage, reaching nothing on the way.
  const from = await at(page, 0.1, 0.9);
  const outside = { x: s.left + s.width + 80, y: from.y };
  await sweep(page, from, [outside], { steps: 10 });
  assert.equal((await stageState(page)).gesture, 'none');
  assert.equal(await page.getByTestId('brush-ring').count(), 0);
  // Back across both strokes with no button held.
  await page.mouse.move(...Object.values(await at(page, 0.75, 0.45)), { steps: 6 });
  await page.mouse.move(...Object.values(await at(page, 0.25, 0.45)), { steps: 12 });
  assert.equal((await stageState(page)).gesture, 'none');
  assert.equal((await strokesOf(page)).length, 2, 'nothing erased');
  assert.equal(await page.getByTestId('brush-ring').getAttribute('data-mode'), 'erase');
  assert.equal(await undoSteps(page), 2, 'only the two strokes painted');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the eraser reaches as far as its ring: a stroke touching the ring goes, one just clear of it stays', async () => {
  const { page, s, errors } = await brushing();
  // Dabs at the default 3.5 %, erased with a 5 % ring, so the two radii differ.
  const dabR = 0.035 * s.page.w;
  const ringR = 0.05 * s.page.w;
  const reach = ringR + dabR;
  // Clear of the picture's handles at the panel's centre, which take presses before the brush.
  const e = await at(page, 0.4, 0.5);
  const dabs = [
    { name: 'right, 2 px inside', ux: 1, uy: 0, slack: -2, gone: true },
    { name: 'left, 2 px outside', ux: -1, uy: 0, slack: 2, gone: false },
    { name: 'below, 2 px outside', ux: 0, uy: 1, slack: 2, gone: false },
    { name: 'above, 2 px inside', ux: 0, uy: -1, slack: -2, gone: true },
  ];
  for (const d of dabs) await page.mouse.click(e.x + d.ux * (reach + d.slack), e.y + d.uy * (reach + d.slack));
  const painted = await strokesOf(page);
  assert.equal(painted.length, dabs.length);

  await switchEraser(page, true);
  const size = page.getByTestId('brush-size');
  await size.focus();
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
  assert.equal(await page.getByTestId('brush-size-readout').textContent(), '5.0%');
  await page.mouse.move(e.x, e.y);
  const ring = await page.getByTestId('brush-ring').boundingBox();
  near(ring.width / 2, ringR, 0.5, 'ring radius');
  near(ring.x + ring.width / 2, e.x, 0.5, 'ring centre');

  // One press: the two inside go together, in a single step.
  await page.mouse.down();
  await page.mouse.up();
  assert.deepEqual(
    await strokesOf(page),
    painted.filter((_, i) => !dabs[i].gone),
    dabs
      .filter((d) => !d.gone)
      .map((d) => d.name)
      .join(' and ') + ' stay',
  );
  await undoOnce(page);
  assert.deepEqual(await strokesOf(page), painted, 'one undo step restores both');
  assert.equal(await undoSteps(page), dabs.length);
  assert.deepEqual(errors, []);
  await page.close();
});

/** A small opaque PNG of `w` × `h` in one colour, as the bytes of a file. */
const pngOf = (w, h, rgb) => rgbPng(w, h, () => rgb);

const cutoutOf = async (page) => (await handlesOf(page, 'a')).panel.cutout;

test('the cut-out handle: the cut-out follows the pointer in the panel frame, one undo step; a still press records nothing', async () => {
  for (const rotation of [0, 30]) {
    const { page, errors } = await openEditor(env.browser, env.server, {
      pages: [fixturePage([rectPanel('a', 0.3, 0.3, 0.4, 0.3, { rotation })])],
    });
    const s = await stageState(page);
    await page.getByTestId('layer-name-a').click();
    const chooser = page.waitForEvent('filechooser');
    await page.getByTestId('cutout-import').click();
    await (await chooser).setFiles({ name: 'hero.png', mimeType: 'image/png', buffer: pngOf(24, 32, [20, 184, 166]) });
    await page.getByTestId('cutout-name').waitFor();
    assert.equal(await page.getByTestId('cutout-name').textContent(), 'hero.png');
    assert.equal(await page.getByTestId('cutout-toggle').getAttribute('aria-pressed'), 'true');
    await page.getByTestId('canvas-handles').locator('span[data-handle="cutout"]').waitFor({ state: 'attached' });
    const start = await cutoutOf(page);
    assert.deepEqual(start, { offsetX: 0, offsetY: -0.08, enabled: true });

    // The handle is drawn where the mirror says: its purple over the cut-out's teal.
    const h = (await handlesOf(page, 'a')).cutout;
    const [r, g, b] = await pixelAt(page, h.x, h.y);
    assert.ok(r > 120 && g < 120 && b > 180, `purple at the handle, got ${[r, g, b]}`);

    const from = { x: Math.round(h.x), y: Math.round(h.y) };
    const d = { x: 70, y: -45 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + d.x, from.y + d.y, { steps: 10 });
    assert.equal((await stageState(page)).gesture, 'image-pan');
    await page.mouse.up();
    assert.equal((await stageState(page)).gesture, 'none');

    // In the panel's frame the screen move is turned back by the panel's angle; offsets are in
    // box widths and heights.
    const t = (rotation * Math.PI) / 180;
    const u = d.x * Math.cos(t) + d.y * Math.sin(t);
    const v = -d.x * Math.sin(t) + d.y * Math.cos(t);
    const moved = await cutoutOf(page);
    near(moved.offsetX, start.offsetX + u / (0.4 * s.page.w), 2e-4, `${rotation}°: offsetX`);
    near(moved.offsetY, start.offsetY + v / (0.3 * s.page.h), 2e-4, `${rotation}°: offsetY`);
    const now = (await handlesOf(page, 'a')).cutout;
    near(now.x, h.x + d.x, 0.1, `${rotation}°: handle under the pointer x`);
    near(now.y, h.y + d.y, 0.1, `${rotation}°: handle under the pointer y`);
    const { panel } = await handlesOf(page, 'a');
    assert.deepEqual([panel.x, panel.y, panel.rotation], [0, 0, rotation], 'the panel stays');

    // A press and release on the handle without movement changes and records nothing.
    await page.mouse.move(Math.round(now.x), Math.round(now.y));
    await page.mouse.down();
    await page.mouse.up();
    assert.deepEqual(await cutoutOf(page), moved);

    // One undo step takes the drag back, the next the import.
    await undoOnce(page);
    assert.deepEqual(await cutoutOf(page), start, `${rotation}°: the drag undone`);
    await undoOnce(page);
    assert.equal(await cutoutOf(page), undefined, 'the import undone');
    assert.equal(await undoEnabled(page), false);
    assert.deepEqual(errors, []);
    await page.close();
  }
});
