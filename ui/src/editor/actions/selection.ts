// Selection, copy and paste, duplication, deletion and speech-bubble records on
// the active page. Selecting one member of a group selects its outermost group.
import type { DocumentState } from '../documentState';
import {
  cleanUpGroups,
  copySelection,
  expandSelection,
  groupLeafIds,
  isItemLocked,
  isItemVisible,
  reidentifyCopy,
} from '../../model/groups';
import { makeId, nextIdStamp } from '../../model/ids';
import type { Bubble, BubbleStyle, Page, PanelClipboard, WritingMode } from '../../model/records';
import { activePageOf, sameIdsOr, withPatch } from './common';
import { recordPage } from './record';

export const PASTE_OFFSET = 0.025;
export const DUPLICATE_OFFSET = 0.03;

/** Ids in order without repeats. */
function unique(ids: readonly string[]): string[] {
  return [...new Set(ids)];
}

/** A new selection on an existing active page; vertex editing ends. */
function select(state: DocumentState, ids: string[], keepEditing = false): DocumentState {
  return withPatch(state, {
    selectedIds: sameIdsOr(state.selectedIds, ids),
    editingPanelId: keepEditing ? state.editingPanelId : null,
  });
}

/** Adds `ids` to the selection, or removes them all when every one is already selected. */
function toggleAll(selection: readonly string[], ids: readonly string[]): string[] {
  const current = new Set(selection);
  if (ids.every((id) => current.has(id))) {
    const drop = new Set(ids);
    return selection.filter((id) => !drop.has(id));
  }
  return unique([...selection, ...ids]);
}

export function selectSingle(state: DocumentState, itemId: string): DocumentState {
  const page = activePageOf(state);
  if (!page) return state;
  return select(state, expandSelection(page, itemId), state.editingPanelId === itemId);
}

/** Ignores groups (the layer tree's exact selection). */
export function selectExact(state: DocumentState, itemId: string, additive = false): DocumentState {
  if (!activePageOf(state)) return state;
  if (!additive) return select(state, [itemId]);
  const ids = state.selectedIds.includes(itemId)
    ? state.selectedIds.filter((id) => id !== itemId)
    : [...state.selectedIds, itemId];
  return select(state, ids);
}

export function selectGroup(state: DocumentState, groupId: string, additive = false): DocumentState {
  const page = activePageOf(state);
  if (!page) return state;
  const leaves = groupLeafIds(page, groupId);
  if (leaves.length === 0) return state;
  return select(state, additive ? toggleAll(state.selectedIds, leaves) : leaves);
}

export function toggleSelect(state: DocumentState, itemId: string): DocumentState {
  const page = activePageOf(state);
  if (!page) return state;
  return select(state, toggleAll(state.selectedIds, expandSelection(page, itemId)));
}

/** The marquee's result: every id expanded to its outermost group. */
export function setSelection(state: DocumentState, ids: readonly string[]): DocumentState {
  const page = activePageOf(state);
  if (!page) return state;
  return select(state, unique(ids.flatMap((id) => expandSelection(page, id))));
}

export function clearSelection(state: DocumentState): DocumentState {
  if (!activePageOf(state)) return state;
  return select(state, []);
}

export function selectAllVisible(state: DocumentState): DocumentState {
  const page = activePageOf(state);
  if (!page) return state;
  const ids = [
    ...page.panels.filter((p) => isItemVisible(page, p.id)).map((p) => p.id),
    ...page.bubbles.filter((b) => isItemVisible(page, b.id)).map((b) => b.id),
  ];
  return select(state, ids);
}

/** Not recorded; the buffer outlives page changes and document loads. */
export function copySelected(state: DocumentState): DocumentState {
  const page = activePageOf(state);
  if (!page || state.selectedIds.length === 0) return state;
  const clipboard = copySelection(page, state.selectedIds);
  if (clipboard.panels.length === 0) return state;
  return { ...state, clipboard };
}

/** Appends re-identified copies on top of the drawing order and selects them. */
function insertCopies(state: DocumentState, page: Page, copies: PanelClipboard): DocumentState {
  const next: Page = {
    ...page,
    panels: [...page.panels, ...copies.panels],
    groups: [...page.groups, ...copies.groups],
  };
  return recordPage(state, page, next, { selectedIds: copies.panels.map((p) => p.id) });
}

/** Every paste of one buffer lands at the same offset from the copied panels. */
export function pasteClipboard(state: DocumentState): DocumentState {
  const page = activePageOf(state);
  const buffer = state.clipboard;
  if (!page || page.locked || !buffer || buffer.panels.length === 0) return state;
  return insertCopies(state, page, reidentifyCopy(buffer, nextIdStamp(), PASTE_OFFSET, PASTE_OFFSET));
}

export function duplicatePanelsAtDelta(
  state: DocumentState,
  ids: readonly string[],
  dx: number,
  dy: number,
): DocumentState {
  const page = activePageOf(state);
  if (!page || ids.length === 0) return state;
  const copy = copySelection(page, ids);
  if (copy.panels.length === 0) return state;
  return insertCopies(state, page, reidentifyCopy(copy, nextIdStamp(), dx, dy, true));
}

export function duplicateSelected(state: DocumentState): DocumentState {
  return duplicatePanelsAtDelta(state, state.selectedIds, DUPLICATE_OFFSET, DUPLICATE_OFFSET);
}

export function deleteSelected(state: DocumentState): DocumentState {
  const page = activePageOf(state);
  if (!page || page.locked || state.selectedIds.length === 0) return state;
  const selected = new Set(state.selectedIds);
  const removable = (id: string) => selected.has(id) && !isItemLocked(page, id);
  const panels = page.panels.filter((p) => !removable(p.id));
  const bubbles = page.bubbles.filter((b) => !removable(b.id));
  if (panels.length === page.panels.length && bubbles.length === page.bubbles.length) return state;
  const next = cleanUpGroups({ ...page, panels, bubbles });
  // A removed panel can no longer be vertex-edited.
  const editing = state.editingPanelId;
  const editingGone = editing !== null && !panels.some((p) => p.id === editing);
  return recordPage(state, page, next, { selectedIds: [], patch: editingGone ? { editingPanelId: null } : {} });
}

export interface BubbleInput {
  x: number;
  y: number;
  width: number;
  height: number;
  writingMode: WritingMode;
  name?: string;
  text?: string;
  style?: BubbleStyle;
  tailX?: number;
  tailY?: number;
  showTail?: boolean;
  fontSize?: number;
  strokeWidth?: number;
  strokeColor?: string;
  fillColor?: string;
  textColor?: string;
  variants?: unknown;
}

export function buildBubble(input: BubbleInput, id: string, bubbleCount: number): Bubble {
  const width = Math.max(0.06, input.width);
  const height = Math.max(0.05, input.height);
  const bubble: Bubble = {
    id,
    type: 'bubble',
    name: input.name ?? `Bubble ${bubbleCount + 1}`,
    text: input.text ?? '',
    style: input.style ?? 'ellipse',
    writingMode: input.writingMode,
    x: input.x,
    y: input.y,
    width,
    height,
    tailX: input.tailX ?? input.x + 0.3 * width,
    tailY: input.tailY ?? input.y + height + 0.06,
    showTail: input.showTail ?? true,
    fontSize: input.fontSize ?? 16,
    strokeWidth: input.strokeWidth ?? 2,
    strokeColor: input.strokeColor ?? '#18181b',
    fillColor: input.fillColor ?? '#ffffff',
    textColor: input.textColor ?? '#18181b',
    groupId: null,
    visible: true,
  };
  if (input.variants !== undefined) bubble.variants = input.variants;
  return bubble;
}

export function addBubble(state: DocumentState, input: BubbleInput): { state: DocumentState; id: string | null } {
  const page = activePageOf(state);
  if (!page) return { state, id: null };
  const bubble = buildBubble(input, makeId('bubble', nextIdStamp()), page.bubbles.length);
  const next = recordPage(
    state,
    page,
    { ...page, bubbles: [...page.bubbles, bubble] },
    {
      selectedIds: [bubble.id],
      patch: { activeTool: 'select', editingPanelId: null },
    },
  );
  return { state: next, id: bubble.id };
}

function editBubbles(state: DocumentState, fn: (bubble: Bubble) => Bubble): DocumentState {
  const page = activePageOf(state);
  if (!page) return state;
  let changed = false;
  const bubbles = page.bubbles.map((b) => {
    const next = fn(b);
    if (next !== b) changed = true;
    return next;
  });
  return changed ? recordPage(state, page, { ...page, bubbles }) : state;
}

export function updateBubble(state: DocumentState, bubbleId: string, patch: Partial<Bubble>): DocumentState {
  return editBubbles(state, (b) => (b.id === bubbleId ? { ...b, ...patch } : b));
}

export function moveBubblesDelta(state: DocumentState, ids: readonly string[], dx: number, dy: number): DocumentState {
  if (ids.length === 0 || (dx === 0 && dy === 0)) return state;
  const moving = new Set(ids);
  return editBubbles(state, (b) => {
    if (!moving.has(b.id)) return b;
    const next: Bubble = { ...b, x: b.x + dx, y: b.y + dy };
    if (typeof b.tailX === 'number') next.tailX = b.tailX + dx;
    if (typeof b.tailY === 'number') next.tailY = b.tailY + dy;
    return next;
  });
}

export function updateBubbleTail(state: DocumentState, bubbleId: string, x: number, y: number): DocumentState {
  return editBubbles(state, (b) => (b.id === bubbleId ? { ...b, tailX: x, tailY: y } : b));
}

export function toggleBubbleVisibility(state: DocumentState, bubbleId: string): DocumentState {
  const page = activePageOf(state);
  if (!page || !page.bubbles.some((b) => b.id === bubbleId)) return state;
  const bubbles = page.bubbles.map((b) => (b.id === bubbleId ? { ...b, visible: b.visible === false } : b));
  const next: Page = { ...page, bubbles };
  const hidden = !isItemVisible(next, bubbleId);
  return recordPage(state, page, next, {
    selectedIds: hidden ? state.selectedIds.filter((id) => id !== bubbleId) : state.selectedIds,
  });
}
