import { roundTo } from './rounding';

export type PageUnit = 'mm' | 'px';

/** The size of one page. Geometry is always in millimetres; `unit` only decides entry and display. */
export interface PageSetup {
  preset: string;
  unit: PageUnit;
  widthMm: number;
  heightMm: number;
  bleedMm: number;
  safeMarginMm: number;
  dpi: number;
}

export interface PagePixelSize {
  trimWidthPx: number;
  trimHeightPx: number;
  fullWidthPx: number;
  fullHeightPx: number;
}

export const MM_PER_INCH = 25.4;

/**
 * Millimetres to whole pixels, halves rounding up. Multiplying before dividing
 * and dropping noise below 1e-9 px keeps exact halves (0.25 mm at 254 dpi) exact.
 */
export function mmToPx(mm: number, dpi: number): number {
  return Math.round(roundTo((mm * dpi) / MM_PER_INCH, 9));
}

export function pxToMm(px: number, dpi: number): number {
  return roundTo((px / dpi) * MM_PER_INCH, 2);
}

export function fullWidthMm(setup: Pick<PageSetup, 'widthMm' | 'bleedMm'>): number {
  return setup.widthMm + 2 * setup.bleedMm;
}

export function fullHeightMm(setup: Pick<PageSetup, 'heightMm' | 'bleedMm'>): number {
  return setup.heightMm + 2 * setup.bleedMm;
}

/** Full width over full height: the factor that makes rotations true on paper. */
export function pageAspect(setup: Pick<PageSetup, 'widthMm' | 'heightMm' | 'bleedMm'>): number {
  return fullWidthMm(setup) / fullHeightMm(setup);
}

export function getPagePixelSize(setup: PageSetup): PagePixelSize {
  // Each size rounds on its own: full is not trim plus twice a rounded bleed.
  return {
    trimWidthPx: mmToPx(setup.widthMm, setup.dpi),
    trimHeightPx: mmToPx(setup.heightMm, setup.dpi),
    fullWidthPx: mmToPx(fullWidthMm(setup), setup.dpi),
    fullHeightPx: mmToPx(fullHeightMm(setup), setup.dpi),
  };
}
