// Print-check marks on the canvas: the outline drawn on a panel and the badge row beside it.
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

export type BadgeKind = 'gap' | 'lowDpi' | 'safe';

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
): BadgeRow | null {
  const badges: BadgeRow['badges'] = [];
  if (report.hasGap) badges.push({ kind: 'gap' });
  if (report.isLowDpi && report.effectiveDpi !== null) badges.push({ kind: 'lowDpi', dpi: report.effectiveDpi });
  if (report.safeZoneStatus === 'overflow' && showGuides) badges.push({ kind: 'safe' });
  if (badges.length === 0) return null;
  return {
    right: Math.min(view.stageWidth - 8, Math.max(40, view.pageX + bounds.maxX * view.pageW - 4)),
    top: Math.min(view.stageHeight - 24, Math.max(6, view.pageY + bounds.minY * view.pageH + 4)),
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
