import { describe, expect, it } from 'vitest';
import { group, image, page, panel } from '../model/testing/fixtures';
import {
  activePagePosition,
  cursorText,
  formatCursorCoordinate,
  hasMemo,
  pageCounts,
  pageSizeText,
  shownLockedCount,
  variantChipText,
  zoomText,
} from './statusBarTexts';

describe('formatCursorCoordinate', () => {
  // value, full mm, full px, unit -> text
  it.each([
    // The horizontal middle of a B5 page with 3 mm bleed: 188 mm, 2220 px.
    [0.5, 188, 2220, 'mm', '94mm'],
    [0.5, 188, 2220, 'cm', '9.4cm'],
    [0.5, 188, 2220, 'in', '3.70in'],
    [0.5, 188, 2220, 'px', '1110px'],
    [0, 188, 2220, 'cm', '0.0cm'],
    [1, 263, 3106, 'in', '10.35in'],
    [0.3333, 188, 2220, 'mm', '63mm'], // rounded to whole millimetres
    [0.0002, 188, 2220, 'px', '0px'],
    // Off the page the pointer still reads, beyond the edges.
    [-0.1, 188, 2220, 'mm', '-19mm'],
    [1.25, 188, 2220, 'px', '2775px'],
    // An unknown unit reads as millimetres.
    [0.5, 188, 2220, 'pt', '94mm'],
  ])('%s of %s mm / %s px in %s -> %s', (value, mm, px, unit, want) => {
    expect(formatCursorCoordinate(value, mm, px, unit)).toBe(want);
  });
});

describe('cursorText', () => {
  const b5 = page('p'); // B5, 3 mm bleed, 300 dpi: 188 x 263 mm, 2220 x 3106 px
  it.each([
    ['mm', '94mm, 66mm'],
    ['cm', '9.4cm, 6.6cm'],
    ['in', '3.70in, 2.59in'],
    ['px', '1110px, 777px'],
  ] as const)('%s: horizontal by the full width, vertical by the full height', (unit, want) => {
    expect(cursorText(b5, { x: 0.5, y: 0.25 }, unit)).toBe(want);
  });

  it('no pointer over the page: nothing', () => {
    expect(cursorText(b5, null, 'mm')).toBeNull();
  });
});

describe('pageSizeText', () => {
  it.each([
    ['an mm page shows its trim size', page('p'), '182×257mm'],
    ['a px page shows its pixels with the bleed', page('p', { unit: 'px' }), '2220×3106px'],
    ['a px page without bleed', page('p', { unit: 'px', bleedMm: 0 }), '2150×3035px'],
    ['fractional millimetres as stored', page('p', { widthMm: 148.5, heightMm: 210 }), '148.5×210mm'],
    // A width typed as 2130 px at 300 dpi is stored as 180.34… mm.
    ['millimetres to two places', page('p', { widthMm: 180.34166666666667, heightMm: 257.005 }), '180.34×257.01mm'],
  ])('%s', (_name, p, want) => {
    expect(pageSizeText(p)).toBe(want);
  });
});

describe('activePagePosition', () => {
  const three = [page('a', { pageNumber: 12, name: 'Cover' }), page('b'), page('c')];
  it.each([
    ['a custom number at index 0 of 3', 'a', 'P.12/3', 'a'],
    ['the position when no custom number', 'c', 'P.3/3', 'c'],
    ['an unknown id falls back to the first page', 'zz', 'P.12/3', 'a'],
    ['no active id', null, 'P.12/3', 'a'],
  ])('%s', (_name, id, text, pageId) => {
    const got = activePagePosition(three, id);
    expect(got?.text).toBe(text);
    expect(got?.page.id).toBe(pageId);
  });

  it('without pages there is no bar', () => {
    expect(activePagePosition([], 'a')).toBeNull();
  });
});

describe('pageCounts', () => {
  // 100 x 100 px picture in a panel of 0.3 of the page: far below 300 dpi.
  const lowRes = image({ naturalWidth: 100, naturalHeight: 100 });
  const sharp = image({ naturalWidth: 6000, naturalHeight: 6000 });
  const inside: [number, number, number, number] = [0.2, 0.2, 0.3, 0.3];

  it.each([
    ['empty page', page('p'), { panels: 0, imaged: 0, hidden: 0, locked: 0, warnings: 0 }],
    [
      'a hidden panel with a low-resolution picture is hidden, not a warning',
      page('p', [panel('a', inside, { image: lowRes, visible: false }), panel('b', inside, { image: sharp })]),
      { panels: 2, imaged: 2, hidden: 1, locked: 0, warnings: 0 },
    ],
    [
      'a visible low-resolution picture is a warning',
      page('p', [panel('a', inside, { image: lowRes }), panel('b', inside)]),
      { panels: 2, imaged: 1, hidden: 0, locked: 0, warnings: 1 },
    ],
    [
      'hidden and locked through a group',
      page('p', [panel('a', inside, { groupId: 'g' }), panel('b', inside, { groupId: 'g' }), panel('c', inside)], {
        groups: [group('g', ['a', 'b'], { visible: false, locked: true })],
      }),
      { panels: 3, imaged: 0, hidden: 2, locked: 2, warnings: 0 },
    ],
    [
      'a panel past the safe frame is a warning',
      page('p', [panel('a', [0.01, 0.3, 0.3, 0.3])]),
      { panels: 1, imaged: 0, hidden: 0, locked: 0, warnings: 1 },
    ],
    [
      'on a locked page every panel counts as locked',
      page('p', [panel('a', inside), panel('b', inside)], { locked: true }),
      { panels: 2, imaged: 0, hidden: 0, locked: 2, warnings: 0 },
    ],
  ])('%s', (_name, p, want) => {
    expect(pageCounts(p, 300)).toEqual(want);
  });

  it('the warning threshold is the preference', () => {
    // 1000 px across 0.3 x 188 mm is about 450 dpi.
    const p = page('p', [panel('a', inside, { image: image({ naturalWidth: 1000, naturalHeight: 1400 }) })]);
    expect(pageCounts(p, 300).warnings).toBe(0);
    expect(pageCounts(p, 600).warnings).toBe(1);
  });
});

describe('shownLockedCount', () => {
  it.each([
    ['a locked panel on an open page', page('p', [panel('a', { locked: true }), panel('b')]), 1],
    ['no locked panel', page('p', [panel('a')]), null],
    ['a locked page hides the count', page('p', [panel('a', { locked: true })], { locked: true }), null],
  ])('%s', (_name, p, want) => {
    expect(shownLockedCount(p, pageCounts(p, 300))).toBe(want);
  });
});

describe('small fields', () => {
  it.each([
    [1, '100%'],
    [0.25, '25%'],
    [1.155, '116%'],
    [0.854, '85%'],
    [4, '400%'],
  ])('zoom %s -> %s', (zoom, want) => {
    expect(zoomText(zoom)).toBe(want);
  });

  it.each([
    [undefined, false],
    ['', false],
    ['  \n ', false],
    [' fix the tail ', true],
  ])('memo %j -> %s', (memo, want) => {
    expect(hasMemo(page('p', { memo }))).toBe(want);
  });

  it.each([
    [{}, 'ja', null],
    [{ ja: '/art/ja' }, 'ja', 'JA'],
    [{ en: '/art/en', 'zh-TW': '/art/tw' }, 'zh-TW', 'ZH-TW'],
  ])('variants %j, active %s -> %s', (roots, locale, want) => {
    expect(variantChipText(roots, locale)).toBe(want);
  });
});
