// Where the large tooltip and the context menu go, given the pointer and the window size.
// Kept apart from the views so the formulas can be checked without a browser.

export const TOOLTIP_MAX_WIDTH = 340;
export const TOOLTIP_DELAY_MS = 260;
const TOOLTIP_EST_HEIGHT = 48;

export interface Point {
  left: number;
  top: number;
}

/** Tooltip box origin for a pointer at (x, y) in a window of width w and height h. */
export function tooltipPosition(x: number, y: number, w: number, h: number): Point {
  const left = Math.min(Math.max(8, x + 14), Math.max(8, w - TOOLTIP_MAX_WIDTH - 12));
  const top = y + 20 + TOOLTIP_EST_HEIGHT > h ? Math.max(8, y - TOOLTIP_EST_HEIGHT - 10) : y + 18;
  return { left, top };
}

/** Tooltip font size in px for an interface scale in percent. */
export function tooltipFontPx(uiScale: number): number {
  return Math.round((13 * uiScale) / 100);
}

/**
 * Context-menu origin: kept 8 px inside the right and bottom edges once its size is known;
 * a position already left of or above 8 px is left alone.
 */
export function menuPosition(x: number, y: number, menuW: number, menuH: number, winW: number, winH: number): Point {
  return {
    left: Math.min(x, Math.max(8, winW - menuW - 8)),
    top: Math.min(y, Math.max(8, winH - menuH - 8)),
  };
}

export interface AboveAnchor {
  left: number;
  bottom: number;
}

/**
 * A window-fixed popover of the given width above a button: its lower edge 6 px above the
 * button, kept 8 px inside the window. Without a button it sits at the lower left.
 */
export function anchorPopoverAbove(
  button: { left: number; top: number } | null,
  width: number,
  winW: number,
  winH: number,
): AboveAnchor {
  if (!button) return { left: 8, bottom: 44 };
  return {
    left: Math.min(Math.max(8, button.left), Math.max(8, winW - width - 8)),
    bottom: Math.max(8, winH - button.top + 6),
  };
}
