import { HISTORY_LIMIT, type DocumentState } from '../documentState';
import type { HistorySnapshot, Page, PageBackground } from '../../model/records';

let changeListener: (() => void) | null = null;

/** Registers the one function called on every recorded change (replacing any earlier one). */
export function setDocumentChangeListener(fn: (() => void) | null): void {
  changeListener = fn;
}

// Pages are never changed in place, so a snapshot can hold the current values
// themselves: what undo restores is exactly what a deep copy would have held.
function snapshotOf(state: DocumentState): HistorySnapshot {
  return {
    pages: state.pages,
    activePageId: state.activePageId,
    selectedIds: state.selectedIds,
    projectDefaultPageBackground: state.projectDefaultPageBackground,
  };
}

/**
 * The patch of a recorded change: one undo snapshot of the state before it
 * (at most 50 kept), redo cleared. Calls the change listener first.
 */
export function pushHistory(
  state: DocumentState,
  pages: Page[],
  selectedIds: string[],
  activePageId: string = state.activePageId,
  projectDefaultPageBackground: PageBackground = state.projectDefaultPageBackground,
): Pick<DocumentState, 'pages' | 'selectedIds' | 'activePageId' | 'projectDefaultPageBackground' | 'past' | 'future'> {
  const snapshot = snapshotOf(state);
  changeListener?.();
  return {
    pages,
    selectedIds,
    activePageId,
    projectDefaultPageBackground,
    past: [...state.past.slice(-(HISTORY_LIMIT - 1)), snapshot],
    future: [],
  };
}

function restore(state: DocumentState, s: HistorySnapshot): Partial<DocumentState> {
  return {
    pages: s.pages,
    activePageId: s.activePageId,
    selectedIds: s.selectedIds,
    projectDefaultPageBackground: s.projectDefaultPageBackground ?? state.projectDefaultPageBackground,
    editingPanelId: null,
  };
}

/** Steps back one snapshot. Not a change: the listener is not called. */
export function undo(state: DocumentState): DocumentState {
  const s = state.past[state.past.length - 1];
  if (!s) return state;
  return {
    ...state,
    ...restore(state, s),
    past: state.past.slice(0, -1),
    future: [snapshotOf(state), ...state.future.slice(0, HISTORY_LIMIT - 1)],
  };
}

/** Steps forward one snapshot. Not a change: the listener is not called. */
export function redo(state: DocumentState): DocumentState {
  const s = state.future[0];
  if (!s) return state;
  return {
    ...state,
    ...restore(state, s),
    past: [...state.past.slice(-(HISTORY_LIMIT - 1)), snapshotOf(state)],
    future: state.future.slice(1),
  };
}
