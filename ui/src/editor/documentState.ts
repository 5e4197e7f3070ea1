import type { PanelShape } from '../model/geometry/shapes';
import { DEFAULT_PAGE_SETUP } from '../model/presets';
import {
  DEFAULT_PAGE_BACKGROUND,
  deepClone,
  defaultFirstPage,
  type HistorySnapshot,
  type Page,
  type PageBackground,
  type PanelClipboard,
} from '../model/records';
import type { PageSetup } from '../model/units';

export type EditorTool = 'select' | 'panel' | 'knife' | 'bubble';

/** Undo and redo each hold at most this many snapshots. */
export const HISTORY_LIMIT = 50;

/**
 * The document store's data. State is replaced, never changed in place: an
 * action builds new records along the path to what it changes and shares the
 * rest, which lets undo snapshots hold references instead of copies.
 */
export interface DocumentState {
  pages: Page[];
  activePageId: string;
  projectDefaultPageSetup: PageSetup;
  projectDefaultPageBackground: PageBackground;
  activeTool: EditorTool;
  panelShape: PanelShape;
  selectedIds: string[];
  editingPanelId: string | null;
  imageFramingMode: boolean;
  popoutBrushMode: boolean;
  popoutBrushSizeNorm: number;
  popoutBrushEraser: boolean;
  zoom: number;
  panX: number;
  panY: number;
  cursorNorm: { x: number; y: number } | null;
  clipboard: PanelClipboard | null;
  past: HistorySnapshot[];
  future: HistorySnapshot[];
}

export function createInitialDocumentState(): DocumentState {
  return {
    pages: [deepClone(defaultFirstPage) as Page],
    activePageId: 'page-1',
    projectDefaultPageSetup: { ...DEFAULT_PAGE_SETUP },
    projectDefaultPageBackground: deepClone(DEFAULT_PAGE_BACKGROUND) as PageBackground,
    activeTool: 'select',
    panelShape: 'rect',
    selectedIds: [],
    editingPanelId: null,
    imageFramingMode: false,
    popoutBrushMode: false,
    popoutBrushSizeNorm: 0.035,
    popoutBrushEraser: false,
    zoom: 1,
    panX: 0,
    panY: 0,
    cursorNorm: null,
    clipboard: null,
    past: [],
    future: [],
  };
}
