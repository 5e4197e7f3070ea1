// Side-panel widths. Stored widths are pixels at scale 100 %; the shown width follows the
// interface scale and never takes more than 42 % of the window.

export type SplitterSide = 'left' | 'right';

export interface SplitterDrag {
  side: SplitterSide;
  startX: number;
  startWidth: number;
}

/** The unclamped stored width for a pointer at x during a drag (the store clamps and rounds). */
export function splitterWidth(drag: SplitterDrag, x: number, uiScale: number): number {
  const scale = uiScale / 100 || 1;
  const distance = (x - drag.startX) / scale;
  return drag.side === 'left' ? drag.startWidth + distance : drag.startWidth - distance;
}

export function shownPanelWidth(storedWidth: number, uiScale: number, windowWidth: number): number {
  return Math.min(0.42 * windowWidth, Math.round((uiScale / 100) * storedWidth));
}

export const DEFAULT_LEFT_PANEL_WIDTH = 280;
export const DEFAULT_RIGHT_PANEL_WIDTH = 288;
