import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { pageToPanelFrame, panelFrameToPage } from '../../model/geometry/frame';
import type { Panel } from '../../model/records';
import { panelTransform } from '../../page-render/pageGeometry';
import {
  computeView,
  fittedPageSize,
  stageSize,
  stageToPage,
  stageToPanelLocal,
  type ViewGeometry,
} from './viewGeometry';

/** Where the canvas draws a frame point: the panel group's transform, as the scene graph applies it. */
function drawnAt(v: ViewGeometry, panel: Pick<Panel, 'points' | 'x' | 'y' | 'rotation'>, px: number, py: number) {
  const tf = panelTransform(panel, v.pageX, v.pageY, v.pageW, v.pageH);
  const t = (tf.rotation * Math.PI) / 180;
  const lx = px * v.pageW - tf.offsetX;
  const ly = py * v.pageH - tf.offsetY;
  return { x: tf.x + lx * Math.cos(t) - ly * Math.sin(t), y: tf.y + lx * Math.sin(t) + ly * Math.cos(t) };
}
import { nextZoom, zoomAboutPointer } from './zoom';

const b5 = { widthMm: 182, heightMm: 257, bleedMm: 3, safeMarginMm: 12 };

describe('stage and fit box', () => {
  it.each([
    [null, null, 800, 640],
    [100, 50, 240, 200],
    [1200, 700, 1200, 700],
  ])('container %s × %s -> stage %d × %d', (w, h, sw, sh) => {
    expect(stageSize(w, h)).toEqual({ width: sw, height: sh });
  });

  it.each([
    // stage w, h, aspect -> fitted w, h
    [1000, 764, 188 / 263, 700 * (188 / 263), 700], // height-limited: 32 px above and below
    [400, 2000, 188 / 263, 336, 336 / (188 / 263)], // width-limited
    [240, 200, 1, 140, 140], // tiny stage: the fit box never goes below 120 × 140
    [240, 200, 2, 176, 88],
  ])('stage %d × %d at aspect %d', (w, h, a, fw, fh) => {
    const f = fittedPageSize(w, h, a);
    expect(f.w).toBeCloseTo(fw, 9);
    expect(f.h).toBeCloseTo(fh, 9);
  });

  it('at zoom 1 and pan 0 keeps at least 32 px free on every side while the stage is 204 px high or more', () => {
    fc.assert(
      fc.property(
        fc.integer({ min: 240, max: 4000 }),
        fc.integer({ min: 204, max: 3000 }),
        fc.double({ min: 0.2, max: 5, noNaN: true }),
        (w, h, a) => {
          const page = { widthMm: 100 * a, heightMm: 100, bleedMm: 0, safeMarginMm: 0 };
          const v = computeView(w, h, page, 1, 0, 0);
          if (v.pageW <= w - 64 + 1e-9) {
            expect(v.pageX).toBeGreaterThanOrEqual(32 - 1e-9);
            expect(v.pageY).toBeGreaterThanOrEqual(32 - 1e-9);
          }
          expect(v.pageH).toBeLessThanOrEqual(h - 64 + 1e-9);
        },
      ),
    );
  });

  it('derives the page rectangle and insets', () => {
    const v = computeView(1000, 764, b5, 2, 10, -20);
    expect(v.pageH).toBeCloseTo(1400, 9);
    expect(v.pageX).toBeCloseTo((1000 - v.pageW) / 2 + 10, 9);
    expect(v.pageY).toBeCloseTo((764 - 1400) / 2 - 20, 9);
    expect(v.bleedInset).toBeCloseTo((v.pageW * 3) / 188, 9);
    expect(v.safeInset).toBeCloseTo((v.pageW * 12) / 188, 9);
    expect(stageToPage(v, v.pageX + v.pageW / 2, v.pageY)).toEqual({ x: 0.5, y: 0 });
  });
});

describe('stage ↔ page ↔ panel on a rotated panel of a non-square page', () => {
  const panel: Panel = {
    id: 'p',
    type: 'panel',
    name: 'Zorv 1',
    points: [0.2, 0.1, 0.6, 0.1, 0.6, 0.4, 0.2, 0.4],
    x: 0.05,
    y: 0.1,
    rotation: 30,
    strokeWidth: 2.5,
    strokeColor: '#18181b',
    fillColor: '#f4f4f5',
    groupId: null,
  };
  const view = computeView(1100, 800, b5, 1.3, 25, -40);

  it('agrees with the page placement of the panel frame', () => {
    const local = { x: 0.6, y: 0.1 }; // a corner
    const onPage = panelFrameToPage(panel, local.x, local.y, view.aspect);
    const s = { x: view.pageX + onPage.x * view.pageW, y: view.pageY + onPage.y * view.pageH };
    const back = stageToPanelLocal(view, panel, s.x, s.y);
    expect(back.x).toBeCloseTo(local.x, 9);
    expect(back.y).toBeCloseTo(local.y, 9);
    const drawn = drawnAt(view, panel, local.x, local.y);
    expect(drawn.x).toBeCloseTo(s.x, 6);
    expect(drawn.y).toBeCloseTo(s.y, 6);
  });

  it('turns 30 degrees on screen: the top edge of the drawn panel rises at 30 degrees', () => {
    const a = drawnAt(view, panel, 0.2, 0.1);
    const b = drawnAt(view, panel, 0.6, 0.1);
    expect((Math.atan2(b.y - a.y, b.x - a.x) * 180) / Math.PI).toBeCloseTo(30, 9);
  });

  it('is the inverse of the drawing for any point and any angle', () => {
    fc.assert(
      fc.property(
        fc.double({ min: -1, max: 2, noNaN: true }),
        fc.double({ min: -1, max: 2, noNaN: true }),
        fc.double({ min: -180, max: 180, noNaN: true }),
        (x, y, rot) => {
          const p = { ...panel, rotation: rot };
          const s = drawnAt(view, p, x, y);
          const back = stageToPanelLocal(view, p, s.x, s.y);
          expect(back.x).toBeCloseTo(x, 7);
          expect(back.y).toBeCloseTo(y, 7);
          const n = stageToPage(view, s.x, s.y);
          const f = pageToPanelFrame(p, n.x, n.y, view.aspect);
          expect(f.x).toBeCloseTo(x, 7);
          expect(f.y).toBeCloseTo(y, 7);
        },
      ),
    );
  });
});

describe('zoom about the pointer', () => {
  it.each([
    [1, true, 1.12],
    [1.12, true, 1.254],
    [1, false, 0.893],
    [4, true, 4],
    [3.9, true, 4],
    [0.25, false, 0.25],
    [0.27, false, 0.25],
  ])('zoom %d, in=%s -> %d', (z, zin, want) => expect(nextZoom(z, zin)).toBe(want));

  it('leaves zoom and pan alone at the limits', () => {
    expect(zoomAboutPointer(computeView(1000, 800, b5, 4, 10, 10), 4, 300, 300, true)).toBeNull();
    expect(zoomAboutPointer(computeView(1000, 800, b5, 0.25, 10, 10), 0.25, 300, 300, false)).toBeNull();
  });

  it('keeps the page point under the pointer where it was', () => {
    fc.assert(
      fc.property(
        fc.double({ min: 0.25, max: 4, noNaN: true }),
        fc.double({ min: -500, max: 500, noNaN: true }),
        fc.double({ min: -500, max: 500, noNaN: true }),
        fc.double({ min: 0, max: 1000, noNaN: true }),
        fc.double({ min: 0, max: 800, noNaN: true }),
        fc.boolean(),
        (z0, panX, panY, px, py, zin) => {
          const zoom = Math.round(z0 * 1000) / 1000;
          const v = computeView(1000, 800, b5, zoom, panX, panY);
          const next = zoomAboutPointer(v, zoom, px, py, zin);
          if (!next) return;
          const before = stageToPage(v, px, py);
          const after = stageToPage(computeView(1000, 800, b5, next.zoom, next.panX, next.panY), px, py);
          expect(after.x).toBeCloseTo(before.x, 9);
          expect(after.y).toBeCloseTo(before.y, 9);
        },
      ),
    );
  });
});
