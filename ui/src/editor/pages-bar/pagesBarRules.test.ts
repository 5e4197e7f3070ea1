import { describe, expect, it } from 'vitest';
import {
  endRename,
  visibleRows,
  guideToggleOn,
  insertPositions,
  jumpHasSearch,
  pagesBarEnables,
  zoomPercent,
} from './pagesBarRules';

describe('pagesBarEnables', () => {
  it.each([
    // count, active index -> prev, next, delete
    [1, 0, false, false, false], // one page: nothing to go to, nothing to delete
    [2, 0, false, true, true],
    [2, 1, true, false, true],
    [5, 0, false, true, true], // first
    [5, 2, true, true, true], // middle
    [5, 4, true, false, true], // last
  ])('%d pages, active %d', (count, index, prev, next, del) => {
    expect(pagesBarEnables(count, index)).toEqual({ prev, next, delete: del });
  });
});

describe('insertPositions', () => {
  it.each([
    [5, 2, { before: 3, after: 4, end: 6 }], // page 3 of 5
    [1, 0, { before: 1, after: 2, end: 2 }],
    [5, 4, { before: 5, after: 6, end: 6 }], // after the last is the end
  ])('%d pages, active %d', (count, index, expected) => {
    expect(insertPositions(count, index)).toEqual(expected);
  });
});

describe('jumpHasSearch', () => {
  it.each([
    [1, false],
    [6, false],
    [7, true],
    [200, true],
  ])('%d pages -> %s', (count, has) => expect(jumpHasSearch(count)).toBe(has));
});

describe('guideToggleOn', () => {
  const all = { bleed: true, trim: true, safe: true };
  it.each([
    [false, all, 'bleed', false], // guides hidden: every toggle off
    [false, all, 'safe', false],
    [true, all, 'trim', true],
    [true, { bleed: true, trim: false, safe: true }, 'trim', false],
    [true, { bleed: true, trim: false, safe: true }, 'safe', true],
    [true, {}, 'bleed', false], // a missing flag is off
    [true, null, 'bleed', false],
  ] as const)('show %s, %o, %s -> %s', (show, guides, layer, on) => {
    expect(guideToggleOn(show, guides, layer)).toBe(on);
  });
});

describe('zoomPercent', () => {
  it.each([
    [1, '100%'],
    [0.25, '25%'],
    [1.15, '115%'],
    [0.855, '86%'],
    [4, '400%'],
  ])('%d -> %s', (z, text) => expect(zoomPercent(z)).toBe(text));
});

describe('endRename', () => {
  const s = { pageId: 'p1', text: 'Half-typ' };
  it.each([
    ['enter', s],
    ['blur', s],
    ['escape', null], // Escape never commits the typed text
  ] as const)('%s on an open session commits %o', (how, commit) => {
    expect(endRename(s, how)).toEqual({ session: null, commit });
  });

  it.each([['enter'], ['blur'], ['escape']] as const)('%s after the session ended commits nothing', (how) => {
    expect(endRename(null, how).commit).toBeNull();
  });

  it('Escape then the unmount blur: nothing at all', () => {
    const afterEscape = endRename(s, 'escape');
    expect(afterEscape.commit).toBeNull();
    expect(endRename(afterEscape.session, 'blur').commit).toBeNull();
  });
});

describe('visibleRows', () => {
  it.each([
    // scrollTop, view height, row height, count, overscan -> [start, end)
    [0, 224, 26, 200, 8, [0, 17]], // at the top: 9 rows in view, 8 below
    [260, 224, 26, 200, 8, [2, 27]], // rows 10..18 in view
    [26 * 191, 224, 26, 200, 8, [183, 200]], // at the bottom: clamped to the count
    [0, 224, 26, 5, 8, [0, 5]], // fewer rows than fit
    [0, 224, 26, 0, 8, [0, 0]], // nothing found
    [5000, 224, 26, 3, 8, [3, 3]], // scrolled past a list that just shrank
    [-40, 224, 26, 200, 0, [0, 9]], // overscroll bounce above the top
    [0, 224, 0, 12, 8, [0, 12]], // row height not known yet: everything
  ])('top %d, view %d, row %d, %d rows, overscan %d', (top, view, row, count, over, range) => {
    expect(visibleRows(top, view, row, count, over)).toEqual(range);
  });
});
