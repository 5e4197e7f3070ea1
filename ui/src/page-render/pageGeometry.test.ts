import { describe, expect, it } from 'vitest';
import { backgroundImageRect, backgroundOpacity, brushCircles, fullRectForTrim, panelTransform } from './pageGeometry';

describe('backgroundImageRect', () => {
  const r = { x: 10, y: 20, width: 300, height: 200 }; // aspect 1.5
  it.each([
    [
      'cover, narrower picture: as wide as the page, cut top and bottom',
      'cover',
      100,
      100,
      { x: 10, y: -30, width: 300, height: 300 },
    ],
    ['cover, wider picture: as high as the page', 'cover', 200, 100, { x: -40, y: 20, width: 400, height: 200 }],
    ['contain, narrower picture: as high as the page', 'contain', 100, 100, { x: 60, y: 20, width: 200, height: 200 }],
    ['contain, wider picture: as wide as the page', 'contain', 200, 100, { x: 10, y: 45, width: 300, height: 150 }],
    ['an unknown fit draws like contain', 'stretch', 200, 100, { x: 10, y: 45, width: 300, height: 150 }],
    ['a zero natural size counts as 1', 'contain', 0, 0, { x: 60, y: 20, width: 200, height: 200 }],
  ])('%s', (_n, fit, nw, nh, want) => {
    expect(backgroundImageRect({ fit: fit as 'cover', naturalWidth: nw, naturalHeight: nh }, r)).toEqual(want);
  });

  it.each([
    [undefined, 1],
    [0.4, 0.4],
    [3, 1],
    [-1, 0],
  ])('opacity %s -> %d', (o, want) => expect(backgroundOpacity({ opacity: o as number })).toBe(want));
});

describe('fullRectForTrim', () => {
  it('puts the trim box of the full page exactly on the trim rectangle', () => {
    const page = { widthMm: 182, heightMm: 257, bleedMm: 3 };
    const f = fullRectForTrim(page, 100, 50, 364, 514);
    const pxPerMm = 364 / 182;
    expect(f.fullW).toBeCloseTo(188 * pxPerMm, 9);
    expect(f.fullX + 3 * (f.fullW / 188)).toBeCloseTo(100, 9);
    expect(f.fullY + 3 * (f.fullH / 263)).toBeCloseTo(50, 9);
    expect([f.totalW, f.totalH]).toEqual([188, 263]);
  });
});

describe('panel geometry', () => {
  it('places the panel group at its pivot', () => {
    const t = panelTransform(
      { points: [0.1, 0.1, 0.3, 0.1, 0.3, 0.5, 0.1, 0.5], x: 0.05, y: -0.1, rotation: 30 },
      10,
      20,
      200,
      400,
    );
    expect(t.x).toBeCloseTo(10 + 0.25 * 200, 9);
    expect(t.y).toBeCloseTo(20 + 0.2 * 400, 9);
    expect([t.offsetX, t.offsetY, t.rotation]).toEqual([40, 120, 30]);
  });

  it('reveals brush circles of at least 2 units', () => {
    expect(brushCircles([{ points: [0.5, 0.5, 0.6, 0.5], radiusNorm: 0.0001 }], 300, 400)).toEqual([
      { x: 150, y: 200, r: 2 },
      { x: 180, y: 200, r: 2 },
    ]);
    expect(brushCircles([{ points: [0, 0], radiusNorm: 0.05 }], 300, 400)[0].r).toBeCloseTo(15, 9);
  });
});
