// What the running gesture shows: which panels a drag carries and by how much, the selection's
// extent as drafted, and the knife line on screen. Plain functions of the machine's state.
import { unionBounds, type Bounds } from '../../model/geometry/bounds';
import { rotatedPanelBounds } from '../../model/geometry/frame';
import type { SnapGuide } from '../../model/geometry/snap';
import type { Panel } from '../../model/records';
import type { GestureState } from './gestureMachine';
import { knifePreview, movingPanels, type KnifePreview } from './gestures';
import { pageToStage, type Pt, type ViewGeometry } from './viewGeometry';

/** A drag that has begun: the panels drawn moved, the delta, and its snap guides. */
export interface DragDraft {
  moving: ReadonlySet<string>;
  dx: number;
  dy: number;
  altDuplicate: boolean;
  guides: readonly SnapGuide[];
}

export function dragDraft(
  g: GestureState,
  visible: readonly Panel[],
  lockedIds: ReadonlySet<string>,
): DragDraft | null {
  if (g.kind !== 'dragging') return null;
  const moving = new Set(movingPanels(visible, g.targetIds, lockedIds, g.altDuplicate).map((p) => p.id));
  return { moving, dx: g.dx, dy: g.dy, altDuplicate: g.altDuplicate, guides: g.guides };
}

const still = { dx: 0, dy: 0 };

/** How far a panel is drawn from where it is stored. */
export function draftOffset(drag: DragDraft | null, id: string): { dx: number; dy: number } {
  return drag && drag.moving.has(id) ? { dx: drag.dx, dy: drag.dy } : still;
}

/** The rotated bounds of the visible selected panels as drawn, or null when none is. */
export function draftedSelectionBounds(
  visible: readonly Panel[],
  selected: ReadonlySet<string>,
  aspect: number,
  drag: DragDraft | null,
): Bounds | null {
  const shown = visible.filter((p) => selected.has(p.id));
  if (shown.length === 0) return null;
  return unionBounds(
    shown.map((p) => {
      const b = rotatedPanelBounds(p, aspect);
      const o = draftOffset(drag, p.id);
      return { minX: b.minX + o.dx, maxX: b.maxX + o.dx, minY: b.minY + o.dy, maxY: b.maxY + o.dy };
    }),
  );
}

/** The knife line in stage px with its preview, while a knife gesture runs. */
export interface KnifeDraft {
  start: Pt;
  end: Pt;
  preview: KnifePreview;
}

export function knifeDraft(g: GestureState, view: ViewGeometry, gutterMm: number): KnifeDraft | null {
  if (g.kind !== 'knife') return null;
  const start = pageToStage(view, g.x1, g.y1);
  const end = pageToStage(view, g.x2, g.y2);
  return { start, end, preview: knifePreview(start, end, gutterMm, view) };
}
