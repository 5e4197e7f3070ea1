import { describe, expect, it } from 'vitest';
import { knifeCursor, makeSvgCursor, panelShapeCursors, pickCanvasCursor, type CursorInput } from './cursors';
import { cropMarkLength, guideShapes } from './guides';

describe('makeSvgCursor', () => {
  it('wraps the fragment in a 28 × 28 document, percent-encoded, with hotspot and fallback', () => {
    const c = makeSvgCursor('<circle cx="1" cy="2" r="3"/>', 5, 4);
    const m = /^url\("data:image\/svg\+xml;utf8,(.*)"\) 5 4, crosshair$/.exec(c);
    expect(m).not.toBeNull();
    const svg = decodeURIComponent(m![1]);
    expect(svg).toBe(
      '<svg xmlns="http://www.w3.org/2000/svg" width="28" height="28" viewBox="0 0 28 28"><circle cx="1" cy="2" r="3"/></svg>',
    );
    expect(m![1]).not.toMatch(/[<>"# ]/);
    expect(makeSvgCursor('', 1, 2, 'pointer').endsWith(' 1 2, pointer')).toBe(true);
  });

  it('the knife and shape cursors carry their hotspots', () => {
    expect(knifeCursor.endsWith(' 5 4, crosshair')).toBe(true);
    for (const c of Object.values(panelShapeCursors)) expect(c.endsWith(' 7 7, crosshair')).toBe(true);
    expect(decodeURIComponent(panelShapeCursors.hexagon)).toContain('19.5,13 25,16 25,21.5 19.5,24.5 14,21.5 14,16');
  });
});

describe('pickCanvasCursor', () => {
  const base: CursorInput = {
    panDrag: false,
    isSpacePressed: false,
    brushActive: false,
    activeTool: 'select',
    panelShape: 'rect',
  };
  it.each([
    [{}, 'default'],
    [{ activeTool: 'knife' }, knifeCursor],
    [{ activeTool: 'panel', panelShape: 'circle' }, panelShapeCursors.circle],
    [{ activeTool: 'panel', brushActive: true }, 'none'],
    [{ activeTool: 'knife', isSpacePressed: true }, 'grab'], // Space before any tool cursor
    [{ activeTool: 'panel', isSpacePressed: true, panDrag: true }, 'grabbing'], // a running pan first
    [{ brushActive: true, isSpacePressed: true }, 'grab'],
  ] as const)('%o -> cursor', (patch, want) => {
    expect(pickCanvasCursor({ ...base, ...(patch as Partial<CursorInput>) })).toBe(want);
  });
});

describe('guideShapes', () => {
  const all = { bleed: true, trim: true, safe: true };
  const view = { pageX: 100, pageY: 50, pageW: 376, pageH: 526, bleedInset: 6, safeInset: 24 };

  it('draws the bleed band, trim, crop marks and safe frame', () => {
    const g = guideShapes(view, all);
    expect(g.bleedBand).toEqual([
      { x: 100, y: 50, w: 376, h: 6 },
      { x: 100, y: 570, w: 376, h: 6 },
      { x: 100, y: 56, w: 6, h: 514 },
      { x: 470, y: 56, w: 6, h: 514 },
    ]);
    expect(g.trim).toEqual({ x: 106, y: 56, w: 364, h: 514 });
    expect(g.cropMarks[0]).toEqual([106 - 6, 56, 106, 56, 106, 56 - 6]);
    expect(g.safe).toEqual({ x: 130, y: 80, w: 316, h: 466 });
  });

  it.each([
    ['no bleed: no band, no crop marks', { bleedInset: 0 }, 0, 0],
    ['bleed of 1 px: band but no crop marks', { bleedInset: 1 }, 4, 0],
    ['bleed of 1.5 px: crop marks', { bleedInset: 1.5 }, 4, 4],
  ])('%s', (_name, patch, bands, marks) => {
    const g = guideShapes({ ...view, ...patch }, all);
    expect(g.bleedBand).toHaveLength(bands);
    expect(g.cropMarks).toHaveLength(marks);
    expect(g.trim).not.toBeNull();
  });

  it('hides a safe frame that a margin over half the trim empties', () => {
    expect(guideShapes({ ...view, safeInset: 200 }, all).safe).toBeNull();
    expect(guideShapes({ ...view, safeInset: 182 }, all).safe).toBeNull(); // exactly half the width
  });

  it('draws only the layers that are on', () => {
    const g = guideShapes(view, { bleed: false, trim: false, safe: true });
    expect(g.bleedBand).toEqual([]);
    expect(g.trim).toBeNull();
    expect(g.cropMarks).toEqual([]);
    expect(g.safe).not.toBeNull();
  });

  it.each([
    [1.2, 6],
    [10, 9],
    [40, 12],
  ])('crop marks for a bleed of %d px are %d px long', (inset, len) =>
    expect(cropMarkLength(inset)).toBeCloseTo(len, 9),
  );
});
