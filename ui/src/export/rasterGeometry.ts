// The arithmetic of an exported page: its pixel sizes at the output scale, which panels and
// pictures it draws, the crop marks and where the stamp goes. No canvas here.
import { isGroupChainVisible } from '../model/groups';
import type { Page, PageBackground, Panel } from '../model/records';
import { clamp, roundTo } from '../model/rounding';
import { getPagePixelSize } from '../model/units';
import type { StampPosition } from '../settings/preferences';

/** A panel's `strokeWidth` is its outline in pixels on a page whose full width is this many pixels. */
export const STROKE_REFERENCE_WIDTH = 540;

export interface ExportStamp {
  name: string;
  /** The picture as a data URL. */
  src: string;
  /** Pixels; 0 or missing means unknown. */
  naturalWidth?: number;
  naturalHeight?: number;
  position: StampPosition;
  marginPct: number;
  scalePct: number;
  /** 0 … 1. */
  opacity: number;
}

export interface ExportRenderOptions {
  /** Output scale, kept within 0.01 … 1. */
  scaleRatio: number;
  /** The full page with its bleed; otherwise only the trimmed page. */
  includeBleed: boolean;
  includeHidden: boolean;
  /** No background at all: what no panel covers stays transparent. */
  transparentBackground: boolean;
  /** Corner crop marks; drawn only together with the bleed. */
  includeCropMarks: boolean;
  /** The project's background, for a page without its own. */
  defaultBackground: PageBackground;
  stamp: ExportStamp | null;
}

/** A rectangle in whole canvas pixels. */
export interface StampRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Nearest integer, halves up; float noise far below a pixel (664.4999999999999) is dropped first. */
export function roundPx(value: number): number {
  return Math.round(roundTo(value, 9));
}

/** A number, infinities included (they clamp); NaN and other types are not. */
const isNumber = (v: unknown): v is number => typeof v === 'number' && !Number.isNaN(v);

/** A whole pixel count of at least 1; unreadable sizes count as 1. */
function atLeastOnePx(value: number): number {
  const n = roundPx(value);
  return Number.isFinite(n) && n > 1 ? n : 1;
}

/** The output scale within 0.01 … 1; a value that is not a number draws at full size. */
export function exportScale(scaleRatio: number): number {
  if (!isNumber(scaleRatio)) return 1;
  return clamp(scaleRatio, 0.01, 1);
}

export interface RasterSize {
  scale: number;
  /** The full page (bleed included) at the output scale. */
  fullWidth: number;
  fullHeight: number;
  /** The trimmed page at the output scale. */
  trimWidth: number;
  trimHeight: number;
  /** The bleed at the output scale, one value for both axes. */
  inset: number;
  canvasWidth: number;
  canvasHeight: number;
  /** Where the full page's origin lies on the canvas: (−inset, −inset) without the bleed. */
  originX: number;
  originY: number;
}

export function rasterSize(
  page: Pick<Page, 'preset' | 'unit' | 'widthMm' | 'heightMm' | 'bleedMm' | 'safeMarginMm' | 'dpi'>,
  options: Pick<ExportRenderOptions, 'scaleRatio' | 'includeBleed'>,
): RasterSize {
  const scale = exportScale(options.scaleRatio);
  const px = getPagePixelSize(page);
  const fullWidth = atLeastOnePx(px.fullWidthPx * scale);
  const fullHeight = atLeastOnePx(px.fullHeightPx * scale);
  const trimWidth = atLeastOnePx(px.trimWidthPx * scale);
  const trimHeight = atLeastOnePx(px.trimHeightPx * scale);
  // Taken from the widths alone: a page's bleed is one length on all four sides.
  const inset = Math.max(0, roundPx((fullWidth - trimWidth) / 2));
  const bleed = options.includeBleed;
  return {
    scale,
    fullWidth,
    fullHeight,
    trimWidth,
    trimHeight,
    inset,
    canvasWidth: bleed ? fullWidth : trimWidth,
    canvasHeight: bleed ? fullHeight : trimHeight,
    originX: bleed ? 0 : -inset,
    originY: bleed ? 0 : -inset,
  };
}

/** The panels an export draws, in the page's order: all of them, or those not hidden by themselves or a group. */
export function exportedPanels(page: Pick<Page, 'panels' | 'groups'>, includeHidden: boolean): Panel[] {
  if (includeHidden) return page.panels.slice();
  return page.panels.filter((p) => p.visible !== false && isGroupChainVisible(page, p.groupId));
}

/** Every distinct picture source one render needs, in a stable order. */
export function renderImageSources(
  background: PageBackground,
  panels: readonly Panel[],
  options: Pick<ExportRenderOptions, 'transparentBackground' | 'stamp'>,
): string[] {
  const out = new Set<string>();
  const add = (src: unknown) => {
    if (typeof src === 'string' && src !== '') out.add(src);
  };
  if (!options.transparentBackground) add(background.image?.src);
  for (const p of panels) {
    add(p.image?.src);
    add(p.popoutOverlay?.src);
  }
  add(options.stamp?.src);
  return [...out];
}

/** The outline width in output pixels for a page `fullWidth` pixels wide. */
export function outlineWidthPx(strokeWidth: number, fullWidth: number): number {
  return (strokeWidth * fullWidth) / STROKE_REFERENCE_WIDTH;
}

export type Segment = readonly [x1: number, y1: number, x2: number, y2: number];

export interface CropMarks {
  lineWidth: number;
  length: number;
  /** Per trim corner, its horizontal and its vertical mark, stroked together. */
  corners: { horizontal: Segment; vertical: Segment }[];
}

export const CROP_MARK_COLOR = '#18181b';

/**
 * Crop marks around a trim box that starts `inset` pixels in from the canvas corner; none
 * when the bleed is under 6 pixels, too narrow to hold a mark.
 */
export function cropMarks(inset: number, trimWidth: number, trimHeight: number): CropMarks | null {
  if (!(inset >= 6)) return null;
  const length = Math.min(0.8 * inset, 28);
  const gap = 3;
  const right = inset + trimWidth;
  const bottom = inset + trimHeight;
  const corners = (
    [
      [inset, inset, -1, -1],
      [right, inset, 1, -1],
      [inset, bottom, -1, 1],
      [right, bottom, 1, 1],
    ] as const
  ).map(([x, y, sx, sy]) => ({
    horizontal: [x + sx * gap, y, x + sx * (gap + length), y] as const,
    vertical: [x, y + sy * gap, x, y + sy * (gap + length)] as const,
  }));
  return { lineWidth: Math.max(1, 0.04 * inset), length, corners };
}

/** `value` within lo … hi; a value that is not a number gives lo. */
function clampNumber(value: number, lo: number, hi: number): number {
  return isNumber(value) ? clamp(value, lo, hi) : lo;
}

/** Where a stamp picture of `imageWidth` × `imageHeight` goes on a canvas of `width` × `height`. */
export function computeStampRect(
  width: number,
  height: number,
  imageWidth: number,
  imageHeight: number,
  position: string,
  marginPct: number,
  scalePct: number,
): StampRect {
  const k = clampNumber(scalePct / 100, 0.02, 0.9);
  const aspect = Math.max(1, imageWidth || 0) / Math.max(1, imageHeight || 0);
  const w = Math.max(8, width * k);
  const h = Math.max(8, w / aspect);
  const m = clampNumber(marginPct / 100, 0, 0.25);
  const mx = width * m;
  const my = height * m;
  const [vertical, horizontal] = String(position).split('-');
  let x = (width - w) / 2;
  if (horizontal === 'left') x = mx;
  else if (horizontal === 'right') x = width - w - mx;
  let y = (height - h) / 2;
  if (vertical === 'top') y = my;
  else if (vertical === 'bottom') y = height - h - my;
  return { x: roundPx(x), y: roundPx(y), width: roundPx(w), height: roundPx(h) };
}

const positive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

/** The stamp's size for placing it: its recorded size, else the decoded picture's, else 200. */
export function stampImageSize(
  stamp: Pick<ExportStamp, 'naturalWidth' | 'naturalHeight'>,
  decoded: { naturalWidth: number; naturalHeight: number },
): { width: number; height: number } {
  const pick = (own: unknown, seen: unknown) => (positive(own) ? own : positive(seen) ? seen : 200);
  return {
    width: pick(stamp.naturalWidth, decoded.naturalWidth),
    height: pick(stamp.naturalHeight, decoded.naturalHeight),
  };
}

/** A stamp is never drawn fully transparent: opacity within 0.05 … 1 (unreadable counts as 1). */
export function stampAlpha(opacity: number): number {
  return isNumber(opacity) ? clamp(opacity, 0.05, 1) : 1;
}
