// Shared steps of the page, panel, image and selection actions.
import type { DocumentState } from '../documentState';
import type { Page, PageBackground, Panel } from '../../model/records';
import { replacePage } from './common';
import { pushHistory } from './history';

export interface RecordOptions {
  selectedIds?: string[];
  activePageId?: string;
  background?: PageBackground;
  /** Further fields of the same step (modes, view), applied after the history patch. */
  patch?: Partial<DocumentState>;
}

/** One recorded change of the page list. */
export function recordPages(state: DocumentState, pages: Page[], options: RecordOptions = {}): DocumentState {
  return {
    ...state,
    ...pushHistory(
      state,
      pages,
      options.selectedIds ?? state.selectedIds,
      options.activePageId ?? state.activePageId,
      options.background ?? state.projectDefaultPageBackground,
    ),
    ...options.patch,
  };
}

/** Records the edited page in place of the original; the same state when it did not change. */
export function recordPage(
  state: DocumentState,
  before: Page,
  after: Page,
  options: RecordOptions = {},
): DocumentState {
  if (after === before) return state;
  return recordPages(state, replacePage(state.pages, after), options);
}

/** A page with one panel replaced by `fn`'s result; the same page when no panel has the id or nothing changed. */
export function updatePanel(page: Page, panelId: string, fn: (panel: Panel) => Panel): Page {
  const index = page.panels.findIndex((p) => p.id === panelId);
  if (index < 0) return page;
  const next = fn(page.panels[index]);
  if (next === page.panels[index]) return page;
  const panels = page.panels.slice();
  panels[index] = next;
  return { ...page, panels };
}

export function sameNumbers(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}
