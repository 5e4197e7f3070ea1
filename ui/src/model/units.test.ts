import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { DEFAULT_PAGE_SETUP, getPagePreset, pagePresets, pageSetupFromPreset, pageSetupOf } from './presets';
import { getPagePixelSize, mmToPx, pageAspect, pxToMm } from './units';
import { page } from './testing/fixtures';

describe('mmToPx and pxToMm', () => {
  it.each([
    [0, 300, 0],
    [182, 300, 2150],
    [0.25, 254, 3], // exactly 2.5 px rounds up
    [1.05, 254, 11], // exactly 10.5 px
    [4.445, 300, 53], // exactly 52.5 px
    [12.7, 1, 1], // exactly 0.5 px
    [0.05, 254, 1],
  ])('mmToPx(%s, %s) = %s', (mm, dpi, px) => {
    expect(mmToPx(mm, dpi)).toBe(px);
  });

  it('rounds every exact half upwards at 254 dpi', () => {
    // At 254 dpi a millimetre is exactly 10 px, so n.05 mm is an exact half pixel.
    for (let n = 0; n < 3000; n++) expect(mmToPx(Number((n / 10 + 0.05).toFixed(2)), 254)).toBe(n + 1);
  });

  it.each([
    [800, 72, 282.22],
    [1080, 72, 381],
    [2560, 72, 903.11],
    [3840, 72, 1354.67],
    [1280, 72, 451.56],
  ])('pxToMm(%s, %s) = %s', (px, dpi, mm) => {
    expect(pxToMm(px, dpi)).toBe(mm);
  });
});

describe('getPagePixelSize', () => {
  it.each([
    ['b5', 2150, 3035, 2220, 3106],
    ['b4', 6071, 8598, 6307, 8835],
    ['us_comic', 1988, 3075, 2063, 3150],
    ['webtoon_800', 800, 2560, 800, 2560],
    ['ig_4_5', 1080, 1350, 1080, 1350],
    ['x_4zorv', 1600, 900, 1600, 900],
  ])('%s gives trim %s x %s and full %s x %s', (id, tw, th, fw, fh) => {
    expect(getPagePixelSize(pageSetupFromPreset(id))).toEqual({
      trimWidthPx: tw,
      trimHeightPx: th,
      fullWidthPx: fw,
      fullHeightPx: fh,
    });
  });

  it('rounds the full size on its own, not as trim plus a rounded bleed', () => {
    // At 254 dpi: trim 10 mm = 100 px, bleed 0.07 mm = 0.7 px (1 when rounded alone),
    // full 10.14 mm = 101.4 px: 101, not 100 + 2 x 1.
    const setup = { ...DEFAULT_PAGE_SETUP, widthMm: 10, heightMm: 10, bleedMm: 0.07, dpi: 254 };
    expect(getPagePixelSize(setup).fullWidthPx).toBe(101);
  });
});

describe('page presets', () => {
  it('hold the fifteen rows in order with their sizes', () => {
    const rows = pagePresets.map((r) => [
      r.id,
      r.category,
      r.unit,
      r.widthMm,
      r.heightMm,
      r.bleedMm,
      r.safeMarginMm,
      r.dpi,
    ]);
    expect(rows).toEqual([
      ['b4', 'manga', 'mm', 257, 364, 5, 18, 600],
      ['b5', 'manga', 'mm', 182, 257, 3, 12, 300],
      ['a5', 'manga', 'mm', 148, 210, 3, 10, 300],
      ['a4', 'manga', 'mm', 210, 297, 3, 12, 300],
      ['us_comic', 'western', 'mm', 168.28, 260.35, 3.175, 9.5, 300],
      ['webtoon_800', 'webtoon', 'px', 282.22, 903.11, 0, 8, 72],
      ['webtoon_1600', 'webtoon', 'px', 564.44, 1806.22, 0, 14, 72],
      ['screen_720p', 'screen', 'px', 451.56, 254, 0, 10, 72],
      ['screen_1080p', 'screen', 'px', 677.33, 381, 0, 12, 72],
      ['screen_2k', 'screen', 'px', 903.11, 508, 0, 16, 72],
      ['screen_4k', 'screen', 'px', 1354.67, 762, 0, 24, 72],
      ['ig_4_5', 'social', 'px', 381, 476.25, 0, 12, 72],
      ['ig_1_1', 'social', 'px', 381, 381, 0, 12, 72],
      ['x_4zorv', 'social', 'px', 564.44, 317.5, 0, 12, 72],
      ['custom', 'custom', 'mm', 182, 257, 3, 12, 300],
    ]);
  });

  it.each([
    ['webtoon_800', 800, 2560],
    ['webtoon_1600', 1600, 5120],
    ['screen_720p', 1280, 720],
    ['screen_1080p', 1920, 1080],
    ['screen_2k', 2560, 1440],
    ['screen_4k', 3840, 2160],
    ['ig_4_5', 1080, 1350],
    ['ig_1_1', 1080, 1080],
    ['x_4zorv', 1600, 900],
  ])('%s converts back to %s x %s px', (id, w, h) => {
    const size = getPagePixelSize(pageSetupFromPreset(id));
    expect([size.trimWidthPx, size.trimHeightPx, size.fullWidthPx, size.fullHeightPx]).toEqual([w, h, w, h]);
  });

  it.each([['a3'], [''], [undefined], [null]])('getPagePreset(%s) gives b5', (id) => {
    expect(getPagePreset(id).id).toBe('b5');
  });

  it('default setup is b5 in millimetres with aspect 188 / 263', () => {
    expect(DEFAULT_PAGE_SETUP).toEqual({
      preset: 'b5',
      unit: 'mm',
      widthMm: 182,
      heightMm: 257,
      bleedMm: 3,
      safeMarginMm: 12,
      dpi: 300,
    });
    expect(pageAspect(DEFAULT_PAGE_SETUP)).toBe(188 / 263);
  });

  it('a setup from a preset stores the id, not the category', () => {
    expect(pageSetupFromPreset('ig_1_1')).toEqual({
      preset: 'ig_1_1',
      unit: 'px',
      widthMm: 381,
      heightMm: 381,
      bleedMm: 0,
      safeMarginMm: 12,
      dpi: 72,
    });
  });

  it('pageSetupOf copies exactly the seven setup fields', () => {
    const p = page('page-9', { pageNumber: 4, memo: 'm', locked: true, background: null });
    expect(Object.keys(pageSetupOf(p)).sort()).toEqual([
      'bleedMm',
      'dpi',
      'heightMm',
      'preset',
      'safeMarginMm',
      'unit',
      'widthMm',
    ]);
  });

  it('pixel sizes survive the round trip through millimetres at 72 dpi', () => {
    fc.assert(fc.property(fc.integer({ min: 1, max: 20000 }), (px) => mmToPx(pxToMm(px, 72), 72) === px));
  });
});
