import { afterEach, describe, expect, it } from 'vitest';
import { panelFrameToPage, placedPanelPoints } from '../../model/geometry/frame';
import { isItemLocked, isItemVisible } from '../../model/groups';
import type { Page, Panel } from '../../model/records';
import { image, page as makePage, panel } from '../../model/testing/fixtures';
import type { DocumentState } from '../documentState';
import { useDocumentStore } from '../store';
import { stateWith } from '../testing/actionCases';
import {
  IDLE,
  move,
  release,
  runCanvasCommand,
  start,
  type CanvasCommand,
  type CanvasMachine,
  type GestureContext,
  type PointerInput,
  type PressInput,
} from './gestureMachine';
import type { Modifiers } from './gestures';
import { draftedPanel, type HandleRef } from './handleGestures';
import { resizeHandlePoints } from './handles';
import { computeView, pageToStage } from './viewGeometry';

const overlay = {
  src: 'data:image/png;base64,BBBB',
  name: 'cut.png',
  naturalWidth: 100,
  naturalHeight: 100,
  enabled: true,
  offsetX: 0,
  offsetY: 0,
  scale: 1,
  rotation: 0,
  flipX: false,
  flipY: false,
};
function fixture(extra: Partial<Page> = {}): Page {
  return makePage(
    'pg',
    [
      panel('r', [0.2, 0.3, 0.3, 0.2], { rotation: 30, x: 0.03, image: image(), popoutOverlay: overlay }),
      panel('t', [0.1, 0.7, 0.2, 0.2], { points: [0.1, 0.7, 0.3, 0.7, 0.2, 0.9] }),
      panel('lk', [0.6, 0.7, 0.2, 0.2], { image: image(), locked: true }),
      // A pentagon whose rightmost vertex alone sets the box's right side.
      panel('q', { points: [0.6, 0.1, 0.8, 0.1, 0.9, 0.2, 0.8, 0.3, 0.6, 0.3], rotation: -40 }),
    ],
    extra,
  );
}

const view = computeView(1000, 800, fixture(), 1, 0, 0);
const none: Modifiers = { shift: false, ctrl: false, meta: false, alt: false };
const OFFSET = { x: 40, y: 30 };

function contextOf(doc: DocumentState): GestureContext {
  const page = doc.pages[0];
  return {
    doc,
    view,
    page,
    visiblePanels: page.panels.filter((p) => isItemVisible(page, p.id)),
    lockedIds: new Set(page.panels.filter((p) => isItemLocked(page, p.id)).map((p) => p.id)),
    smartSnap: false,
    defaultGutterMm: 4,
  };
}

const stageAt = (x: number, y: number, mods: Partial<Modifiers> = {}): PointerInput => ({
  stage: { x, y },
  client: { x: x + OFFSET.x, y: y + OFFSET.y },
  mods: { ...none, ...mods },
});
const pageAt = (nx: number, ny: number) => {
  const s = pageToStage(view, nx, ny);
  return stageAt(s.x, s.y);
};
const pressOn = (p: PointerInput, handle: HandleRef | null, button = 0): PressInput => ({
  ...p,
  button,
  target: handle ? 'handle' : 'empty',
  panelId: null,
  handle,
});

const panelIn = (s: DocumentState, id: string) => s.pages[0].panels.find((p) => p.id === id)!;

/** Runs a whole gesture against the store: press, moves, release; answers every command. */
function gesture(pressed: PressInput, moves: PointerInput[], up: PointerInput = moves.at(-1) ?? pressed) {
  const out: CanvasCommand[] = [];
  const ctx = () => contextOf(useDocumentStore.getState());
  const runAll = (cs: readonly CanvasCommand[]) =>
    cs.forEach((c) => (out.push(c), runCanvasCommand(useDocumentStore.getState(), c)));
  const s = start({ gesture: IDLE, spaceHeld: false }, pressed, ctx());
  runAll(s.commands);
  let m: CanvasMachine = s.machine;
  const kind = m.gesture.kind;
  for (const p of [...moves, up]) {
    const step = move(m, p, ctx());
    runAll(step.commands);
    m = step.machine;
  }
  const r = release(m, up, ctx());
  if (r.command) runAll([r.command]);
  return { kind, commands: out, after: r.machine.gesture.kind };
}

const load = (fields: Partial<DocumentState> = {}, page = fixture()) =>
  useDocumentStore.setState(stateWith([page], fields));

afterEach(() => load());

describe('a press on a handle released where it was pressed commits nothing', () => {
  const r = fixture().panels[0];
  const centre = pageAt(0.36, 0.41);
  it.each([
    ['a resize handle', { kind: 'resize', panelId: 'r', handle: 'se' } as const, 'resizing', false],
    ['the rotation knob', { kind: 'knob', panelId: 'r' } as const, 'rotatingPanel', true],
    ['the image centre', { kind: 'image-centre', panelId: 'r' } as const, 'panningPicture', false],
    ['the image rotation handle', { kind: 'image-rotation', panelId: 'r' } as const, 'rotatingPicture', true],
    ['the cut-out handle', { kind: 'cutout', panelId: 'r' } as const, 'panningPicture', false],
    ['a vertex handle', { kind: 'vertex', panelId: 'r', index: 0 } as const, 'movingVertex', true],
  ])('%s', (_n, handle, kind, dragged) => {
    load({ selectedIds: ['r'] });
    // A move event at the press point is no movement; the dragged handles also wait for 3 px.
    const moves = dragged ? [centre, stageAt(centre.stage.x + 2, centre.stage.y - 2)] : [centre];
    const g = gesture(pressOn(centre, handle), moves);
    expect([g.kind, g.commands, g.after]).toEqual([kind, [], 'idle']);
    expect(useDocumentStore.getState().past).toEqual([]);
    expect(panelIn(useDocumentStore.getState(), 'r')).toEqual(r);
  });
});

describe('handle gestures commit one action at the release', () => {
  it('a resize follows the pointer and commits the last draft once', () => {
    load({ selectedIds: ['r'] });
    const r = fixture().panels[0];
    const h = resizeHandlePoints(r.points, 1, 1).se;
    const local = (dx: number, dy: number) => {
      // A frame point of the rotated panel, on the stage.
      const q = panelFrameToPage(r, h.x + dx, h.y + dy, view.aspect);
      return pageAt(q.x, q.y);
    };
    const g = gesture(pressOn(local(0, 0), { kind: 'resize', panelId: 'r', handle: 'se' }), [
      local(0.02, 0.01),
      local(0.05, 0.04),
    ]);
    expect(g.commands.map((c) => c.action)).toEqual(['resizePanelGeometry']);
    const after = panelIn(useDocumentStore.getState(), 'r');
    expect(after.points[4]).toBeCloseTo(0.55, 9);
    expect(after.points[5]).toBeCloseTo(0.54, 9);
    // The opposite corner stayed on the page.
    const [x0, y0] = placedPanelPoints(r, view.aspect);
    const [x1, y1] = placedPanelPoints(after, view.aspect);
    expect([x1 - x0, y1 - y0].map((v) => Math.abs(v) < 1e-12)).toEqual([true, true]);
    expect(useDocumentStore.getState().past).toHaveLength(1);
  });

  it('the knob with Shift commits a 15-degree step; the lower left is stored as -135', () => {
    load({ selectedIds: ['r'] });
    const r = fixture().panels[0];
    const c = pageToStage(view, 0.35 + r.x, 0.4 + r.y);
    const knob = stageAt(c.x, c.y - 60);
    const g = gesture(pressOn(knob, { kind: 'knob', panelId: 'r' }), [
      stageAt(c.x + 20, c.y - 50),
      stageAt(c.x - 50, c.y + 48, { shift: true }),
    ]);
    expect(g.commands).toEqual([{ action: 'updateSelectedPanelsTransform', args: [{ rotation: 225 }] }]);
    expect(panelIn(useDocumentStore.getState(), 'r').rotation).toBe(-135);
  });

  it('a vertex dragged on a rotated panel keeps the other vertices where they were on the page', () => {
    load({ editingPanelId: 'r' });
    const r = fixture().panels[0];
    const before = placedPanelPoints(r, view.aspect);
    const v1 = pageAt(before[2], before[3]);
    const to = stageAt(v1.stage.x + 40, v1.stage.y - 25);
    const g = gesture(pressOn(v1, { kind: 'vertex', panelId: 'r', index: 1 }), [to]);
    expect(g.commands.map((c) => c.action)).toEqual(['resizePanelGeometry']);
    const after = placedPanelPoints(panelIn(useDocumentStore.getState(), 'r'), view.aspect);
    for (const i of [0, 1, 4, 5, 6, 7]) expect(after[i]).toBeCloseTo(before[i], 12);
    expect(pageToStage(view, after[2], after[3]).x).toBeCloseTo(to.stage.x, 9);
    expect(pageToStage(view, after[2], after[3]).y).toBeCloseTo(to.stage.y, 9);
  });

  it.each([
    ['the right button on an edge inserts its midpoint after it', 't', { kind: 'edge', index: 0 }, 2, 4, [1, 0.2, 0.7]],
    ['the left button on the last edge appends', 't', { kind: 'edge', index: 2 }, 0, 4, [3, 0.15, 0.8]],
    ['the right button on a vertex of a pentagon removes it', 'q', { kind: 'vertex', index: 2 }, 2, 4, null],
    ['the right button on a triangle removes nothing', 't', { kind: 'vertex', index: 0 }, 2, 3, null],
    ['Alt and the left button on a triangle removes nothing', 't', { kind: 'vertex', index: 1, alt: true }, 0, 3, null],
  ] as const)('%s', (_n, id, h, button, vertices, inserted) => {
    load({ editingPanelId: id });
    const before = panelIn(useDocumentStore.getState(), id);
    const p = stageAt(300, 300, { alt: 'alt' in h });
    const g = gesture(pressOn(p, { kind: h.kind, panelId: id, index: h.index }, button), []);
    const after = panelIn(useDocumentStore.getState(), id);
    expect(after.points.length / 2).toBe(vertices);
    expect(g.commands.length).toBe(vertices === before.points.length / 2 ? 0 : 1);
    expect(useDocumentStore.getState().past).toHaveLength(g.commands.length);
    if (inserted) {
      const [i, x, y] = inserted;
      expect(after.points[2 * i]).toBeCloseTo(x, 12);
      expect(after.points[2 * i + 1]).toBeCloseTo(y, 12);
    }
    // A removal that shrinks the box of a rotated panel keeps the remaining vertices in place.
    if (id === 'q') {
      const kept = placedPanelPoints(after, view.aspect);
      const was = placedPanelPoints(before, view.aspect);
      [0, 1, 2, 3, 6, 7, 8, 9].forEach((i, k) => expect(kept[k]).toBeCloseTo(was[i], 12));
    }
  });

  it('a framing-mode drag on the selected panel moves only its picture, exactly with the pointer', () => {
    load({ selectedIds: ['r'], imageFramingMode: true });
    const from = pageAt(0.38, 0.4);
    const p: PressInput = { ...from, button: 0, target: 'panel', panelId: 'r' };
    const g = gesture(p, [stageAt(from.stage.x + 30, from.stage.y), stageAt(from.stage.x + 30, from.stage.y + 30)]);
    expect(g.kind).toBe('panningPicture');
    expect(g.commands.map((c) => c.action)).toEqual(['updatePanelImageTransform']);
    const after = panelIn(useDocumentStore.getState(), 'r');
    expect([after.x, after.y, after.points]).toEqual([0.03, 0, fixture().panels[0].points]);
    // 30 px right and 30 px down on screen, turned into the frame of a panel at 30 degrees.
    const t = Math.PI / 6;
    expect(after.image!.offsetX).toBeCloseTo((30 * Math.cos(t) + 30 * Math.sin(t)) / (0.3 * view.pageW), 4);
    expect(after.image!.offsetY).toBeCloseTo((-30 * Math.sin(t) + 30 * Math.cos(t)) / (0.2 * view.pageH), 4);
  });

  it('the picture pan draft is what the panel draws', () => {
    const r = fixture().panels[0];
    load({ selectedIds: ['r'] });
    const s = start(
      { gesture: IDLE, spaceHeld: false },
      pressOn(stageAt(400, 300), { kind: 'image-centre', panelId: 'r' }),
      contextOf(useDocumentStore.getState()),
    );
    const m = move(s.machine, stageAt(420, 300), contextOf(useDocumentStore.getState())).machine;
    const drawn: Panel = draftedPanel(m.gesture, r);
    expect(drawn.image!.offsetX).toBeGreaterThan(0);
    const other = fixture().panels[1];
    expect(draftedPanel(m.gesture, other)).toBe(other);
  });

  it('Space held turns a press on a handle into a view pan', () => {
    load({ selectedIds: ['r'] });
    const s = start(
      { gesture: IDLE, spaceHeld: true },
      pressOn(stageAt(400, 300), { kind: 'resize', panelId: 'r', handle: 'n' }),
      contextOf(useDocumentStore.getState()),
    );
    expect(s.machine.gesture.kind).toBe('panning');
  });
});

describe('the pop-out brush', () => {
  const inside = (k: number) => stageAt(380 + k * 6, 330);
  it('a stroke gathers points over the stage only and ends on a release outside it', () => {
    load({ selectedIds: ['r'], popoutBrushMode: true, popoutBrushSizeNorm: 0.02 });
    const moves = [inside(1), inside(2), inside(3), stageAt(-50, 330), stageAt(-80, 340)];
    const g = gesture(pressOn(inside(0), null), moves, stageAt(-90, 345));
    expect(g.kind).toBe('brushing');
    expect(g.commands.map((c) => c.action)).toEqual(['addPopoutBrushStroke']);
    const strokes = panelIn(useDocumentStore.getState(), 'r').popoutBrushStrokes!;
    expect(strokes).toHaveLength(1);
    // Nothing of the moves off the stage: the stroke stops at the last point over it.
    const xs = strokes[0].points.filter((_, i) => i % 2 === 0);
    expect(Math.min(...xs)).toBeGreaterThan(0.2);
    expect(strokes[0].radiusNorm).toBe(0.02);
    expect(useDocumentStore.getState().past).toHaveLength(1);
  });

  it('a press without movement stores a one-point dab', () => {
    load({ selectedIds: ['r'], popoutBrushMode: true });
    gesture(pressOn(inside(0), null), []);
    expect(panelIn(useDocumentStore.getState(), 'r').popoutBrushStrokes![0].points).toHaveLength(2);
  });

  it('the eraser writes at the press and at each move that reaches a stroke, one step each', () => {
    const strokes = [0, 1, 2].map((k) => ({ id: `s${k}`, points: [0.3 + k * 0.05, 0.35], radiusNorm: 0.005 }));
    const page = fixture();
    page.panels[0] = { ...page.panels[0], rotation: 0, x: 0, popoutBrushStrokes: strokes };
    load({ selectedIds: ['r'], popoutBrushMode: true, popoutBrushEraser: true, popoutBrushSizeNorm: 0.01 }, page);
    const over = (k: number) => pageAt(0.3 + k * 0.05, 0.35);
    const g = gesture(pressOn(over(0), null), [over(1), over(2)], stageAt(-20, -20));
    expect(g.kind).toBe('erasing');
    // The press and two moves over the stage; the release outside it erases nothing more.
    expect(g.commands.map((c) => c.action)).toEqual([
      'erasePopoutBrushStrokesAt',
      'erasePopoutBrushStrokesAt',
      'erasePopoutBrushStrokesAt',
    ]);
    expect(panelIn(useDocumentStore.getState(), 'r').popoutBrushStrokes).toEqual([]);
    expect(useDocumentStore.getState().past).toHaveLength(3);
  });

  it('a locked target takes the press and paints nothing', () => {
    load({ selectedIds: ['lk'], popoutBrushMode: true });
    const g = gesture(pressOn(pageAt(0.7, 0.8), null), [pageAt(0.72, 0.8)]);
    expect([g.kind, g.commands]).toEqual(['idle', []]);
  });
});
