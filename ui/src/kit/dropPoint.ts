// Desktop drops arrive from the core as a window position, not as a DOM event, so nothing
// tells them apart when an overlay (a dialog, the reader) covers the element they fall on.

/**
 * Whether a drop at `position` (physical pixels, as the web view reports it) lands on `element`
 * itself or one of its descendants, and not on whatever is drawn over it.
 */
export function dropLandsOn(
  element: Element | null | undefined,
  position: { x: number; y: number },
  ratio: number | undefined,
): boolean {
  if (!element) return false;
  const r = ratio && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  const hit = element.ownerDocument.elementFromPoint(position.x / r, position.y / r);
  return hit !== null && element.contains(hit);
}
