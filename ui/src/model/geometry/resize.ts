import type { Panel } from '../records';
import { pointsBounds } from './bounds';
import { panelCenter, placePoint } from './frame';

export type ResizeHandle = 'nw' | 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w';

export interface ResizeOptions {
  aspectRatio: number;
  keepAspect?: boolean;
  fromCenter?: boolean;
  minSizeNorm?: number;
}

const LEFT: ReadonlySet<ResizeHandle> = new Set(['nw', 'w', 'sw']);
const RIGHT: ReadonlySet<ResizeHandle> = new Set(['ne', 'e', 'se']);
const TOP: ReadonlySet<ResizeHandle> = new Set(['nw', 'n', 'ne']);
const BOTTOM: ReadonlySet<ResizeHandle> = new Set(['sw', 's', 'se']);
const CORNERS: ReadonlySet<ResizeHandle> = new Set(['nw', 'ne', 'se', 'sw']);

/**
 * Resizes a panel by a handle dragged to (x, y) in the panel's own frame. The
 * points scale about the anchor, then the translation shifts so that the
 * anchor stays where it was on the page, also on a rotated panel.
 */
export function resizePanelByHandle(
  panel: Pick<Panel, 'points' | 'x' | 'y' | 'rotation'>,
  handle: ResizeHandle,
  x: number,
  y: number,
  options: ResizeOptions,
): { points: number[]; x: number; y: number } {
  const m = options.minSizeNorm ?? 0.025;
  const aspect = options.aspectRatio;
  const b = pointsBounds(panel.points);
  const w = Math.max(0.0001, b.maxX - b.minX);
  const h = Math.max(0.0001, b.maxY - b.minY);
  const cx = (b.minX + b.maxX) / 2;
  const cy = (b.minY + b.maxY) / 2;
  const actsX = LEFT.has(handle) || RIGHT.has(handle);
  const actsY = TOP.has(handle) || BOTTOM.has(handle);
  const fromCenter = options.fromCenter === true;
  const ax = fromCenter ? cx : RIGHT.has(handle) ? b.minX : b.maxX;
  const ay = fromCenter ? cy : BOTTOM.has(handle) ? b.minY : b.maxY;

  let sx = 1;
  let sy = 1;
  if (actsX) {
    const extent = fromCenter ? 2 * Math.abs(x - cx) : RIGHT.has(handle) ? x - ax : ax - x;
    sx = Math.max(m, extent) / w;
  }
  if (actsY) {
    const extent = fromCenter ? 2 * Math.abs(y - cy) : BOTTOM.has(handle) ? y - ay : ay - y;
    sy = Math.max(m, extent) / h;
  }
  if (options.keepAspect && CORNERS.has(handle)) {
    const k = Math.max(sx, sy);
    sx = Math.max(m / w, k);
    sy = Math.max(m / h, k);
  }

  const points = panel.points.slice();
  for (let i = 0; i + 1 < points.length; i += 2) {
    if (actsX) points[i] = ax + (points[i] - ax) * sx;
    if (actsY) points[i + 1] = ay + (points[i + 1] - ay) * sy;
  }

  const oldPivot = panelCenter(panel);
  const newPivot = panelCenter({ points });
  const before = placePoint(ax, ay, oldPivot.cx, oldPivot.cy, panel.x, panel.y, panel.rotation, aspect);
  const after = placePoint(ax, ay, newPivot.cx, newPivot.cy, 0, 0, panel.rotation, aspect);
  return { points, x: before.x - after.x, y: before.y - after.y };
}
