// The wheel: one step per event; Ctrl/Cmd zooms the view about the pointer.
import type { ViewGeometry } from './viewGeometry';

export const VIEW_ZOOM_STEP = 1.12;
export const IMAGE_ZOOM_STEP = 1.08;
export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 4;

/** Negative vertical delta goes in; anything else, zero included, goes out. */
export function wheelStepsIn(deltaY: number): boolean {
  return deltaY < 0;
}

export function nextZoom(zoom: number, zoomIn: boolean): number {
  const z = Math.round(zoom * (zoomIn ? VIEW_ZOOM_STEP : 1 / VIEW_ZOOM_STEP) * 1000) / 1000;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));
}

export interface Viewport {
  zoom: number;
  panX: number;
  panY: number;
}

/**
 * One zoom step about the pointer (stage px): the page point under it stays under it.
 * Null when the zoom is already at its limit, so nothing is written.
 */
export function zoomAboutPointer(
  view: Pick<
    ViewGeometry,
    'stageWidth' | 'stageHeight' | 'pageX' | 'pageY' | 'pageW' | 'pageH' | 'fittedW' | 'fittedH'
  >,
  zoom: number,
  px: number,
  py: number,
  zoomIn: boolean,
): Viewport | null {
  const z = nextZoom(zoom, zoomIn);
  if (z === zoom) return null;
  const r = (px - view.pageX) / view.pageW;
  const s = (py - view.pageY) / view.pageH;
  const W = view.fittedW * z;
  const H = view.fittedH * z;
  return { zoom: z, panX: px - r * W - (view.stageWidth - W) / 2, panY: py - s * H - (view.stageHeight - H) / 2 };
}

export function imageWheelFactor(zoomIn: boolean): number {
  return zoomIn ? IMAGE_ZOOM_STEP : 1 / IMAGE_ZOOM_STEP;
}
