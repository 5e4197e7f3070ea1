import { beforeEach, describe, expect, it } from 'vitest';
import { useDocumentStore } from './store';
import { pageSetupFromPreset } from '../model/presets';
import { image, page, panel } from '../model/testing/fixtures';

// Every action the document store offers, by family.
const ACTIONS = {
  modesAndHistory:
    'setActiveTool setPanelShape setEditingPanelId setImageFramingMode setPopoutBrushMode setPopoutBrushSizeNorm setPopoutBrushEraser loadPagesState resetProjectPages setViewport setPan setCursorNorm zoomIn zoomOut resetZoom undo redo',
  pages:
    'setActivePage goToPrevPage goToNextPage addPage duplicatePage deletePage updatePageSetup setProjectDefaultPageSetup setPageBackground resetPageBackgroundToDefault setProjectDefaultPageBackground renamePage setPageNumber resetPageNumbers setPageMemo togglePageLock',
  panels:
    'addPanel resizePanelGeometry updatePanelPoints movePanelsDelta updateSelectedPanelsTransform scaleSelectedPanels rotateSelectedPanelsDelta rotateSelectedBy resetSelectedRotation updateSelectedPanelsStyle setPanelMemo applyUniformGutter bringSelectedToFront sendSelectedToBack slicePanelsByKnife applyStencil',
  images:
    'setPanelImage updatePanelImageTransform panPanelImageDelta zoomPanelImageByWheel rotatePanelImageBy flipPanelImage autoCoverPanelImage resetPanelImageTransform clearPanelImage setPanelPopoutOverlay togglePanelPopoutOverlay updatePanelPopoutOverlayTransform clearPanelPopoutOverlay addPopoutBrushStroke erasePopoutBrushStrokesAt togglePanelPopoutBrush clearPanelPopoutBrushStrokes jumpToPanel reloadPanelsByAssetPath applyVariantAssets',
  groups:
    'groupSelected ungroupSelected renameGroup togglePanelVisibility toggleGroupVisibility setSelectedVisibility toggleSelectedVisibility unhideAllOnActivePage togglePanelLock toggleGroupLock toggleSelectedLock',
  selection:
    'selectSingle selectExact selectGroup toggleSelect setSelection clearSelection selectAllVisible copySelected pasteClipboard duplicateSelected duplicatePanelsAtDelta deleteSelected addBubble updateBubble moveBubblesDelta updateBubbleTail toggleBubbleVisibility',
};

describe('document store', () => {
  beforeEach(() => {
    useDocumentStore
      .getState()
      .loadPagesState([
        page('p1', [panel('a', [0.1, 0.1, 0.3, 0.3], { image: image({ assetRelPath: 'x.png' }) })]),
        page('p2'),
      ]);
  });

  it.each(Object.entries(ACTIONS))('offers every %s action', (_family, names) => {
    const state = useDocumentStore.getState() as unknown as Record<string, unknown>;
    expect(names.split(' ').filter((n) => typeof state[n] !== 'function')).toEqual([]);
  });

  it('an action that changes nothing notifies nobody', () => {
    let notified = 0;
    const stop = useDocumentStore.subscribe(() => {
      notified += 1;
    });
    useDocumentStore.getState().renamePage('p1', 'p1');
    useDocumentStore.getState().movePanelsDelta(['a'], 0, 0);
    useDocumentStore.getState().setActivePage('p1');
    stop();
    expect(notified).toBe(0);
  });

  it('wrappers store the new state and answer the action values', () => {
    const s = useDocumentStore.getState;
    s().addPage();
    expect(s().pages).toHaveLength(3);
    s().undo();
    expect(s().pages).toHaveLength(2);
    expect(s().reloadPanelsByAssetPath('x.png', 'data:new', 5, 5)).toBe(1);
    expect(s().pages[0].panels[0].image?.src).toBe('data:new');
    expect(s().applyVariantAssets({ 'y.png': { src: 'v', naturalWidth: 1, naturalHeight: 1 } })).toEqual({
      updated: 0,
      missing: 1,
    });
    const id = s().addBubble({ x: 0.1, y: 0.1, width: 0.1, height: 0.1, writingMode: 'vertical' });
    expect(s().pages[0].bubbles.map((b) => b.id)).toEqual([id]);
    expect(s().selectedIds).toEqual([id]);
  });

  it.each([NaN, Infinity, -Infinity])('resetProjectPages with a count of %s makes one page', (count) => {
    useDocumentStore.getState().resetProjectPages(pageSetupFromPreset('a4'), count);
    expect(useDocumentStore.getState().pages).toHaveLength(1);
    expect(useDocumentStore.getState().pages[0]).toMatchObject({ preset: 'a4', name: 'Page 1' });
  });
});
