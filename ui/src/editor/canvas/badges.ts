// Print-check marks on the canvas: the outline drawn on a panel and the badge row beside it,
// kept clear of the labels in the canvas's top-left corner.
import type { Bounds } from '../../model/geometry/bounds';
import type { PanelBoundaryReport } from '../printChecks';
import type { ViewGeometry } from './viewGeometry';

export interface CheckOutline {
  stroke: string;
  strokeWidth: number;
  dash: number[];
}

export function checkOutline(report: PanelBoundaryReport, showGuides: boolean): CheckOutline | null {
  if (report.hasGap) return { stroke: '#f97316', strokeWidth: 2.4, dash: [6, 4] };
  if (report.safeZoneStatus === 'overflow' && showGuides) return { stroke: '#fb7185', strokeWidth: 1.6, dash: [4, 4] };
  return null;
}

/*
 * The labels in the stage's top-left corner: the page label at 8 px from both edges (11 px
 * text; on a locked page the unlock button makes it up to 26 px tall) and, with the rulers,
 * the selection readout, whose chip is CHIP_HEIGHT tall at READOUT_TOP_REM below the top
 * ruler. Badge rows stay below both, so that none covers another whatever the page name, the
 * readout's length or the zoom.
 */
export const PAGE_LABEL_INSET = 8;
export const PAGE_LABEL_MAX_HEIGHT = 26;
export const READOUT_TOP_REM = 2.6;
export const CHIP_HEIGHT = 20;
const LABEL_GAP = 4;

/** The first stage y below the corner labels, with `remPx` the root font size. */
export function labelBandBottom(remPx: number): number {
  return Math.max(PAGE_LABEL_INSET + PAGE_LABEL_MAX_HEIGHT, READOUT_TOP_REM * remPx + CHIP_HEIGHT) + LABEL_GAP;
}

/** The root font size the interface scale has set, 16 px outside a page. */
export function rootRemPx(): number {
  if (typeof document === 'undefined') return 16;
  const px = Number.parseFloat(document.documentElement.style.fontSize);
  return Number.isFinite(px) && px > 0 ? px : 16;
}

export type BadgeKind = 'gap' | 'lowDpi' | 'safe';

/** Orange, rose and amber grounds with dark text: readable on any page and in every theme. */
const BADGE_TONES: Record<BadgeKind, { backgroundColor: string; color: string }> = {
  gap: { backgroundColor: '#f97316', color: '#000000' },
  lowDpi: { backgroundColor: '#f43f5e', color: '#000000' },
  safe: { backgroundColor: '#f59e0b', color: '#000000' },
};

export function badgeTone(kind: BadgeKind): { backgroundColor: string; color: string } {
  return BADGE_TONES[kind];
}

export interface BadgeRow {
  /** Right edge of the row and its top, in stage px. */
  right: number;
  top: number;
  badges: { kind: BadgeKind; dpi?: number }[];
}

export function badgeRow(
  report: PanelBoundaryReport,
  bounds: Bounds,
  view: Pick<ViewGeometry, 'pageX' | 'pageY' | 'pageW' | 'pageH' | 'stageWidth' | 'stageHeight'>,
  showGuides: boolean,
  labelBand: number = labelBandBottom(rootRemPx()),
): BadgeRow | null {
  const badges: BadgeRow['badges'] = [];
  if (report.hasGap) badges.push({ kind: 'gap' });
  if (report.isLowDpi && report.effectiveDpi !== null) badges.push({ kind: 'lowDpi', dpi: report.effectiveDpi });
  if (report.safeZoneStatus === 'overflow' && showGuides) badges.push({ kind: 'safe' });
  if (badges.length === 0) return null;
  return {
    right: Math.min(view.stageWidth - 8, Math.max(40, view.pageX + bounds.maxX * view.pageW - 4)),
    top: Math.min(view.stageHeight - 24, Math.max(labelBand, view.pageY + bounds.minY * view.pageH + 4)),
    badges,
  };
}

/** Outline of a panel body: colour and width by selection and editing state. */
export function panelOutline(
  strokeWidth: number,
  strokeColor: string,
  selected: boolean,
  editing: boolean,
): { stroke: string; strokeWidth: number; dash?: number[]; opacity?: number } {
  if (editing) return { stroke: '#38bdf8', strokeWidth: Math.max(2, strokeWidth + 1.5) };
  if (selected) return { stroke: '#f59e0b', strokeWidth: Math.max(2, strokeWidth + 1.5) };
  if (strokeWidth > 0) return { stroke: strokeColor, strokeWidth };
  return { stroke: '#94a3b8', strokeWidth: 1, dash: [4, 4], opacity: 0.55 };
}
