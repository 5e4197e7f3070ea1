import { describe, expect, it } from 'vitest';
import { gridLayout, tilePosition, visibleTiles } from './gridWindow';

describe('grid layout', () => {
  it.each([
    // count, cols, width, gap, footer → tile width, tile height, rows, total height
    [0, 2, 208, 8, 28, 100, 103, 0, 0],
    [1, 2, 208, 8, 28, 100, 103, 1, 103],
    [5, 2, 208, 8, 28, 100, 103, 3, 3 * 111 - 8],
    [4, 4, 412, 4, 20, 100, 95, 1, 95],
    [10, 1, 200, 8, 0, 200, 150, 10, 10 * 158 - 8],
    // A box narrower than its gaps gives empty tiles, never negative ones.
    [3, 4, 6, 4, 10, 0, 10, 1, 10],
  ])('%i tiles in %i columns of %i px', (count, cols, width, gap, footer, tileWidth, tileHeight, rows, total) => {
    const l = gridLayout(count, { cols, width, gap, footer });
    expect([l.tileWidth, l.tileHeight, l.rows, l.totalHeight]).toEqual([tileWidth, tileHeight, rows, total]);
  });

  it('places tiles row by row', () => {
    const l = gridLayout(7, { cols: 3, width: 308, gap: 4, footer: 0 });
    expect([0, 2, 3, 6].map((i) => tilePosition(l, i, 4))).toEqual([
      { left: 0, top: 0 },
      { left: 208, top: 0 },
      { left: 0, top: 79 },
      { left: 0, top: 158 },
    ]);
  });
});

describe('the tiles in view', () => {
  // 2 columns, rows 100 px apart: tile 92 high (75 picture + 17 name) and a gap of 8.
  const count = 10_000;
  const layout = gridLayout(count, { cols: 2, width: 208, gap: 8, footer: 25 - 8 + 0 });
  it('has rows 100 px apart', () => expect(layout.rowPitch).toBe(100));

  it.each([
    // scrollTop, viewport, overscan → [first, end)
    [0, 350, 0, 0, 8], // rows 0–3
    [0, 350, 2, 0, 12],
    [1000, 350, 0, 20, 28], // rows 10–13
    [1050, 350, 1, 18, 30],
    [10_000_000, 350, 0, 9992, 10_000], // past the end: the last screenful
    [-40, 350, 0, 0, 8],
  ])('scrolled to %i in %i px with %i rows more', (scrollTop, viewport, overscan, first, end) => {
    expect(visibleTiles(layout, count, scrollTop, viewport, overscan)).toEqual({ first, end });
  });

  it('keeps a screenful of tiles in the page, whatever the list length', () => {
    const { first, end } = visibleTiles(layout, count, 480_000, 800);
    expect(end - first).toBeLessThanOrEqual(2 * (8 + 1 + 4));
  });

  it.each([
    [0, 400],
    [10, 0],
  ])('nothing for %i tiles in a %i px box', (n, viewport) => {
    expect(visibleTiles(gridLayout(n, { cols: 2, width: 208, gap: 8, footer: 17 }), n, 0, viewport)).toEqual({
      first: 0,
      end: 0,
    });
  });
});
