import { useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { Stage } from 'react-konva';
import { usePreferencesStore } from '../../settings/preferences';
import { useLoadedImages } from '../../page-render/useLoadedImages';
import { isItemLocked, isItemVisible } from '../../model/groups';
import { resolvePageBackground } from '../../model/pageHelpers';
import { checkPanelBoundary } from '../printChecks';
import { useDocumentStore } from '../store';
import { CanvasContextMenu, useCanvasContextMenu } from './CanvasContextMenu';
import { CanvasRulers } from './CanvasRulers';
import { KnifeLabel, PageLabel, PanelMirror, PrintBadges } from './CanvasLabels';
import { pickCanvasCursor } from './cursors';
import { dragDraft, draftedSelectionBounds, knifeDraft } from './drafts';
import { gestureLabel, type GestureContext } from './gestureMachine';
import { GestureOverlay } from './GestureOverlay';
import { handleDrawing } from './HandleDrawing';
import { ImageQuickBar } from './ImageQuickBar';
import { PanelLayers } from './PanelLayers';
import { RULER_SIZE } from './rulers';
import { useCanvasGestures } from './useCanvasGestures';
import { CanvasNotice, useCanvasImageImport } from './useCanvasImageImport';
import { computeView, pageFrame, stageSize, stageToPage, type Pt } from './viewGeometry';

/**
 * The centre of the editor: the active page at the current zoom and pan, its panels, and the
 * pointer tools. The gesture machine keeps the drafts and commits one store action when the
 * button is released, wherever that happens; this view only draws what it holds.
 */
export function EditorCanvas() {
  const pages = useDocumentStore((s) => s.pages);
  const activePageId = useDocumentStore((s) => s.activePageId);
  const projectDefaultPageBackground = useDocumentStore((s) => s.projectDefaultPageBackground);
  const activeTool = useDocumentStore((s) => s.activeTool);
  const panelShape = useDocumentStore((s) => s.panelShape);
  const selectedIds = useDocumentStore((s) => s.selectedIds);
  const editingPanelId = useDocumentStore((s) => s.editingPanelId);
  const zoom = useDocumentStore((s) => s.zoom);
  const panX = useDocumentStore((s) => s.panX);
  const panY = useDocumentStore((s) => s.panY);
  const showGuides = usePreferencesStore((s) => s.showGuides);
  const guides = usePreferencesStore((s) => s.guides);
  const showRulers = usePreferencesStore((s) => s.showRulers);
  const rulerUnit = usePreferencesStore((s) => s.rulerUnit);
  const cycleRulerUnit = usePreferencesStore((s) => s.cycleRulerUnit);
  const smartSnap = usePreferencesStore((s) => s.smartSnap);
  const defaultGutterMm = usePreferencesStore((s) => s.defaultGutterMm);
  const dpiWarningThreshold = usePreferencesStore((s) => s.dpiWarningThreshold);
  const proportionalCornerScale = usePreferencesStore((s) => s.proportionalCornerScale);
  const imageFramingMode = useDocumentStore((s) => s.imageFramingMode);
  const popoutBrushMode = useDocumentStore((s) => s.popoutBrushMode);
  const popoutBrushEraser = useDocumentStore((s) => s.popoutBrushEraser);
  const popoutBrushSizeNorm = useDocumentStore((s) => s.popoutBrushSizeNorm);

  const pageIndex = Math.max(
    0,
    pages.findIndex((p) => p.id === activePageId),
  );
  const page = pages[pageIndex] ?? pages[0];

  const stageBoxRef = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState<{ w: number; h: number } | null>(null);
  useLayoutEffect(() => {
    const el = stageBoxRef.current;
    if (!el) return;
    const measure = () => setBox({ w: el.clientWidth, h: el.clientHeight });
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [showRulers]);
  const stage = stageSize(box?.w ?? null, box?.h ?? null);
  const view = computeView(stage.width, stage.height, page, zoom, panX, panY);

  const visiblePanels = useMemo(() => (page ? page.panels.filter((p) => isItemVisible(page, p.id)) : []), [page]);
  const lockedIds = useMemo(
    () => new Set(page ? page.panels.filter((p) => isItemLocked(page, p.id)).map((p) => p.id) : []),
    [page],
  );
  const selectedSet = useMemo(() => new Set(selectedIds), [selectedIds]);
  const checked = useMemo(
    () =>
      page ? visiblePanels.map((p) => ({ panel: p, report: checkPanelBoundary(p, page, dpiWarningThreshold) })) : [],
    [visiblePanels, page, dpiWarningThreshold],
  );

  const [loadedImages, loader] = useLoadedImages();
  useEffect(() => {
    if (!page) return;
    loader.request(resolvePageBackground(page, projectDefaultPageBackground).image?.src, loadedImages);
    for (const p of visiblePanels) {
      loader.request(p.image?.src, loadedImages);
      loader.request(p.popoutOverlay?.src, loadedImages);
    }
  }, [page, visiblePanels, projectDefaultPageBackground, loadedImages, loader]);

  const context = (): GestureContext | null =>
    page
      ? {
          doc: useDocumentStore.getState(),
          view,
          page,
          visiblePanels,
          lockedIds,
          smartSnap,
          defaultGutterMm,
          proportionalCornerScale,
        }
      : null;
  const { machine, onStagePointerDown, onStageDblClick } = useCanvasGestures(stageBoxRef, context);
  const imports = useCanvasImageImport(stageBoxRef, () => ({ view, visiblePanels }));
  const { menu, onStageContextMenu, closeMenu } = useCanvasContextMenu();

  const [pointerPos, setPointerPos] = useState<Pt | null>(null);
  const onBoxPointerMove = (e: ReactPointerEvent) => {
    const r = stageBoxRef.current?.getBoundingClientRect();
    const s = { x: e.clientX - (r?.left ?? 0), y: e.clientY - (r?.top ?? 0) };
    setPointerPos(s);
    useDocumentStore.getState().setCursorNorm(stageToPage(view, s.x, s.y));
  };
  const onBoxPointerLeave = () => {
    setPointerPos(null);
    useDocumentStore.getState().setCursorNorm(null);
  };

  if (!page) return <div className="h-full w-full bg-bx-canvas" />;

  const gesture = machine.gesture;
  const drag = dragDraft(gesture, visiblePanels, lockedIds);
  const knife = knifeDraft(gesture, view, defaultGutterMm);
  const handles = handleDrawing({
    doc: {
      selectedIds,
      editingPanelId,
      activeTool,
      imageFramingMode,
      popoutBrushMode,
      popoutBrushEraser,
      popoutBrushSizeNorm,
    },
    gesture,
    view,
    page,
    visiblePanels,
    lockedIds,
    loadedImages,
    pointerPos,
  });
  const cursor = pickCanvasCursor({
    panDrag: gesture.kind === 'panning',
    isSpacePressed: machine.spaceHeld,
    brushActive: handles.brushActive,
    activeTool,
    panelShape,
  });
  const offset = showRulers ? RULER_SIZE : 0;

  return (
    <div className="relative h-full w-full overflow-hidden bg-bx-canvas" data-testid="editor-canvas">
      {showRulers && (
        <CanvasRulers
          unit={rulerUnit}
          onCycleUnit={cycleRulerUnit}
          stageWidth={stage.width}
          stageHeight={stage.height}
          {...pageFrame(view)}
          widthMm={page.widthMm}
          heightMm={page.heightMm}
          dpi={page.dpi}
          pointerPos={pointerPos}
          selectionBounds={draftedSelectionBounds(visiblePanels.map(handles.drafted), selectedSet, view.aspect, drag)}
        />
      )}
      <div
        ref={stageBoxRef}
        className="absolute right-0 bottom-0 overflow-hidden"
        style={{ left: offset, top: offset, cursor }}
        onPointerMove={onBoxPointerMove}
        onPointerLeave={onBoxPointerLeave}
        onDoubleClick={onStageDblClick}
        onContextMenu={(e) => e.preventDefault()}
        // A middle press pans: no autoscroll, no pasting of the primary selection.
        onMouseDown={(e) => e.button === 1 && e.preventDefault()}
        onAuxClick={(e) => e.preventDefault()}
        data-testid="canvas-stage"
        data-tool={activeTool}
        data-zoom={zoom}
        data-pan={`${panX},${panY}`}
        data-page-rect={`${view.pageX},${view.pageY},${view.pageW},${view.pageH}`}
        data-gesture={gestureLabel(gesture)}
        data-space={machine.spaceHeld ? 'held' : undefined}
        data-snap-guides={drag?.guides.map((g) => `${g.orientation}:${g.pos}`).join(' ') || undefined}
        {...imports.dropHandlers}
      >
        <Stage
          width={stage.width}
          height={stage.height}
          onPointerDown={onStagePointerDown}
          onContextMenu={onStageContextMenu}
        >
          <PanelLayers
            view={view}
            page={page}
            background={resolvePageBackground(page, projectDefaultPageBackground)}
            loadedImages={loadedImages}
            panels={checked}
            drag={drag}
            selected={selectedSet}
            editingPanelId={editingPanelId}
            showGuides={showGuides}
            dpiWarningThreshold={dpiWarningThreshold}
            drafted={handles.drafted}
            handles={handles.handles}
            popouts={handles.popouts}
            lifted={handles.lifted}
          />
          <GestureOverlay
            view={view}
            showGuides={showGuides}
            guides={guides}
            gesture={gesture}
            drag={drag}
            knife={knife}
            panelShape={panelShape}
          />
        </Stage>

        <KnifeLabel label={knife?.preview.label ?? null} />
        <ImageQuickBar
          view={view}
          page={page}
          visiblePanels={visiblePanels}
          lockedIds={lockedIds}
          gestureRunning={
            Boolean(drag) || handles.lifted !== null || ['marquee', 'drawingPanel', 'knife'].includes(gesture.kind)
          }
          onPickImage={imports.pickImageForPanel}
        />
        {!drag && gesture.kind !== 'marquee' && <PrintBadges panels={checked} view={view} showGuides={showGuides} />}
        {handles.ring}
        <PageLabel page={page} pages={pages} pageIndex={pageIndex} />
        <CanvasNotice text={imports.notice} />
        {imports.fileInput}
      </div>

      <PanelMirror panels={visiblePanels} aspect={view.aspect} selected={selectedSet} lockedIds={lockedIds} />
      {handles.mirror}
      <CanvasContextMenu menu={menu} page={page} onClose={closeMenu} onPickImage={imports.pickImageForPanel} />
    </div>
  );
}
