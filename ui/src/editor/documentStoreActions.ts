// The document store's page, panel, picture, selection and bubble actions:
// thin wrappers that run the pure actions of actions/* on the current state.
import type { DocumentState } from './documentState';
import type { Bubble, PageBackground, PanelStyle, PopoutBrushStroke } from '../model/records';
import type { Stencil } from './stencils/types';
import type { PageSetup } from '../model/units';
import * as images from './actions/images';
import * as pages from './actions/pages';
import * as panels from './actions/panels';
import * as selection from './actions/selection';

export interface PageAndPanelActions {
  setActivePage(pageId: string): void;
  goToPrevPage(): void;
  goToNextPage(): void;
  addPage(presetId?: string | null, position?: pages.PageInsertPosition): void;
  duplicatePage(pageId: string): void;
  deletePage(pageId: string): void;
  updatePageSetup(pageId: string, setup: Partial<PageSetup>, applyToAll?: boolean): void;
  setProjectDefaultPageSetup(setup: PageSetup): void;
  setPageBackground(pageId: string, background: PageBackground, applyToAll?: boolean): void;
  resetPageBackgroundToDefault(pageId: string): void;
  setProjectDefaultPageBackground(background: PageBackground): void;
  renamePage(pageId: string, name: string): void;
  setPageNumber(pageId: string, number: number): void;
  resetPageNumbers(): void;
  setPageMemo(pageId: string, text: string): void;
  togglePageLock(pageId: string): void;

  addPanel(points: number[]): void;
  resizePanelGeometry(panelId: string, points: number[], x: number, y: number): void;
  updatePanelPoints(panelId: string, points: number[]): void;
  movePanelsDelta(ids: string[], dx: number, dy: number): void;
  updateSelectedPanelsTransform(patch: { rotation?: number }): void;
  scaleSelectedPanels(factor: number): void;
  rotateSelectedPanelsDelta(degrees: number): void;
  rotateSelectedBy(degrees: number): void;
  resetSelectedRotation(): void;
  updateSelectedPanelsStyle(patch: Partial<PanelStyle>): void;
  setPanelMemo(panelId: string, text: string): void;
  applyUniformGutter(axis: panels.GutterAxis, gutterMm: number): void;
  applyStencil(stencil: Stencil, gutterMm: number, target: panels.StencilTarget): void;
  bringSelectedToFront(): void;
  sendSelectedToBack(): void;

  setPanelImage(panelId: string, input: images.PanelImageInput): void;
  updatePanelImageTransform(panelId: string, patch: images.FramingPatch, record?: boolean): void;
  panPanelImageDelta(panelId: string, dx: number, dy: number): void;
  zoomPanelImageByWheel(panelId: string, factor: number): void;
  rotatePanelImageBy(panelId: string, degrees: number): void;
  flipPanelImage(panelId: string, axis: string): void;
  autoCoverPanelImage(panelId: string): void;
  resetPanelImageTransform(panelId: string): void;
  clearPanelImage(panelId: string): void;
  setPanelPopoutOverlay(panelId: string, input: images.PopoutOverlayInput): void;
  togglePanelPopoutOverlay(panelId: string): void;
  updatePanelPopoutOverlayTransform(panelId: string, patch: images.OverlayPatch): void;
  clearPanelPopoutOverlay(panelId: string): void;
  addPopoutBrushStroke(panelId: string, stroke: PopoutBrushStroke): void;
  erasePopoutBrushStrokesAt(panelId: string, x: number, y: number, radius: number): void;
  togglePanelPopoutBrush(panelId: string): void;
  clearPanelPopoutBrushStrokes(panelId: string): void;
  jumpToPanel(pageId: string, panelId: string): void;
  reloadPanelsByAssetPath(relPath: string, src: string, naturalWidth: number, naturalHeight: number): number;
  applyVariantAssets(map: ReadonlyMap<string, images.VariantAsset> | Readonly<Record<string, images.VariantAsset>>): {
    updated: number;
    missing: number;
  };

  selectSingle(itemId: string): void;
  selectExact(itemId: string, additive?: boolean): void;
  selectGroup(groupId: string, additive?: boolean): void;
  toggleSelect(itemId: string): void;
  setSelection(ids: string[]): void;
  clearSelection(): void;
  selectAllVisible(): void;
  copySelected(): void;
  pasteClipboard(): void;
  duplicateSelected(): void;
  duplicatePanelsAtDelta(ids: string[], dx: number, dy: number): void;
  deleteSelected(): void;
  addBubble(input: selection.BubbleInput): string | null;
  updateBubble(bubbleId: string, patch: Partial<Bubble>): void;
  moveBubblesDelta(ids: string[], dx: number, dy: number): void;
  updateBubbleTail(bubbleId: string, x: number, y: number): void;
  toggleBubbleVisibility(bubbleId: string): void;
}

type Get = () => DocumentState;
type Set = (state: DocumentState) => void;

/**
 * Binds pure actions to the store: the result is stored only when it is a new state,
 * so an action that changes nothing notifies nobody.
 */
export function storeRunner(get: Get, set: Set) {
  return <A extends unknown[]>(action: (state: DocumentState, ...args: A) => DocumentState) =>
    (...args: A): void => {
      const current = get();
      const next = action(current, ...args);
      if (next !== current) set(next);
    };
}

export function pageAndPanelActions(get: Get, set: Set): PageAndPanelActions {
  const run = storeRunner(get, set);
  /** The same for actions that also answer a value. */
  const runWith =
    <A extends unknown[], R extends { state: DocumentState }>(action: (state: DocumentState, ...args: A) => R) =>
    (...args: A): Omit<R, 'state'> => {
      const current = get();
      const { state, ...rest } = action(current, ...args);
      if (state !== current) set(state);
      return rest;
    };

  return {
    setActivePage: run(pages.setActivePage),
    goToPrevPage: run(pages.goToPrevPage),
    goToNextPage: run(pages.goToNextPage),
    addPage: run(pages.addPage),
    duplicatePage: run(pages.duplicatePage),
    deletePage: run(pages.deletePage),
    updatePageSetup: run(pages.updatePageSetup),
    setProjectDefaultPageSetup: run(pages.setProjectDefaultPageSetup),
    setPageBackground: run(pages.setPageBackground),
    resetPageBackgroundToDefault: run(pages.resetPageBackgroundToDefault),
    setProjectDefaultPageBackground: run(pages.setProjectDefaultPageBackground),
    renamePage: run(pages.renamePage),
    setPageNumber: run(pages.setPageNumber),
    resetPageNumbers: run(pages.resetPageNumbers),
    setPageMemo: run(pages.setPageMemo),
    togglePageLock: run(pages.togglePageLock),

    addPanel: run(panels.addPanel),
    resizePanelGeometry: run(panels.resizePanelGeometry),
    updatePanelPoints: run(panels.updatePanelPoints),
    movePanelsDelta: run(panels.movePanelsDelta),
    updateSelectedPanelsTransform: run(panels.updateSelectedPanelsTransform),
    scaleSelectedPanels: run(panels.scaleSelectedPanels),
    rotateSelectedPanelsDelta: run(panels.rotateSelectedPanelsDelta),
    rotateSelectedBy: run(panels.rotateSelectedBy),
    resetSelectedRotation: run(panels.resetSelectedRotation),
    updateSelectedPanelsStyle: run(panels.updateSelectedPanelsStyle),
    setPanelMemo: run(panels.setPanelMemo),
    applyUniformGutter: run(panels.applyUniformGutter),
    applyStencil: run(panels.applyStencil),
    bringSelectedToFront: run(panels.bringSelectedToFront),
    sendSelectedToBack: run(panels.sendSelectedToBack),

    setPanelImage: run(images.setPanelImage),
    updatePanelImageTransform: run(images.updatePanelImageTransform),
    panPanelImageDelta: run(images.panPanelImageDelta),
    zoomPanelImageByWheel: run(images.zoomPanelImageByWheel),
    rotatePanelImageBy: run(images.rotatePanelImageBy),
    flipPanelImage: run(images.flipPanelImage),
    autoCoverPanelImage: run(images.autoCoverPanelImage),
    resetPanelImageTransform: run(images.resetPanelImageTransform),
    clearPanelImage: run(images.clearPanelImage),
    setPanelPopoutOverlay: run(images.setPanelPopoutOverlay),
    togglePanelPopoutOverlay: run(images.togglePanelPopoutOverlay),
    updatePanelPopoutOverlayTransform: run(images.updatePanelPopoutOverlayTransform),
    clearPanelPopoutOverlay: run(images.clearPanelPopoutOverlay),
    addPopoutBrushStroke: run(images.addPopoutBrushStroke),
    erasePopoutBrushStrokesAt: run(images.erasePopoutBrushStrokesAt),
    togglePanelPopoutBrush: run(images.togglePanelPopoutBrush),
    clearPanelPopoutBrushStrokes: run(images.clearPanelPopoutBrushStrokes),
    jumpToPanel: run(images.jumpToPanel),
    reloadPanelsByAssetPath: (...args) => runWith(images.reloadPanelsByAssetPath)(...args).count,
    applyVariantAssets: runWith(images.applyVariantAssets),

    selectSingle: run(selection.selectSingle),
    selectExact: run(selection.selectExact),
    selectGroup: run(selection.selectGroup),
    toggleSelect: run(selection.toggleSelect),
    setSelection: run(selection.setSelection),
    clearSelection: run(selection.clearSelection),
    selectAllVisible: run(selection.selectAllVisible),
    copySelected: run(selection.copySelected),
    pasteClipboard: run(selection.pasteClipboard),
    duplicateSelected: run(selection.duplicateSelected),
    duplicatePanelsAtDelta: run(selection.duplicatePanelsAtDelta),
    deleteSelected: run(selection.deleteSelected),
    addBubble: (input) => runWith(selection.addBubble)(input).id,
    updateBubble: run(selection.updateBubble),
    moveBubblesDelta: run(selection.moveBubblesDelta),
    updateBubbleTail: run(selection.updateBubbleTail),
    toggleBubbleVisibility: run(selection.toggleBubbleVisibility),
  };
}
