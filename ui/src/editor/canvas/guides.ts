// Geometry of the print guides over the page: bleed band, trim box with crop marks, safe frame.

export interface GuideLayers {
  bleed: boolean;
  trim: boolean;
  safe: boolean;
}

export interface GuideView {
  pageX: number;
  pageY: number;
  pageW: number;
  pageH: number;
  bleedInset: number;
  safeInset: number;
}

export interface GuideRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface GuideShapes {
  bleedBand: GuideRect[];
  bleedOutline: GuideRect | null;
  trim: GuideRect | null;
  /** Each mark is one polyline: outward end, the corner, the other outward end. */
  cropMarks: number[][];
  safe: GuideRect | null;
}

export function cropMarkLength(bleedInset: number): number {
  return Math.min(12, Math.max(6, 0.9 * bleedInset));
}

export function guideShapes(v: GuideView, layers: GuideLayers): GuideShapes {
  const trimLeft = v.pageX + v.bleedInset;
  const trimTop = v.pageY + v.bleedInset;
  const trimW = Math.max(0, v.pageW - 2 * v.bleedInset);
  const trimH = Math.max(0, v.pageH - 2 * v.bleedInset);
  const out: GuideShapes = { bleedBand: [], bleedOutline: null, trim: null, cropMarks: [], safe: null };

  if (layers.bleed && v.bleedInset > 0) {
    const b = v.bleedInset;
    out.bleedBand = [
      { x: v.pageX, y: v.pageY, w: v.pageW, h: b },
      { x: v.pageX, y: v.pageY + v.pageH - b, w: v.pageW, h: b },
      { x: v.pageX, y: trimTop, w: b, h: trimH },
      { x: v.pageX + v.pageW - b, y: trimTop, w: b, h: trimH },
    ];
    out.bleedOutline = { x: v.pageX, y: v.pageY, w: v.pageW, h: v.pageH };
  }

  if (layers.trim) {
    out.trim = { x: trimLeft, y: trimTop, w: trimW, h: trimH };
    if (v.bleedInset > 1) {
      const g = cropMarkLength(v.bleedInset);
      const r = trimLeft + trimW;
      const btm = trimTop + trimH;
      out.cropMarks = [
        [trimLeft - g, trimTop, trimLeft, trimTop, trimLeft, trimTop - g],
        [r + g, trimTop, r, trimTop, r, trimTop - g],
        [r + g, btm, r, btm, r, btm + g],
        [trimLeft - g, btm, trimLeft, btm, trimLeft, btm + g],
      ];
    }
  }

  if (layers.safe) {
    const w = Math.max(0, trimW - 2 * v.safeInset);
    const h = Math.max(0, trimH - 2 * v.safeInset);
    if (w > 0 && h > 0) out.safe = { x: trimLeft + v.safeInset, y: trimTop + v.safeInset, w, h };
  }
  return out;
}
