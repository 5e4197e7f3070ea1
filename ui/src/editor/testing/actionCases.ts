// Document states for tests and the one runner of action tables: each case names
// a fixture, an action (pure, or through the store), the expected pages and
// whether the change is recorded.
import { expect, vi } from 'vitest';
import { deepFreeze } from '../../model/freeze';
import type { Page } from '../../model/records';
import { setDocumentChangeListener } from '../actions/history';
import { createInitialDocumentState, type DocumentState } from '../documentState';
import { useDocumentStore, type DocumentStore } from '../store';

/** A document state over the given pages (the first one active), deep-frozen so that any in-place change throws. */
export function stateWith(pages: Page[], fields: Partial<DocumentState> = {}): DocumentState {
  return deepFreeze({ ...createInitialDocumentState(), pages, activePageId: pages[0]?.id ?? '', ...fields });
}

export function activePage(state: DocumentState): Page {
  const p = state.pages.find((pg) => pg.id === state.activePageId);
  if (!p) throw new Error('no active page');
  return p;
}

let clock = 1_900_000_000_000;

/** Sets the clock to a fresh millisecond (ids made from it are predictable) and returns it. */
export function freshClock(): number {
  clock += 10_000;
  vi.setSystemTime(clock);
  return clock;
}

export interface ActionCase {
  name: string;
  state: () => DocumentState;
  /** The action on the given state; `viaStore` runs one of the store's actions instead. */
  act: (state: DocumentState, ms: number) => DocumentState;
  /**
   * The expected page list, built from the fixture and the clock reading;
   * omitted: pages unchanged; null: `check` looks at the pages itself.
   */
  pages?: ((before: DocumentState, ms: number) => Page[]) | null;
  recorded: boolean;
  /** Further checks on the resulting state. */
  check?: (after: DocumentState, before: DocumentState, ms: number) => void;
}

/**
 * Runs one case: pages as expected; one undo step holding the state before,
 * and one listener call, exactly when recorded; an unrecorded change adds no
 * step and keeps the history it had; a case without checks of its own changes nothing unless
 * recorded, and a case with them changes the state.
 */
export function runActionCase(c: ActionCase): void {
  const before = c.state();
  const frozen = structuredClone(before.pages);
  const ms = freshClock();
  let calls = 0;
  setDocumentChangeListener(() => {
    calls += 1;
  });
  try {
    const after = c.act(before, ms);
    if (c.pages !== null) expect(after.pages).toEqual(c.pages ? c.pages(before, ms) : before.pages);
    expect(calls).toBe(c.recorded ? 1 : 0);
    if (c.recorded) {
      expect(after.past).toHaveLength(before.past.length + 1);
      expect(after.past[after.past.length - 1]).toEqual({
        pages: before.pages,
        activePageId: before.activePageId,
        selectedIds: before.selectedIds,
        projectDefaultPageBackground: before.projectDefaultPageBackground,
      });
      expect(after.future).toEqual([]);
    } else {
      // No undo step; a history that stays is the same list (loading a document empties it).
      expect(after.past.length).toBeLessThanOrEqual(before.past.length);
      if (after.past.length > 0) expect(after.past).toBe(before.past);
    }
    if (!c.recorded && !c.check) {
      // An unrecorded case without further checks is a no-op: nobody may be notified.
      expect(after).toBe(before);
    } else if (c.check) {
      // A case with checks is about a change, so the state is a new one.
      expect(after).not.toBe(before);
    }
    // Actions never change the records they were given.
    expect(before.pages).toEqual(frozen);
    c.check?.(after, before, ms);
  } finally {
    setDocumentChangeListener(null);
  }
}

/**
 * A store action as a case's action: the store starts from the case's state,
 * and its subscribers hear of a change exactly once, or not at all when the
 * state stays the same object (then the case's own state is answered).
 */
export function viaStore(act: (store: DocumentStore) => unknown): (state: DocumentState) => DocumentState {
  return (state) => {
    useDocumentStore.setState(state);
    const loaded = useDocumentStore.getState();
    let notified = 0;
    const stop = useDocumentStore.subscribe(() => {
      notified += 1;
    });
    try {
      act(loaded);
    } finally {
      stop();
    }
    const after = useDocumentStore.getState();
    expect(notified).toBe(after === loaded ? 0 : 1);
    return after === loaded ? state : after;
  };
}
