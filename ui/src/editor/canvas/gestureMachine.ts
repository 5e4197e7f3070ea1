// The canvas's pointer tools as a plain state machine. A gesture state is a record of its
// draft; its handlers are plain functions from (state, input, context) to the next state and the
// store commands to run, and a release answers the one command that commits the gesture. The
// canvas only feeds events in, runs the commands and draws the states. Thresholds, snapping
// and coordinate arithmetic stay in gestures.ts, viewGeometry.ts and zoom.ts.
//
//   idle ─┬─ middle press / Space + left press ─► panning
//         ├─ select tool, press on empty canvas ─► marquee
//         ├─ select tool, press on a draggable panel ─► pointing ─ 3 px ─► dragging
//         ├─ panel tool, press on empty canvas ─► drawingPanel
//         └─ knife tool, press anywhere ─► knife
//   every state ─ release ─► idle, with its one command
import { isPointInPanel } from '../../model/geometry/frame';
import { buildShapePolygon } from '../../model/geometry/shapes';
import type { SnapGuide } from '../../model/geometry/snap';
import type { Page, Panel } from '../../model/records';
import { selectSingle, toggleSelect } from '../actions/selection';
import type { DocumentState } from '../documentState';
import type { DocumentStore } from '../store';
import {
  dragCommit,
  dragDelta,
  dragStarted,
  dragTargets,
  knifeEnd,
  marqueeOutcome,
  movingPanels,
  panelBoxLargeEnough,
  panelPressAction,
  routePress,
  routeWheel,
  type Modifiers,
  type PressTarget,
} from './gestures';
import {
  brushTargetOf,
  endHandleGesture,
  followHandleGesture,
  HANDLE_GESTURE_LABELS,
  pressBrush,
  pressHandle,
  startPicturePan,
  type HandleGestureState,
  type HandleRef,
  type HandleStart,
} from './handleGestures';
import { pageToStage, stageToPage, type Pt, type ViewGeometry } from './viewGeometry';
import { imageWheelFactor, wheelStepsIn, zoomAboutPointer } from './zoom';

// ---- commands ------------------------------------------------------------------------------

type CommandName =
  | 'setPan'
  | 'setViewport'
  | 'clearSelection'
  | 'setSelection'
  | 'selectSingle'
  | 'toggleSelect'
  | 'setEditingPanelId'
  | 'addPanel'
  | 'slicePanelsByKnife'
  | 'movePanelsDelta'
  | 'duplicatePanelsAtDelta'
  | 'zoomPanelImageByWheel'
  | 'resizePanelGeometry'
  | 'updateSelectedPanelsTransform'
  | 'updatePanelPoints'
  | 'updatePanelImageTransform'
  | 'updatePanelPopoutOverlayTransform'
  | 'addPopoutBrushStroke'
  | 'erasePopoutBrushStrokesAt';

/** One document-store action with its arguments, as the machine asks for it. */
export type CanvasCommand = { [K in CommandName]: { action: K; args: Parameters<DocumentStore[K]> } }[CommandName];

const command = <K extends CommandName>(action: K, ...args: Parameters<DocumentStore[K]>) =>
  ({ action, args }) as CanvasCommand;

export function runCanvasCommand(store: Pick<DocumentStore, CommandName>, c: CanvasCommand): void {
  (store[c.action] as (...args: unknown[]) => unknown)(...c.args);
}

// ---- states --------------------------------------------------------------------------------

/** A draft spanned from the press (x1, y1) to the pointer (x2, y2). */
interface Span {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export type GestureState =
  | { kind: 'idle' }
  | { kind: 'panning'; startClientX: number; startClientY: number; startPanX: number; startPanY: number }
  /** Stage px. */
  | ({ kind: 'marquee' } & Span)
  /** Page-normalised. */
  | ({ kind: 'drawingPanel' } & Span)
  /** Page-normalised. */
  | ({ kind: 'knife' } & Span)
  /** A press on a draggable panel that has not moved 3 px yet. */
  | { kind: 'pointing'; leaderId: string; startClientX: number; startClientY: number }
  | {
      kind: 'dragging';
      leaderId: string;
      startClientX: number;
      startClientY: number;
      targetIds: string[];
      altDuplicate: boolean;
      /** Page-normalised delta, snapped. */
      dx: number;
      dy: number;
      guides: SnapGuide[];
    }
  | HandleGestureState;

type Kind = GestureState['kind'];
type StateOf<K extends Kind> = Extract<GestureState, { kind: K }>;

export const IDLE: GestureState = { kind: 'idle' };

/** The running gesture and the Space flag, which outlives gestures. */
export interface CanvasMachine {
  gesture: GestureState;
  spaceHeld: boolean;
}

export const initialMachine: CanvasMachine = { gesture: IDLE, spaceHeld: false };

// ---- inputs --------------------------------------------------------------------------------

/** What the machine reads besides its own state, taken fresh at every event. */
export interface GestureContext {
  /** The document store as it is now. */
  doc: DocumentState;
  /** The canvas as last drawn. */
  view: ViewGeometry;
  page: Page;
  visiblePanels: readonly Panel[];
  lockedIds: ReadonlySet<string>;
  smartSnap: boolean;
  defaultGutterMm: number;
  /** Corner handles keep the proportions unless Shift is held. */
  proportionalCornerScale?: boolean;
}

export interface PointerInput {
  client: Pt;
  stage: Pt;
  mods: Modifiers;
}

export interface PressInput extends PointerInput {
  button: number;
  target: PressTarget;
  /** The panel pressed, when the target is a panel. */
  panelId: string | null;
  /** The handle pressed, when the target is a handle. */
  handle?: HandleRef | null;
}

export interface KeyInput {
  code: string;
  down: boolean;
  /** The key went to a text field, a select box or an editable element. */
  typing: boolean;
}

interface StateContext extends GestureContext {
  spaceHeld: boolean;
}

interface Transition {
  state: GestureState;
  commands: CanvasCommand[];
  /** The canvas took the press: no default action, and the pointer is captured. */
  taken?: boolean;
}

interface StateHandlers<S extends GestureState> {
  onPointerDown(s: S, p: PressInput, ctx: StateContext): Transition;
  onPointerMove(s: S, p: PointerInput, ctx: StateContext): Transition;
  /** The one command that commits the gesture; the state afterwards is always idle. */
  onPointerUp(s: S, p: PointerInput, ctx: StateContext): CanvasCommand | null;
  onKey(s: S, k: KeyInput): Transition;
  /** The window lost focus. */
  onCancel(s: S): GestureState;
}

const stay = (state: GestureState): Transition => ({ state, commands: [] });

/** A running gesture ignores further presses and keys, and lasts through a loss of focus. */
const running = {
  onPointerDown: stay,
  onKey: stay,
  onCancel: (s: GestureState) => s,
};

const spanAt = (at: Pt): Span => ({ x1: at.x, y1: at.y, x2: at.x, y2: at.y });

const PRESS_SELECTION = { toggleSelect, selectSingle };

/** A press on a panel with the select tool: the selection changes now; a drag may follow. */
function pressPanel(panelId: string, p: PressInput, ctx: StateContext): Transition {
  const { doc } = ctx;
  const act = panelPressAction(doc.selectedIds.includes(panelId), p.mods);
  const change = act === 'keep' ? null : act === 'toggle' ? 'toggleSelect' : 'selectSingle';
  // Whether it may be dragged depends on the selection the store is about to hold; the store
  // runs these same pure actions.
  const after = change ? PRESS_SELECTION[change](doc, panelId) : doc;
  const single = after.selectedIds.length === 1 && after.selectedIds[0] === panelId;
  const framing = after.imageFramingMode && single && Boolean(ctx.page.panels.find((q) => q.id === panelId)?.image);
  const locked = ctx.lockedIds.has(panelId);
  const draggable = !locked && after.editingPanelId !== panelId && !after.popoutBrushMode && !framing;
  // In framing mode a press on the panel already held alone moves its picture instead.
  const pan = framing && !locked && act === 'keep' && after.editingPanelId !== panelId;
  const panel = ctx.page.panels.find((q) => q.id === panelId);
  const state: GestureState = draggable
    ? { kind: 'pointing', leaderId: panelId, startClientX: p.client.x, startClientY: p.client.y }
    : (pan && panel && startPicturePan(panel, 'image', p, ctx)) || IDLE;
  return { state, commands: change ? [command(change, panelId)] : [], taken: true };
}

function followDrag(s: StateOf<'dragging'>, p: PointerInput, ctx: StateContext): StateOf<'dragging'> {
  const moving = movingPanels(ctx.visiblePanels, s.targetIds, ctx.lockedIds, s.altDuplicate);
  const d = dragDelta(
    p.client.x - s.startClientX,
    p.client.y - s.startClientY,
    ctx.view,
    moving,
    ctx.visiblePanels,
    s.altDuplicate,
    ctx.smartSnap,
    ctx.page,
    ctx.defaultGutterMm,
  );
  return { ...s, dx: d.dx, dy: d.dy, guides: d.guides };
}

const handleStateHandlers = {
  ...running,
  onPointerMove: (s: HandleGestureState, p: PointerInput, ctx: StateContext) => followHandleGesture(s, p, ctx),
  onPointerUp: (s: HandleGestureState, _p: PointerInput, ctx: StateContext) => endHandleGesture(s, ctx),
};

const started = (s: GestureState, h: HandleStart): Transition => ({
  state: h.state ?? s,
  commands: h.commands,
  taken: true,
});

const STATES: { [K in Kind]: StateHandlers<StateOf<K>> } = {
  idle: {
    onPointerDown(s, p, ctx) {
      // Handles come first, whatever the tool; Space and the middle button still pan.
      if (p.handle && !ctx.spaceHeld && p.button !== 1) {
        const h = pressHandle(p.handle, p, ctx);
        if (h) return started(s, h);
      }
      const brushTarget = brushTargetOf(ctx);
      const route = routePress({
        button: p.button,
        spaceHeld: ctx.spaceHeld,
        panning: false,
        tool: ctx.doc.activeTool,
        target: p.target,
        pageLocked: Boolean(ctx.page.locked),
        brushTarget: brushTarget !== null,
      });
      switch (route) {
        case 'none':
        case 'handle':
          return stay(s);
        case 'brush':
          return brushTarget ? started(s, pressBrush(brushTarget, p, ctx)) : stay(s);
        case 'pan':
          return {
            state: {
              kind: 'panning',
              startClientX: p.client.x,
              startClientY: p.client.y,
              startPanX: ctx.doc.panX,
              startPanY: ctx.doc.panY,
            },
            commands: [],
            taken: true,
          };
        case 'marquee':
          return { state: { kind: 'marquee', ...spanAt(p.stage) }, commands: [], taken: true };
        case 'panel-box':
          return {
            state: { kind: 'drawingPanel', ...spanAt(stageToPage(ctx.view, p.stage.x, p.stage.y)) },
            commands: [],
            taken: true,
          };
        case 'knife':
          return {
            state: { kind: 'knife', ...spanAt(stageToPage(ctx.view, p.stage.x, p.stage.y)) },
            commands: [],
            taken: true,
          };
        case 'panel':
          return p.panelId ? pressPanel(p.panelId, p, ctx) : { state: s, commands: [], taken: true };
      }
    },
    onPointerMove: stay,
    onPointerUp: () => null,
    onKey: stay,
    onCancel: (s) => s,
  },

  panning: {
    ...running,
    onPointerMove: (s, p) => ({
      state: s,
      commands: [
        command('setPan', s.startPanX + (p.client.x - s.startClientX), s.startPanY + (p.client.y - s.startClientY)),
      ],
    }),
    onPointerUp: () => null,
    onCancel: () => IDLE,
  },

  marquee: {
    ...running,
    onPointerMove: (s, p) => stay({ ...s, x2: p.stage.x, y2: p.stage.y }),
    onPointerUp(s, p, ctx) {
      const out = marqueeOutcome(s, p.mods, ctx.view, ctx.visiblePanels, ctx.doc.selectedIds);
      if (out.kind === 'clear') return command('clearSelection');
      return out.kind === 'select' ? command('setSelection', out.ids) : null;
    },
  },

  drawingPanel: {
    ...running,
    onPointerMove(s, p, ctx) {
      const n = stageToPage(ctx.view, p.stage.x, p.stage.y);
      return stay({ ...s, x2: n.x, y2: n.y });
    },
    onPointerUp: (s, _p, ctx) =>
      panelBoxLargeEnough(s.x1, s.y1, s.x2, s.y2)
        ? command('addPanel', buildShapePolygon(ctx.doc.panelShape, s.x1, s.y1, s.x2, s.y2))
        : null,
  },

  knife: {
    ...running,
    onPointerMove(s, p, ctx) {
      // Shift's 15-degree steps are taken on screen, so they are true on paper.
      const start = pageToStage(ctx.view, s.x1, s.y1);
      const snapped = knifeEnd(start, p.stage, p.mods.shift);
      const end = stageToPage(ctx.view, snapped.x, snapped.y);
      return stay({ ...s, x2: end.x, y2: end.y });
    },
    onPointerUp: (s, _p, ctx) =>
      command('slicePanelsByKnife', { x: s.x1, y: s.y1 }, { x: s.x2, y: s.y2 }, ctx.defaultGutterMm),
  },

  pointing: {
    ...running,
    onPointerMove(s, p, ctx) {
      if (!dragStarted(p.client.x - s.startClientX, p.client.y - s.startClientY)) return stay(s);
      const picked = dragTargets(s.leaderId, ctx.doc.selectedIds);
      const dragging = followDrag(
        { ...s, kind: 'dragging', targetIds: picked.ids, altDuplicate: p.mods.alt, dx: 0, dy: 0, guides: [] },
        p,
        ctx,
      );
      return { state: dragging, commands: picked.selectLeader ? [command('selectSingle', s.leaderId)] : [] };
    },
    onPointerUp: () => null,
  },

  dragging: {
    ...running,
    onPointerMove: (s, p, ctx) => stay(followDrag(s, p, ctx)),
    onPointerUp(s) {
      const c = dragCommit(s.dx, s.dy, s.altDuplicate);
      if (c.kind === 'move') return command('movePanelsDelta', s.targetIds, c.dx, c.dy);
      return c.kind === 'duplicate' ? command('duplicatePanelsAtDelta', s.targetIds, c.dx, c.dy) : null;
    },
  },

  resizing: handleStateHandlers,
  rotatingPanel: handleStateHandlers,
  panningPicture: handleStateHandlers,
  rotatingPicture: handleStateHandlers,
  movingVertex: handleStateHandlers,
  brushing: handleStateHandlers,
  erasing: handleStateHandlers,
};

const handlersOf = <S extends GestureState>(s: S) => STATES[s.kind] as unknown as StateHandlers<S>;

// ---- the machine ---------------------------------------------------------------------------

export interface Step {
  machine: CanvasMachine;
  commands: readonly CanvasCommand[];
}

/** Keeps the machine object when nothing changed, so the canvas draws nothing new. */
function advance(m: CanvasMachine, t: Transition): Step {
  return { machine: t.state === m.gesture ? m : { ...m, gesture: t.state }, commands: t.commands };
}

/** A press on the stage. */
export function start(m: CanvasMachine, p: PressInput, ctx: GestureContext): Step & { taken: boolean } {
  const t = handlersOf(m.gesture).onPointerDown(m.gesture, p, { ...ctx, spaceHeld: m.spaceHeld });
  return { ...advance(m, t), taken: Boolean(t.taken) };
}

/** The pointer moved anywhere in the window while a gesture runs. */
export function move(m: CanvasMachine, p: PointerInput, ctx: GestureContext): Step {
  return advance(m, handlersOf(m.gesture).onPointerMove(m.gesture, p, { ...ctx, spaceHeld: m.spaceHeld }));
}

/**
 * The button was released anywhere (or a move came with no button held). The canvas first
 * moves the machine to the release point, then releases it there.
 */
export function release(
  m: CanvasMachine,
  p: PointerInput,
  ctx: GestureContext,
): { machine: CanvasMachine; command: CanvasCommand | null } {
  const c = handlersOf(m.gesture).onPointerUp(m.gesture, p, { ...ctx, spaceHeld: m.spaceHeld });
  return { machine: m.gesture === IDLE ? m : { ...m, gesture: IDLE }, command: c };
}

/** A key went down or up anywhere. `handled` asks the canvas to suppress its default action. */
export function key(m: CanvasMachine, k: KeyInput): Step & { handled: boolean } {
  let next = m;
  let handled = false;
  if (k.code === 'Space' && !(k.down && k.typing)) {
    handled = k.down;
    if (m.spaceHeld !== k.down) next = { ...m, spaceHeld: k.down };
  }
  const t = handlersOf(next.gesture).onKey(next.gesture, k);
  return { ...advance(next, t), handled };
}

/** The window lost focus: Space counts as released and a view pan ends without a commit. */
export function cancel(m: CanvasMachine): CanvasMachine {
  const gesture = handlersOf(m.gesture).onCancel(m.gesture);
  return gesture === m.gesture && !m.spaceHeld ? m : { gesture, spaceHeld: false };
}

/** A double click: vertex editing of an unlocked panel, with the select tool and no Space. */
export function doubleClick(
  m: CanvasMachine,
  target: PressTarget,
  panelId: string | null,
  ctx: GestureContext,
): CanvasCommand | null {
  if (target !== 'panel' || !panelId || ctx.doc.activeTool !== 'select' || m.spaceHeld || ctx.lockedIds.has(panelId))
    return null;
  return command('setEditingPanelId', panelId);
}

/** One wheel event over the stage: a panel's picture zooms, or with Ctrl/Cmd the view. */
export function wheel(stage: Pt, deltaY: number, ctrlOrMeta: boolean, ctx: GestureContext): CanvasCommand | null {
  const n = stageToPage(ctx.view, stage.x, stage.y);
  const top = ctx.visiblePanels.findLast((p) => isPointInPanel(p, n.x, n.y, ctx.view.aspect)) ?? null;
  const route = routeWheel(
    top && { id: top.id, hasImage: Boolean(top.image), locked: ctx.lockedIds.has(top.id) },
    ctrlOrMeta,
  );
  const stepIn = wheelStepsIn(deltaY);
  if (route.kind === 'image') return command('zoomPanelImageByWheel', route.panelId, imageWheelFactor(stepIn));
  if (route.kind !== 'zoom') return null;
  const next = zoomAboutPointer(ctx.view, ctx.doc.zoom, stage.x, stage.y, stepIn);
  return next ? command('setViewport', next.zoom, next.panX, next.panY) : null;
}

/** The running gesture as the stage's data-gesture attribute names it. */
export function gestureLabel(g: GestureState): string {
  const labels: Record<Kind, string> = {
    idle: 'none',
    panning: 'pan',
    marquee: 'marquee',
    drawingPanel: 'panel-box',
    knife: 'knife',
    pointing: 'press',
    dragging: 'drag',
    ...HANDLE_GESTURE_LABELS,
  };
  return labels[g.kind];
}
