// Where the image quick bar sits over the stage (px relative to the stage's container), how its
// grip drags it, and when it shows at all.
import type { Bounds } from '../../model/geometry/bounds';
import type { EditorTool } from '../documentState';
import type { ViewGeometry } from './viewGeometry';

export interface BarSize {
  width: number;
  height: number;
}

export interface BarPosition {
  left: number;
  top: number;
}

export interface QuickBarDragSession {
  startClientX: number;
  startClientY: number;
  startLeft: number;
  startTop: number;
}

/** The size assumed for placing the bar before it has been measured. */
export const QUICK_BAR_PLACE_FALLBACK: BarSize = { width: 360, height: 36 };
/** The size assumed while dragging the bar before it has been measured. */
export const QUICK_BAR_DRAG_FALLBACK: BarSize = { width: 340, height: 36 };
/** The bar keeps this far inside the stage; it wraps rather than run past it. */
export const QUICK_BAR_EDGE = 8;
const EDGE = QUICK_BAR_EDGE;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The highest left and top edges that keep the bar 8 px inside the stage (never below 8). */
function limits(view: Pick<ViewGeometry, 'stageWidth' | 'stageHeight'>, size: BarSize) {
  return {
    maxLeft: Math.max(EDGE, view.stageWidth - size.width - EDGE),
    maxTop: Math.max(EDGE, view.stageHeight - size.height - EDGE),
  };
}

/**
 * Centred under the panel's rotated bounds, or above it when there is no room below; a
 * dragged position wins. Always kept 8 px inside the stage.
 */
export function quickBarPosition(
  bounds: Bounds,
  view: Pick<ViewGeometry, 'stageWidth' | 'stageHeight' | 'pageX' | 'pageY' | 'pageW' | 'pageH'>,
  measured: BarSize | null,
  dragged: BarPosition | null,
): BarPosition {
  const size = measured ?? QUICK_BAR_PLACE_FALLBACK;
  const { maxLeft, maxTop } = limits(view, size);
  if (dragged) return { left: clamp(dragged.left, EDGE, maxLeft), top: clamp(dragged.top, EDGE, maxTop) };
  const below = view.pageY + bounds.maxY * view.pageH + 10;
  const top = below + size.height + 4 < view.stageHeight ? below : view.pageY + bounds.minY * view.pageH - 40;
  const centre = view.pageX + ((bounds.minX + bounds.maxX) / 2) * view.pageW;
  return { left: clamp(centre - size.width / 2, EDGE, maxLeft), top: clamp(top, EDGE, maxTop) };
}

/** The bar's place while its grip is dragged to (clientX, clientY). */
export function dragQuickBar(
  session: QuickBarDragSession,
  clientX: number,
  clientY: number,
  view: Pick<ViewGeometry, 'stageWidth' | 'stageHeight'>,
  measured: BarSize | null,
): BarPosition {
  const { maxLeft, maxTop } = limits(view, measured ?? QUICK_BAR_DRAG_FALLBACK);
  return {
    left: clamp(session.startLeft + clientX - session.startClientX, EDGE, maxLeft),
    top: clamp(session.startTop + clientY - session.startClientY, EDGE, maxTop),
  };
}

export interface QuickBarShowInput {
  /** The visible selected panels. */
  selectedVisible: readonly string[];
  lockedIds: ReadonlySet<string>;
  editingPanelId: string | null;
  activeTool: EditorTool;
  /** A drag, marquee, panel box or knife line is running. */
  gestureRunning: boolean;
}

/** The panel the bar serves, or null when the bar is hidden. */
export function quickBarPanelId(input: QuickBarShowInput): string | null {
  if (input.selectedVisible.length !== 1) return null;
  const id = input.selectedVisible[0];
  if (input.lockedIds.has(id) || input.editingPanelId !== null) return null;
  if (input.activeTool !== 'select' || input.gestureRunning) return null;
  return id;
}
