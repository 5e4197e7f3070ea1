// What the canvas draws for the handle gestures, put together in one place so that the canvas
// only hands it its state: the drafted panel, the handles after a panel's body, the pop-out
// layers above all panels, the brush ring and a text mirror of the handles for tests.
import type { ReactNode } from 'react';
import { placePicture } from '../../model/geometry/picture';
import type { Page, Panel } from '../../model/records';
import type { LoadedImageMap } from '../../page-render/images';
import type { DocumentState } from '../documentState';
import { BrushRing } from './BrushRing';
import type { GestureState } from './gestureMachine';
import { brushTargetOf, draftedPanel, gesturePanelId, strokeDraft } from './handleGestures';
import {
  edgeMidpoint,
  groupPointToStage,
  imageHandlePoints,
  knobPoint,
  RESIZE_HANDLES,
  resizeHandlePoints,
} from './handles';
import { handleSet, PanelHandles, type HandleSet } from './PanelHandles';
import { PopoutLayer } from './PopoutLayer';
import type { Pt, ViewGeometry } from './viewGeometry';

type Doc = Pick<
  DocumentState,
  | 'selectedIds'
  | 'editingPanelId'
  | 'activeTool'
  | 'popoutBrushMode'
  | 'popoutBrushEraser'
  | 'popoutBrushSizeNorm'
  | 'imageFramingMode'
>;

export interface HandleDrawing {
  drafted: (p: Panel) => Panel;
  /** The panel the running gesture changes: drawn apart, so the rest of the page is not redrawn. */
  lifted: string | null;
  handles: (p: Panel, dx: number, dy: number) => ReactNode;
  popouts: (p: Panel, dx: number, dy: number) => ReactNode;
  /** The pop-out brush has a target: the ring stands for the pointer. */
  brushActive: boolean;
  ring: ReactNode;
  mirror: ReactNode;
}

export function handleDrawing({
  doc,
  gesture,
  view,
  page,
  visiblePanels,
  lockedIds,
  loadedImages,
  pointerPos,
}: {
  doc: Doc;
  gesture: GestureState;
  view: ViewGeometry;
  page: Page;
  visiblePanels: readonly Panel[];
  lockedIds: ReadonlySet<string>;
  loadedImages: LoadedImageMap;
  pointerPos: Pt | null;
}): HandleDrawing {
  const single = doc.selectedIds.length === 1 ? doc.selectedIds[0] : null;
  const showOf = (p: Panel): HandleSet | null =>
    handleSet({
      single: single === p.id && doc.editingPanelId !== p.id,
      editing: doc.editingPanelId === p.id,
      locked: lockedIds.has(p.id),
      hasImage: Boolean(p.image),
      selectTool: doc.activeTool === 'select',
      brushMode: doc.popoutBrushMode,
    });
  const drafted = (p: Panel) => draftedPanel(gesture, p);
  const stroke = strokeDraft(gesture);
  const selected = new Set(doc.selectedIds);
  const target = brushTargetOf({ doc, visiblePanels });

  // The cut-out's handle: on the single unlocked panel outside brush mode, once its picture is drawn.
  const overlayHandle = (p: Panel) =>
    single === p.id && doc.editingPanelId !== p.id && !lockedIds.has(p.id) && !doc.popoutBrushMode;
  const cutoutHandleAt = (p: Panel): Pt | null => {
    const o = p.popoutOverlay;
    if (!o || o.enabled !== true || !o.src || !loadedImages.get(o.src) || !overlayHandle(p)) return null;
    const place = placePicture(p, o, page, view.pageW, view.pageH);
    return { x: place.centerX, y: place.centerY };
  };

  const handles = (p: Panel, dx: number, dy: number) => {
    const show = showOf(p);
    return show && <PanelHandles panel={p} view={view} dx={dx} dy={dy} show={show} />;
  };
  const popouts = (p: Panel, dx: number, dy: number) => (
    <PopoutLayer
      panel={p}
      page={page}
      pageW={view.pageW}
      pageH={view.pageH}
      dx={dx}
      dy={dy}
      image={p.image?.src ? loadedImages.get(p.image.src) : undefined}
      overlay={p.popoutOverlay?.src ? loadedImages.get(p.popoutOverlay.src) : undefined}
      draft={
        stroke && stroke.panelId === p.id ? { id: 'draft', points: stroke.points, radiusNorm: stroke.radiusNorm } : null
      }
      tint={doc.popoutBrushMode && selected.has(p.id)}
      overlayHandle={overlayHandle(p)}
    />
  );

  const mirrored = visiblePanels.map(drafted).flatMap((p) => {
    const show = showOf(p);
    const cutout = cutoutHandleAt(p);
    return show || cutout ? [{ p, show, cutout }] : [];
  });
  const mirror = (
    <ul hidden data-testid="canvas-handles">
      {mirrored.map(({ p, show, cutout }) => (
        <HandleMirrorItems key={p.id} panel={p} show={show} cutout={cutout} view={view} />
      ))}
    </ul>
  );

  return {
    drafted,
    lifted: gesturePanelId(gesture),
    handles,
    popouts,
    brushActive: target !== null,
    ring: target && (
      <BrushRing at={pointerPos} sizeNorm={doc.popoutBrushSizeNorm} pageW={view.pageW} eraser={doc.popoutBrushEraser} />
    ),
    mirror,
  };
}

/** Every handle of a panel with its stage position (the cut-out's too), and the panel's stored fields. */
function HandleMirrorItems({
  panel,
  show,
  cutout,
  view,
}: {
  panel: Panel;
  show: HandleSet | null;
  cutout: Pt | null;
  view: ViewGeometry;
}) {
  const { pageW, pageH } = view;
  const items: { name: string; at: Pt }[] = [];
  if (cutout) items.push({ name: 'cutout', at: cutout });
  if (show?.image && panel.image) {
    const { centre, knob } = imageHandlePoints(panel.points, panel.image, pageW, pageH);
    items.push({ name: 'image-centre', at: centre }, { name: 'image-rotation', at: knob });
  }
  if (show?.frame) {
    const h = resizeHandlePoints(panel.points, pageW, pageH);
    for (const k of RESIZE_HANDLES) items.push({ name: k, at: h[k] });
    items.push({ name: 'knob', at: knobPoint(panel.points, pageW, pageH) });
  }
  if (show?.vertices) {
    const n = panel.points.length / 2;
    for (let i = 0; i < n; i++) {
      const m = edgeMidpoint(panel.points, i);
      items.push({ name: `vertex-${i}`, at: { x: panel.points[2 * i] * pageW, y: panel.points[2 * i + 1] * pageH } });
      items.push({ name: `edge-${i}`, at: { x: m.x * pageW, y: m.y * pageH } });
    }
  }
  return (
    <li
      data-panel-id={panel.id}
      data-panel={JSON.stringify({
        points: panel.points,
        x: panel.x,
        y: panel.y,
        rotation: panel.rotation,
        image: panel.image && {
          offsetX: panel.image.offsetX,
          offsetY: panel.image.offsetY,
          rotation: panel.image.rotation,
        },
        strokes: (panel.popoutBrushStrokes ?? []).map((s) => ({ points: s.points, radiusNorm: s.radiusNorm })),
        cutout: panel.popoutOverlay && {
          offsetX: panel.popoutOverlay.offsetX,
          offsetY: panel.popoutOverlay.offsetY,
          enabled: panel.popoutOverlay.enabled,
        },
      })}
    >
      {items.map(({ name, at }) => {
        const s = groupPointToStage(panel, view, at);
        return <span key={name} data-handle={name} data-at={`${s.x},${s.y}`} />;
      })}
    </li>
  );
}
