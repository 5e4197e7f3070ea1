import type { StencilPanel } from './types';

export const THUMBNAIL_VIEW_BOX = '0 0 100 140';

/** A stencil panel's polygon in the thumbnail's portrait page, one decimal per coordinate. */
export function thumbnailPolygonPoints(panel: Pick<StencilPanel, 'points'>): string {
  const out: string[] = [];
  for (let i = 0; i + 1 < panel.points.length; i += 2) {
    out.push(`${(8 + panel.points[i] * 84).toFixed(1)},${(8 + panel.points[i + 1] * 124).toFixed(1)}`);
  }
  return out.join(' ');
}
