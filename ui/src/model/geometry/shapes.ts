export type PanelShape = 'rect' | 'triangle' | 'parallelogram' | 'trapezoid' | 'hexagon' | 'circle';

export const panelShapes: readonly PanelShape[] = [
  'rect',
  'triangle',
  'parallelogram',
  'trapezoid',
  'hexagon',
  'circle',
];

const MIN_SIDE = 0.02;

function ellipsePoints(l: number, t: number, w: number, h: number, count: number, startDeg: number): number[] {
  const cx = l + w / 2;
  const cy = t + h / 2;
  const out: number[] = [];
  for (let k = 0; k < count; k++) {
    const a = ((startDeg + (360 / count) * k) * Math.PI) / 180;
    out.push(cx + (w / 2) * Math.cos(a), cy + (h / 2) * Math.sin(a));
  }
  return out;
}

/**
 * The polygon of a shape in the box dragged from (x1, y1) to (x2, y2), in
 * page-normalised units (not aspect-corrected: shapes follow the box). A box
 * under 0.02 on an axis grows to 0.02 from its left or top edge.
 */
export function buildShapePolygon(shape: PanelShape, x1: number, y1: number, x2: number, y2: number): number[] {
  const l = Math.min(x1, x2);
  const t = Math.min(y1, y2);
  const w = Math.max(MIN_SIDE, Math.max(x1, x2) - l);
  const h = Math.max(MIN_SIDE, Math.max(y1, y2) - t);
  switch (shape) {
    case 'triangle':
      return [l + w / 2, t, l + w, t + h, l, t + h];
    case 'parallelogram': {
      const e = 0.16 * w;
      return [l + e, t, l + w, t, l + w - e, t + h, l, t + h];
    }
    case 'trapezoid': {
      const e = 0.14 * w;
      return [l + e, t, l + w - e, t, l + w, t + h, l, t + h];
    }
    case 'hexagon':
      return ellipsePoints(l, t, w, h, 6, -90);
    case 'circle':
      return ellipsePoints(l, t, w, h, 32, 0);
    case 'rect':
    default:
      return [l, t, l + w, t, l + w, t + h, l, t + h];
  }
}
