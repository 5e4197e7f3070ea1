// The panel frame: a panel's points are placed on the page by rotation about the
// centre of their box (with x scaled by the page aspect so angles are true on
// paper), then translation by (x, y).
import type { Panel } from '../records';
import { pointsBounds, type Bounds } from './bounds';

/** The default page's aspect (188 / 263), used where a caller gives none. */
export const DEFAULT_PAGE_ASPECT = 188 / 263;

export interface Point {
  x: number;
  y: number;
}

export type PanelPlacement = Pick<Panel, 'points' | 'x' | 'y' | 'rotation'>;

export function panelCenter(panel: Pick<Panel, 'points'>): { cx: number; cy: number } {
  const b = pointsBounds(panel.points);
  return { cx: (b.minX + b.maxX) / 2, cy: (b.minY + b.maxY) / 2 };
}

const RAD = Math.PI / 180;

/** Places a frame point on the page for the given pivot, translation and rotation. */
export function placePoint(
  px: number,
  py: number,
  cx: number,
  cy: number,
  tx: number,
  ty: number,
  rotationDeg: number,
  aspect: number,
): Point {
  // Unrotated placement is a plain shift; skipping the aspect round trip keeps it exact.
  if (rotationDeg === 0) return { x: px + tx, y: py + ty };
  const t = rotationDeg * RAD;
  const cos = Math.cos(t);
  const sin = Math.sin(t);
  const dx = (px - cx) * aspect;
  const dy = py - cy;
  return {
    x: (dx * cos - dy * sin) / aspect + cx + tx,
    y: dx * sin + dy * cos + cy + ty,
  };
}

/** Takes a page point into the frame of a placed panel (the inverse of placement). */
export function pageToPanelFrame(panel: PanelPlacement, x: number, y: number, aspect: number): Point {
  const { cx, cy } = panelCenter(panel);
  const t = -panel.rotation * RAD;
  const cos = Math.cos(t);
  const sin = Math.sin(t);
  const dx = (x - (cx + panel.x)) * aspect;
  const dy = y - (cy + panel.y);
  return { x: (dx * cos - dy * sin) / aspect + cx, y: dx * sin + dy * cos + cy };
}

/** Takes a frame point of a placed panel onto the page. */
export function panelFrameToPage(panel: PanelPlacement, px: number, py: number, aspect: number): Point {
  const { cx, cy } = panelCenter(panel);
  return placePoint(px, py, cx, cy, panel.x, panel.y, panel.rotation, aspect);
}

/** The panel's vertices as placed on the page, as a flat list. */
export function placedPanelPoints(panel: PanelPlacement, aspect: number): number[] {
  const { cx, cy } = panelCenter(panel);
  const out: number[] = [];
  for (let i = 0; i + 1 < panel.points.length; i += 2) {
    const p = placePoint(panel.points[i], panel.points[i + 1], cx, cy, panel.x, panel.y, panel.rotation, aspect);
    out.push(p.x, p.y);
  }
  return out;
}

export function rotatedPanelBounds(panel: PanelPlacement, aspect: number = DEFAULT_PAGE_ASPECT): Bounds {
  return pointsBounds(placedPanelPoints(panel, aspect));
}

/** The placed vertices in millimetres of the full page. */
export function panelWorldPointsMm(panel: PanelPlacement, fullWidthMm: number, fullHeightMm: number): Point[] {
  const { cx, cy } = panelCenter(panel);
  const t = panel.rotation * RAD;
  const cos = Math.cos(t);
  const sin = Math.sin(t);
  const out: Point[] = [];
  for (let i = 0; i + 1 < panel.points.length; i += 2) {
    const dx = (panel.points[i] - cx) * fullWidthMm;
    const dy = (panel.points[i + 1] - cy) * fullHeightMm;
    out.push({
      x: dx * cos - dy * sin + (cx + panel.x) * fullWidthMm,
      y: dx * sin + dy * cos + (cy + panel.y) * fullHeightMm,
    });
  }
  return out;
}

/**
 * Whether a page point lies inside the placed panel (even-odd rule in the
 * panel's frame). Fewer than 3 vertices contain nothing.
 */
export function isPointInPanel(panel: PanelPlacement, x: number, y: number, aspect: number): boolean {
  const pts = panel.points;
  const n = Math.floor(pts.length / 2);
  if (n < 3) return false;
  const local = pageToPanelFrame(panel, x, y, aspect);
  const px = local.x;
  const py = local.y;
  let inside = false;
  for (let i = 0, j = n - 1; i < n; j = i++) {
    const xi = pts[2 * i];
    const yi = pts[2 * i + 1];
    const xj = pts[2 * j];
    const yj = pts[2 * j + 1];
    if (yi > py !== yj > py && px < ((xj - xi) * (py - yi)) / (yj - yi + 1e-12) + xi) inside = !inside;
  }
  return inside;
}
