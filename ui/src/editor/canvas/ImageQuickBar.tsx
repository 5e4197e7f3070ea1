// The floating bar of picture commands under the single selected panel. It stays mounted while
// hidden so that a position dragged by its grip lasts for every later selection.
import { useCallback, useEffect, useEffectEvent, useRef, useState, type ReactNode } from 'react';
import {
  Brush,
  FlipHorizontal2,
  FlipVertical2,
  GripVertical,
  ImagePlus,
  Maximize,
  RefreshCcw,
  Replace,
  RotateCcw,
  RotateCw,
  Sparkles,
  ZoomIn,
  ZoomOut,
} from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { rotatedPanelBounds } from '../../model/geometry/frame';
import type { Page, Panel } from '../../model/records';
import { usePreferencesStore } from '../../settings/preferences';
import { checkPanelBoundary } from '../printChecks';
import { sampleImages } from '../sampleImages';
import { useDocumentStore } from '../store';
import {
  dragQuickBar,
  quickBarPanelId,
  quickBarPosition,
  QUICK_BAR_EDGE,
  type BarPosition,
  type BarSize,
  type QuickBarDragSession,
} from './quickBarPosition';
import type { ViewGeometry } from './viewGeometry';

const ZOOM_STEP = 1.12;

function BarButton({
  title,
  onClick,
  on = false,
  tone,
  children,
  testId,
}: {
  title: string;
  onClick: () => void;
  on?: boolean;
  tone?: string;
  children: ReactNode;
  testId: string;
}) {
  const base =
    'flex h-7 min-w-7 shrink-0 items-center justify-center gap-1 whitespace-nowrap rounded px-1.5 text-[11px] font-medium';
  const look = tone ?? (on ? 'bg-amber-500/25 text-amber-200' : 'text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1');
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={on || undefined}
      className={`${base} ${look}`}
      onClick={onClick}
      data-testid={testId}
    >
      {children}
    </button>
  );
}

const Divider = () => <span className="mx-0.5 h-5 w-px bg-bx-line" aria-hidden="true" />;

export interface ImageQuickBarProps {
  view: ViewGeometry;
  page: Page;
  visiblePanels: readonly Panel[];
  lockedIds: ReadonlySet<string>;
  /** A drag, marquee, panel box or knife line runs. */
  gestureRunning: boolean;
  onPickImage: (panelId: string) => void;
}

export function ImageQuickBar({
  view,
  page,
  visiblePanels,
  lockedIds,
  gestureRunning,
  onPickImage,
}: ImageQuickBarProps) {
  const { t } = useTranslation();
  const selectedIds = useDocumentStore((s) => s.selectedIds);
  const editingPanelId = useDocumentStore((s) => s.editingPanelId);
  const activeTool = useDocumentStore((s) => s.activeTool);
  const framing = useDocumentStore((s) => s.imageFramingMode);
  const brush = useDocumentStore((s) => s.popoutBrushMode);
  const dpiWarningThreshold = usePreferencesStore((s) => s.dpiWarningThreshold);

  const [dragged, setDragged] = useState<BarPosition | null>(null);
  const [session, setSession] = useState<QuickBarDragSession | null>(null);
  const [measured, setMeasured] = useState<BarSize | null>(null);

  const panelId = quickBarPanelId({
    selectedVisible: visiblePanels.filter((p) => selectedIds.includes(p.id)).map((p) => p.id),
    lockedIds,
    editingPanelId,
    activeTool,
    gestureRunning,
  });
  const panel = panelId ? visiblePanels.find((p) => p.id === panelId) : undefined;
  const hasImage = Boolean(panel?.image);

  // Placing the bar needs the size it has now, which changes with its content.
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback((el: HTMLDivElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el) return;
    const measure = () =>
      setMeasured((prev) =>
        prev && prev.width === el.offsetWidth && prev.height === el.offsetHeight
          ? prev
          : { width: el.offsetWidth, height: el.offsetHeight },
      );
    measure();
    observer.current = new ResizeObserver(measure);
    observer.current.observe(el);
  }, []);

  const onMove = useEffectEvent((e: PointerEvent) => {
    if (session) setDragged(dragQuickBar(session, e.clientX, e.clientY, view, measured));
  });
  const dragging = session !== null;
  useEffect(() => {
    if (!dragging) return;
    const move = (e: PointerEvent) => onMove(e);
    const end = () => setSession(null);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
    };
  }, [dragging]);

  if (!panel) return null;
  const pos = quickBarPosition(rotatedPanelBounds(panel, view.aspect), view, measured, dragged);
  const store = () => useDocumentStore.getState();
  const id = panel.id;
  const gap = hasImage && checkPanelBoundary(panel, page, dpiWarningThreshold).hasGap;

  return (
    <div
      ref={ref}
      className="absolute flex flex-wrap items-center gap-0.5 rounded-lg border border-bx-line-soft bg-bx-surface/95 p-1 text-bx-fg-1 shadow-xl shadow-black/50"
      // A narrow canvas area wraps the bar onto a second row instead of cutting it off.
      style={{ left: pos.left, top: pos.top, maxWidth: Math.max(0, view.stageWidth - 2 * QUICK_BAR_EDGE) }}
      // The bar is not canvas: no pan, no tool, no marquee starts here.
      onPointerDown={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
      data-testid="image-quick-bar"
      data-panel-id={id}
    >
      <button
        type="button"
        title={t('image.quickBarDragHint')}
        aria-label={t('image.quickBarDragHint')}
        className="flex h-7 w-5 cursor-grab items-center justify-center rounded text-bx-fg-4 hover:text-bx-fg-2 active:cursor-grabbing"
        style={{ touchAction: 'none' }}
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          e.preventDefault();
          setSession({ startClientX: e.clientX, startClientY: e.clientY, startLeft: pos.left, startTop: pos.top });
        }}
        onDoubleClick={() => setDragged(null)}
        data-testid="quick-bar-grip"
      >
        <GripVertical className="h-3.5 w-3.5" />
      </button>
      {hasImage && panel.image ? (
        <>
          <BarButton
            title={t('image.modeLabel')}
            on={framing}
            onClick={() => store().setImageFramingMode(!framing)}
            testId="quick-framing"
          >
            {framing ? t('image.modePan') : t('image.modeFrame')}
          </BarButton>
          <Divider />
          <BarButton
            title="Zoom Out"
            onClick={() => store().zoomPanelImageByWheel(id, 1 / ZOOM_STEP)}
            testId="quick-zoom-out"
          >
            <ZoomOut className="h-3.5 w-3.5" />
          </BarButton>
          <span className="w-10 text-center font-mono text-[11px] text-bx-fg-2" data-testid="quick-scale">
            {Math.round(panel.image.scale * 100)}%
          </span>
          <BarButton
            title="Zoom In"
            onClick={() => store().zoomPanelImageByWheel(id, ZOOM_STEP)}
            testId="quick-zoom-in"
          >
            <ZoomIn className="h-3.5 w-3.5" />
          </BarButton>
          <Divider />
          <BarButton
            title={t('contextMenu.rotateImageCCW')}
            onClick={() => store().rotatePanelImageBy(id, -90)}
            testId="quick-rotate-ccw"
          >
            <RotateCcw className="h-3.5 w-3.5" />
          </BarButton>
          <BarButton
            title={t('contextMenu.rotateImageCW')}
            onClick={() => store().rotatePanelImageBy(id, 90)}
            testId="quick-rotate-cw"
          >
            <RotateCw className="h-3.5 w-3.5" />
          </BarButton>
          <BarButton
            title={t('image.flipH')}
            on={panel.image.flipX}
            onClick={() => store().flipPanelImage(id, 'x')}
            testId="quick-flip-h"
          >
            <FlipHorizontal2 className="h-3.5 w-3.5" />
          </BarButton>
          <BarButton
            title={t('image.flipV')}
            on={panel.image.flipY}
            onClick={() => store().flipPanelImage(id, 'y')}
            testId="quick-flip-v"
          >
            <FlipVertical2 className="h-3.5 w-3.5" />
          </BarButton>
          <Divider />
          <BarButton
            title={t('image.autoCover')}
            tone={
              gap ? 'bg-orange-500/20 text-orange-300 ring-1 ring-orange-400' : 'text-amber-300 hover:bg-amber-500/15'
            }
            onClick={() => store().autoCoverPanelImage(id)}
            testId="quick-auto-cover"
          >
            <Maximize className="h-3.5 w-3.5" />
            {t('image.autoCover')}
          </BarButton>
          <BarButton
            title={t('popout.modeBrush')}
            tone={brush ? 'bg-purple-500/30 text-purple-200' : undefined}
            on={brush}
            onClick={() => store().setPopoutBrushMode(!brush)}
            testId="quick-brush"
          >
            <Brush className="h-3.5 w-3.5" />
          </BarButton>
          <BarButton
            title={t('image.resetTransform')}
            onClick={() => store().resetPanelImageTransform(id)}
            testId="quick-reset"
          >
            <RefreshCcw className="h-3.5 w-3.5" />
          </BarButton>
          <BarButton title={t('image.replaceButton')} onClick={() => onPickImage(id)} testId="quick-replace">
            <Replace className="h-3.5 w-3.5" />
          </BarButton>
        </>
      ) : (
        <>
          <BarButton title={t('image.importButton')} onClick={() => onPickImage(id)} testId="quick-import">
            <ImagePlus className="h-3.5 w-3.5" />
            {t('image.importButton')}
          </BarButton>
          <BarButton
            title={t('image.sampleLabel')}
            onClick={() => store().setPanelImage(id, sampleImages[0])}
            testId="quick-samples"
          >
            <Sparkles className="h-3.5 w-3.5" />
            {t('image.sampleLabel')}
          </BarButton>
        </>
      )}
    </div>
  );
}
