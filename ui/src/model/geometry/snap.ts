import type { Panel } from '../records';
import { clamp } from '../rounding';
import { fullHeightMm, fullWidthMm, type PageSetup } from '../units';
import type { Bounds } from './bounds';
import { rotatedPanelBounds, type PanelPlacement } from './frame';

export interface SafeArea {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type SnapOrientation = 'vertical' | 'horizontal';

export interface SnapGuide {
  orientation: SnapOrientation;
  pos: number;
  color: string;
}

export interface SnapResult {
  dx: number;
  dy: number;
  guides: SnapGuide[];
}

export interface SnapCandidate {
  pos: number;
  color: string;
}

export const SNAP_COLORS = {
  pageEdge: '#fb7185',
  trim: '#38bdf8',
  safe: '#a855f7',
  center: '#f59e0b',
  panelEdge: '#22d3ee',
  gutter: '#34d399',
} as const;

export function getSafeArea(setup: PageSetup): SafeArea {
  const inset = setup.bleedMm + setup.safeMarginMm;
  const ix = clamp(inset / fullWidthMm(setup), 0, 0.4);
  const iy = clamp(inset / fullHeightMm(setup), 0, 0.4);
  return { x: ix, y: iy, w: Math.max(0.1, 1 - 2 * ix), h: Math.max(0.1, 1 - 2 * iy) };
}

/**
 * The snap lines of one axis, in search order: page edges, trim, safe frame,
 * centre, then per other panel its two edges and the lines a gutter outside them.
 */
export function snapCandidates(
  orientation: SnapOrientation,
  others: readonly PanelPlacement[],
  setup: PageSetup,
  gutterMm: number,
): SnapCandidate[] {
  const W = fullWidthMm(setup);
  const H = fullHeightMm(setup);
  const full = orientation === 'vertical' ? W : H;
  const trim = setup.bleedMm / full;
  const safe = (setup.bleedMm + setup.safeMarginMm) / full;
  const gutter = gutterMm / full;
  const aspect = W / H;
  const list: SnapCandidate[] = [
    { pos: 0, color: SNAP_COLORS.pageEdge },
    { pos: 1, color: SNAP_COLORS.pageEdge },
    { pos: trim, color: SNAP_COLORS.trim },
    { pos: 1 - trim, color: SNAP_COLORS.trim },
    { pos: safe, color: SNAP_COLORS.safe },
    { pos: 1 - safe, color: SNAP_COLORS.safe },
    { pos: 0.5, color: SNAP_COLORS.center },
  ];
  for (const panel of others) {
    const b = rotatedPanelBounds(panel, aspect);
    const lo = orientation === 'vertical' ? b.minX : b.minY;
    const hi = orientation === 'vertical' ? b.maxX : b.maxY;
    list.push(
      { pos: lo, color: SNAP_COLORS.panelEdge },
      { pos: hi, color: SNAP_COLORS.panelEdge },
      { pos: lo - gutter, color: SNAP_COLORS.gutter },
      { pos: hi + gutter, color: SNAP_COLORS.gutter },
    );
  }
  return list;
}

function searchAxis(
  positions: readonly number[],
  candidates: readonly SnapCandidate[],
  threshold: number,
): { d: number; candidate: SnapCandidate | null } {
  let best = threshold;
  let d = 0;
  let found: SnapCandidate | null = null;
  for (const p of positions) {
    for (const c of candidates) {
      const delta = c.pos - p;
      // Strict: an equally near later pair loses, and the threshold itself does not snap.
      if (Math.abs(delta) < best) {
        best = Math.abs(delta);
        d = delta;
        found = c;
      }
    }
  }
  return { d, candidate: found };
}

/** Snaps the moving box's edges and centre to page lines and other panels, per axis. */
export function computeSmartSnap(
  moving: Bounds,
  others: readonly Pick<Panel, 'points' | 'x' | 'y' | 'rotation'>[],
  setup: PageSetup,
  gutterMm: number,
  threshold = 0.012,
): SnapResult {
  const h = searchAxis(
    [moving.minX, (moving.minX + moving.maxX) / 2, moving.maxX],
    snapCandidates('vertical', others, setup, gutterMm),
    threshold,
  );
  const v = searchAxis(
    [moving.minY, (moving.minY + moving.maxY) / 2, moving.maxY],
    snapCandidates('horizontal', others, setup, gutterMm),
    threshold,
  );
  const guides: SnapGuide[] = [];
  if (h.candidate) guides.push({ orientation: 'vertical', pos: h.candidate.pos, color: h.candidate.color });
  if (v.candidate) guides.push({ orientation: 'horizontal', pos: v.candidate.pos, color: v.candidate.color });
  return { dx: h.d, dy: v.d, guides };
}
