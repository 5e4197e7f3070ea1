// What the status bar shows, worked out from the stores' values. Pure, so every field and
// state can be checked without drawing anything.
import { checkPanelBoundary } from '../editor/printChecks';
import { isItemLocked, isItemVisible } from '../model/groups';
import { displayPageNumber } from '../model/pageHelpers';
import type { Page } from '../model/records';
import { roundTo } from '../model/rounding';
import { fullHeightMm, fullWidthMm, getPagePixelSize } from '../model/units';
import type { RulerUnit } from '../settings/preferences';

/** One page-normalised coordinate (0 to 1 across the full page with bleed) in the ruler unit. */
export function formatCursorCoordinate(
  value: number,
  fullMm: number,
  fullPx: number,
  unit: RulerUnit | string,
): string {
  switch (unit) {
    case 'px':
      return `${Math.round(value * fullPx)}px`;
    case 'cm':
      return `${((value * fullMm) / 10).toFixed(1)}cm`;
    case 'in':
      return `${((value * fullMm) / 25.4).toFixed(2)}in`;
    default:
      return `${Math.round(value * fullMm)}mm`;
  }
}

/** The page's size as the bar shows it: pixels with the bleed for a px page, else the trim in mm. */
export function pageSizeText(page: Page): string {
  if (page.unit === 'px') {
    const { fullWidthPx, fullHeightPx } = getPagePixelSize(page);
    return `${fullWidthPx}×${fullHeightPx}px`;
  }
  // A size typed in px is stored as its exact mm; shown as the page setup shows it.
  return `${roundTo(page.widthMm, 2)}×${roundTo(page.heightMm, 2)}mm`;
}

export interface PageCounts {
  panels: number;
  imaged: number;
  hidden: number;
  locked: number;
  /** Visible panels with any print-check warning. */
  warnings: number;
}

export function pageCounts(page: Page, dpiWarningThreshold: number): PageCounts {
  let imaged = 0;
  let hidden = 0;
  let locked = 0;
  let warnings = 0;
  for (const panel of page.panels) {
    if (panel.image) imaged++;
    if (isItemLocked(page, panel.id)) locked++;
    if (!isItemVisible(page, panel.id)) hidden++;
    else if (checkPanelBoundary(panel, page, dpiWarningThreshold).hasAnyWarning) warnings++;
  }
  return { panels: page.panels.length, imaged, hidden, locked, warnings };
}

export interface PagePosition {
  page: Page;
  /** "P." with the page's shown number, "/" and the number of pages. */
  text: string;
}

/** The active page (the first when the id is unknown) and its position; null without pages. */
export function activePagePosition(pages: readonly Page[], activePageId: string | null): PagePosition | null {
  const found = pages.findIndex((p) => p.id === activePageId);
  const index = found < 0 ? 0 : found;
  const page = pages[index];
  if (!page) return null;
  return { page, text: `P.${displayPageNumber(pages, index)}/${pages.length}` };
}

/** "x, y" of the pointer in the ruler unit, or null when it is not over the page. */
export function cursorText(page: Page, cursorNorm: { x: number; y: number } | null, unit: RulerUnit): string | null {
  if (!cursorNorm) return null;
  const { fullWidthPx, fullHeightPx } = getPagePixelSize(page);
  const x = formatCursorCoordinate(cursorNorm.x, fullWidthMm(page), fullWidthPx, unit);
  const y = formatCursorCoordinate(cursorNorm.y, fullHeightMm(page), fullHeightPx, unit);
  return `${x}, ${y}`;
}

export function zoomText(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}

export function hasMemo(page: Page): boolean {
  return typeof page.memo === 'string' && page.memo.trim() !== '';
}

/** The locale chip, only while the project has a language variant bound. */
export function variantChipText(variantRoots: Readonly<Record<string, unknown>>, activeLocale: string): string | null {
  return Object.keys(variantRoots).length > 0 ? activeLocale.toUpperCase() : null;
}

/** The locked count is left out on a locked page, where every panel counts as locked. */
export function shownLockedCount(page: Page, counts: PageCounts): number | null {
  return !page.locked && counts.locked > 0 ? counts.locked : null;
}
