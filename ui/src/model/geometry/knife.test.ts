import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { DEFAULT_PAGE_SETUP } from '../presets';
import { panel, rect } from '../testing/fixtures';
import { fullHeightMm, fullWidthMm } from '../units';
import { panelWorldPointsMm, type Point } from './frame';
import { clipPolygonHalfPlane, dedupePolygon, polygonArea, splitPanelByKnife } from './knife';

// A 200 x 200 mm page: 0.005 normalised = 1 mm.
const page = { ...DEFAULT_PAGE_SETUP, widthMm: 200, heightMm: 200, bleedMm: 0 };
const W = 200;
const H = 200;
const P = (x: number, y: number): Point => ({ x, y });
const square = [P(0, 0), P(10, 0), P(10, 10), P(0, 10)];
const toMm = (flat: number[]) => {
  const out: Point[] = [];
  for (let i = 0; i < flat.length; i += 2) out.push(P(flat[i] * W, flat[i + 1] * H));
  return out;
};
const ys = (flat: number[]) => toMm(flat).map((p) => p.y);

describe('polygon helpers', () => {
  it.each([
    ['square', square, 100],
    ['triangle', [P(0, 0), P(4, 0), P(0, 3)], 6],
    ['clockwise or not', [...square].reverse(), 100],
    ['two vertices', [P(0, 0), P(1, 1)], 0],
  ])('polygonArea of %s', (_, poly, area) => {
    expect(polygonArea(poly)).toBe(area);
  });

  it.each([
    ['near duplicates in a row', [P(0, 0), P(0.03, 0), P(5, 0), P(5, 5)], [P(0, 0), P(5, 0), P(5, 5)]],
    ['a last vertex back on the first', [P(0, 0), P(5, 0), P(5, 5), P(0.01, 0.01)], [P(0, 0), P(5, 0), P(5, 5)]],
    [
      'exactly epsilon apart counts as a duplicate',
      [P(0, 0), P(0.05, 0), P(5, 0), P(5, 5)],
      [P(0, 0), P(5, 0), P(5, 5)],
    ],
    ['two points keep their closing pair', [P(0, 0), P(0.01, 0)], [P(0, 0)]],
    ['empty', [], []],
  ])('dedupePolygon: %s', (_, poly, expected) => {
    expect(dedupePolygon(poly)).toEqual(expected);
  });

  it.each([
    ['keeps the lower half', P(0, 1), 5, [P(10, 5), P(10, 10), P(0, 10), P(0, 5)]],
    ['keeps the upper half', P(0, -1), -5, [P(0, 0), P(10, 0), P(10, 5), P(0, 5)]],
    ['everything on the kept side', P(0, 1), -1, square],
    ['nothing on the kept side', P(0, 1), 11, []],
  ])('clipPolygonHalfPlane %s', (_, normal, offset, expected) => {
    const out = clipPolygonHalfPlane(square, P(0, 0), normal, offset);
    expect(polygonArea(out)).toBeCloseTo(polygonArea(expected), 9);
    expect(new Set(out.map((p) => `${p.x},${p.y}`))).toEqual(new Set(expected.map((p) => `${p.x},${p.y}`)));
  });

  it('clipPolygonHalfPlane of fewer than 3 vertices is empty', () => {
    expect(clipPolygonHalfPlane([P(0, 0), P(1, 1)], P(0, 0), P(0, 1), -5)).toEqual([]);
  });

  it('a concave panel cut through both arms gives one polygon per side', () => {
    // A U shape open at the top, cut horizontally through both arms.
    const u = [P(0, 0), P(3, 0), P(3, 7), P(7, 7), P(7, 0), P(10, 0), P(10, 10), P(0, 10)];
    const top = clipPolygonHalfPlane(u, P(0, 4), P(0, -1), 0);
    expect(polygonArea(top)).toBeCloseTo(24, 9);
  });
});

describe('splitPanelByKnife', () => {
  const box = panel('p', { points: rect(0.25, 0.25, 0.5, 0.5) }); // 100 x 100 mm at (50, 50)

  it.each([
    ['a line shorter than 1 mm', P(0.5, 0.5), P(0.5, 0.5049)],
    ['a line entering by 0.5 mm', P(0.1, 0.5), P(0.2525, 0.5)],
    ['a line that misses', P(0.1, 0.1), P(0.9, 0.1)],
    ['a line along an edge', P(0.1, 0.25), P(0.9, 0.25)],
  ])('%s cuts nothing', (_, a, b) => {
    expect(splitPanelByKnife(box, a, b, page, 4)).toBeNull();
  });

  it('a line entering by just over 0.5 mm cuts through the whole panel', () => {
    const cut = splitPanelByKnife(box, P(0.1, 0.5), P(0.2526, 0.5), page, 0);
    expect(cut).not.toBeNull();
    const [a] = cut!;
    const xs = toMm(a).map((p) => p.x);
    expect(Math.min(...xs)).toBeCloseTo(50, 6);
    expect(Math.max(...xs)).toBeCloseTo(150, 6);
  });

  it.each([
    ['gutter 4 mm', 4, 4],
    ['gutter 0: a shared edge', 0, 0],
    ['a negative gutter counts as 0', -3, 0],
  ])('%s leaves that gap between the pieces', (_, gutter, gap) => {
    const [a, b] = splitPanelByKnife(box, P(0.1, 0.5), P(0.9, 0.5), page, gutter)!;
    // Drawn left to right: A is the lower piece.
    expect(Math.min(...ys(a)) - Math.max(...ys(b))).toBeCloseTo(gap, 4);
    expect(Math.min(...ys(a))).toBeCloseTo(100 + gap / 2, 4);
  });

  it('drawn right to left, A is the upper piece', () => {
    const [a, b] = splitPanelByKnife(box, P(0.9, 0.5), P(0.1, 0.5), page, 4)!;
    expect(Math.max(...ys(a))).toBeCloseTo(98, 4);
    expect(Math.min(...ys(b))).toBeCloseTo(102, 4);
  });

  it('leaves the panel whole when one piece would be under 25 mm2', () => {
    // 0.24 mm inside the top edge the upper piece is 100 x 0.24 = 24 mm2.
    expect(splitPanelByKnife(box, P(0.1, 0.2512), P(0.9, 0.2512), page, 0)).toBeNull();
    // At 0.26 mm it is 26 mm2: cut.
    expect(splitPanelByKnife(box, P(0.1, 0.2513), P(0.9, 0.2513), page, 0)).not.toBeNull();
  });

  it('cuts a panel rotated by 30 degrees along its rotated outline', () => {
    const turned = { ...box, rotation: 30, x: 0.02 };
    const outline = panelWorldPointsMm(turned, W, H);
    const [a, b] = splitPanelByKnife(turned, P(0, 0.52), P(1, 0.52), page, 0)!;
    // Rounding to 5 decimals moves each vertex by at most 0.0014 mm here: well under 1 mm2 in all.
    expect(Math.abs(polygonArea(toMm(a)) + polygonArea(toMm(b)) - polygonArea(outline))).toBeLessThan(1);
    // Every vertex of a piece lies on the outline or on the cut line.
    const onOutline = (p: Point) =>
      outline.some((q, i) => {
        const r = outline[(i + 1) % outline.length];
        const cross = (r.x - q.x) * (p.y - q.y) - (r.y - q.y) * (p.x - q.x);
        return Math.abs(cross) / Math.hypot(r.x - q.x, r.y - q.y) < 0.01;
      });
    for (const v of [...toMm(a), ...toMm(b)]) expect(onOutline(v) || Math.abs(v.y - 104) < 0.01).toBe(true);
  });

  it('rounds piece points to 5 decimals', () => {
    const [a] = splitPanelByKnife(box, P(0.1, 0.512345678), P(0.9, 0.5), page, 1)!;
    for (const v of a) expect(Number(v.toFixed(5))).toBe(v);
  });

  const convexPanel = fc
    .tuple(
      fc.double({ min: 0.1, max: 0.5, noNaN: true }),
      fc.double({ min: 0.1, max: 0.5, noNaN: true }),
      fc.double({ min: 0.1, max: 0.4, noNaN: true }),
      fc.double({ min: 0.1, max: 0.4, noNaN: true }),
      fc.integer({ min: -1800, max: 1799 }),
    )
    .map(([x, y, w, h, r]) => panel('p', { points: rect(x, y, w, h), rotation: r / 10 }));
  const line = fc.tuple(
    fc.double({ min: 0, max: 1, noNaN: true }),
    fc.double({ min: 0, max: 1, noNaN: true }),
    fc.double({ min: 0, max: 1, noNaN: true }),
    fc.double({ min: 0, max: 1, noNaN: true }),
  );

  it('puts each piece on its own side, at least half the gutter from the line', () => {
    fc.assert(
      fc.property(convexPanel, line, fc.double({ min: 0, max: 20, noNaN: true }), (p, [x1, y1, x2, y2], gutter) => {
        const cut = splitPanelByKnife(p, P(x1, y1), P(x2, y2), page, gutter);
        if (!cut) return true;
        const s = P(x1 * W, y1 * H);
        const len = Math.hypot((x2 - x1) * W, (y2 - y1) * H);
        const n = P(-((y2 - y1) * H) / len, ((x2 - x1) * W) / len);
        const d = (v: Point) => (v.x - s.x) * n.x + (v.y - s.y) * n.y;
        // 5-decimal rounding moves a point by at most 0.001 mm on this page.
        return (
          toMm(cut[0]).every((v) => d(v) >= gutter / 2 - 0.002) &&
          toMm(cut[1]).every((v) => d(v) <= -gutter / 2 + 0.002) &&
          polygonArea(toMm(cut[0])) >= 25 - 0.1 &&
          polygonArea(toMm(cut[1])) >= 25 - 0.1
        );
      }),
    );
  });

  it('with gutter 0 the pieces add up to the panel', () => {
    fc.assert(
      fc.property(convexPanel, line, (p, [x1, y1, x2, y2]) => {
        const cut = splitPanelByKnife(p, P(x1, y1), P(x2, y2), page, 0);
        if (!cut) return true;
        const whole = polygonArea(panelWorldPointsMm(p, fullWidthMm(page), fullHeightMm(page)));
        return Math.abs(polygonArea(toMm(cut[0])) + polygonArea(toMm(cut[1])) - whole) < 1;
      }),
    );
  });
});
