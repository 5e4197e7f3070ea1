// Helpers for actions. State is never changed in place: a change builds new
// objects along the path from the page list down to the changed record and
// shares everything else. Undo snapshots rely on that to keep references.
import type { DocumentState } from '../documentState';
import type { Page, Panel } from '../../model/records';

/** The state with the patch applied, or the same state when every field is already equal. */
export function withPatch(state: DocumentState, patch: Partial<DocumentState>): DocumentState {
  let differs = false;
  for (const key of Object.keys(patch) as (keyof DocumentState)[]) {
    if (!Object.is(state[key], patch[key])) {
      differs = true;
      break;
    }
  }
  return differs ? { ...state, ...patch } : state;
}

export function activePageOf(state: Pick<DocumentState, 'pages' | 'activePageId'>): Page | undefined {
  return state.pages.find((p) => p.id === state.activePageId);
}

/** A new page list with `page` in place of the page of the same id. */
export function replacePage(pages: readonly Page[], page: Page): Page[] {
  return pages.map((p) => (p.id === page.id ? page : p));
}

/**
 * Applies `fn` to every panel; returns the same page when `fn` returned every
 * panel unchanged (by reference).
 */
export function mapPanels(page: Page, fn: (panel: Panel, index: number) => Panel): Page {
  let changed = false;
  const panels = page.panels.map((p, i) => {
    const next = fn(p, i);
    if (next !== p) changed = true;
    return next;
  });
  return changed ? { ...page, panels } : page;
}

/** The same list when it holds the same ids in the same order, else `next`. */
export function sameIdsOr(current: string[], next: string[]): string[] {
  return current.length === next.length && current.every((id, i) => id === next[i]) ? current : next;
}
