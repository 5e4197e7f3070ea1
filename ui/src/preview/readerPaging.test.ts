import { describe, expect, it } from 'vitest';
import {
  clampSpreadIndex,
  neighbourPageIndices,
  readerPageLabel,
  shownSpread,
  sideStep,
  turnSpread,
  wheelStep,
} from './readerPaging';
import { buildSpreads } from './spreads';

const pages = (n: number, numbers: Record<number, number> = {}) =>
  Array.from({ length: n }, (_, i) => (numbers[i] === undefined ? {} : { pageNumber: numbers[i] }));

describe('turning', () => {
  it.each([
    // index, spreads, step, result
    [0, 5, 'next', 1],
    [3, 5, 'next', 4],
    [4, 5, 'next', 4], // the last spread holds
    [0, 5, 'prev', 0], // the first spread holds
    [2, 5, 'prev', 1],
    [0, 1, 'next', 0],
    [0, 0, 'next', 0],
    [7, 3, 'prev', 2], // an index left over from a longer list comes back inside first
  ] as const)('from %d of %d spreads, %s gives %d', (index, count, step, want) => {
    expect(turnSpread(index, count, step)).toBe(want);
  });

  it.each([
    [4, 3, 2],
    [-1, 3, 0],
    [1.7, 3, 1],
    [Number.NaN, 3, 0],
    [5, 0, 0],
  ])('index %d clamped into %d spreads is %d', (index, count, want) => {
    expect(clampSpreadIndex(index, count)).toBe(want);
  });
});

describe('direction of the sides, keys and wheel', () => {
  it.each([
    ['left', 'rtl', 'next'],
    ['right', 'rtl', 'prev'],
    ['left', 'ltr', 'prev'],
    ['right', 'ltr', 'next'],
  ] as const)('the %s side in %s goes %s', (side, direction, want) => {
    expect(sideStep(side, direction)).toBe(want);
  });

  it.each([
    [120, 'next'],
    [0.5, 'next'],
    [-3, 'prev'],
    [0, null],
  ] as const)('a wheel delta of %d goes %s', (delta, want) => {
    expect(wheelStep(delta)).toBe(want);
  });
});

describe('what is shown and its label', () => {
  it.each([
    // pages, mode, direction, index, label
    [5, 'single', 'rtl', 0, 'P.1 / 5'],
    [5, 'single', 'rtl', 1, 'P.2 / 5'],
    [5, 'spread', 'rtl', 1, 'P.3 · P.2 / 5'],
    [5, 'spread', 'rtl', 2, 'P.5 · P.4 / 5'],
    [5, 'spread', 'ltr', 2, 'P.4 · P.5 / 5'],
    [4, 'spread', 'rtl', 2, 'P.4 / 4'], // an odd last page stands alone
    [12, 'spread', 'rtl', 1, 'P.3 · P.2 / 12'],
    [3, 'single', 'ltr', 9, 'P.3 / 3'], // out of range: the last spread
  ] as const)('%d pages, %s, %s, spread %d reads "%s"', (n, mode, direction, index, want) => {
    const spreads = buildSpreads(n, mode, direction);
    expect(readerPageLabel(shownSpread(spreads, index), pages(n))).toBe(want);
  });

  it('uses the pages’ own numbers where they have one', () => {
    const spreads = buildSpreads(3, 'spread', 'rtl');
    expect(readerPageLabel(shownSpread(spreads, 1), pages(3, { 1: 10, 2: 11 }))).toBe('P.11 · P.10 / 3');
    // A number that is no page number falls back to the position.
    expect(readerPageLabel([0], [{ pageNumber: 0 }])).toBe('P.1 / 1');
  });

  it('shows the first page when there are no spreads', () => {
    expect(shownSpread([], 0)).toEqual([0]);
  });

  it.each([
    [5, 'spread', 'rtl', 0, [2, 1]],
    [5, 'spread', 'rtl', 1, [0, 4, 3]],
    [5, 'spread', 'rtl', 2, [2, 1]],
    [5, 'single', 'ltr', 2, [1, 3]],
    [1, 'single', 'ltr', 0, []],
  ] as const)('%d pages, %s, %s: the neighbours of spread %d are pages %j', (n, mode, direction, index, want) => {
    expect(neighbourPageIndices(buildSpreads(n, mode, direction), index)).toEqual(want);
  });
});
