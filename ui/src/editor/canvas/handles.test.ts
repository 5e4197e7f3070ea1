import { describe, expect, it } from 'vitest';
import { pointsBounds } from '../../model/geometry/bounds';
import { eraserReaches, widthDistance } from '../../model/geometry/brush';
import { panelCenter, panelFrameToPage, placedPanelPoints } from '../../model/geometry/frame';
import { placePicture } from '../../model/geometry/picture';
import { image, page as makePage, panel, rect } from '../../model/testing/fixtures';
import { updateSelectedPanelsTransform } from '../actions/panels';
import { stateWith } from '../testing/actionCases';
import {
  brushRingDiameter,
  brushSpacing,
  extendStroke,
  imageHandlePoints,
  insertVertex,
  moveVertex,
  panOffsets,
  pictureBox,
  pointerAngle,
  removeVertex,
  resizeHandlePoints,
  resizeTo,
  RESIZE_HANDLES,
  type ResizeHandle,
} from './handles';
import { computeView, stageToPanelLocal } from './viewGeometry';

const page = makePage('pg');
const view = computeView(1000, 800, page, 1, 0, 0);
const A = view.aspect;

const closeTo = (a: number, b: number, eps = 1e-9) => Math.abs(a - b) <= eps;
function expectPoints(actual: readonly number[], expected: readonly number[], eps = 1e-9) {
  expect(actual.length).toBe(expected.length);
  actual.forEach((v, i) => expect(closeTo(v, expected[i], eps), `#${i}: ${v} vs ${expected[i]}`).toBe(true));
}

describe('resize handles on a rotated panel', () => {
  // 0.3 x 0.2 at (0.2, 0.3), turned 30 degrees and moved, so placement matters.
  const initial = { points: rect(0.2, 0.3, 0.3, 0.2), x: 0.05, y: -0.02, rotation: 30 };
  const box = pointsBounds(initial.points);
  const opposite: Record<ResizeHandle, ResizeHandle> = {
    nw: 'se',
    n: 's',
    ne: 'sw',
    e: 'w',
    se: 'nw',
    s: 'n',
    sw: 'ne',
    w: 'e',
  };
  const frameHandles = resizeHandlePoints(initial.points, 1, 1);
  /** The handle's frame point pushed outwards by 0.06 on the axes it acts on, 0.01 on the others. */
  const pulled = (h: ResizeHandle) => {
    const p = frameHandles[h];
    const dx = h.includes('e') ? 0.06 : h.includes('w') ? -0.06 : 0.01;
    const dy = h.includes('s') ? 0.06 : h.includes('n') ? -0.06 : 0.01;
    return { x: p.x + dx, y: p.y + dy };
  };
  const placed = (g: { points: number[]; x: number; y: number }, p: { x: number; y: number }) =>
    panelFrameToPage({ ...g, rotation: 30 }, p.x, p.y, A);

  const corners = new Set(['nw', 'ne', 'se', 'sw']);
  const cases = RESIZE_HANDLES.flatMap((h) =>
    [
      { shift: false, alt: false, pref: false },
      { shift: true, alt: false, pref: false },
      { shift: true, alt: false, pref: true },
      { shift: false, alt: false, pref: true },
      { shift: false, alt: true, pref: false },
      { shift: true, alt: true, pref: false },
    ].map((m) => ({ h, ...m, keeps: corners.has(h) && m.shift !== m.pref })),
  );

  it.each(cases)('$h shift=$shift alt=$alt pref=$pref: proportions kept $keeps', ({ h, shift, alt, pref, keeps }) => {
    const out = resizeTo(initial, h, pulled(h), { shift, alt }, pref, A);
    const b = pointsBounds(out.points);
    const ratio = (b.maxX - b.minX) / (b.maxY - b.minY);
    expect(closeTo(ratio, 1.5), `ratio ${ratio}`).toBe(keeps);
    // The fixed point stays where it was on the page: the centre with Alt, else the opposite handle.
    const fixedBefore = alt
      ? { x: (box.minX + box.maxX) / 2, y: (box.minY + box.maxY) / 2 }
      : frameHandles[opposite[h]];
    const nb = resizeHandlePoints(out.points, 1, 1);
    const fixedAfter = alt ? { x: (b.minX + b.maxX) / 2, y: (b.minY + b.maxY) / 2 } : nb[opposite[h]];
    const p = placed(initial, fixedBefore);
    const q = placed(out, fixedAfter);
    expect([closeTo(p.x, q.x), closeTo(p.y, q.y)]).toEqual([true, true]);
    // With Alt both sides moved: the opposite handle moved by as much as the pulled one.
    if (alt && !keeps) expect(closeTo(b.maxX - b.minX, h.includes('e') || h.includes('w') ? 0.42 : 0.3)).toBe(true);
  });

  it('an edge handle moves only its own side', () => {
    const out = resizeTo(initial, 'e', { x: 0.62, y: 0.9 }, { shift: true, alt: false }, true, A);
    const b = pointsBounds(out.points);
    expect([closeTo(b.maxX - b.minX, 0.42), closeTo(b.maxY - b.minY, 0.2)]).toEqual([true, true]);
  });

  it.each([
    ['e dragged past the left side', 'e' as const, { x: 0.05, y: 0.4 }, 'w'],
    ['n dragged below the bottom', 'n' as const, { x: 0.35, y: 0.9 }, 'h'],
    ['nw dragged past both sides', 'nw' as const, { x: 0.9, y: 0.9 }, 'wh'],
  ])('%s leaves at least 0.025 and never flips', (_n, h, to, sides) => {
    const out = resizeTo(initial, h, to, { shift: false, alt: false }, false, A);
    const b = pointsBounds(out.points);
    if (sides.includes('w')) expect(closeTo(b.maxX - b.minX, 0.025)).toBe(true);
    if (sides.includes('h')) expect(closeTo(b.maxY - b.minY, 0.025)).toBe(true);
    // Not flipped: the first point is still the top-left corner.
    expect([out.points[0], out.points[1]]).toEqual([b.minX, b.minY]);
  });
});

describe('angles from the pointer', () => {
  const c = { x: 100, y: 100 };
  it.each([
    ['straight above', { x: 100, y: 40 }, false, 0],
    ['right', { x: 160, y: 100 }, false, 90],
    ['below', { x: 100, y: 160 }, false, 180],
    ['lower left', { x: 60, y: 140 }, false, 225],
    ['upper left', { x: 60, y: 60 }, false, -45],
    [
      '37 degrees is kept without Shift',
      { x: 100 + Math.sin((37 * Math.PI) / 180), y: 100 - Math.cos((37 * Math.PI) / 180) },
      false,
      37,
    ],
    [
      '37 degrees snaps to 30 with Shift',
      { x: 100 + Math.sin((37 * Math.PI) / 180), y: 100 - Math.cos((37 * Math.PI) / 180) },
      true,
      30,
    ],
    ['upper left snaps to -45', { x: 59, y: 61 }, true, -45],
  ])('%s', (_n, p, shift, expected) => {
    expect(pointerAngle(c, p, shift)).toBeCloseTo(expected, 3);
  });

  it('a knob turned to the lower left (225 degrees) is stored as -135', () => {
    const angle = pointerAngle(c, { x: 60, y: 140 }, true);
    const state = stateWith([makePage('pg', [panel('a')])], { selectedIds: ['a'] });
    expect(updateSelectedPanelsTransform(state, { rotation: angle }).pages[0].panels[0].rotation).toBe(-135);
  });
});

describe('vertices', () => {
  const square = rect(0.1, 0.1, 0.2, 0.2);
  const triangle = [0.1, 0.1, 0.3, 0.1, 0.2, 0.3];
  it.each([
    ['after the first vertex', square, 0, [0.1, 0.1, 0.2, 0.1, 0.3, 0.1, 0.3, 0.3, 0.1, 0.3]],
    ['the last edge closes onto the first and appends', square, 3, [...square, 0.1, 0.2]],
    ['on a triangle', triangle, 2, [...triangle, 0.15, 0.2]],
  ])('insert %s', (_n, pts, i, expected) => expectPoints(insertVertex(pts, i), expected));

  it('a rectangle loses one vertex, then the triangle keeps all three', () => {
    const once = removeVertex(square, 1);
    expectPoints(once!, [0.1, 0.1, 0.3, 0.3, 0.1, 0.3]);
    expect(removeVertex(once!, 0)).toBeNull();
    expect(removeVertex(triangle, 2)).toBeNull();
  });

  it.each([0, 15, 30, -120])(
    'a vertex dragged on a panel turned %i degrees leaves the other vertices in place',
    (rotation) => {
      const initial = { points: rect(0.2, 0.3, 0.3, 0.2), x: 0.04, y: 0.01, rotation };
      // Dragging the top-right corner out grows the box, so its centre (the pivot) moves.
      const out = moveVertex(initial, 1, { x: 0.1, y: -0.08 }, A);
      const before = placedPanelPoints(initial, A);
      const after = placedPanelPoints({ ...out, rotation }, A);
      for (const i of [0, 2, 3]) expectPoints(after.slice(2 * i, 2 * i + 2), before.slice(2 * i, 2 * i + 2), 1e-12);
      // And the moved vertex lies where the dragged frame point lies on the page.
      const target = panelFrameToPage(initial, 0.6, 0.22, A);
      expectPoints(after.slice(2, 4), [target.x, target.y], 1e-12);
    },
  );
});

describe('picture pan', () => {
  it.each([
    ['an unrotated panel', 0, 0],
    ['a picture turned 90 in a panel turned 30', 30, 90],
    ['a picture turned -45 in a panel turned -100', -100, -45],
  ])('%s: the picture follows the pointer exactly', (_n, panelRotation, imageRotation) => {
    const p = panel('p', [0.2, 0.3, 0.3, 0.2], {
      rotation: panelRotation,
      x: 0.02,
      image: image({ rotation: imageRotation, offsetX: 0.1 }),
    });
    const centreOnStage = (offsetX: number, offsetY: number) => {
      const place = placePicture(p, { ...p.image!, offsetX, offsetY }, page, view.pageW, view.pageH);
      const q = panelFrameToPage(p, place.centerX / view.pageW, place.centerY / view.pageH, A);
      return { x: view.pageX + q.x * view.pageW, y: view.pageY + q.y * view.pageH };
    };
    const { boxW, boxH } = pictureBox(p.points, view.pageW, view.pageH);
    const o = panOffsets(p.image!, 37, -21, panelRotation, boxW, boxH);
    const a = centreOnStage(p.image!.offsetX, p.image!.offsetY);
    const b = centreOnStage(o.offsetX, o.offsetY);
    expect([b.x - a.x, b.y - a.y].map((v) => Math.round(v * 1e6) / 1e6)).toEqual([37, -21]);
  });

  it('the image handles lie at the picture centre and 28 px along its up direction', () => {
    const pts = rect(0.2, 0.3, 0.3, 0.2);
    const { centre, knob } = imageHandlePoints(pts, { offsetX: 0.5, offsetY: -0.25, rotation: 90 }, 600, 800);
    const { cx, cy } = panelCenter({ points: pts });
    expect(centre.x).toBeCloseTo(cx * 600 + 0.5 * 180);
    expect(centre.y).toBeCloseTo(cy * 800 - 0.25 * 160);
    expect([knob.x - centre.x, knob.y - centre.y].map((v) => Math.round(v * 1e9) / 1e9)).toEqual([28, 0]);
  });
});

describe('brush strokes', () => {
  it.each([
    // radius 0.02 → spacing 0.009; a third of it is ignored.
    ['a move under 0.35 × spacing adds nothing', 0.02, { x: 0.5 + 0.003, y: 0.5 }, 1, 0],
    ['a move of under one spacing adds the pointer', 0.02, { x: 0.5085, y: 0.5 }, 1, 1],
    ['a long move adds evenly spaced points ending at the pointer', 0.02, { x: 0.5, y: 0.544 }, 1, 5],
    ['a tiny brush spaces by 0.004', 0.001, { x: 0.5, y: 0.5 + 0.0081 }, 1, 3],
    // On a page 0.5 as wide as high a vertical step of 0.0225 is 0.045 widths: five spacings.
    ['vertical steps count in page widths', 0.02, { x: 0.5, y: 0.5225 }, 0.5, 5],
    ['the same step sideways is 0.0225 widths', 0.02, { x: 0.5225, y: 0.5 }, 0.5, 3],
  ])('%s', (_n, r, p, aspect, added) => {
    const start = [0.5, 0.5];
    const out = extendStroke(start, p, r, aspect);
    if (added === 0) expect(out).toBe(start);
    expect(out.length / 2 - 1).toBe(added);
    if (added > 0) {
      expect(out.slice(-2)).toEqual([p.x, p.y]);
      const s = brushSpacing(r);
      for (let i = 2; i < out.length; i += 2)
        expect(widthDistance(out[i - 2], out[i - 1], out[i], out[i + 1], aspect)).toBeLessThanOrEqual(s + 1e-12);
    }
  });

  it('the first point of an empty stroke is the pointer', () => {
    expect(extendStroke([], { x: 0.2, y: 0.3 }, 0.02, 1)).toEqual([0.2, 0.3]);
  });

  // The ring shows the eraser's radius; a stroke point is reached when its own drawn radius
  // touches the ring, the same distance on screen whichever way it lies.
  it.each([
    ['right, just inside', 1, 0, -0.5, true],
    ['right, just outside', 1, 0, 0.5, false],
    ['below, just inside', 0, 1, -0.5, true],
    ['below, just outside', 0, 1, 0.5, false],
    ['diagonal, just inside', Math.SQRT1_2, Math.SQRT1_2, -0.5, true],
  ])('eraser reach %s the ring', (_n, ux, uy, slackPx, hit) => {
    const size = 0.035;
    const strokeRadius = 0.02;
    const ringRadiusPx = brushRingDiameter(size, view.pageW) / 2;
    const reachPx = ringRadiusPx + strokeRadius * view.pageW + slackPx;
    const eraser = { x: 300, y: 400 };
    const pointOnStage = { x: eraser.x + ux * reachPx, y: eraser.y + uy * reachPx };
    const flat = panel('p', [0.2, 0.2, 0.4, 0.4]);
    const e = stageToPanelLocal(view, flat, eraser.x, eraser.y);
    const s = stageToPanelLocal(view, flat, pointOnStage.x, pointOnStage.y);
    expect(eraserReaches({ points: [s.x, s.y], radiusNorm: strokeRadius }, e.x, e.y, size, A)).toBe(hit);
  });
});
