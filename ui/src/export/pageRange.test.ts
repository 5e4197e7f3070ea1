import { describe, expect, it } from 'vitest';
import { clampExportWidth, parsePageRange } from './pageRange';

describe('parsePageRange', () => {
  it.each([
    ['1, 3-5', 10, [0, 2, 3, 4]],
    ['2，4', 10, [1, 3]], // full-width comma
    ['3~1', 10, [0, 1, 2]],
    ['5-3', 10, [2, 3, 4]],
    ['2–4', 10, [1, 2, 3]], // en dash
    ['2—4', 10, [1, 2, 3]], // em dash
    ['0-2', 10, [0, 1]],
    ['1-99', 10, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
    ['12', 10, []],
    ['0', 10, []],
    ['-3', 10, []],
    ['3.0 1e1', 10, [2, 9]],
    ['2.5', 10, []],
    ['abc, 2', 10, [1]],
    ['3-', 10, []],
    ['3 - 5', 10, [2, 4]], // split at white space first: the dash alone names nothing
    ['4,,4 ,\t4\u30002', 10, [1, 3]], // runs of separators, repeats, ideographic space
    ['１', 10, []], // full-width digits are not numbers
    ['\u00a0 7 \u3000', 10, [6]],
    ['', 10, []],
    ['   ', 10, []],
    ['1-3', 0, []],
    ['1', -2, []],
    ['1-5', Infinity, []],
  ])('%j over %d pages → %j', (text, count, want) => {
    expect(parsePageRange(text, count)).toEqual(want);
  });
});

describe('clampExportWidth', () => {
  it.each([
    [2000, 1654, 1654, true],
    [0.4, 1654, 1, true],
    [900.5, 1654, 901, false],
    [900.4, 1654, 900, false],
    [1654, 1654, 1654, false],
    [1654.2, 1654, 1654, true],
    [1, 1654, 1, false],
    [0, 1654, 1, true],
    [-50, 1654, 1, true],
    [NaN, 1654, 1, true],
    [Infinity, 1654, 1, true],
    [500, 0.2, 1, true], // the largest width is at least 1
    [1000, 1653.5, 1000, false],
    [1654, 1653.5, 1654, false], // the largest width rounds half up to 1654
    [500, NaN, 1, true],
  ])('%d within %d → %d, clamped %s', (requested, largest, widthPx, wasClamped) => {
    expect(clampExportWidth(requested, largest)).toEqual({ widthPx, wasClamped });
  });
});
