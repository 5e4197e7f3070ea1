// The knife: one straight cut computed in millimetres of the full page, so the
// gutter and the minimum sizes are true on paper whatever the page's aspect.
import type { Panel } from '../records';
import { roundTo } from '../rounding';
import { fullHeightMm, fullWidthMm, type PageSetup } from '../units';
import { panelWorldPointsMm, type Point } from './frame';

export const KNIFE_MIN_LINE_MM = 1;
export const KNIFE_MIN_OVERLAP_MM = 0.5;
export const KNIFE_MIN_PIECE_AREA_MM2 = 25;
export const KNIFE_MERGE_DISTANCE_MM = 0.05;

/** Vertices closer than epsilon to the last kept one are dropped; so is a last one that closes onto the first. */
export function dedupePolygon(polygon: readonly Point[], epsilon = KNIFE_MERGE_DISTANCE_MM): Point[] {
  const out: Point[] = [];
  for (const p of polygon) {
    const last = out[out.length - 1];
    if (!last || Math.hypot(p.x - last.x, p.y - last.y) > epsilon) out.push(p);
  }
  if (out.length > 2) {
    const first = out[0];
    const last = out[out.length - 1];
    if (Math.hypot(first.x - last.x, first.y - last.y) <= epsilon) out.pop();
  }
  return out;
}

export function polygonArea(polygon: readonly Point[]): number {
  const n = polygon.length;
  if (n < 3) return 0;
  let sum = 0;
  for (let k = 0; k < n; k++) {
    const a = polygon[k];
    const b = polygon[(k + 1) % n];
    sum += a.x * b.y - b.x * a.y;
  }
  return Math.abs(sum) / 2;
}

/** The part of the polygon where (p - origin) . normal >= offset: one Sutherland-Hodgman pass. */
export function clipPolygonHalfPlane(polygon: readonly Point[], origin: Point, normal: Point, offset: number): Point[] {
  if (polygon.length < 3) return [];
  const f = (p: Point) => (p.x - origin.x) * normal.x + (p.y - origin.y) * normal.y - offset;
  const out: Point[] = [];
  for (let i = 0; i < polygon.length; i++) {
    const cur = polygon[i];
    const prev = polygon[i === 0 ? polygon.length - 1 : i - 1];
    const fi = f(cur);
    const fj = f(prev);
    const crossing = () => {
      const t = fj / (fj - fi);
      return { x: prev.x + (cur.x - prev.x) * t, y: prev.y + (cur.y - prev.y) * t };
    };
    if (fi >= 0) {
      if (fj < 0) out.push(crossing());
      out.push(cur);
    } else if (fj >= 0) {
      out.push(crossing());
    }
  }
  return dedupePolygon(out);
}

/**
 * Splits a panel along the line p1-p2 (page-normalised), leaving `gutterMm`
 * between the pieces. Piece A lies on the side the normal (-u.y, u.x) points
 * to. Returns the two pieces as flat page-normalised point lists, or null when
 * the panel is not cut.
 */
export function splitPanelByKnife(
  panel: Pick<Panel, 'points' | 'x' | 'y' | 'rotation'>,
  p1: Point,
  p2: Point,
  page: PageSetup,
  gutterMm: number,
): [number[], number[]] | null {
  const W = fullWidthMm(page);
  const H = fullHeightMm(page);
  const s = { x: p1.x * W, y: p1.y * H };
  const e = { x: p2.x * W, y: p2.y * H };
  const length = Math.hypot(e.x - s.x, e.y - s.y);
  if (!(length >= KNIFE_MIN_LINE_MM)) return null;
  const polygon = panelWorldPointsMm(panel, W, H);
  if (polygon.length < 3) return null;

  const u = { x: (e.x - s.x) / length, y: (e.y - s.y) / length };
  const n = { x: -u.y, y: u.x };
  const d = (p: Point) => (p.x - s.x) * n.x + (p.y - s.y) * n.y;

  const along: number[] = [];
  for (let k = 0; k < polygon.length; k++) {
    const a = polygon[k];
    const b = polygon[(k + 1) % polygon.length];
    const da = d(a);
    const db = d(b);
    if ((da <= 0 && db > 0) || (da >= 0 && db < 0)) {
      const t = da / (da - db);
      const cross = { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
      along.push((cross.x - s.x) * u.x + (cross.y - s.y) * u.y);
    }
  }
  if (along.length < 2) return null;
  const lo = Math.min(...along);
  const hi = Math.max(...along);
  if (Math.min(length, hi) - Math.max(0, lo) <= KNIFE_MIN_OVERLAP_MM) return null;

  const g = Math.max(0, gutterMm) / 2;
  const a = clipPolygonHalfPlane(polygon, s, n, g);
  const b = clipPolygonHalfPlane(polygon, s, { x: -n.x, y: -n.y }, g);
  if (a.length < 3 || b.length < 3) return null;
  if (polygonArea(a) < KNIFE_MIN_PIECE_AREA_MM2 || polygonArea(b) < KNIFE_MIN_PIECE_AREA_MM2) return null;

  const toNorm = (piece: Point[]) => piece.flatMap((p) => [roundTo(p.x / W, 5), roundTo(p.y / H, 5)]);
  return [toNorm(a), toNorm(b)];
}
