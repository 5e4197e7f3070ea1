// Replacing the whole document: opening a project and starting a new one.
// Neither is recorded and neither calls the change listener.
import type { DocumentState } from '../documentState';
import { nextIdStamp } from '../../model/ids';
import { DEFAULT_PAGE_SETUP, pageSetupOf } from '../../model/presets';
import {
  DEFAULT_PAGE_BACKGROUND,
  deepClone,
  defaultFirstPage,
  type Page,
  type PageBackground,
} from '../../model/records';
import { clamp } from '../../model/rounding';
import type { PageSetup } from '../../model/units';

const MAX_NEW_PAGES = 32;

/** What a replaced document starts with: its page background, no selection or modes, no history. */
function freshDocumentFields(defaultPageBackground: PageBackground | null | undefined) {
  return {
    projectDefaultPageBackground: deepClone(defaultPageBackground ?? DEFAULT_PAGE_BACKGROUND) as PageBackground,
    selectedIds: [],
    editingPanelId: null,
    imageFramingMode: false,
    popoutBrushMode: false,
    past: [],
    future: [],
  } satisfies Partial<DocumentState>;
}

/**
 * Loads a document (an opened project, a restored recovery record). A list
 * without pages is refused: the document always holds at least one page.
 */
export function loadPagesState(
  state: DocumentState,
  pages: readonly Page[],
  activePageId?: string | null,
  defaultPageSetup?: PageSetup | null,
  defaultPageBackground?: PageBackground | null,
): DocumentState {
  if (pages.length === 0) return state;
  const copy = deepClone(pages as Page[]);
  const active = copy.some((p) => p.id === activePageId) ? (activePageId as string) : copy[0].id;
  return {
    ...state,
    pages: copy,
    activePageId: active,
    projectDefaultPageSetup: defaultPageSetup ? pageSetupOf(defaultPageSetup) : pageSetupOf(copy[0]),
    ...freshDocumentFields(defaultPageBackground),
  };
}

/** A new project: the default first page, or `count` empty pages of the given setup. */
export function resetProjectPages(state: DocumentState, setup?: PageSetup | null, count = 1): DocumentState {
  const cleared = freshDocumentFields(null);
  if (!setup) {
    return {
      ...state,
      ...cleared,
      pages: [deepClone(defaultFirstPage) as Page],
      activePageId: 'page-1',
      projectDefaultPageSetup: { ...DEFAULT_PAGE_SETUP },
    };
  }
  const rounded = Math.round(count);
  const n = Number.isFinite(rounded) && rounded !== 0 ? clamp(rounded, 1, MAX_NEW_PAGES) : 1;
  const ms = nextIdStamp();
  const fields = pageSetupOf(setup);
  const pages: Page[] = Array.from({ length: n }, (_, i) => ({
    id: `page-${ms}-${i}`,
    name: `Page ${i + 1}`,
    ...fields,
    panels: [],
    bubbles: [],
    groups: [],
  }));
  return {
    ...state,
    ...cleared,
    pages,
    activePageId: pages[0].id,
    projectDefaultPageSetup: { ...fields },
    panX: 0,
    panY: 0,
    zoom: 1,
  };
}
