// The canvas view: how the active page is fitted into the stage at the current zoom and pan,
// and the conversions between stage pixels, the page and a panel's own frame.
import { panelCenter } from '../../model/geometry/frame';
import type { Panel } from '../../model/records';
import type { PageSetup } from '../../model/units';

export const STAGE_FALLBACK = { width: 800, height: 640 } as const;
export const FIT_MARGIN = 32;

export interface ViewGeometry {
  stageWidth: number;
  stageHeight: number;
  fullWmm: number;
  fullHmm: number;
  aspect: number;
  fittedW: number;
  fittedH: number;
  pageW: number;
  pageH: number;
  pageX: number;
  pageY: number;
  bleedInset: number;
  safeInset: number;
}

export function stageSize(containerW: number | null, containerH: number | null): { width: number; height: number } {
  if (containerW === null || containerH === null) return { ...STAGE_FALLBACK };
  return { width: Math.max(240, containerW), height: Math.max(200, containerH) };
}

/** The page fitted into the stage less 32 px on every side, never below 120 × 140 px. */
export function fittedPageSize(stageWidth: number, stageHeight: number, aspect: number): { w: number; h: number } {
  const fitH = Math.max(140, stageHeight - 2 * FIT_MARGIN);
  const fitW = Math.max(120, stageWidth - 2 * FIT_MARGIN);
  let h = fitH;
  let w = fitH * aspect;
  if (w > fitW) {
    w = fitW;
    h = fitW / aspect;
  }
  return { w, h };
}

export function computeView(
  stageWidth: number,
  stageHeight: number,
  page: Pick<PageSetup, 'widthMm' | 'heightMm' | 'bleedMm' | 'safeMarginMm'>,
  zoom: number,
  panX: number,
  panY: number,
): ViewGeometry {
  const fullWmm = page.widthMm + 2 * page.bleedMm;
  const fullHmm = page.heightMm + 2 * page.bleedMm;
  const aspect = fullWmm / fullHmm;
  const fit = fittedPageSize(stageWidth, stageHeight, aspect);
  const pageW = fit.w * zoom;
  const pageH = fit.h * zoom;
  return {
    stageWidth,
    stageHeight,
    fullWmm,
    fullHmm,
    aspect,
    fittedW: fit.w,
    fittedH: fit.h,
    pageW,
    pageH,
    pageX: (stageWidth - pageW) / 2 + panX,
    pageY: (stageHeight - pageH) / 2 + panY,
    bleedInset: (pageW * page.bleedMm) / fullWmm,
    safeInset: (pageW * page.safeMarginMm) / fullWmm,
  };
}

/** Where the full page lies on the stage, as the rulers and the print guides take it. */
export function pageFrame(v: ViewGeometry) {
  return { pageX: v.pageX, pageY: v.pageY, pageW: v.pageW, pageH: v.pageH, bleedInset: v.bleedInset };
}

export interface Pt {
  x: number;
  y: number;
}

export function stageToPage(v: Pick<ViewGeometry, 'pageX' | 'pageY' | 'pageW' | 'pageH'>, x: number, y: number): Pt {
  return { x: (x - v.pageX) / v.pageW, y: (y - v.pageY) / v.pageH };
}

export function pageToStage(v: Pick<ViewGeometry, 'pageX' | 'pageY' | 'pageW' | 'pageH'>, nx: number, ny: number): Pt {
  return { x: v.pageX + nx * v.pageW, y: v.pageY + ny * v.pageH };
}

/** A stage point in the panel's own unrotated frame (page-normalised). */
export function stageToPanelLocal(
  v: Pick<ViewGeometry, 'pageX' | 'pageY' | 'pageW' | 'pageH' | 'aspect'>,
  panel: Pick<Panel, 'points' | 'x' | 'y' | 'rotation'>,
  x: number,
  y: number,
): Pt {
  const n = stageToPage(v, x, y);
  const { cx, cy } = panelCenter(panel);
  const u = (n.x - (cx + panel.x)) * v.aspect;
  const w = n.y - (cy + panel.y);
  const t = (-panel.rotation * Math.PI) / 180;
  const ru = u * Math.cos(t) - w * Math.sin(t);
  const rv = u * Math.sin(t) + w * Math.cos(t);
  return { x: ru / v.aspect + cx, y: rv + cy };
}
