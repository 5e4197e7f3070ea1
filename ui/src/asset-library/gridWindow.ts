// The thumbnail grid's geometry: tile sizes from the panel's width and the column count, and
// the rows that meet the visible part of the scroll box. Only those rows are put in the page,
// so a folder of ten thousand pictures costs what one screenful does.

export interface GridMetrics {
  /** Tiles per row, 1 to 4. */
  cols: number;
  /** Inner width of the scroll box, px. */
  width: number;
  /** Space between tiles, px, both ways. */
  gap: number;
  /** Height of a tile's name line under the 4:3 picture, px. */
  footer: number;
}

export interface GridLayout {
  cols: number;
  tileWidth: number;
  tileHeight: number;
  /** Distance from one row's top to the next one's. */
  rowPitch: number;
  rows: number;
  totalHeight: number;
}

export function gridLayout(count: number, m: GridMetrics): GridLayout {
  const cols = Math.max(1, Math.floor(m.cols));
  const tileWidth = Math.max(0, (m.width - m.gap * (cols - 1)) / cols);
  const tileHeight = (tileWidth * 3) / 4 + m.footer;
  const rowPitch = tileHeight + m.gap;
  const rows = Math.ceil(Math.max(0, count) / cols);
  return { cols, tileWidth, tileHeight, rowPitch, rows, totalHeight: rows > 0 ? rows * rowPitch - m.gap : 0 };
}

/**
 * The tiles to draw, as positions [first, end) in the shown list: every row that meets the
 * box's visible band, and `overscan` rows more on each side so a scroll shows no blank edge.
 * A scroll offset past the end (the list just shrank) counts as the last screenful.
 */
export function visibleTiles(
  layout: GridLayout,
  count: number,
  scrollTop: number,
  viewportHeight: number,
  overscan = 2,
): { first: number; end: number } {
  if (count <= 0 || layout.rowPitch <= 0 || viewportHeight <= 0) return { first: 0, end: 0 };
  const top = Math.max(0, Math.min(scrollTop, layout.totalHeight - viewportHeight));
  const firstRow = Math.max(0, Math.floor(top / layout.rowPitch) - overscan);
  const lastRow = Math.min(layout.rows - 1, Math.ceil((top + viewportHeight) / layout.rowPitch) - 1 + overscan);
  return { first: firstRow * layout.cols, end: Math.min(count, (lastRow + 1) * layout.cols) };
}

/** Where tile `i` of the shown list sits inside the grid. */
export function tilePosition(layout: GridLayout, i: number, gap: number): { left: number; top: number } {
  const row = Math.floor(i / layout.cols);
  const col = i % layout.cols;
  return { left: col * (layout.tileWidth + gap), top: row * layout.rowPitch };
}
