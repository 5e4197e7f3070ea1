import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import { Group, Layer, Line, Rect, Stage } from 'react-konva';
import type Konva from 'konva';
import type { KonvaEventObject } from 'konva/lib/Node';
import { Lock } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { usePreferencesStore } from '../../settings/preferences';
import { PageBackgroundNode } from '../../page-render/PageBackgroundNode';
import { useLoadedImages } from '../../page-render/useLoadedImages';
import { unionBounds, type Bounds } from '../../model/geometry/bounds';
import { isPointInPanel, rotatedPanelBounds } from '../../model/geometry/frame';
import { buildShapePolygon } from '../../model/geometry/shapes';
import type { SnapGuide } from '../../model/geometry/snap';
import { isItemLocked, isItemVisible } from '../../model/groups';
import {
  displayPageNumber,
  formatDateTimeLong,
  formatDateTimeShort,
  resolvePageBackground,
} from '../../model/pageHelpers';
import { checkPanelBoundary } from '../printChecks';
import type { Panel } from '../../model/records';
import { useDocumentStore } from '../store';
import { badgeRow, checkOutline } from './badges';
import { CanvasRulers } from './CanvasRulers';
import { pickCanvasCursor } from './cursors';
import {
  dragCommit,
  dragDelta,
  dragStarted,
  dragTargets,
  knifeEnd,
  knifePreview,
  marqueeOutcome,
  panelBoxLargeEnough,
  panelPressAction,
  routePress,
  routeWheel,
  type Modifiers,
  type PressTarget,
} from './gestures';
import { PanelGhost, PanelNode } from './PanelNode';
import { PrintGuidesOverlay } from './PrintGuidesOverlay';
import { RULER_SIZE } from './rulers';
import { computeView, pageToStage, stageSize, stageToPage, type Pt } from './viewGeometry';
import { imageWheelFactor, wheelStepsIn, zoomAboutPointer } from './zoom';

/** A gesture spanned from its press point (x1, y1) to the pointer (x2, y2). */
type BoxGesture = { kind: 'marquee' | 'panel-box' | 'knife'; x1: number; y1: number; x2: number; y2: number };

type Gesture =
  | { kind: 'pan'; startClientX: number; startClientY: number; startPanX: number; startPanY: number }
  | BoxGesture
  | {
      kind: 'drag';
      leaderId: string;
      startClientX: number;
      startClientY: number;
      started: boolean;
      targetIds: string[];
      altDuplicate: boolean;
      dx: number;
      dy: number;
      guides: SnapGuide[];
    };

type ModifierKeys = { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean; altKey: boolean };
type PointerLike = ModifierKeys & { clientX: number; clientY: number };

const mods = (e: ModifierKeys): Modifiers => ({
  shift: e.shiftKey,
  ctrl: e.ctrlKey,
  meta: e.metaKey,
  alt: e.altKey,
});

/** A gesture of `kind` pressed at `at`, not yet spanned. */
function boxGestureAt(kind: BoxGesture['kind'], at: Pt): BoxGesture {
  return { kind, x1: at.x, y1: at.y, x2: at.x, y2: at.y };
}

/** Adds the listeners to `target` and answers the function that removes them again. */
function listenAll(
  target: Window,
  listeners: { [K in keyof WindowEventMap]?: (e: WindowEventMap[K]) => void },
): () => void {
  const entries = Object.entries(listeners) as [string, EventListener][];
  for (const [type, fn] of entries) target.addEventListener(type, fn);
  return () => {
    for (const [type, fn] of entries) target.removeEventListener(type, fn);
  };
}

function typingTarget(t: EventTarget | null): boolean {
  const el = t as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable;
}

/** What a Konva press landed on: a panel (by its group's id), a handle, or empty canvas. */
function pressTargetOf(node: Konva.Node | null): { target: PressTarget; panelId: string | null } {
  for (let n: Konva.Node | null = node; n; n = n.getParent()) {
    if (n.hasName('handle')) return { target: 'handle', panelId: null };
    if (n.hasName('panel')) return { target: 'panel', panelId: n.id() };
  }
  return { target: 'empty', panelId: null };
}

/**
 * The centre of the editor: the active page at the current zoom and pan, its panels, and the
 * pointer tools. A gesture keeps a local draft and commits one store action when the button is
 * released, wherever that happens.
 */
export function EditorCanvas() {
  const { t } = useTranslation();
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

  const pageIndex = Math.max(
    0,
    pages.findIndex((p) => p.id === activePageId),
  );
  const page = pages[pageIndex] ?? pages[0];
  const pageLocked = Boolean(page?.locked);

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
  const reports = useMemo(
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

  const [gesture, setGestureState] = useState<Gesture | null>(null);
  const gestureRef = useRef<Gesture | null>(null);
  const setGesture = useCallback((g: Gesture | null) => {
    gestureRef.current = g;
    setGestureState(g);
  }, []);
  const [spaceHeld, setSpaceHeld] = useState(false);
  const spaceRef = useRef(false);
  const [pointerPos, setPointerPos] = useState<Pt | null>(null);

  // The handlers below run outside React's render; they read the latest values from here.
  const live = useRef({ view, page, visiblePanels, lockedIds, smartSnap, defaultGutterMm, activeTool, panelShape });
  useLayoutEffect(() => {
    live.current = { view, page, visiblePanels, lockedIds, smartSnap, defaultGutterMm, activeTool, panelShape };
  });

  const stagePoint = useCallback((clientX: number, clientY: number): Pt => {
    const r = stageBoxRef.current?.getBoundingClientRect();
    return { x: clientX - (r?.left ?? 0), y: clientY - (r?.top ?? 0) };
  }, []);

  /** Moves the running gesture's draft to the pointer. */
  const follow = useCallback(
    (e: PointerLike) => {
      const g = gestureRef.current;
      if (!g) return null;
      const L = live.current;
      const s = stagePoint(e.clientX, e.clientY);
      switch (g.kind) {
        case 'pan':
          useDocumentStore
            .getState()
            .setPan(g.startPanX + (e.clientX - g.startClientX), g.startPanY + (e.clientY - g.startClientY));
          return g;
        case 'marquee':
          return { ...g, x2: s.x, y2: s.y };
        case 'panel-box': {
          const n = stageToPage(L.view, s.x, s.y);
          return { ...g, x2: n.x, y2: n.y };
        }
        case 'knife': {
          const start = pageToStage(L.view, g.x1, g.y1);
          const snapped = knifeEnd(start, s, e.shiftKey);
          const end = stageToPage(L.view, snapped.x, snapped.y);
          return { ...g, x2: end.x, y2: end.y };
        }
        case 'drag': {
          const dispX = e.clientX - g.startClientX;
          const dispY = e.clientY - g.startClientY;
          let next = g;
          if (!g.started) {
            if (!dragStarted(dispX, dispY)) return g;
            const doc = useDocumentStore.getState();
            const picked = dragTargets(g.leaderId, doc.selectedIds);
            if (picked.selectLeader) doc.selectSingle(g.leaderId);
            next = { ...g, started: true, targetIds: picked.ids, altDuplicate: e.altKey };
          }
          const moving = movingPanels(L.visiblePanels, next.targetIds, L.lockedIds, next.altDuplicate);
          const d = dragDelta(
            dispX,
            dispY,
            L.view,
            moving,
            L.visiblePanels,
            next.altDuplicate,
            L.smartSnap,
            L.page,
            L.defaultGutterMm,
          );
          return { ...next, dx: d.dx, dy: d.dy, guides: d.guides };
        }
      }
    },
    [stagePoint],
  );

  /** Ends the running gesture and commits its one store action. */
  const finish = useCallback(
    (e: PointerLike) => {
      const g = follow(e) ?? gestureRef.current;
      setGesture(null);
      if (!g) return;
      const doc = useDocumentStore.getState();
      const L = live.current;
      switch (g.kind) {
        case 'marquee': {
          const out = marqueeOutcome(g, mods(e), L.view, L.visiblePanels, doc.selectedIds);
          if (out.kind === 'clear') doc.clearSelection();
          else if (out.kind === 'select') doc.setSelection(out.ids);
          break;
        }
        case 'panel-box':
          if (panelBoxLargeEnough(g.x1, g.y1, g.x2, g.y2))
            doc.addPanel(buildShapePolygon(L.panelShape, g.x1, g.y1, g.x2, g.y2));
          break;
        case 'knife':
          doc.slicePanelsByKnife({ x: g.x1, y: g.y1 }, { x: g.x2, y: g.y2 }, L.defaultGutterMm);
          break;
        case 'drag': {
          if (!g.started) break;
          const c = dragCommit(g.dx, g.dy, g.altDuplicate);
          if (c.kind === 'move') doc.movePanelsDelta(g.targetIds, c.dx, c.dy);
          else if (c.kind === 'duplicate') doc.duplicatePanelsAtDelta(g.targetIds, c.dx, c.dy);
          break;
        }
        default:
          break;
      }
    },
    [follow, setGesture],
  );

  // While a gesture runs it follows the pointer anywhere in the window and ends on any button
  // release; a move that arrives with no button held (released outside the window) ends it too.
  const running = gesture !== null;
  useEffect(() => {
    if (!running) return;
    const onMove = (e: PointerEvent) => {
      if (e.buttons === 0) {
        finish(e);
        return;
      }
      const g = follow(e);
      if (g && g !== gestureRef.current) setGesture(g);
    };
    const onUp = (e: PointerEvent) => finish(e);
    const onBlur = () => {
      if (gestureRef.current?.kind === 'pan') setGesture(null);
    };
    return listenAll(window, { pointermove: onMove, pointerup: onUp, pointercancel: onUp, blur: onBlur });
  }, [running, follow, finish, setGesture]);

  // Space held turns a left press into a view pan.
  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (e.code !== 'Space' || typingTarget(e.target)) return;
      e.preventDefault();
      spaceRef.current = true;
      setSpaceHeld(true);
    };
    const up = (e: KeyboardEvent) => {
      if (e.code !== 'Space') return;
      spaceRef.current = false;
      setSpaceHeld(false);
    };
    const blur = () => {
      spaceRef.current = false;
      setSpaceHeld(false);
    };
    return listenAll(window, { keydown: down, keyup: up, blur });
  }, []);

  // Registered by hand so it can cancel: a Ctrl/Cmd wheel must never zoom the web page itself.
  useEffect(() => {
    const el = stageBoxRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const L = live.current;
      if (!L.page) return;
      const s = stagePoint(e.clientX, e.clientY);
      const n = stageToPage(L.view, s.x, s.y);
      let top: Panel | null = null;
      for (let i = L.visiblePanels.length - 1; i >= 0; i--) {
        if (isPointInPanel(L.visiblePanels[i], n.x, n.y, L.view.aspect)) {
          top = L.visiblePanels[i];
          break;
        }
      }
      const route = routeWheel(
        top && { id: top.id, hasImage: Boolean(top.image), locked: L.lockedIds.has(top.id) },
        e.ctrlKey || e.metaKey,
      );
      const doc = useDocumentStore.getState();
      const stepIn = wheelStepsIn(e.deltaY);
      if (route.kind === 'image') doc.zoomPanelImageByWheel(route.panelId, imageWheelFactor(stepIn));
      else if (route.kind === 'zoom') {
        const next = zoomAboutPointer(L.view, doc.zoom, s.x, s.y, stepIn);
        if (next) doc.setViewport(next.zoom, next.panX, next.panY);
      }
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [stagePoint]);

  const onStagePointerDown = (e: KonvaEventObject<PointerEvent>) => {
    const evt = e.evt;
    if (gestureRef.current || !page) return;
    const { target, panelId } = pressTargetOf(e.target);
    const route = routePress({
      button: evt.button,
      spaceHeld: spaceRef.current,
      panning: false,
      tool: activeTool,
      target,
      pageLocked,
      brushTarget: false,
    });
    if (route === 'none' || route === 'handle' || route === 'brush') return;
    evt.preventDefault();
    stageBoxRef.current?.setPointerCapture?.(evt.pointerId);
    const s = stagePoint(evt.clientX, evt.clientY);
    const n = stageToPage(view, s.x, s.y);
    const doc = useDocumentStore.getState();
    switch (route) {
      case 'pan':
        setGesture({
          kind: 'pan',
          startClientX: evt.clientX,
          startClientY: evt.clientY,
          startPanX: doc.panX,
          startPanY: doc.panY,
        });
        break;
      case 'knife':
      case 'panel-box':
        setGesture(boxGestureAt(route, n));
        break;
      case 'marquee':
        // The marquee spans stage pixels; the others span page coordinates.
        setGesture(boxGestureAt(route, s));
        break;
      case 'panel': {
        if (!panelId) return;
        const act = panelPressAction(doc.selectedIds.includes(panelId), mods(evt));
        if (act === 'toggle') doc.toggleSelect(panelId);
        else if (act === 'select') doc.selectSingle(panelId);
        const now = useDocumentStore.getState();
        const single = now.selectedIds.length === 1 && now.selectedIds[0] === panelId;
        const framing = now.imageFramingMode && single && Boolean(page.panels.find((p) => p.id === panelId)?.image);
        const draggable = !lockedIds.has(panelId) && now.editingPanelId !== panelId && !now.popoutBrushMode && !framing;
        if (draggable) {
          setGesture({
            kind: 'drag',
            leaderId: panelId,
            startClientX: evt.clientX,
            startClientY: evt.clientY,
            started: false,
            targetIds: [],
            altDuplicate: false,
            dx: 0,
            dy: 0,
            guides: [],
          });
        }
        break;
      }
    }
  };

  const onStageDblClick = (e: KonvaEventObject<MouseEvent>) => {
    const { target, panelId } = pressTargetOf(e.target);
    if (target !== 'panel' || !panelId || activeTool !== 'select' || spaceRef.current || lockedIds.has(panelId)) return;
    useDocumentStore.getState().setEditingPanelId(panelId);
  };

  const onBoxPointerMove = (e: ReactPointerEvent) => {
    const s = stagePoint(e.clientX, e.clientY);
    setPointerPos(s);
    useDocumentStore.getState().setCursorNorm(stageToPage(view, s.x, s.y));
  };
  const onBoxPointerLeave = () => {
    setPointerPos(null);
    useDocumentStore.getState().setCursorNorm(null);
  };

  if (!page) return <div className="h-full w-full bg-bx-canvas" />;

  const drag = gesture?.kind === 'drag' && gesture.started ? gesture : null;
  const moving = drag
    ? new Set(movingPanels(visiblePanels, drag.targetIds, lockedIds, drag.altDuplicate).map((p) => p.id))
    : null;
  const offsetOf = (id: string) => (drag && moving?.has(id) ? { dx: drag.dx, dy: drag.dy } : { dx: 0, dy: 0 });

  const selectedVisible = visiblePanels.filter((p) => selectedSet.has(p.id));
  const selectionBounds: Bounds | null = selectedVisible.length
    ? unionBounds(
        selectedVisible.map((p) => {
          const b = rotatedPanelBounds(p, view.aspect);
          const o = offsetOf(p.id);
          return { minX: b.minX + o.dx, maxX: b.maxX + o.dx, minY: b.minY + o.dy, maxY: b.maxY + o.dy };
        }),
      )
    : null;

  const cursor = pickCanvasCursor({
    panDrag: gesture?.kind === 'pan',
    isSpacePressed: spaceHeld,
    brushActive: false,
    activeTool,
    panelShape,
  });
  const offset = showRulers ? RULER_SIZE : 0;
  const pageFrame = {
    pageX: view.pageX,
    pageY: view.pageY,
    pageW: view.pageW,
    pageH: view.pageH,
    bleedInset: view.bleedInset,
  };

  const knife = gesture?.kind === 'knife' ? gesture : null;
  const knifeStart = knife ? pageToStage(view, knife.x1, knife.y1) : null;
  const knifeStop = knife ? pageToStage(view, knife.x2, knife.y2) : null;
  const knifeView =
    knife && knifeStart && knifeStop ? knifePreview(knifeStart, knifeStop, defaultGutterMm, view) : null;
  const box2 = gesture?.kind === 'panel-box' ? gesture : null;
  const marquee = gesture?.kind === 'marquee' ? gesture : null;
  const showBadges = !drag && !marquee;

  const renderPanel = ({ panel: p, report: stored }: (typeof reports)[number]) => {
    const o = offsetOf(p.id);
    // A dragged panel is checked where it is drawn, not where it is stored.
    const report =
      o.dx || o.dy ? checkPanelBoundary({ ...p, x: p.x + o.dx, y: p.y + o.dy }, page, dpiWarningThreshold) : stored;
    return (
      <PanelNode
        key={p.id}
        panel={p}
        page={page}
        pageW={view.pageW}
        pageH={view.pageH}
        dx={o.dx}
        dy={o.dy}
        selected={selectedSet.has(p.id)}
        editing={editingPanelId === p.id}
        image={p.image?.src ? loadedImages.get(p.image.src) : undefined}
        overlay={p.popoutOverlay?.src ? loadedImages.get(p.popoutOverlay.src) : undefined}
        check={checkOutlineMemo(report, showGuides)}
      />
    );
  };

  const lockedAt = page.lockedAt ?? null;
  const lockTip = lockedAt ? `${t('lock.pageLockedAt')} ${formatDateTimeLong(lockedAt)}` : t('lock.pageLocked');

  return (
    <div className="relative h-full w-full overflow-hidden bg-bx-canvas" data-testid="editor-canvas">
      {showRulers && (
        <CanvasRulers
          unit={rulerUnit}
          onCycleUnit={cycleRulerUnit}
          stageWidth={stage.width}
          stageHeight={stage.height}
          {...pageFrame}
          widthMm={page.widthMm}
          heightMm={page.heightMm}
          dpi={page.dpi}
          pointerPos={pointerPos}
          selectionBounds={selectionBounds}
        />
      )}
      <div
        ref={stageBoxRef}
        className="absolute right-0 bottom-0 overflow-hidden"
        style={{ left: offset, top: offset, cursor }}
        onPointerMove={onBoxPointerMove}
        onPointerLeave={onBoxPointerLeave}
        onContextMenu={(e) => e.preventDefault()}
        // A middle press pans: no autoscroll, no pasting of the primary selection.
        onMouseDown={(e) => e.button === 1 && e.preventDefault()}
        onAuxClick={(e) => e.preventDefault()}
        data-testid="canvas-stage"
        data-tool={activeTool}
        data-zoom={zoom}
        data-pan={`${panX},${panY}`}
        data-page-rect={`${view.pageX},${view.pageY},${view.pageW},${view.pageH}`}
        data-gesture={gesture ? (gesture.kind === 'drag' && !gesture.started ? 'press' : gesture.kind) : 'none'}
        data-space={spaceHeld ? 'held' : undefined}
        data-snap-guides={drag?.guides.map((g) => `${g.orientation}:${g.pos}`).join(' ') || undefined}
      >
        <Stage
          width={stage.width}
          height={stage.height}
          onPointerDown={onStagePointerDown}
          onDblClick={onStageDblClick}
        >
          <Layer>
            <Group x={view.pageX} y={view.pageY}>
              <PageBackgroundNode
                x={0}
                y={0}
                width={view.pageW}
                height={view.pageH}
                background={resolvePageBackground(page, projectDefaultPageBackground)}
                loadedImages={loadedImages}
                name="page-bg"
                shadowColor="#000000"
                shadowBlur={24}
                shadowOpacity={0.55}
              />
              {drag?.altDuplicate &&
                visiblePanels
                  .filter((p) => moving?.has(p.id))
                  .map((p) => <PanelGhost key={`ghost-${p.id}`} panel={p} pageW={view.pageW} pageH={view.pageH} />)}
              {reports.filter(({ panel: p }) => !moving?.has(p.id)).map(renderPanel)}
            </Group>
          </Layer>
          {/* A drag redraws only the moving panels' layer, not every picture on the page. */}
          <Layer listening={false}>
            {drag && (
              <Group x={view.pageX} y={view.pageY}>
                {reports.filter(({ panel: p }) => moving?.has(p.id)).map(renderPanel)}
              </Group>
            )}
          </Layer>
          <Layer listening={false}>
            <PrintGuidesOverlay {...pageFrame} safeInset={view.safeInset} visible={showGuides} guides={guides} />
            {drag?.guides.map((g) => {
              const pos =
                g.orientation === 'vertical' ? view.pageX + g.pos * view.pageW : view.pageY + g.pos * view.pageH;
              const pts = g.orientation === 'vertical' ? [pos, 0, pos, stage.height] : [0, pos, stage.width, pos];
              return (
                <Line
                  key={g.orientation}
                  points={pts}
                  stroke={g.color}
                  strokeWidth={1}
                  dash={[4, 3]}
                  listening={false}
                />
              );
            })}
            {box2 && (
              <Line
                points={buildShapePolygon(panelShape, box2.x1, box2.y1, box2.x2, box2.y2).map((v, i) =>
                  i % 2 === 0 ? view.pageX + v * view.pageW : view.pageY + v * view.pageH,
                )}
                closed
                fill="rgba(245, 158, 11, 0.14)"
                stroke="#f59e0b"
                strokeWidth={2}
                dash={[4, 4]}
                listening={false}
              />
            )}
            {knifeView?.show && knifeStart && knifeStop && (
              <Group listening={false}>
                <Line
                  points={[knifeStart.x, knifeStart.y, knifeStop.x, knifeStop.y]}
                  stroke="#f43f5e"
                  strokeWidth={1.8}
                  dash={[6, 4]}
                />
                {knifeView.gutterLines?.map((pts, i) => (
                  <Line key={i} points={pts} stroke="rgba(245, 158, 11, 0.8)" strokeWidth={1} dash={[3, 3]} />
                ))}
              </Group>
            )}
            {marquee && (
              <Rect
                x={Math.min(marquee.x1, marquee.x2)}
                y={Math.min(marquee.y1, marquee.y2)}
                width={Math.abs(marquee.x2 - marquee.x1)}
                height={Math.abs(marquee.y2 - marquee.y1)}
                fill="rgba(245, 158, 11, 0.12)"
                stroke="#f59e0b"
                strokeWidth={1.2}
                dash={[4, 3]}
                listening={false}
              />
            )}
          </Layer>
        </Stage>

        {knifeView?.label && (
          <div
            className="pointer-events-none absolute rounded bg-black/70 px-1.5 py-0.5 font-mono text-[11px] text-[#fecdd3]"
            style={{ left: knifeView.label.left, top: knifeView.label.top }}
            data-testid="knife-label"
          >
            {knifeView.label.text}
          </div>
        )}

        {showBadges &&
          reports.map(({ panel: p, report }) => {
            const row = badgeRow(report, rotatedPanelBounds(p, view.aspect), view, showGuides);
            if (!row) return null;
            return (
              <div
                key={`badges-${p.id}`}
                className="pointer-events-none absolute flex -translate-x-full gap-1"
                style={{ left: row.right, top: row.top }}
                data-testid="print-badges"
                data-panel-id={p.id}
              >
                {row.badges.map((b) => (
                  <span
                    key={b.kind}
                    className={`rounded px-1 py-px text-[10px] font-semibold leading-4 text-white shadow ${
                      b.kind === 'gap' ? 'bg-orange-500' : b.kind === 'lowDpi' ? 'bg-rose-500' : 'bg-amber-500'
                    }`}
                  >
                    {b.kind === 'gap'
                      ? t('boundary.gapBadge')
                      : b.kind === 'lowDpi'
                        ? `⚠ ${t('boundary.lowDpiBadge', { dpi: b.dpi ?? 0 })}`
                        : t('boundary.safeOverflowBadge')}
                  </span>
                ))}
              </div>
            );
          })}

        <div className="pointer-events-none absolute left-2 top-2 flex items-center gap-2 text-[11px]">
          <span className="rounded bg-black/55 px-1.5 py-0.5 font-mono text-white/85" data-testid="page-label">
            P.{displayPageNumber(pages, pageIndex)} <span className="font-sans text-white/65">{page.name}</span>
          </span>
          {pageLocked && (
            <span
              className="pointer-events-auto flex items-center gap-1.5 rounded border border-rose-500/40 bg-rose-950/85 px-1.5 py-0.5 text-[#fecdd3]"
              title={lockTip}
              data-testid="page-lock-badge"
            >
              <Lock size={12} aria-hidden />
              <span>{t('lock.pageLocked')}</span>
              {lockedAt ? <span className="font-mono text-[#fda4af]">{formatDateTimeShort(lockedAt)}</span> : null}
              <button
                type="button"
                className="ml-1 rounded bg-rose-500/25 px-1.5 py-px text-rose-100 hover:bg-rose-500/45"
                onClick={() => useDocumentStore.getState().togglePageLock(page.id)}
              >
                {t('lock.unlockPageBtn')}
              </button>
            </span>
          )}
        </div>
      </div>

      {/* A text mirror of the scene for assistive technology. */}
      <ul className="sr-only" aria-label={t('panels.layersTitle')} data-testid="canvas-panels">
        {visiblePanels.map((p) => {
          const b = rotatedPanelBounds(p, view.aspect);
          return (
            <li
              key={p.id}
              aria-selected={selectedSet.has(p.id)}
              data-panel-id={p.id}
              data-selected={selectedSet.has(p.id) ? 'true' : 'false'}
              data-locked={lockedIds.has(p.id) ? 'true' : 'false'}
              data-vertices={p.points.length / 2}
              data-image-scale={p.image ? p.image.scale : undefined}
              data-bounds={[b.minX, b.minY, b.maxX, b.maxY].join(',')}
            >
              {p.name}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

/** The panels a drag moves: visible targets, without locked ones unless they are being copied. */
function movingPanels(
  visible: readonly Panel[],
  targetIds: readonly string[],
  lockedIds: ReadonlySet<string>,
  altDuplicate: boolean,
): Panel[] {
  const ids = new Set(targetIds);
  return visible.filter((p) => ids.has(p.id) && (altDuplicate || !lockedIds.has(p.id)));
}

// Check outlines are small records rebuilt every render; sharing equal ones keeps PanelNode's memo.
const outlineCache = new Map<string, ReturnType<typeof checkOutline>>();
function checkOutlineMemo(report: ReturnType<typeof checkPanelBoundary>, showGuides: boolean) {
  const key = `${report.hasGap}|${report.safeZoneStatus}|${showGuides}`;
  if (!outlineCache.has(key)) outlineCache.set(key, checkOutline(report, showGuides));
  return outlineCache.get(key)!;
}
