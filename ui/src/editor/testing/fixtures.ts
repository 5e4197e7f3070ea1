// Small builders for test fixtures.
import { createInitialDocumentState, type DocumentState } from '../documentState';
import { deepFreeze } from '../freeze';
import { DEFAULT_PAGE_SETUP } from '../presets';
import { DEFAULT_PANEL_STYLE, type Group, type Page, type Panel } from '../records';

export function rect(x: number, y: number, w: number, h: number): number[] {
  return [x, y, x + w, y, x + w, y + h, x, y + h];
}

export function panel(id: string, fields: Partial<Panel> = {}): Panel {
  return {
    id,
    type: 'panel',
    name: id,
    points: rect(0.1, 0.1, 0.3, 0.2),
    x: 0,
    y: 0,
    rotation: 0,
    ...DEFAULT_PANEL_STYLE,
    groupId: null,
    ...fields,
  };
}

export function group(id: string, childIds: string[], fields: Partial<Group> = {}): Group {
  return { id, name: id, childIds, parentGroupId: null, ...fields };
}

export function page(id: string, fields: Partial<Page> = {}): Page {
  return { id, name: id, ...DEFAULT_PAGE_SETUP, panels: [], bubbles: [], groups: [], ...fields };
}

/** A document state over the given pages (the first one active), deep-frozen so that any in-place change throws. */
export function stateWith(pages: Page[], fields: Partial<DocumentState> = {}): DocumentState {
  return deepFreeze({ ...createInitialDocumentState(), pages, activePageId: pages[0]?.id ?? '', ...fields });
}

export function activePage(state: DocumentState): Page {
  const p = state.pages.find((pg) => pg.id === state.activePageId);
  if (!p) throw new Error('no active page');
  return p;
}
