import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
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
      fc.property(
        fc.integer({ min: 0, max: 60 }),
        fc.constantFrom('single', 'spread'),
        fc.constantFrom('rtl', 'ltr'),
        (n, mode, dir) => {
          const spreads = buildSpreads(n, mode as 'single' | 'spread', dir);
          expect(spreads.flat().sort((a, b) => a - b)).toEqual([...Array(n).keys()]);
          for (const s of spreads) expect(s.length === 1 || s.length === 2).toBe(true);
        },
      ),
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
    expect(b.th).toBeCloseTo(wMax / (182 / 257), 9);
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
