// Gesture arithmetic of the canvas: routing a press, the marquee, the panel box, the knife line
// and moving panels with smart snap. The gesture machine keeps the drafts and calls these;
// nothing here touches a store.
import { boundsOverlap, unionBounds, type Bounds } from '../../model/geometry/bounds';
import { rotatedPanelBounds } from '../../model/geometry/frame';
import { computeSmartSnap, type SnapGuide } from '../../model/geometry/snap';
import type { Panel } from '../../model/records';
import type { PageSetup } from '../../model/units';
import { stageToPage, type Pt, type ViewGeometry } from './viewGeometry';

export type PressTarget = 'handle' | 'panel' | 'empty';

export interface PressInput {
  button: number;
  spaceHeld: boolean;
  panning: boolean;
  tool: 'select' | 'panel' | 'knife' | 'bubble';
  target: PressTarget;
  pageLocked: boolean;
  brushTarget: boolean;
}

export type PressRoute = 'none' | 'pan' | 'handle' | 'knife' | 'brush' | 'panel' | 'panel-box' | 'marquee';

/** What a press on the stage's container starts; the first rule that applies decides. */
export function routePress(p: PressInput): PressRoute {
  if (p.panning) return 'none';
  if (p.button === 1 || (p.button === 0 && p.spaceHeld)) return 'pan';
  if (p.button !== 0) return 'none';
  if (p.target === 'handle') return 'handle';
  if (p.tool === 'knife') return p.pageLocked ? 'none' : 'knife';
  if (p.brushTarget) return 'brush';
  if (p.target === 'panel') return p.tool === 'select' ? 'panel' : 'none';
  if (p.tool === 'panel') return p.pageLocked ? 'none' : 'panel-box';
  if (p.tool === 'select') return 'marquee';
  return 'none';
}

export interface Modifiers {
  shift: boolean;
  ctrl: boolean;
  meta: boolean;
  alt: boolean;
}

export const additive = (m: Modifiers) => m.shift || m.ctrl || m.meta;

/** A press on a panel with the select tool. */
export function panelPressAction(selected: boolean, m: Modifiers): 'toggle' | 'select' | 'keep' {
  if (additive(m)) return 'toggle';
  return selected ? 'keep' : 'select';
}

// ---- marquee -------------------------------------------------------------------------------

export interface MarqueeDraft {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export const MARQUEE_CLICK_PX = 4;

export type MarqueeOutcome = { kind: 'clear' } | { kind: 'nothing' } | { kind: 'select'; ids: string[] };

export function marqueeOutcome(
  d: MarqueeDraft,
  m: Modifiers,
  view: Pick<ViewGeometry, 'pageX' | 'pageY' | 'pageW' | 'pageH' | 'aspect'>,
  visiblePanels: readonly Panel[],
  selection: readonly string[],
): MarqueeOutcome {
  if (Math.hypot(d.x2 - d.x1, d.y2 - d.y1) < MARQUEE_CLICK_PX)
    return additive(m) ? { kind: 'nothing' } : { kind: 'clear' };
  const a = stageToPage(view, Math.min(d.x1, d.x2), Math.min(d.y1, d.y2));
  const b = stageToPage(view, Math.max(d.x1, d.x2), Math.max(d.y1, d.y2));
  const box: Bounds = { minX: a.x, minY: a.y, maxX: b.x, maxY: b.y };
  const hits = visiblePanels.filter((p) => boundsOverlap(rotatedPanelBounds(p, view.aspect), box)).map((p) => p.id);
  if (!additive(m)) return { kind: 'select', ids: hits };
  const have = new Set(selection);
  return { kind: 'select', ids: [...selection, ...hits.filter((id) => !have.has(id))] };
}

// ---- panel box -----------------------------------------------------------------------------

export const MIN_PANEL_BOX = 0.025;

export function panelBoxLargeEnough(x1: number, y1: number, x2: number, y2: number): boolean {
  return Math.abs(x2 - x1) > MIN_PANEL_BOX && Math.abs(y2 - y1) > MIN_PANEL_BOX;
}

// ---- knife ---------------------------------------------------------------------------------

/**
 * The knife's end point on screen: with Shift, a line longer than 4 px is turned to the nearest
 * multiple of 15 degrees at the same on-screen length.
 */
export function knifeEnd(start: Pt, pointer: Pt, shift: boolean): Pt {
  const dx = pointer.x - start.x;
  const dy = pointer.y - start.y;
  const len = Math.hypot(dx, dy);
  if (!shift || len <= 4) return pointer;
  const step = Math.PI / 12;
  const a = Math.round(Math.atan2(dy, dx) / step) * step;
  return { x: start.x + len * Math.cos(a), y: start.y + len * Math.sin(a) };
}

export interface KnifePreview {
  show: boolean;
  /** Gutter edge lines beside the cut, or null when half the gutter is 0.5 px or less. */
  gutterLines: [number[], number[]] | null;
  label: { left: number; top: number; text: string } | null;
}

/** On-screen angle in whole degrees: 0 points right, positive clockwise, −180..180. */
export function knifeAngleDeg(start: Pt, end: Pt): number {
  const a = Math.round((Math.atan2(end.y - start.y, end.x - start.x) * 180) / Math.PI);
  return a || 0; // never -0
}

export function knifePreview(
  start: Pt,
  end: Pt,
  gutterMm: number,
  view: Pick<ViewGeometry, 'pageW' | 'fullWmm' | 'stageWidth' | 'stageHeight'>,
): KnifePreview {
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  const len = Math.hypot(dx, dy);
  if (len < 2) return { show: false, gutterLines: null, label: null };
  const h = ((gutterMm / view.fullWmm) * view.pageW) / 2;
  let gutterLines: KnifePreview['gutterLines'] = null;
  if (h > 0.5) {
    const nx = (-dy / len) * h;
    const ny = (dx / len) * h;
    gutterLines = [
      [start.x + nx, start.y + ny, end.x + nx, end.y + ny],
      [start.x - nx, start.y - ny, end.x - nx, end.y - ny],
    ];
  }
  const label =
    len >= 6
      ? {
          left: Math.min(view.stageWidth - 110, Math.max(8, end.x + 12)),
          top: Math.min(view.stageHeight - 28, Math.max(8, end.y + 12)),
          text: `${knifeAngleDeg(start, end)}° · ${gutterMm}mm`,
        }
      : null;
  return { show: true, gutterLines, label };
}

// ---- panel drag ----------------------------------------------------------------------------

export const DRAG_THRESHOLD_PX = 3;
export const MIN_DUPLICATE_DELTA = 0.001;

/** A drag begins once the pointer is 3 px from the press along either axis. */
export function dragStarted(dxPx: number, dyPx: number): boolean {
  return Math.max(Math.abs(dxPx), Math.abs(dyPx)) >= DRAG_THRESHOLD_PX;
}

export interface DragMove {
  dx: number;
  dy: number;
  guides: SnapGuide[];
}

/**
 * The drag delta (page-normalised) for a displacement in stage px, snapped to page lines and
 * other panels when smart snap is on.
 */
export function dragDelta(
  dispX: number,
  dispY: number,
  view: Pick<ViewGeometry, 'pageW' | 'pageH' | 'aspect'>,
  targets: readonly Panel[],
  visiblePanels: readonly Panel[],
  altDuplicate: boolean,
  smartSnap: boolean,
  page: PageSetup,
  gutterMm: number,
): DragMove {
  const dx = dispX / view.pageW;
  const dy = dispY / view.pageH;
  if (!smartSnap || targets.length === 0) return { dx, dy, guides: [] };
  const b = unionBounds(targets.map((p) => rotatedPanelBounds(p, view.aspect)));
  const moving: Bounds = { minX: b.minX + dx, maxX: b.maxX + dx, minY: b.minY + dy, maxY: b.maxY + dy };
  const ids = new Set(targets.map((p) => p.id));
  const candidates = altDuplicate ? visiblePanels : visiblePanels.filter((p) => !ids.has(p.id));
  const snap = computeSmartSnap(moving, candidates, page, gutterMm);
  return { dx: dx + snap.dx, dy: dy + snap.dy, guides: snap.guides };
}

export type DragCommit =
  { kind: 'move'; dx: number; dy: number } | { kind: 'duplicate'; dx: number; dy: number } | { kind: 'nothing' };

export function dragCommit(dx: number, dy: number, altDuplicate: boolean): DragCommit {
  if (altDuplicate)
    return Math.hypot(dx, dy) > MIN_DUPLICATE_DELTA ? { kind: 'duplicate', dx, dy } : { kind: 'nothing' };
  return { kind: 'move', dx, dy };
}

/** The panels a drag moves: visible targets, without locked ones unless they are being copied. */
export function movingPanels(
  visible: readonly Panel[],
  targetIds: readonly string[],
  lockedIds: ReadonlySet<string>,
  altDuplicate: boolean,
): Panel[] {
  const ids = new Set(targetIds);
  return visible.filter((p) => ids.has(p.id) && (altDuplicate || !lockedIds.has(p.id)));
}

/** The targets of a drag: the selection when the dragged panel is in it, else that panel alone. */
export function dragTargets(leaderId: string, selection: readonly string[]): { ids: string[]; selectLeader: boolean } {
  return selection.includes(leaderId)
    ? { ids: [...selection], selectLeader: false }
    : { ids: [leaderId], selectLeader: true };
}

// ---- wheel ---------------------------------------------------------------------------------

export type WheelRoute = { kind: 'image'; panelId: string } | { kind: 'zoom' } | { kind: 'none' };

/**
 * A plain wheel over an unlocked panel with a picture zooms that picture; with Ctrl/Cmd the
 * view zooms; otherwise nothing (the canvas never scrolls).
 */
export function routeWheel(
  topPanel: { id: string; hasImage: boolean; locked: boolean } | null,
  ctrlOrMeta: boolean,
): WheelRoute {
  if (!ctrlOrMeta && topPanel && topPanel.hasImage && !topPanel.locked) return { kind: 'image', panelId: topPanel.id };
  if (ctrlOrMeta) return { kind: 'zoom' };
  return { kind: 'none' };
}
