import { describe, expect, it } from 'vitest';
import type { PageBackground } from '../model/records';
import { group, image, page, panel } from '../model/testing/fixtures';
import {
  computeStampRect,
  cropMarks,
  exportedPanels,
  outlineWidthPx,
  rasterSize,
  renderImageSources,
  stampAlpha,
  stampImageSize,
  type ExportStamp,
} from './rasterGeometry';

const a4 = page('a4', { widthMm: 210, heightMm: 297, bleedMm: 3, dpi: 350 });
// 10 px per mm: a 20 x 30 mm page with 1 mm bleed is 200 x 300 trimmed, 220 x 320 in full.
const small = page('small', { widthMm: 20, heightMm: 30, bleedMm: 1, dpi: 254 });

describe('rasterSize', () => {
  it('an A4 page with 3 mm bleed at 350 dpi: the trim corner 41 px in', () => {
    const full = rasterSize(a4, { scaleRatio: 1, includeBleed: true });
    expect(full).toMatchObject({ fullWidth: 2976, fullHeight: 4175, trimWidth: 2894, trimHeight: 4093, inset: 41 });
    expect(full).toMatchObject({ canvasWidth: 2976, canvasHeight: 4175, originX: 0, originY: 0 });
    const trimmed = rasterSize(a4, { scaleRatio: 1, includeBleed: false });
    expect(trimmed).toMatchObject({ canvasWidth: 2894, canvasHeight: 4093, originX: -41, originY: -41 });
  });

  it.each([
    ['scale 1', 1, 1, [220, 320], [200, 300], 10],
    ['scale 0.5', 0.5, 0.5, [110, 160], [100, 150], 5],
    ['scale 0 draws at 0.01', 0, 0.01, [2, 3], [2, 3], 0],
    ['scale 2 draws at 1', 2, 1, [220, 320], [200, 300], 10],
    ['a scale that is not a number draws at 1', NaN, 1, [220, 320], [200, 300], 10],
    ['scale 0.75: halves round up', 0.75, 0.75, [165, 240], [150, 225], 8], // inset (165 - 150) / 2 = 7.5
  ])('%s', (_name, ratio, scale, [fw, fh], [tw, th], inset) => {
    const s = rasterSize(small, { scaleRatio: ratio, includeBleed: true });
    expect([s.scale, s.fullWidth, s.fullHeight, s.trimWidth, s.trimHeight, s.inset]).toEqual([
      scale,
      fw,
      fh,
      tw,
      th,
      inset,
    ]);
  });

  it.each([
    ['a tiny page at the smallest scale', page('t', { widthMm: 10, heightMm: 10, bleedMm: 0, dpi: 72 }), 0.01],
    ['a page at 0 dpi', page('z', { dpi: 0 }), 1],
    ['a page with an unreadable size', page('n', { widthMm: NaN, heightMm: NaN }), 1],
  ])('%s is never smaller than 1 x 1', (_name, p, ratio) => {
    for (const includeBleed of [true, false]) {
      const s = rasterSize(p, { scaleRatio: ratio, includeBleed });
      expect([s.canvasWidth, s.canvasHeight]).toEqual([1, 1]);
      expect(s.inset).toBe(0);
    }
  });

  it('drops float noise before rounding halves: 165 px at 0.7 is 115.5, not 115.49999999999999', () => {
    const p = page('p', { widthMm: 16.5, heightMm: 10, bleedMm: 0, dpi: 254 });
    expect(rasterSize(p, { scaleRatio: 0.7, includeBleed: true }).fullWidth).toBe(116);
  });
});

describe('exportedPanels', () => {
  const p = page('p', {
    panels: [
      panel('shown'),
      panel('own-hidden', { visible: false }),
      panel('in-hidden', { groupId: 'g-hidden' }),
      panel('under-hidden-parent', { groupId: 'g-child' }),
      panel('in-cycle', { groupId: 'g-cycle-a' }),
      panel('missing-group', { groupId: 'nowhere' }),
      panel('in-visible', { groupId: 'g-visible' }),
    ],
    groups: [
      group('g-hidden', ['in-hidden'], { visible: false }),
      group('g-parent', ['g-child'], { visible: false }),
      group('g-child', ['under-hidden-parent'], { parentGroupId: 'g-parent' }),
      group('g-cycle-a', ['in-cycle'], { parentGroupId: 'g-cycle-b' }),
      group('g-cycle-b', ['g-cycle-a'], { parentGroupId: 'g-cycle-a' }),
      group('g-visible', ['in-visible'], { visible: true }),
    ],
  });

  it('leaves out panels hidden by themselves or by any enclosing group; a cycle ends the walk', () => {
    expect(exportedPanels(p, false).map((x) => x.id)).toEqual(['shown', 'in-cycle', 'missing-group', 'in-visible']);
  });

  it('draws every panel in page order with includeHidden', () => {
    expect(exportedPanels(p, true).map((x) => x.id)).toEqual(p.panels.map((x) => x.id));
  });
});

describe('renderImageSources', () => {
  const bg = (src: string): PageBackground => ({
    color: '#fff',
    image: { src, name: 'bg', naturalWidth: 1, naturalHeight: 1, fit: 'cover', opacity: 1 },
  });
  const stamp = { src: 'stamp' } as ExportStamp;
  const panels = [
    panel('a', { image: image({ src: 'pic' }), popoutOverlay: { ...image({ src: 'cut' }), enabled: true } }),
    panel('b', { image: image({ src: 'pic' }) }),
    panel('c', { image: image({ src: '' }) }),
  ];

  it.each([
    ['background, pictures, cut-outs and stamp, each once', false, stamp, ['bg', 'pic', 'cut', 'stamp']],
    ['no background picture when the background is not drawn', true, stamp, ['pic', 'cut', 'stamp']],
    ['no stamp', false, null, ['bg', 'pic', 'cut']],
  ])('%s', (_name, transparentBackground, s, want) => {
    expect(renderImageSources(bg('bg'), panels, { transparentBackground, stamp: s })).toEqual(want);
  });
});

describe('outlines and crop marks', () => {
  it.each([
    [2, 1080, 4],
    [2, 540, 2],
    [2.5, 220, 2.5 * (220 / 540)],
  ])('strokeWidth %d on a page %d px wide is %d px', (w, full, want) => {
    expect(outlineWidthPx(w, full)).toBeCloseTo(want, 12);
  });

  it.each([0, 5, 5.99, NaN])('no crop marks in a bleed of %d px', (inset) => {
    expect(cropMarks(inset, 100, 100)).toBeNull();
  });

  it('at 6 px: width 1, length 4.8, each mark 3 px outside its corner, pointing outwards', () => {
    const m = cropMarks(6, 100, 200)!;
    expect(m.lineWidth).toBe(1);
    expect(m.length).toBeCloseTo(4.8, 12);
    const rounded = m.corners.map((c) => [
      c.horizontal.map((v) => +v.toFixed(6)),
      c.vertical.map((v) => +v.toFixed(6)),
    ]);
    expect(rounded).toEqual([
      [
        [3, 6, -1.8, 6],
        [6, 3, 6, -1.8],
      ],
      [
        [109, 6, 113.8, 6],
        [106, 3, 106, -1.8],
      ],
      [
        [3, 206, -1.8, 206],
        [6, 209, 6, 213.8],
      ],
      [
        [109, 206, 113.8, 206],
        [106, 209, 106, 213.8],
      ],
    ]);
  });

  it.each([
    [41, 1.64, 28],
    [100, 4, 28],
    [20, 1, 16],
  ])('a bleed of %d px: width %d, length %d', (inset, width, length) => {
    const m = cropMarks(inset, 10, 10)!;
    expect(m.lineWidth).toBeCloseTo(width, 12);
    expect(m.length).toBeCloseTo(length, 12);
  });
});

describe('computeStampRect', () => {
  it('1000 x 1400, a 200 x 100 stamp, bottom-right, margin 3 %, scale 14 %', () => {
    expect(computeStampRect(1000, 1400, 200, 100, 'bottom-right', 3, 14)).toEqual({
      x: 830,
      y: 1288,
      width: 140,
      height: 70,
    });
  });

  // A 1000 x 500 canvas, a square stamp at 10 % (100 x 100) with a 5 % margin (50 x 25 px).
  it.each([
    ['top-left', 50, 25],
    ['top-center', 450, 25],
    ['top-right', 850, 25],
    ['middle-left', 50, 200],
    ['center', 450, 200],
    ['middle-right', 850, 200],
    ['bottom-left', 50, 375],
    ['bottom-center', 450, 375],
    ['bottom-right', 850, 375],
    ['sideways', 450, 200], // an unknown position is centred
  ])('%s at (%d, %d)', (position, x, y) => {
    expect(computeStampRect(1000, 500, 64, 64, position, 5, 10)).toEqual({ x, y, width: 100, height: 100 });
  });

  it.each([
    ['scale 100 % is 90 % of the width', 'center', 1, 1, 0, 100, { x: 50, y: 50, width: 900, height: 900 }],
    ['margin 40 % counts as 25 %', 'bottom-right', 1, 1, 40, 10, { x: 650, y: 650, width: 100, height: 100 }],
    ['scale 0 % is 2 %', 'center', 1, 1, 0, 0, { x: 490, y: 490, width: 20, height: 20 }],
    ['a very wide picture is still 8 px high', 'center', 1000, 1, 0, 0, { x: 490, y: 496, width: 20, height: 8 }],
    ['an unknown picture size counts as square', 'center', 0, 0, 0, 10, { x: 450, y: 450, width: 100, height: 100 }],
    [
      'unreadable percentages: smallest scale, no margin',
      'bottom-right',
      1,
      1,
      NaN,
      NaN,
      { x: 980, y: 980, width: 20, height: 20 },
    ],
    ['halves round up', 'top-left', 1, 1, 1.25, 10.05, { x: 13, y: 13, width: 101, height: 101 }],
  ])('%s', (_name, position, iw, ih, margin, scale, want) => {
    expect(computeStampRect(1000, 1000, iw, ih, position, margin, scale)).toEqual(want);
  });

  it('a stamp on a tiny canvas is still 8 x 8', () => {
    expect(computeStampRect(100, 100, 1, 1, 'center', 0, 4)).toEqual({ x: 46, y: 46, width: 8, height: 8 });
  });

  it.each([
    [
      { naturalWidth: 300, naturalHeight: 150 },
      { naturalWidth: 10, naturalHeight: 10 },
      { width: 300, height: 150 },
    ],
    [
      { naturalWidth: 0, naturalHeight: 0 },
      { naturalWidth: 64, naturalHeight: 32 },
      { width: 64, height: 32 },
    ],
    [{}, { naturalWidth: 0, naturalHeight: 0 }, { width: 200, height: 200 }],
    [
      { naturalWidth: NaN, naturalHeight: -5 },
      { naturalWidth: 0, naturalHeight: 40 },
      { width: 200, height: 40 },
    ],
  ])('stamp size %j with a decoded %j → %j', (own, decoded, want) => {
    expect(stampImageSize(own, decoded)).toEqual(want);
  });

  it.each([
    [0, 0.05],
    [0.5, 0.5],
    [3, 1],
    [NaN, 1],
  ])('stamp opacity %d draws at %d', (o, want) => {
    expect(stampAlpha(o)).toBe(want);
  });
});
