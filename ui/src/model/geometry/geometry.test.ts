import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { DEFAULT_PAGE_SETUP } from '../presets';
import { panel, rect } from '../testing/fixtures';
import { pageAspect } from '../units';
import { boundsOverlap, pointsBounds, rectPoints, unionBounds, type Bounds } from './bounds';
import {
  DEFAULT_PAGE_ASPECT,
  isPointInPanel,
  pageToPanelFrame,
  panelCenter,
  panelFrameToPage,
  panelWorldPointsMm,
  rotatedPanelBounds,
} from './frame';
import { resizePanelByHandle, type ResizeHandle } from './resize';
import { buildShapePolygon, panelShapes } from './shapes';
import { computeSmartSnap, getSafeArea, snapCandidates } from './snap';

const A = DEFAULT_PAGE_ASPECT;
const coord = fc.double({ min: -0.5, max: 1.5, noNaN: true });
const angle = fc.integer({ min: -1800, max: 1799 }).map((t) => t / 10);
const boxArb = fc
  .tuple(
    fc.double({ min: 0, max: 0.8, noNaN: true }),
    fc.double({ min: 0, max: 0.8, noNaN: true }),
    fc.double({ min: 0.03, max: 0.5, noNaN: true }),
    fc.double({ min: 0.03, max: 0.5, noNaN: true }),
  )
  .map(([x, y, w, h]) => rect(x, y, w, h));
const placedPanel = fc
  .tuple(boxArb, coord, coord, angle)
  .map(([points, x, y, rotation]) => panel('p', { points, x: x / 4, y: y / 4, rotation }));

const near = (a: number, b: number, eps = 1e-9) => Math.abs(a - b) <= eps;

describe('bounds', () => {
  it('rectPoints and pointsBounds agree', () => {
    expect(rectPoints(0.1, 0.2, 0.3, 0.4)).toEqual([0.1, 0.2, 0.1 + 0.3, 0.2, 0.1 + 0.3, 0.2 + 0.4, 0.1, 0.2 + 0.4]);
    expect(pointsBounds([0.5, 0.1, 0.2, 0.9, 0.7, 0.4])).toEqual({ minX: 0.2, minY: 0.1, maxX: 0.7, maxY: 0.9 });
  });

  it('unionBounds covers every box', () => {
    const u = unionBounds([
      { minX: 0.2, minY: 0.3, maxX: 0.4, maxY: 0.5 },
      { minX: -0.1, minY: 0.35, maxX: 0.3, maxY: 0.9 },
    ]);
    expect(u).toEqual({ minX: -0.1, minY: 0.3, maxX: 0.4, maxY: 0.9 });
  });

  const b = (minX: number, minY: number, maxX: number, maxY: number): Bounds => ({ minX, minY, maxX, maxY });
  it.each([
    ['sharing an edge', b(0, 0, 1, 1), b(1, 0, 2, 1), true],
    ['sharing a corner', b(0, 0, 1, 1), b(1, 1, 2, 2), true],
    ['nested', b(0, 0, 1, 1), b(0.2, 0.2, 0.4, 0.4), true],
    ['apart on x', b(0, 0, 1, 1), b(1.01, 0, 2, 1), false],
    ['apart on y', b(0, 0, 1, 1), b(0, -1, 1, -0.01), false],
  ])('boundsOverlap %s: %s', (_, a, c, expected) => {
    expect(boundsOverlap(a, c)).toBe(expected);
    expect(boundsOverlap(c, a)).toBe(expected);
  });
});

describe('panel placement', () => {
  it('turns a 0.2 x 0.1 box by 90 degrees into the same rectangle on paper', () => {
    const p = panel('p', { points: rect(0.3, 0.3, 0.2, 0.1), rotation: 90 });
    const b = rotatedPanelBounds(p, 188 / 263);
    expect(b.maxX - b.minX).toBeCloseTo(0.1399, 4);
    expect(b.maxY - b.minY).toBeCloseTo(0.143, 4);
    // 26.3 mm x 37.6 mm on a 188 x 263 mm page.
    expect((b.maxX - b.minX) * 188).toBeCloseTo(26.3, 9);
    expect((b.maxY - b.minY) * 263).toBeCloseTo(37.6, 9);
  });

  it('rotatedPanelBounds defaults to the default page aspect', () => {
    const p = panel('p', { rotation: 30, x: 0.05 });
    expect(rotatedPanelBounds(p)).toEqual(rotatedPanelBounds(p, 188 / 263));
  });

  it('positive angles turn clockwise on screen', () => {
    // The right-hand middle of the box goes down when turned by +90.
    const p = panel('p', { points: rect(0.4, 0.4, 0.2, 0.2), rotation: 90 });
    const q = panelFrameToPage(p, 0.6, 0.5, 1);
    expect(q.x).toBeCloseTo(0.5, 12);
    expect(q.y).toBeCloseTo(0.6, 12);
  });

  it('page-to-frame is the inverse of frame-to-page', () => {
    fc.assert(
      fc.property(placedPanel, coord, coord, fc.double({ min: 0.2, max: 5, noNaN: true }), (p, px, py, aspect) => {
        const onPage = panelFrameToPage(p, px, py, aspect);
        const back = pageToPanelFrame(p, onPage.x, onPage.y, aspect);
        return near(back.x, px, 1e-9) && near(back.y, py, 1e-9);
      }),
    );
  });

  it('millimetre vertices equal the normalised placement scaled to the page', () => {
    fc.assert(
      fc.property(placedPanel, (p) => {
        const W = 188;
        const H = 263;
        const mm = panelWorldPointsMm(p, W, H);
        return mm.every((v, i) => {
          const q = panelFrameToPage(p, p.points[2 * i], p.points[2 * i + 1], W / H);
          return near(v.x, q.x * W, 1e-9) && near(v.y, q.y * H, 1e-9);
        });
      }),
    );
  });
});

describe('shapes', () => {
  it('hexagon over (0, 0)-(0.2, 0.1) starts at the top centre; its fourth point is the bottom centre', () => {
    const pts = buildShapePolygon('hexagon', 0, 0, 0.2, 0.1);
    expect(pts).toHaveLength(12);
    expect(pts[0]).toBeCloseTo(0.1, 12);
    expect(pts[1]).toBeCloseTo(0, 12);
    expect(pts[6]).toBeCloseTo(0.1, 12);
    expect(pts[7]).toBeCloseTo(0.1, 12);
  });

  it.each([
    ['rect', [0.1, 0.2, 0.5, 0.2, 0.5, 0.4, 0.1, 0.4]],
    ['triangle', [0.3, 0.2, 0.5, 0.4, 0.1, 0.4]],
    ['parallelogram', [0.1 + 0.064, 0.2, 0.5, 0.2, 0.5 - 0.064, 0.4, 0.1, 0.4]],
    ['trapezoid', [0.1 + 0.056, 0.2, 0.5 - 0.056, 0.2, 0.5, 0.4, 0.1, 0.4]],
  ] as const)('%s over (0.5, 0.4)-(0.1, 0.2) dragged backwards', (shape, expected) => {
    const pts = buildShapePolygon(shape, 0.5, 0.4, 0.1, 0.2);
    expect(pts).toHaveLength(expected.length);
    pts.forEach((v, i) => expect(v).toBeCloseTo(expected[i], 12));
  });

  it('circle has 32 points starting at the right-hand end', () => {
    const pts = buildShapePolygon('circle', 0, 0, 0.4, 0.2);
    expect(pts).toHaveLength(64);
    expect(pts[0]).toBeCloseTo(0.4, 12);
    expect(pts[1]).toBeCloseTo(0.1, 12);
  });

  it('a zero-size drag builds a 0.02 box from the start point', () => {
    // The hexagon's corners do not reach the sides of its box; every other shape fills it.
    for (const shape of panelShapes.filter((s) => s !== 'hexagon')) {
      const b = pointsBounds(buildShapePolygon(shape, 0.3, 0.6, 0.3, 0.6));
      expect(b.maxX - b.minX).toBeCloseTo(0.02, 12);
      expect(b.maxY - b.minY).toBeCloseTo(0.02, 12);
      expect(b.minX).toBeCloseTo(0.3, 12);
      expect(b.minY).toBeCloseTo(0.6, 12);
    }
  });
});

describe('safe area', () => {
  it('insets the bleed plus safe margin', () => {
    const a = getSafeArea(DEFAULT_PAGE_SETUP);
    expect(a.x).toBeCloseTo(15 / 188, 12);
    expect(a.y).toBeCloseTo(15 / 263, 12);
    expect(a.w).toBeCloseTo(1 - 30 / 188, 12);
  });

  it('caps the inset at 0.4 and keeps at least 0.1', () => {
    const a = getSafeArea({ ...DEFAULT_PAGE_SETUP, widthMm: 40, bleedMm: 5, safeMarginMm: 20 });
    expect(a.x).toBe(0.4);
    expect(a.w).toBeCloseTo(0.2, 12);
  });
});

describe('smart snap', () => {
  const bare = { ...DEFAULT_PAGE_SETUP, bleedMm: 0, safeMarginMm: 0 };

  it('lists the vertical candidates page, trim, safe, centre, then panel edges and gutters', () => {
    const other = panel('o', { points: rect(0.2, 0.3, 0.1, 0.1) });
    const c = snapCandidates('vertical', [other], DEFAULT_PAGE_SETUP, 4);
    expect(c.slice(0, 7).map((x) => Number(x.pos.toFixed(5)))).toEqual([0, 1, 0.01596, 0.98404, 0.07979, 0.92021, 0.5]);
    expect(c.map((x) => x.color)).toEqual([
      '#fb7185',
      '#fb7185',
      '#38bdf8',
      '#38bdf8',
      '#a855f7',
      '#a855f7',
      '#f59e0b',
      '#22d3ee',
      '#22d3ee',
      '#34d399',
      '#34d399',
    ]);
    expect(c[9].pos).toBeCloseTo(0.2 - 4 / 188, 12);
    expect(c[10].pos).toBeCloseTo(0.3 + 4 / 188, 12);
  });

  it('snaps the nearer pair: a centre 0.004 off beats a left edge 0.005 off', () => {
    const r = computeSmartSnap({ minX: 0.005, minY: 0.3, maxX: 0.987, maxY: 0.35 }, [], bare, 4);
    expect(r.dx).toBeCloseTo(0.004, 12);
    expect(r.guides[0]).toEqual({ orientation: 'vertical', pos: 0.5, color: '#f59e0b' });
  });

  it('does not snap at exactly the threshold', () => {
    const r = computeSmartSnap({ minX: 0.25, minY: 0.25, maxX: 0.375, maxY: 0.375 }, [], bare, 4, 0.125);
    // Every distance to 0, 0.5 and 1 is 0.125 or more: no snap on either axis.
    expect(r).toEqual({ dx: 0, dy: 0, guides: [] });
  });

  it('snaps both axes independently, vertical guide first', () => {
    const other = panel('o', { points: rect(0.5, 0.6, 0.2, 0.2) });
    const r = computeSmartSnap({ minX: 0.705, minY: 0.2, maxX: 0.8, maxY: 0.595 }, [other], bare, 0);
    expect(r.dx).toBeCloseTo(-0.005, 12);
    expect(r.dy).toBeCloseTo(0.005, 12);
    expect(r.guides.map((g) => g.orientation)).toEqual(['vertical', 'horizontal']);
  });

  it('moves the box onto a candidate line or not at all', () => {
    const setup = DEFAULT_PAGE_SETUP;
    fc.assert(
      fc.property(
        boxArb,
        fc.array(placedPanel, { maxLength: 3 }),
        fc.double({ min: 0, max: 10, noNaN: true }),
        (pts, others, gutter) => {
          const moving = pointsBounds(pts);
          const r = computeSmartSnap(moving, others, setup, gutter);
          const lines = snapCandidates('vertical', others, setup, gutter);
          if (r.dx === 0 && !r.guides.some((g) => g.orientation === 'vertical')) return true;
          const g = r.guides.find((x) => x.orientation === 'vertical')!;
          const moved = [moving.minX, (moving.minX + moving.maxX) / 2, moving.maxX].map((v) => v + r.dx);
          return (
            Math.abs(r.dx) < 0.012 && lines.some((l) => l.pos === g.pos) && moved.some((v) => near(v, g.pos, 1e-12))
          );
        },
      ),
    );
  });
});

describe('resize by handle', () => {
  const opts = { aspectRatio: A };

  it('dragging e past the left edge leaves the minimum width', () => {
    const p = panel('p', { points: rect(0.2, 0.2, 0.3, 0.2) });
    const r = resizePanelByHandle(p, 'e', 0.1, 0.3, opts);
    const b = pointsBounds(r.points);
    expect(b.maxX - b.minX).toBeCloseTo(0.025, 12);
    expect(b.minX).toBeCloseTo(0.2, 12);
    expect(b.maxY - b.minY).toBeCloseTo(0.2, 12);
  });

  it('se with keepAspect scales both axes by the larger factor', () => {
    const p = panel('p', { points: rect(0.2, 0.2, 0.2, 0.1) });
    const r = resizePanelByHandle(p, 'se', 0.5, 0.32, { ...opts, keepAspect: true });
    const b = pointsBounds(r.points);
    // x factor 1.5, y factor 1.2: both 1.5.
    expect(b.maxX - b.minX).toBeCloseTo(0.3, 12);
    expect(b.maxY - b.minY).toBeCloseTo(0.15, 12);
  });

  it('keepAspect is ignored on an edge handle', () => {
    const p = panel('p', { points: rect(0.2, 0.2, 0.2, 0.1) });
    const r = resizePanelByHandle(p, 's', 0.9, 0.4, { ...opts, keepAspect: true });
    const b = pointsBounds(r.points);
    expect([b.maxX - b.minX, b.maxY - b.minY].map((v) => Number(v.toFixed(12)))).toEqual([0.2, 0.2]);
  });

  it('fromCenter keeps the centre and uses twice the distance to it', () => {
    const p = panel('p', { points: rect(0.2, 0.2, 0.2, 0.2) });
    const r = resizePanelByHandle(p, 'e', 0.45, 0.3, { ...opts, fromCenter: true });
    const b = pointsBounds(r.points);
    expect(b.minX).toBeCloseTo(0.15, 12);
    expect(b.maxX).toBeCloseTo(0.45, 12);
  });

  it('keeps the nw corner of a panel rotated by 30 degrees in place when dragging se', () => {
    const p = panel('p', { points: rect(0.2, 0.2, 0.2, 0.1), rotation: 30, x: 0.05, y: -0.02 });
    const before = panelFrameToPage(p, 0.2, 0.2, A);
    const r = resizePanelByHandle(p, 'se', 0.55, 0.4, opts);
    const after = panelFrameToPage({ ...p, ...r }, 0.2, 0.2, A);
    expect(after.x).toBeCloseTo(before.x, 12);
    expect(after.y).toBeCloseTo(before.y, 12);
  });

  const opposite: Record<ResizeHandle, [0 | 0.5 | 1, 0 | 0.5 | 1]> = {
    nw: [1, 1],
    n: [0.5, 1],
    ne: [0, 1],
    e: [0, 0.5],
    se: [0, 0],
    s: [0.5, 0],
    sw: [1, 0],
    w: [1, 0.5],
  };
  it('keeps the anchor fixed on the page for every handle, rotation and pointer', () => {
    fc.assert(
      fc.property(
        placedPanel,
        fc.constantFrom(...(Object.keys(opposite) as ResizeHandle[])),
        coord,
        coord,
        fc.boolean(),
        fc.boolean(),
        (p, handle, x, y, keepAspect, fromCenter) => {
          const b = pointsBounds(p.points);
          const [fx, fy] = fromCenter ? [0.5, 0.5] : opposite[handle];
          // An edge handle's anchor on the other axis is the far edge too (ay = maxY for e/w).
          const ax = b.minX + (b.maxX - b.minX) * fx;
          const ay = b.minY + (b.maxY - b.minY) * fy;
          const before = panelFrameToPage(p, ax, ay, A);
          const r = resizePanelByHandle(p, handle, x, y, { aspectRatio: A, keepAspect, fromCenter });
          const after = panelFrameToPage({ ...p, ...r }, ax, ay, A);
          const nb = pointsBounds(r.points);
          return (
            near(before.x, after.x, 1e-9) &&
            near(before.y, after.y, 1e-9) &&
            nb.maxX - nb.minX >= 0.025 - 1e-12 &&
            nb.maxY - nb.minY >= 0.025 - 1e-12
          );
        },
      ),
    );
  });
});

describe('hit test', () => {
  it.each([
    ['inside', 0.3, 0.2, true],
    ['outside', 0.05, 0.2, false],
    ['right of it', 0.45, 0.2, false],
  ])('point %s an unrotated rectangle', (_, x, y, expected) => {
    expect(isPointInPanel(panel('p'), x, y, A)).toBe(expected);
  });

  it('a polygon of fewer than 3 vertices contains nothing', () => {
    expect(isPointInPanel(panel('p', { points: [0, 0, 1, 1] }), 0.5, 0.5, A)).toBe(false);
  });

  it('follows rotation and translation', () => {
    // A long thin box turned by 90 degrees: the point above its centre is inside only when turned.
    const p = panel('p', { points: rect(0.2, 0.49, 0.4, 0.02), x: 0.1 });
    const c = panelCenter(p);
    const above = { x: c.cx + 0.1, y: c.cy - 0.1 };
    expect(isPointInPanel(p, above.x, above.y, A)).toBe(false);
    expect(isPointInPanel({ ...p, rotation: 90 }, above.x, above.y, A)).toBe(true);
  });

  it('agrees with the placement: frame points inside the box are inside the placed panel', () => {
    fc.assert(
      fc.property(
        placedPanel,
        fc.double({ min: 0.05, max: 0.95, noNaN: true }),
        fc.double({ min: 0.05, max: 0.95, noNaN: true }),
        (p, fx, fy) => {
          const b = pointsBounds(p.points);
          const inX = b.minX + (b.maxX - b.minX) * fx;
          const inY = b.minY + (b.maxY - b.minY) * fy;
          const q = panelFrameToPage(p, inX, inY, A);
          const outside = panelFrameToPage(p, b.maxX + 0.01 + (b.maxX - b.minX), inY, A);
          return isPointInPanel(p, q.x, q.y, A) && !isPointInPanel(p, outside.x, outside.y, A);
        },
      ),
    );
  });
});

describe('page aspect', () => {
  it('is the full width over the full height', () => {
    expect(pageAspect({ widthMm: 100, heightMm: 200, bleedMm: 5 })).toBe(110 / 210);
  });
});
