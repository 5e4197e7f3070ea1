// Pure geometry of the read-only page drawing: background picture placement, the panel
// transform and the full page rectangle behind a trim box.
import { pointsBounds } from '../model/geometry/bounds';
import { panelCenter } from '../model/geometry/frame';
import type { BackgroundImage, Panel } from '../model/records';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Where a cover / contain background picture lies; `tile` is drawn as a pattern instead. */
export function backgroundImageRect(
  image: Pick<BackgroundImage, 'fit' | 'naturalWidth' | 'naturalHeight'>,
  r: Rect,
): Rect {
  const w = r.width;
  const h = r.height;
  const ia = Math.max(1, image.naturalWidth) / Math.max(1, image.naturalHeight);
  const ra = w / Math.max(1, h);
  let iw: number;
  let ih: number;
  if (image.fit === 'cover') {
    if (ia > ra) [iw, ih] = [h * ia, h];
    else [iw, ih] = [w, w / ia];
  } else if (ia > ra) [iw, ih] = [w, w / ia];
  else [iw, ih] = [h * ia, h];
  return { x: r.x + (w - iw) / 2, y: r.y + (h - ih) / 2, width: iw, height: ih };
}

export function backgroundOpacity(image: Pick<BackgroundImage, 'opacity'>): number {
  const o = typeof image.opacity === 'number' && Number.isFinite(image.opacity) ? image.opacity : 1;
  return Math.min(1, Math.max(0, o));
}

/** Group placement of a panel: position, origin offset and rotation (degrees, clockwise). */
export interface PanelTransform {
  x: number;
  y: number;
  offsetX: number;
  offsetY: number;
  rotation: number;
}

export function panelTransform(
  panel: Pick<Panel, 'points' | 'x' | 'y' | 'rotation'>,
  fullX: number,
  fullY: number,
  fullW: number,
  fullH: number,
): PanelTransform {
  const { cx, cy } = panelCenter(panel);
  return {
    x: fullX + (cx + panel.x) * fullW,
    y: fullY + (cy + panel.y) * fullH,
    offsetX: cx * fullW,
    offsetY: cy * fullH,
    rotation: panel.rotation,
  };
}

/** The panel's points in its own frame, in stage units. */
export function localPoints(points: readonly number[], fullW: number, fullH: number): number[] {
  const out = new Array<number>(points.length);
  for (let i = 0; i < points.length; i += 2) {
    out[i] = points[i] * fullW;
    out[i + 1] = points[i + 1] * fullH;
  }
  return out;
}

export function panelBoxPx(points: readonly number[], fullW: number, fullH: number): { bw: number; bh: number } {
  const b = pointsBounds(points);
  return { bw: Math.max(1, (b.maxX - b.minX) * fullW), bh: Math.max(1, (b.maxY - b.minY) * fullH) };
}

/** The full page rectangle whose trim box falls exactly on (tx, ty, tw, th). */
export function fullRectForTrim(
  page: { widthMm: number; heightMm: number; bleedMm: number },
  tx: number,
  ty: number,
  tw: number,
  th: number,
): { fullX: number; fullY: number; fullW: number; fullH: number; totalW: number; totalH: number } {
  const W = page.widthMm;
  const H = page.heightMm;
  const B = page.bleedMm;
  const FW = W + 2 * B;
  const FH = H + 2 * B;
  const fullW = (tw * FW) / Math.max(1, W);
  const fullH = (th * FH) / Math.max(1, H);
  // A page below 1 mm would divide by zero here; it is sized as if it were 1 mm.
  return {
    fullX: tx - (fullW * B) / Math.max(1, FW),
    fullY: ty - (fullH * B) / Math.max(1, FH),
    fullW,
    fullH,
    totalW: FW,
    totalH: FH,
  };
}

/** The circles of a brushed pop-out mask, in the panel frame (stage units). */
export function brushCircles(
  strokes: readonly { points: readonly number[]; radiusNorm: number }[],
  fullW: number,
  fullH: number,
): { x: number; y: number; r: number }[] {
  const out: { x: number; y: number; r: number }[] = [];
  for (const s of strokes) {
    const r = Math.max(2, s.radiusNorm * fullW);
    for (let i = 0; i + 1 < s.points.length; i += 2)
      out.push({ x: s.points[i] * fullW, y: s.points[i + 1] * fullH, r });
  }
  return out;
}
