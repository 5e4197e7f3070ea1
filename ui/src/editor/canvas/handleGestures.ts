// The gestures the handles start, and the pop-out brush, as states of the canvas's gesture
// machine (gestureMachine.ts wires them in). Each keeps its draft in the state and commits one
// store action at the release; the eraser alone writes at every step. A gesture that never
// moved commits nothing, so a stray click on a handle leaves no undo step.
import type { Panel, PanelImage, PopoutOverlay } from '../../model/records';
import type { DocumentStore } from '../store';
import type { CanvasCommand, GestureContext, PointerInput, PressInput } from './gestureMachine';
import { dragStarted } from './gestures';
import {
  extendStroke,
  imageHandlePoints,
  insertVertex,
  keepPlaced,
  moveVertex,
  panelCentreOnStage,
  panOffsets,
  pictureBox,
  pointerAngle,
  removeVertex,
  resizeTo,
  type PlacedGeometry,
  type ResizeHandle,
} from './handles';
import { stageToPanelLocal, type Pt } from './viewGeometry';

/** What a press on a handle names, as the handle's node carries it. */
export type HandleRef =
  | { kind: 'resize'; panelId: string; handle: ResizeHandle }
  | { kind: 'knob'; panelId: string }
  | { kind: 'image-centre'; panelId: string }
  | { kind: 'image-rotation'; panelId: string }
  | { kind: 'cutout'; panelId: string }
  | { kind: 'vertex'; panelId: string; index: number }
  | { kind: 'edge'; panelId: string; index: number };

type Geometry = Pick<Panel, 'points' | 'x' | 'y' | 'rotation'>;

interface Pressed {
  panelId: string;
  startClientX: number;
  startClientY: number;
  /** The pointer has left the press point (resize, pans) or passed 3 px (drags). */
  moved: boolean;
}

export type HandleGestureState =
  | ({ kind: 'resizing'; handle: ResizeHandle; initial: Geometry; draft: PlacedGeometry | null } & Pressed)
  | ({ kind: 'rotatingPanel'; angle: number | null } & Pressed)
  | ({
      kind: 'panningPicture';
      target: 'image' | 'cutout';
      startOffsetX: number;
      startOffsetY: number;
      panelRotation: number;
      boxW: number;
      boxH: number;
      offsetX: number;
      offsetY: number;
    } & Pressed)
  | ({ kind: 'rotatingPicture'; initial: Geometry; picture: PictureFields; rotation: number | null } & Pressed)
  | ({ kind: 'movingVertex'; index: number; initial: Geometry; pressLocal: Pt; draft: PlacedGeometry | null } & Pressed)
  | { kind: 'brushing'; panelId: string; points: readonly number[]; radiusNorm: number }
  | { kind: 'erasing'; panelId: string };

type PictureFields = Pick<PanelImage, 'offsetX' | 'offsetY' | 'rotation'>;
type HandleKind = HandleGestureState['kind'];
type StateOf<K extends HandleKind> = Extract<HandleGestureState, { kind: K }>;

type Commands = CanvasCommand[];
type Names = CanvasCommand['action'];
const command = <K extends Names>(action: K, ...args: Parameters<DocumentStore[K]>) =>
  ({ action, args }) as unknown as CanvasCommand;

/** A handle press or brush press the handle gestures take: the next state and its commands. */
export interface HandleStart {
  state: HandleGestureState | null;
  commands: Commands;
}

const panelOf = (ctx: GestureContext, id: string) => ctx.page.panels.find((p) => p.id === id);
const geometryOf = (p: Panel): Geometry => ({ points: p.points.slice(), x: p.x, y: p.y, rotation: p.rotation });
const pressed = (panelId: string, p: PressInput): Pressed => ({
  panelId,
  startClientX: p.client.x,
  startClientY: p.client.y,
  moved: false,
});

/** Vertex edits keep the rest of the panel in place; a pure point change when the box stays. */
function geometryCommand(panel: Panel, g: PlacedGeometry): CanvasCommand {
  return g.x === panel.x && g.y === panel.y
    ? command('updatePanelPoints', panel.id, g.points)
    : command('resizePanelGeometry', panel.id, g.points, g.x, g.y);
}

function pictureOf(panel: Panel, target: 'image' | 'cutout'): PanelImage | PopoutOverlay | null | undefined {
  return target === 'image' ? panel.image : panel.popoutOverlay;
}

/** A picture pan of the image or the cut-out, from the offsets stored at the press. */
export function startPicturePan(
  panel: Panel,
  target: 'image' | 'cutout',
  p: PressInput,
  ctx: GestureContext,
): HandleGestureState | null {
  const picture = pictureOf(panel, target);
  if (!picture) return null;
  const { boxW, boxH } = pictureBox(panel.points, ctx.view.pageW, ctx.view.pageH);
  return {
    kind: 'panningPicture',
    target,
    ...pressed(panel.id, p),
    startOffsetX: picture.offsetX,
    startOffsetY: picture.offsetY,
    panelRotation: panel.rotation,
    boxW,
    boxH,
    offsetX: picture.offsetX,
    offsetY: picture.offsetY,
  };
}

/**
 * A press on a handle. Edge handles take any button; a vertex handle takes the right button
 * or Alt as a removal; the rest take the left button only. Null leaves the press to routing.
 */
export function pressHandle(h: HandleRef, p: PressInput, ctx: GestureContext): HandleStart | null {
  const panel = panelOf(ctx, h.panelId);
  if (!panel) return null;
  const left = p.button === 0;
  switch (h.kind) {
    case 'edge':
      if (p.button !== 0 && p.button !== 2) return null;
      return { state: null, commands: [command('updatePanelPoints', panel.id, insertVertex(panel.points, h.index))] };
    case 'vertex': {
      if (p.button === 2 || (left && p.mods.alt)) {
        const points = removeVertex(panel.points, h.index);
        return {
          state: null,
          commands: points ? [geometryCommand(panel, keepPlaced(panel, points, ctx.view.aspect))] : [],
        };
      }
      if (!left) return null;
      const initial = geometryOf(panel);
      const pressLocal = stageToPanelLocal(ctx.view, initial, p.stage.x, p.stage.y);
      return {
        state: { kind: 'movingVertex', ...pressed(panel.id, p), index: h.index, initial, pressLocal, draft: null },
        commands: [],
      };
    }
  }
  if (!left) return null;
  switch (h.kind) {
    case 'resize':
      return {
        state: { kind: 'resizing', ...pressed(panel.id, p), handle: h.handle, initial: geometryOf(panel), draft: null },
        commands: [],
      };
    case 'knob':
      return { state: { kind: 'rotatingPanel', ...pressed(panel.id, p), angle: null }, commands: [] };
    case 'image-centre':
    case 'cutout':
      return { state: startPicturePan(panel, h.kind === 'cutout' ? 'cutout' : 'image', p, ctx), commands: [] };
    case 'image-rotation':
      return panel.image
        ? {
            state: {
              kind: 'rotatingPicture',
              ...pressed(panel.id, p),
              initial: geometryOf(panel),
              picture: { offsetX: panel.image.offsetX, offsetY: panel.image.offsetY, rotation: panel.image.rotation },
              rotation: null,
            },
            commands: [],
          }
        : null;
  }
}

/** The panel the pop-out brush paints on: brush mode with one visible selected panel that has a picture. */
export function brushTargetOf(ctx: {
  doc: Pick<GestureContext['doc'], 'popoutBrushMode' | 'selectedIds'>;
  visiblePanels: readonly Panel[];
}): Panel | null {
  if (!ctx.doc.popoutBrushMode) return null;
  const selected = new Set(ctx.doc.selectedIds);
  const shown = ctx.visiblePanels.filter((p) => selected.has(p.id));
  return shown.length === 1 && shown[0].image ? shown[0] : null;
}

/** A press routed to the brush: a stroke, or the eraser's first step. A locked target takes it and does nothing. */
export function pressBrush(target: Panel, p: PressInput, ctx: GestureContext): HandleStart {
  if (ctx.lockedIds.has(target.id)) return { state: null, commands: [] };
  const l = stageToPanelLocal(ctx.view, target, p.stage.x, p.stage.y);
  const size = ctx.doc.popoutBrushSizeNorm;
  if (ctx.doc.popoutBrushEraser)
    return {
      state: { kind: 'erasing', panelId: target.id },
      commands: [command('erasePopoutBrushStrokesAt', target.id, l.x, l.y, size)],
    };
  return { state: { kind: 'brushing', panelId: target.id, points: [l.x, l.y], radiusNorm: size }, commands: [] };
}

// ---- following and ending ------------------------------------------------------------------------

interface Handlers<S extends HandleGestureState> {
  move(s: S, p: PointerInput, ctx: GestureContext): { state: S; commands: Commands };
  release(s: S, ctx: GestureContext): CanvasCommand | null;
}

const stay = <S>(state: S) => ({ state, commands: [] as Commands });
const overStage = (p: PointerInput, ctx: GestureContext) =>
  p.stage.x >= 0 && p.stage.y >= 0 && p.stage.x <= ctx.view.stageWidth && p.stage.y <= ctx.view.stageHeight;
const left = (s: Pressed, p: PointerInput) => p.client.x !== s.startClientX || p.client.y !== s.startClientY;
const passed3px = (s: Pressed, p: PointerInput) =>
  s.moved || dragStarted(p.client.x - s.startClientX, p.client.y - s.startClientY);

const HANDLERS: { [K in HandleKind]: Handlers<StateOf<K>> } = {
  resizing: {
    move(s, p, ctx) {
      if (!s.moved && !left(s, p)) return stay(s);
      const local = stageToPanelLocal(ctx.view, s.initial, p.stage.x, p.stage.y);
      const draft = resizeTo(s.initial, s.handle, local, p.mods, ctx.proportionalCornerScale ?? false, ctx.view.aspect);
      return stay({ ...s, moved: true, draft });
    },
    release: (s) => (s.draft ? command('resizePanelGeometry', s.panelId, s.draft.points, s.draft.x, s.draft.y) : null),
  },

  rotatingPanel: {
    move(s, p, ctx) {
      if (!passed3px(s, p)) return stay(s);
      const panel = panelOf(ctx, s.panelId);
      if (!panel) return stay(s);
      return stay({
        ...s,
        moved: true,
        angle: pointerAngle(panelCentreOnStage(panel, ctx.view), p.stage, p.mods.shift),
      });
    },
    release: (s) => (s.angle === null ? null : command('updateSelectedPanelsTransform', { rotation: s.angle })),
  },

  panningPicture: {
    move(s, p) {
      if (!s.moved && !left(s, p)) return stay(s);
      const o = panOffsets(
        { offsetX: s.startOffsetX, offsetY: s.startOffsetY },
        p.client.x - s.startClientX,
        p.client.y - s.startClientY,
        s.panelRotation,
        s.boxW,
        s.boxH,
      );
      return stay({ ...s, moved: true, ...o });
    },
    release(s) {
      if (!s.moved) return null;
      const patch = { offsetX: s.offsetX, offsetY: s.offsetY };
      return s.target === 'image'
        ? command('updatePanelImageTransform', s.panelId, patch)
        : command('updatePanelPopoutOverlayTransform', s.panelId, patch);
    },
  },

  rotatingPicture: {
    move(s, p, ctx) {
      if (!passed3px(s, p)) return stay(s);
      const { pageW, pageH } = ctx.view;
      const local = stageToPanelLocal(ctx.view, s.initial, p.stage.x, p.stage.y);
      const { centre } = imageHandlePoints(s.initial.points, s.picture, pageW, pageH);
      const rotation = pointerAngle(centre, { x: local.x * pageW, y: local.y * pageH }, p.mods.shift);
      return stay({ ...s, moved: true, rotation });
    },
    release: (s) =>
      s.rotation === null ? null : command('updatePanelImageTransform', s.panelId, { rotation: s.rotation }),
  },

  movingVertex: {
    move(s, p, ctx) {
      if (!passed3px(s, p)) return stay(s);
      const l = stageToPanelLocal(ctx.view, s.initial, p.stage.x, p.stage.y);
      const d = { x: l.x - s.pressLocal.x, y: l.y - s.pressLocal.y };
      return stay({ ...s, moved: true, draft: moveVertex(s.initial, s.index, d, ctx.view.aspect) });
    },
    release(s, ctx) {
      const panel = panelOf(ctx, s.panelId);
      return s.draft && panel ? geometryCommand({ ...panel, ...s.initial }, s.draft) : null;
    },
  },

  brushing: {
    move(s, p, ctx) {
      const panel = panelOf(ctx, s.panelId);
      if (!panel || !overStage(p, ctx)) return stay(s);
      const points = extendStroke(
        s.points,
        stageToPanelLocal(ctx.view, panel, p.stage.x, p.stage.y),
        s.radiusNorm,
        ctx.view.aspect,
      );
      return stay(points === s.points ? s : { ...s, points });
    },
    release: (s) =>
      command('addPopoutBrushStroke', s.panelId, {
        id: `stroke-${Date.now()}`,
        points: s.points.slice(),
        radiusNorm: s.radiusNorm,
      }),
  },

  erasing: {
    move(s, p, ctx) {
      const panel = panelOf(ctx, s.panelId);
      if (!panel || !overStage(p, ctx)) return stay(s);
      const l = stageToPanelLocal(ctx.view, panel, p.stage.x, p.stage.y);
      return {
        state: s,
        commands: [command('erasePopoutBrushStrokesAt', s.panelId, l.x, l.y, ctx.doc.popoutBrushSizeNorm)],
      };
    },
    release: () => null,
  },
};

const handlersOf = <S extends HandleGestureState>(s: S) => HANDLERS[s.kind] as unknown as Handlers<S>;

export const HANDLE_KINDS: ReadonlySet<string> = new Set(Object.keys(HANDLERS));

export function isHandleGesture(s: { kind: string }): s is HandleGestureState {
  return HANDLE_KINDS.has(s.kind);
}

export function followHandleGesture(s: HandleGestureState, p: PointerInput, ctx: GestureContext) {
  return handlersOf(s).move(s, p, ctx);
}

export function endHandleGesture(s: HandleGestureState, ctx: GestureContext): CanvasCommand | null {
  return handlersOf(s).release(s, ctx);
}

/** The panel as the running gesture draws it, or the panel itself when the gesture leaves it be. */
export function draftedPanel(s: { kind: string }, panel: Panel): Panel {
  if (!isHandleGesture(s) || s.panelId !== panel.id) return panel;
  switch (s.kind) {
    case 'resizing':
    case 'movingVertex':
      return s.draft ? { ...panel, ...s.draft } : panel;
    case 'rotatingPanel':
      return s.angle === null ? panel : { ...panel, rotation: s.angle };
    case 'panningPicture': {
      if (!s.moved) return panel;
      const o = { offsetX: s.offsetX, offsetY: s.offsetY };
      if (s.target === 'image') return panel.image ? { ...panel, image: { ...panel.image, ...o } } : panel;
      return panel.popoutOverlay ? { ...panel, popoutOverlay: { ...panel.popoutOverlay, ...o } } : panel;
    }
    case 'rotatingPicture':
      return s.rotation !== null && panel.image ? { ...panel, image: { ...panel.image, rotation: s.rotation } } : panel;
    default:
      return panel;
  }
}

/** The panel the running handle gesture changes, or null. */
export function gesturePanelId(s: { kind: string }): string | null {
  return isHandleGesture(s) ? s.panelId : null;
}

/** The stroke being painted, with the panel it belongs to. */
export function strokeDraft(s: {
  kind: string;
}): { panelId: string; points: readonly number[]; radiusNorm: number } | null {
  return s.kind === 'brushing' ? (s as StateOf<'brushing'>) : null;
}

/** A label for the stage's data-gesture attribute. */
export const HANDLE_GESTURE_LABELS: Record<HandleKind, string> = {
  resizing: 'resize',
  rotatingPanel: 'rotate',
  panningPicture: 'image-pan',
  rotatingPicture: 'image-rotate',
  movingVertex: 'vertex',
  brushing: 'brush',
  erasing: 'erase',
};
