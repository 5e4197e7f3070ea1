// Small builders for test fixtures (no test-runner imports, so the benchmarks can use them too).
import { createInitialDocumentState, type DocumentState } from '../documentState';
import { deepFreeze } from '../freeze';
import { rectPoints } from '../geometry/bounds';
import { DEFAULT_PAGE_SETUP } from '../presets';
import { DEFAULT_PANEL_STYLE, type Bubble, type Group, type Page, type Panel, type PanelImage } from '../records';

export { rectPoints as rect };

export function panel(id: string, fields: Partial<Panel> = {}): Panel {
  return {
    id,
    type: 'panel',
    name: id,
    points: rectPoints(0.1, 0.1, 0.3, 0.2),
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

/** A framed picture: 1600 x 1200, centred, unscaled, unrotated, unflipped. */
export function image(fields: Partial<PanelImage> = {}): PanelImage {
  return {
    src: 'data:image/png;base64,AAAA',
    name: 'hero.png',
    naturalWidth: 1600,
    naturalHeight: 1200,
    offsetX: 0,
    offsetY: 0,
    scale: 1,
    rotation: 0,
    flipX: false,
    flipY: false,
    missingVariant: false,
    ...fields,
  };
}

export function bubble(id: string, fields: Partial<Bubble> = {}): Bubble {
  return {
    id,
    type: 'bubble',
    name: id,
    text: '',
    style: 'ellipse',
    writingMode: 'vertical',
    x: 0,
    y: 0,
    width: 0.1,
    height: 0.1,
    tailX: 0,
    tailY: 0,
    showTail: true,
    fontSize: 16,
    strokeWidth: 2,
    strokeColor: '#18181b',
    fillColor: '#ffffff',
    textColor: '#18181b',
    groupId: null,
    visible: true,
    ...fields,
  };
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
