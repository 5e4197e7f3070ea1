// The document store. Each action is a small pure function in actions/*; the
// store only applies its result, and an action that returns the state it was
// given leaves the store untouched, so nobody is notified.
import { create } from 'zustand';
import { createInitialDocumentState, type DocumentState, type EditorTool } from './documentState';
import type { Point } from '../model/geometry/frame';
import type { PanelShape } from '../model/geometry/shapes';
import type { Page, PageBackground } from '../model/records';
import type { PageSetup } from '../model/units';
import { loadPagesState, resetProjectPages } from './actions/document';
import * as groupActions from './actions/groups';
import { redo, undo } from './actions/history';
import { slicePanelsByKnife } from './actions/knife';
import * as modes from './actions/modes';
import { pageAndPanelActions, storeRunner, type PageAndPanelActions } from './documentStoreActions';

export { pushHistory, setDocumentChangeListener } from './actions/history';
export { normalizeAngle } from '../model/angles';

export interface DocumentActions {
  setActiveTool(tool: EditorTool): void;
  setPanelShape(shape: PanelShape): void;
  setEditingPanelId(id: string | null): void;
  setImageFramingMode(on: boolean): void;
  setPopoutBrushMode(on: boolean): void;
  setPopoutBrushSizeNorm(size: number): void;
  setPopoutBrushEraser(on: boolean): void;
  loadPagesState(
    pages: Page[],
    activePageId?: string | null,
    defaultPageSetup?: PageSetup | null,
    defaultPageBackground?: PageBackground | null,
  ): void;
  resetProjectPages(setup?: PageSetup | null, count?: number): void;
  setViewport(zoom: number, panX: number, panY: number): void;
  setPan(panX: number, panY: number): void;
  setCursorNorm(point: { x: number; y: number } | null): void;
  zoomIn(): void;
  zoomOut(): void;
  resetZoom(): void;
  undo(): void;
  redo(): void;

  slicePanelsByKnife(p1: Point, p2: Point, gutterMm: number): number;

  groupSelected(): void;
  ungroupSelected(): void;
  renameGroup(groupId: string, name: string): void;
  togglePanelVisibility(panelId: string): void;
  toggleGroupVisibility(groupId: string): void;
  setSelectedVisibility(visible: boolean): void;
  toggleSelectedVisibility(): void;
  unhideAllOnActivePage(): void;
  togglePanelLock(panelId: string): void;
  toggleGroupLock(groupId: string): void;
  toggleSelectedLock(): void;
}

export type DocumentStore = DocumentState & DocumentActions & PageAndPanelActions;

export const useDocumentStore = create<DocumentStore>()((set, get) => {
  const run = storeRunner(get, set);

  return {
    ...createInitialDocumentState(),
    setActiveTool: run(modes.setActiveTool),
    setPanelShape: run(modes.setPanelShape),
    setEditingPanelId: run(modes.setEditingPanelId),
    setImageFramingMode: run(modes.setImageFramingMode),
    setPopoutBrushMode: run(modes.setPopoutBrushMode),
    setPopoutBrushSizeNorm: run(modes.setPopoutBrushSizeNorm),
    setPopoutBrushEraser: run(modes.setPopoutBrushEraser),
    loadPagesState: run(loadPagesState),
    resetProjectPages: run(resetProjectPages),
    setViewport: run(modes.setViewport),
    setPan: run(modes.setPan),
    setCursorNorm: run(modes.setCursorNorm),
    zoomIn: run(modes.zoomIn),
    zoomOut: run(modes.zoomOut),
    resetZoom: run(modes.resetZoom),
    undo: run(undo),
    redo: run(redo),

    slicePanelsByKnife: (p1, p2, gutterMm) => {
      const current = get();
      const result = slicePanelsByKnife(current, p1, p2, gutterMm);
      if (result.state !== current) set(result.state);
      return result.count;
    },

    groupSelected: run(groupActions.groupSelected),
    ungroupSelected: run(groupActions.ungroupSelected),
    renameGroup: run(groupActions.renameGroup),
    togglePanelVisibility: run(groupActions.togglePanelVisibility),
    toggleGroupVisibility: run(groupActions.toggleGroupVisibility),
    setSelectedVisibility: run(groupActions.setSelectedVisibility),
    toggleSelectedVisibility: run(groupActions.toggleSelectedVisibility),
    unhideAllOnActivePage: run(groupActions.unhideAllOnActivePage),
    togglePanelLock: run(groupActions.togglePanelLock),
    toggleGroupLock: run(groupActions.toggleGroupLock),
    toggleSelectedLock: run(groupActions.toggleSelectedLock),
    ...pageAndPanelActions(get, set),
  };
});
