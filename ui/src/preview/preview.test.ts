import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import type { Page, PageBackground } from '../model/records';
import { ImageLoader, pageImageSources, preloadPageImages, withLoadedImage, type ImageLike, type LoadedImageMap } from './images';
import { backgroundImageRect, backgroundOpacity, brushCircles, fullRectForTrim, panelTransform } from './pageGeometry';
import { buildSpreads, layoutSpread, previewLayout, readerLayout } from './spreads';

describe('buildSpreads', () => {
  it.each([
    [0, 'spread', 'rtl', []],
    [1, 'spread', 'rtl', [[0]]],
    [2, 'spread', 'rtl', [[0], [1]]],
    [3, 'spread', 'rtl', [[0], [2, 1]]],
    [3, 'spread', 'ltr', [[0], [1, 2]]],
    [4, 'spread', 'rtl', [[0], [2, 1], [3]]],
    [5, 'spread', 'ltr', [[0], [1, 2], [3, 4]]],
    [3, 'single', 'rtl', [[0], [1], [2]]],
    [3, 'single', 'ltr', [[0], [1], [2]]],
    [-2, 'single', 'ltr', []],
  ] as const)('%d pages, %s, %s', (n, mode, dir, want) => {
    expect(buildSpreads(n, mode, dir)).toEqual(want);
  });

  it('lists every page exactly once, at most two per spread', () => {
    fc.assert(
      fc.property(fc.integer({ min: 0, max: 60 }), fc.constantFrom('single', 'spread'), fc.constantFrom('rtl', 'ltr'), (n, mode, dir) => {
        const spreads = buildSpreads(n, mode as 'single' | 'spread', dir);
        expect(spreads.flat().sort((a, b) => a - b)).toEqual([...Array(n).keys()]);
        for (const s of spreads) expect(s.length === 1 || s.length === 2).toBe(true);
      }),
    );
  });
});

describe('layoutSpread', () => {
  const b5 = { widthMm: 182, heightMm: 257 };
  const wide = { widthMm: 400, heightMm: 200 };

  it('fits one page to the height and centres it', () => {
    const l = layoutSpread([0], [b5], 1440, 900, readerLayout);
    expect(l.stageHeight).toBe(844);
    const r = l.rects[0];
    expect(r.th).toBe(812);
    expect(r.tw).toBeCloseTo((812 * 182) / 257, 9);
    expect(r.tx).toBeCloseTo((1440 - r.tw) / 2, 9);
    expect(r.ty).toBe(16);
  });

  it('limits by width and keeps pages of different sizes on one middle line', () => {
    const l = layoutSpread([1, 0], [b5, wide], 800, 900, previewLayout);
    const [a, b] = l.rects;
    const wMax = (800 - 40 - 14) / 2;
    expect(a.tw).toBeCloseTo(wMax, 9); // the wide page hits the width limit
    expect(a.th).toBeCloseTo(wMax / 2, 9);
    expect(b.th).toBeCloseTo(wMax / (182 / 257), 9) ;
    expect(a.ty + a.th / 2).toBeCloseTo(l.stageHeight / 2, 9);
    expect(b.ty + b.th / 2).toBeCloseTo(l.stageHeight / 2, 9);
    expect(b.tx - (a.tx + a.tw)).toBeCloseTo(14, 9);
    expect(a.tx).toBeCloseTo(800 - (b.tx + b.tw), 9); // centred
  });

  it('keeps the smallest stage height and draws nothing for an empty spread', () => {
    expect(layoutSpread([0], [b5], 800, 100, readerLayout).stageHeight).toBe(240);
    expect(layoutSpread([], [], 800, 600, previewLayout)).toEqual({ stageHeight: 560, rects: [] });
  });

  it('a spread index without a page takes the first page size', () => {
    const l = layoutSpread([5], [wide], 1000, 800, previewLayout);
    expect(l.rects[0].tw / l.rects[0].th).toBeCloseTo(2, 9);
  });
});

describe('backgroundImageRect', () => {
  const r = { x: 10, y: 20, width: 300, height: 200 }; // aspect 1.5
  it.each([
    ['cover, narrower picture: as wide as the page, cut top and bottom', 'cover', 100, 100, { x: 10, y: -30, width: 300, height: 300 }],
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
    const t = panelTransform({ points: [0.1, 0.1, 0.3, 0.1, 0.3, 0.5, 0.1, 0.5], x: 0.05, y: -0.1, rotation: 30 }, 10, 20, 200, 400);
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

describe('preloadPageImages', () => {
  class FakeImage implements ImageLike {
    static made: FakeImage[] = [];
    onload: ImageLike['onload'] = null;
    onerror: ImageLike['onerror'] = null;
    src = '';
    constructor() {
      FakeImage.made.push(this);
    }
  }
  const bg = (src: string): PageBackground => ({ color: '#fff', image: { src, name: 'b', naturalWidth: 1, naturalHeight: 1, fit: 'cover', opacity: 1 } });
  const page = (id: string, srcs: string[], background?: PageBackground): Page =>
    ({
      id,
      background,
      panels: srcs.map((s, i) => ({ id: `${id}-${i}`, image: { src: s }, popoutOverlay: i === 0 ? { src: `${s}-cut` } : null })),
    }) as unknown as Page;

  it('lists sources in order: default background, page backgrounds, then panel pictures and cut-outs', () => {
    expect(pageImageSources(bg('d'), [page('p1', ['a', 'b'], bg('pb')), page('p2', ['c'])])).toEqual(['d', 'pb', 'a', 'a-cut', 'b', 'c', 'c-cut']);
  });

  it('decodes each source once, never again while loading or after a failure', () => {
    FakeImage.made = [];
    let map: LoadedImageMap = new Map();
    const loader = new ImageLoader((src, img) => (map = withLoadedImage(map, src, img)), () => new FakeImage());
    const pages = [page('p1', ['x', 'x', 'y'])];
    preloadPageImages(null, pages, map, loader);
    expect(FakeImage.made.map((i) => i.src)).toEqual(['x', 'x-cut', 'y']); // the shared URL once
    preloadPageImages(null, pages, map, loader); // all still loading
    expect(FakeImage.made).toHaveLength(3);

    const [x, , y] = FakeImage.made;
    const before = map;
    (x.onload as () => void)();
    expect(map).not.toBe(before); // a copy, so the view redraws
    expect(map.get('x')).toBe(x);
    (y.onerror as () => void)();
    preloadPageImages(null, pages, map, loader);
    expect(FakeImage.made).toHaveLength(3); // neither the loaded nor the failed one again
    expect(map.has('y')).toBe(false);
  });
});
