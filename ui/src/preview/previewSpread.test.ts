import { describe, expect, it } from 'vitest';
import { chooseSpread, spreadLabel, type PreviewViewChoice } from './previewSpread';

const five = ['a', 'b', 'c', 'd', 'e'];
const choice = (fields: Partial<PreviewViewChoice>): PreviewViewChoice => ({
  mode: 'single',
  direction: 'rtl',
  follow: true,
  manualIndex: 0,
  ...fields,
});

describe('the spread the preview shows', () => {
  it.each([
    // following the editor's active page
    ['single, follow', five, 'c', choice({}), [2], 2],
    ['spread rtl, follow', five, 'c', choice({ mode: 'spread' }), [2, 1], 1],
    ['spread ltr, follow', five, 'c', choice({ mode: 'spread', direction: 'ltr' }), [1, 2], 1],
    ['spread rtl, first page alone', five, 'a', choice({ mode: 'spread' }), [0], 0],
    [
      'spread ltr, last page alone of an even count',
      five.slice(0, 4),
      'd',
      choice({ mode: 'spread', direction: 'ltr' }),
      [3],
      2,
    ],
    ['an unknown active page counts as the first', five, 'zz', choice({ mode: 'spread' }), [0], 0],
    // not following: the manual index, whatever the editor shows
    ['single, no follow, index never set', five, 'e', choice({ follow: false }), [0], 4],
    ['spread rtl, no follow', five, 'a', choice({ mode: 'spread', follow: false, manualIndex: 2 }), [4, 3], 0],
    [
      'spread ltr, no follow',
      five,
      'a',
      choice({ mode: 'spread', direction: 'ltr', follow: false, manualIndex: 1 }),
      [1, 2],
      0,
    ],
    ['no follow, index past the end', five, 'a', choice({ mode: 'spread', follow: false, manualIndex: 9 }), [4, 3], 0],
    ['no pages', [], '', choice({}), [], 0],
    ['no pages, no follow', [], '', choice({ follow: false, manualIndex: 3 }), [], 0],
  ])('%s', (_, ids, active, view, spread, activeSpread) => {
    expect(chooseSpread(ids, active, view)).toEqual({ spread, activeSpread });
  });
});

describe('its label', () => {
  const numbered = (n: Record<number, number>) => (i: number) => ({ pageNumber: n[i] });
  it.each([
    [[2, 1], numbered({}), 5, 'P.3 · P.2 / 5'],
    [[0], numbered({}), 12, 'P.1 / 12'],
    [[3, 4], numbered({ 3: 10, 4: 11.7 }), 12, 'P.10 · P.11 / 12'],
    [[1], numbered({ 1: 0 }), 3, 'P.2 / 3'], // no custom number below 1
    [[1], () => undefined, 3, 'P.2 / 3'], // a page not received yet still has its place
    [[], numbered({}), 0, ''],
  ])('%j → %s', (spread, pageAt, count, label) => {
    expect(spreadLabel(spread, pageAt, count)).toBe(label);
  });
});
