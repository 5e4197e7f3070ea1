import { describe, expect, it } from 'vitest';
import { nextIdStamp } from './ids';
import { displayPageNumber, formatDateTimeLong, formatDateTimeShort, resolvePageBackground } from './pageHelpers';
import { DEFAULT_PAGE_BACKGROUND, backgroundSwatches, deepClone, defaultFirstPage, isCurrentSwatch } from './records';
import { page } from './testing/fixtures';
import { vi } from 'vitest';

describe('defaultFirstPage', () => {
  it('is one b5 page with three panels of the default style', () => {
    expect(defaultFirstPage).toMatchObject({
      id: 'page-1',
      name: 'Page 1',
      preset: 'b5',
      widthMm: 182,
      heightMm: 257,
      bleedMm: 3,
      safeMarginMm: 12,
      dpi: 300,
      bubbles: [],
      groups: [],
    });
    expect(defaultFirstPage.background ?? null).toBeNull();
    expect(
      defaultFirstPage.panels.map((p) => [
        p.id,
        p.name,
        p.points,
        p.x,
        p.y,
        p.rotation,
        p.groupId,
        p.strokeWidth,
        p.strokeColor,
        p.fillColor,
      ]),
    ).toEqual([
      ['panel-1', 'Zorv 1', [0.1, 0.08, 0.9, 0.08, 0.9, 0.43, 0.1, 0.46], 0, 0, 0, null, 2.5, '#18181b', '#f4f4f5'],
      ['panel-2', 'Zorv 2', [0.1, 0.49, 0.54, 0.47, 0.54, 0.91, 0.1, 0.91], 0, 0, 0, null, 2.5, '#18181b', '#f4f4f5'],
      ['panel-3', 'Zorv 3', [0.57, 0.47, 0.9, 0.46, 0.9, 0.91, 0.57, 0.91], 0, 0, 0, null, 2.5, '#18181b', '#f4f4f5'],
    ]);
  });
});

describe('deepClone', () => {
  it('copies nested records so that changing the copy leaves the source alone', () => {
    const src = { a: [1, { b: 'x' }], c: { d: null as null | number } };
    const copy = deepClone(src);
    (copy.a[1] as { b: string }).b = 'y';
    copy.c.d = 3;
    expect(src).toEqual({ a: [1, { b: 'x' }], c: { d: null } });
  });
});

describe('resolvePageBackground', () => {
  const own = { color: '#111111', image: null };
  const projectDefault = { color: '#FAF6EE', image: null };
  it.each([
    ['own background', { background: own }, projectDefault, own],
    ['absent: project default', {}, projectDefault, projectDefault],
    ['null: project default', { background: null }, projectDefault, projectDefault],
    ['absent, no project default: white', {}, undefined, DEFAULT_PAGE_BACKGROUND],
    ['null, no project default: white', { background: null }, null, DEFAULT_PAGE_BACKGROUND],
  ])('%s', (_, p, def, expected) => {
    expect(resolvePageBackground(p, def)).toEqual(expected);
  });

  it('marks a swatch current ignoring case', () => {
    expect(backgroundSwatches.filter((s) => isCurrentSwatch(s, '#faf6ee')).map((s) => s.key)).toEqual(['warmPaper']);
  });
});

describe('displayPageNumber', () => {
  it.each([
    [3.7, 3],
    [1, 1],
    [0, 5],
    [-2, 5],
    [Number.NaN, 5],
    [Number.POSITIVE_INFINITY, 5],
    ['7', 5],
    [undefined, 5],
  ])('pageNumber %s at index 4 shows %s', (n, shown) => {
    const pages = [page('a'), page('b'), page('c'), page('d'), { ...page('e'), pageNumber: n as number }];
    expect(displayPageNumber(pages, 4)).toBe(shown);
  });
});

describe('date formats', () => {
  it.each([[0], [undefined], [null], [Number.NaN], [Number.POSITIVE_INFINITY]])('%s formats as empty', (ms) => {
    expect(formatDateTimeShort(ms as number)).toBe('');
    expect(formatDateTimeLong(ms as number)).toBe('');
  });

  it('formats local time short and long with zero padding', () => {
    const ms = new Date(2031, 0, 5, 7, 3, 9).getTime();
    expect(formatDateTimeShort(ms)).toBe('31/01/05 07:03');
    expect(formatDateTimeLong(ms)).toBe('2031-01-05 07:03:09');
  });

  it('keeps two digits of a year that ends in 0x', () => {
    expect(formatDateTimeShort(new Date(2005, 10, 20, 23, 59).getTime())).toBe('05/11/20 23:59');
  });
});

describe('id clock', () => {
  it('never repeats within one millisecond and never runs backwards', () => {
    const now = vi.spyOn(Date, 'now').mockReturnValue(5_000_000_000_000);
    try {
      const a = nextIdStamp();
      const b = nextIdStamp();
      now.mockReturnValue(4_000_000_000_000);
      const c = nextIdStamp();
      now.mockReturnValue(6_000_000_000_000);
      const d = nextIdStamp();
      expect([b - a, c - b, d]).toEqual([1, 1, 6_000_000_000_000]);
    } finally {
      now.mockRestore();
    }
  });
});
