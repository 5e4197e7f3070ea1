// Pop-out brush strokes: their points are page-normalised in the panel's frame, and every
// length that goes with them (a stroke's radius, the eraser's radius) is a fraction of the
// full page's width, the unit the canvas draws them in. Distances therefore count a vertical
// step of dy as dy / aspect widths.

/** The distance between two frame points, in page widths. */
export function widthDistance(ax: number, ay: number, bx: number, by: number, aspect: number): number {
  return Math.hypot(bx - ax, (by - ay) / aspect);
}

/** Whether an eraser of `radius` at (x, y) reaches a stroke: any of its points within the radius plus its own. */
export function eraserReaches(
  stroke: { points: readonly number[]; radiusNorm: number },
  x: number,
  y: number,
  radius: number,
  aspect: number,
): boolean {
  const reach = radius + stroke.radiusNorm;
  const pts = stroke.points;
  for (let i = 0; i + 1 < pts.length; i += 2) {
    if (widthDistance(pts[i], pts[i + 1], x, y, aspect) <= reach) return true;
  }
  return false;
}
