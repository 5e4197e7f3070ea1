import { afterEach, describe, expect, it } from 'vitest';
import { buildShapePolygon } from '../../model/geometry/shapes';
import { isItemLocked, isItemVisible } from '../../model/groups';
import type { Page } from '../../model/records';
import { group, image, page as makePage, panel } from '../../model/testing/fixtures';
import type { DocumentState } from '../documentState';
import { useDocumentStore } from '../store';
import { stateWith } from '../testing/actionCases';
import {
  cancel,
  doubleClick,
  IDLE,
  initialMachine,
  key,
  move,
  release,
  runCanvasCommand,
  start,
  wheel,
  type CanvasMachine,
  type GestureContext,
  type GestureState,
  type PointerInput,
  type PressInput,
} from './gestureMachine';
import type { Modifiers } from './gestures';
import { computeView, pageToStage, stageToPage } from './viewGeometry';

// a and b side by side, a locked panel, a group of two (g2 with a picture), a hidden panel and
// one more with a picture.
function pageWithGroup(extra: Partial<Page> = {}): Page {
  return makePage(
    'pg',
    [
      panel('a', [0.1, 0.1, 0.2, 0.2]),
      panel('b', [0.5, 0.1, 0.2, 0.2]),
      panel('l', [0.1, 0.5, 0.1, 0.1], { locked: true }),
      panel('g1', [0.5, 0.5, 0.1, 0.1], { groupId: 'G' }),
      panel('g2', [0.7, 0.5, 0.1, 0.1], { groupId: 'G', image: image() }),
      panel('h', [0.1, 0.8, 0.1, 0.1], { visible: false }),
      panel('pic', [0.4, 0.75, 0.2, 0.15], { image: image() }),
    ],
    { groups: [group('G', ['g1', 'g2'])], ...extra },
  );
}

const view = computeView(1000, 800, pageWithGroup(), 1, 0, 0);
const none: Modifiers = { shift: false, ctrl: false, meta: false, alt: false };
// Client and stage coordinates differ, so a mix-up shows.
const CLIENT_OFFSET = { x: 40, y: 30 };

function contextOf(doc: DocumentState, prefs: { smartSnap?: boolean; defaultGutterMm?: number } = {}): GestureContext {
  const page = doc.pages.find((p) => p.id === doc.activePageId) ?? doc.pages[0];
  return {
    doc,
    view,
    page,
    visiblePanels: page.panels.filter((p) => isItemVisible(page, p.id)),
    lockedIds: new Set(page.panels.filter((p) => isItemLocked(page, p.id)).map((p) => p.id)),
    smartSnap: prefs.smartSnap ?? false,
    defaultGutterMm: prefs.defaultGutterMm ?? 4,
  };
}

const ctxWith = (fields: Partial<DocumentState> = {}, page = pageWithGroup(), prefs = {}) =>
  contextOf(stateWith([page], fields), prefs);

/** The pointer over page point (nx, ny), or `px` stage pixels further. */
function at(nx: number, ny: number, mods: Partial<Modifiers> = {}, px = { x: 0, y: 0 }): PointerInput {
  const s = pageToStage(view, nx, ny);
  const stage = { x: s.x + px.x, y: s.y + px.y };
  return { stage, client: { x: stage.x + CLIENT_OFFSET.x, y: stage.y + CLIENT_OFFSET.y }, mods: { ...none, ...mods } };
}

function press(
  nx: number,
  ny: number,
  target: Partial<Pick<PressInput, 'button' | 'target' | 'panelId'>> = {},
  mods: Partial<Modifiers> = {},
): PressInput {
  return { ...at(nx, ny, mods), button: 0, target: 'empty', panelId: null, ...target };
}
const onPanel = (id: string, extra: Partial<PressInput> = {}) => ({ target: 'panel' as const, panelId: id, ...extra });

const machineIn = (gesture: GestureState, spaceHeld = false): CanvasMachine => ({ gesture, spaceHeld });

describe('a press', () => {
  it.each([
    ['select tool on empty canvas: a marquee in stage px', {}, false, press(0.9, 0.05), 'marquee', true, []],
    [
      'the middle button over a panel pans',
      {},
      false,
      press(0.2, 0.2, onPanel('a', { button: 1 })),
      'panning',
      true,
      [],
    ],
    ['Space and the left button over a panel pans', {}, true, press(0.2, 0.2, onPanel('a')), 'panning', true, []],
    ['the right button does nothing', {}, false, press(0.2, 0.2, onPanel('a', { button: 2 })), 'idle', false, []],
    ['a handle takes its own press', {}, false, press(0.2, 0.2, { target: 'handle' }), 'idle', false, []],
    [
      'the knife starts over a panel too',
      { activeTool: 'knife' },
      false,
      press(0.2, 0.2, onPanel('a')),
      'knife',
      true,
      [],
    ],
    ['the panel tool ignores panels', { activeTool: 'panel' }, false, press(0.2, 0.2, onPanel('a')), 'idle', false, []],
    ['the panel tool on empty canvas', { activeTool: 'panel' }, false, press(0.9, 0.05), 'drawingPanel', true, []],
    ['the bubble tool starts nothing', { activeTool: 'bubble' }, false, press(0.9, 0.05), 'idle', false, []],
    [
      'an unselected panel is selected and may be dragged',
      {},
      false,
      press(0.2, 0.2, onPanel('a')),
      'pointing',
      true,
      [{ action: 'selectSingle', args: ['a'] }],
    ],
    [
      'a selected panel keeps the selection',
      { selectedIds: ['a', 'b'] },
      false,
      press(0.2, 0.2, onPanel('a')),
      'pointing',
      true,
      [],
    ],
    [
      'Shift toggles, and the panel may still be dragged',
      { selectedIds: ['a'] },
      false,
      press(0.2, 0.2, onPanel('a'), { shift: true }),
      'pointing',
      true,
      [{ action: 'toggleSelect', args: ['a'] }],
    ],
    [
      'a locked panel is selected but never dragged',
      {},
      false,
      press(0.15, 0.55, onPanel('l')),
      'idle',
      true,
      [{ action: 'selectSingle', args: ['l'] }],
    ],
    [
      'the panel being vertex-edited is not dragged',
      { editingPanelId: 'a' },
      false,
      press(0.2, 0.2, onPanel('a')),
      'idle',
      true,
      [{ action: 'selectSingle', args: ['a'] }],
    ],
    [
      'a toggle ends vertex editing, so the panel may be dragged',
      { editingPanelId: 'a', selectedIds: ['a'] },
      false,
      press(0.2, 0.2, onPanel('a'), { ctrl: true }),
      'pointing',
      true,
      [{ action: 'toggleSelect', args: ['a'] }],
    ],
    [
      'brush mode drags nothing',
      { popoutBrushMode: true, selectedIds: ['a'] },
      false,
      press(0.2, 0.2, onPanel('a')),
      'idle',
      true,
      [],
    ],
    [
      'framing mode moves the picture of the single selected panel, not the panel',
      { imageFramingMode: true, selectedIds: ['pic'] },
      false,
      press(0.5, 0.8, onPanel('pic')),
      'panningPicture',
      true,
      [],
    ],
    [
      'framing mode holds a picture panel as soon as the press selects it alone',
      { imageFramingMode: true, selectedIds: ['b'] },
      false,
      press(0.5, 0.8, onPanel('pic')),
      'idle',
      true,
      [{ action: 'selectSingle', args: ['pic'] }],
    ],
    [
      // Selecting g2 selects its whole group, so it is not single and moves as usual.
      'framing mode still drags a picture panel whose press selects its group',
      { imageFramingMode: true },
      false,
      press(0.75, 0.55, onPanel('g2')),
      'pointing',
      true,
      [{ action: 'selectSingle', args: ['g2'] }],
    ],
  ] as const)('%s', (_n, fields, space, p, kind, taken, commands) => {
    const out = start(machineIn(IDLE, space), p, ctxWith(fields as Partial<DocumentState>));
    expect([out.machine.gesture.kind, out.taken, out.commands]).toEqual([kind, taken, commands]);
  });

  it.each([
    ['the knife on a locked page', 'knife'],
    ['the panel tool on a locked page', 'panel'],
  ] as const)('%s does nothing', (_n, tool) => {
    const out = start(initialMachine, press(0.9, 0.05), ctxWith({ activeTool: tool }, pageWithGroup({ locked: true })));
    expect([out.machine, out.taken]).toEqual([initialMachine, false]);
  });

  it('is ignored while a gesture runs', () => {
    const m = machineIn({ kind: 'marquee', x1: 1, y1: 2, x2: 3, y2: 4 });
    const out = start(m, press(0.2, 0.2, onPanel('a')), ctxWith());
    expect(out).toEqual({ machine: m, commands: [], taken: false });
    expect(out.machine).toBe(m);
  });

  it('records where each draft starts: pan in client px and the pan it had, marquee in stage px, boxes on the page', () => {
    const p = press(0.25, 0.4);
    const pan = start(initialMachine, { ...p, button: 1 }, ctxWith({ panX: 7, panY: -3 })).machine.gesture;
    expect(pan).toEqual({
      kind: 'panning',
      startClientX: p.client.x,
      startClientY: p.client.y,
      startPanX: 7,
      startPanY: -3,
    });
    expect(start(initialMachine, p, ctxWith()).machine.gesture).toEqual({
      kind: 'marquee',
      x1: p.stage.x,
      y1: p.stage.y,
      x2: p.stage.x,
      y2: p.stage.y,
    });
    const box = start(initialMachine, p, ctxWith({ activeTool: 'panel' })).machine.gesture;
    expect(box).toEqual({
      kind: 'drawingPanel',
      x1: expect.closeTo(0.25, 12),
      y1: expect.closeTo(0.4, 12),
      x2: expect.closeTo(0.25, 12),
      y2: expect.closeTo(0.4, 12),
    });
  });
});

describe('following the pointer', () => {
  it('a pan sets the pan by the client displacement on every move and keeps its state', () => {
    const m = start(initialMachine, press(0.2, 0.2, { button: 1 }), ctxWith({ panX: 7, panY: -3 })).machine;
    const out = move(m, at(0.2, 0.2, {}, { x: 40, y: -30 }), ctxWith());
    expect(out.commands).toEqual([{ action: 'setPan', args: [47, -33] }]);
    expect(out.machine).toBe(m);
  });

  it('a marquee follows in stage px, a panel box on the page', () => {
    const marquee = start(initialMachine, press(0.1, 0.1), ctxWith()).machine;
    const to = at(0.3, 0.6);
    expect(move(marquee, to, ctxWith()).machine.gesture).toMatchObject({ x2: to.stage.x, y2: to.stage.y });
    const box = start(initialMachine, press(0.1, 0.1), ctxWith({ activeTool: 'panel' })).machine;
    const g = move(box, to, ctxWith()).machine.gesture as { x2: number; y2: number };
    expect(g.x2).toBeCloseTo(0.3, 12);
    expect(g.y2).toBeCloseTo(0.6, 12);
  });

  it('the knife end is the pointer, or with Shift on a 15-degree ray measured on screen', () => {
    const ctx = ctxWith({ activeTool: 'knife' });
    const m = start(initialMachine, press(0.2, 0.5), ctx).machine;
    const startPx = pageToStage(view, 0.2, 0.5);
    const endOf = (shift: boolean) => {
      const g = move(m, at(0.2, 0.5, { shift }, { x: 100, y: 30 }), ctx).machine.gesture as { x2: number; y2: number };
      const e = pageToStage(view, g.x2, g.y2);
      return {
        angle: (Math.atan2(e.y - startPx.y, e.x - startPx.x) * 180) / Math.PI,
        len: Math.hypot(e.x - startPx.x, e.y - startPx.y),
      };
    };
    const plain = endOf(false);
    const snapped = endOf(true);
    expect(plain.angle).toBeCloseTo((Math.atan2(30, 100) * 180) / Math.PI, 9);
    expect(snapped.angle).toBeCloseTo(15, 9);
    expect(snapped.len).toBeCloseTo(plain.len, 9);
  });
});

describe('dragging a panel', () => {
  const pressed = (fields: Partial<DocumentState> = {}, id = 'a', mods: Partial<Modifiers> = {}) => {
    const ctx = ctxWith(fields);
    const out = start(initialMachine, press(0.2, 0.2, onPanel(id), mods), ctx);
    return out.machine;
  };

  it('waits for 3 px on either axis, keeping its state object until then', () => {
    const m = pressed({ selectedIds: ['a'] });
    const near = move(m, at(0.2, 0.2, {}, { x: 2, y: -2.9 }), ctxWith({ selectedIds: ['a'] }));
    expect(near.machine).toBe(m);
    const far = move(m, at(0.2, 0.2, {}, { x: 0, y: 3 }), ctxWith({ selectedIds: ['a'] }));
    expect(far.machine.gesture).toMatchObject({
      kind: 'dragging',
      targetIds: ['a'],
      dx: 0,
      dy: expect.closeTo(3 / view.pageH, 12),
    });
  });

  it.each([
    ['the selection, when the pressed panel is in it', ['a', 'b'], ['a', 'b'], []],
    ['the pressed panel alone, selected, when it is not', ['b'], ['a'], [{ action: 'selectSingle', args: ['a'] }]],
  ] as const)('moves %s', (_n, selection, targets, commands) => {
    const m = pressed({ selectedIds: [...selection] });
    // The store's selection at the moment the drag begins decides.
    const out = move(m, at(0.2, 0.2, {}, { x: 10, y: 0 }), ctxWith({ selectedIds: [...selection] }));
    expect([(out.machine.gesture as { targetIds: string[] }).targetIds, out.commands]).toEqual([targets, commands]);
  });

  it('copies when Alt is held as the drag begins, whatever Alt does afterwards', () => {
    const ctx = ctxWith({ selectedIds: ['a'] });
    let m = move(pressed({ selectedIds: ['a'] }), at(0.2, 0.2, { alt: true }, { x: 10, y: 0 }), ctx).machine;
    m = move(m, at(0.2, 0.2, {}, { x: 60, y: 0 }), ctx).machine;
    expect(m.gesture).toMatchObject({ kind: 'dragging', altDuplicate: true });
    const plain = move(pressed({ selectedIds: ['a'] }), at(0.2, 0.2, {}, { x: 10, y: 0 }), ctx).machine;
    expect(move(plain, at(0.2, 0.2, { alt: true }, { x: 60, y: 0 }), ctx).machine.gesture).toMatchObject({
      altDuplicate: false,
    });
  });

  it('snaps with smart snap on and shows the guide; without it the delta is the pointer’s', () => {
    const alone = makePage('pg', [panel('a', [0.1, 0.1, 0.2, 0.2])]);
    const disp = { x: 0.297 * view.pageW, y: 0 }; // a's centre to just short of the page centre
    const dragOn = (smartSnap: boolean) => {
      const ctx = contextOf(stateWith([alone], { selectedIds: ['a'] }), { smartSnap });
      const m = start(initialMachine, press(0.2, 0.2, onPanel('a')), ctx).machine;
      return move(m, at(0.2, 0.2, {}, disp), ctx).machine.gesture as Extract<GestureState, { kind: 'dragging' }>;
    };
    const on = dragOn(true);
    expect(on.dx).toBeCloseTo(0.3, 9);
    expect(on.guides.map((g) => [g.orientation, g.pos])).toEqual([['vertical', 0.5]]);
    expect(dragOn(false)).toMatchObject({ dx: expect.closeTo(disp.x / view.pageW, 12), guides: [] });
  });
});

describe('a release', () => {
  type Dragging = Extract<GestureState, { kind: 'dragging' }>;
  const dragging = (fields: Partial<Dragging>): Dragging => ({
    kind: 'dragging',
    leaderId: 'a',
    startClientX: 0,
    startClientY: 0,
    targetIds: ['a', 'l'],
    altDuplicate: false,
    dx: 0.1,
    dy: -0.05,
    guides: [],
    ...fields,
  });
  const sx = (nx: number) => pageToStage(view, nx, 0).x;
  const sy = (ny: number) => pageToStage(view, 0, ny).y;
  const marquee = (x1: number, y1: number, x2: number, y2: number): GestureState => ({
    kind: 'marquee',
    x1,
    y1,
    x2,
    y2,
  });

  it.each([
    ['a marquee click clears the selection', marquee(10, 10, 12, 12), none, { action: 'clearSelection', args: [] }],
    ['a marquee click with Shift leaves it', marquee(10, 10, 12, 12), { ...none, shift: true }, null],
    [
      'a marquee selects the visible panels it touches, locked ones too',
      marquee(sx(0.05), sy(0.05), sx(0.25), sy(0.95)),
      none,
      { action: 'setSelection', args: [['a', 'l']] },
    ],
    [
      'a marquee with Ctrl adds its hits after the selection',
      marquee(sx(0.45), sy(0.05), sx(0.75), sy(0.25)),
      { ...none, ctrl: true },
      { action: 'setSelection', args: [['a', 'b']] },
    ],
    ['a box of 0.025 creates nothing', { kind: 'drawingPanel', x1: 0.1, y1: 0.1, x2: 0.125, y2: 0.3 }, none, null],
    [
      'a larger box adds a panel of the chosen shape',
      { kind: 'drawingPanel', x1: 0.3, y1: 0.3, x2: 0.1, y2: 0.1 },
      none,
      { action: 'addPanel', args: [buildShapePolygon('triangle', 0.3, 0.3, 0.1, 0.1)] },
    ],
    [
      'a knife press without moving still slices',
      { kind: 'knife', x1: 0.2, y1: 0.4, x2: 0.2, y2: 0.4 },
      none,
      { action: 'slicePanelsByKnife', args: [{ x: 0.2, y: 0.4 }, { x: 0.2, y: 0.4 }, 2.5] },
    ],
    ['a drag moves its targets', dragging({}), none, { action: 'movePanelsDelta', args: [['a', 'l'], 0.1, -0.05] }],
    [
      'an Alt drag copies its targets',
      dragging({ altDuplicate: true }),
      none,
      { action: 'duplicatePanelsAtDelta', args: [['a', 'l'], 0.1, -0.05] },
    ],
    ['an Alt drag of 0.001 or less does nothing', dragging({ altDuplicate: true, dx: 0.0006, dy: 0.0007 }), none, null],
    [
      'a press that never became a drag',
      { kind: 'pointing', leaderId: 'a', startClientX: 0, startClientY: 0 },
      none,
      null,
    ],
    ['a pan', { kind: 'panning', startClientX: 0, startClientY: 0, startPanX: 0, startPanY: 0 }, none, null],
    ['nothing running', IDLE, none, null],
  ] as const)('%s', (_n, gesture, mods, want) => {
    const ctx = contextOf(stateWith([pageWithGroup()], { selectedIds: ['a'], panelShape: 'triangle' }), {
      defaultGutterMm: 2.5,
    });
    const out = release(machineIn(gesture as GestureState, true), { ...at(0.5, 0.5), mods }, ctx);
    expect(out).toEqual({ machine: { gesture: IDLE, spaceHeld: true }, command: want });
  });
});

describe('keys and focus', () => {
  it.each([
    ['Space down', initialMachine, { code: 'Space', down: true, typing: false }, true, true],
    ['Space down again', machineIn(IDLE, true), { code: 'Space', down: true, typing: false }, true, true],
    [
      'Space down in a text field types a space',
      initialMachine,
      { code: 'Space', down: true, typing: true },
      false,
      false,
    ],
    [
      'Space up in a text field still lets go',
      machineIn(IDLE, true),
      { code: 'Space', down: false, typing: true },
      false,
      false,
    ],
    ['another key', machineIn(IDLE, true), { code: 'KeyA', down: true, typing: false }, true, false],
  ] as const)('%s', (_n, m, k, held, handled) => {
    const out = key(m, k);
    expect([out.machine.spaceHeld, out.handled, out.commands]).toEqual([held, handled, []]);
    if (out.machine.spaceHeld === m.spaceHeld) expect(out.machine).toBe(m);
  });

  it.each([
    [
      'ends a pan without a commit',
      { kind: 'panning', startClientX: 0, startClientY: 0, startPanX: 0, startPanY: 0 },
      IDLE,
    ],
    [
      'leaves a marquee running',
      { kind: 'marquee', x1: 0, y1: 0, x2: 5, y2: 5 },
      { kind: 'marquee', x1: 0, y1: 0, x2: 5, y2: 5 },
    ],
  ] as const)('losing focus lets go of Space and %s', (_n, gesture, after) => {
    expect(cancel(machineIn(gesture, true))).toEqual({ gesture: after, spaceHeld: false });
  });
});

describe('double click and wheel', () => {
  it.each([
    [
      'an unlocked panel starts vertex editing',
      initialMachine,
      'panel',
      'a',
      {},
      { action: 'setEditingPanelId', args: ['a'] },
    ],
    ['a locked panel does not', initialMachine, 'panel', 'l', {}, null],
    ['empty canvas does not', initialMachine, 'empty', null, {}, null],
    ['with Space held it does not', machineIn(IDLE, true), 'panel', 'a', {}, null],
    ['with the knife it does not', initialMachine, 'panel', 'a', { activeTool: 'knife' }, null],
  ] as const)('double click: %s', (_n, m, target, id, fields, want) => {
    expect(doubleClick(m, target, id, ctxWith(fields as Partial<DocumentState>))).toEqual(want);
  });

  // pic (0.4..0.6 × 0.75..0.9) lies over b2, a plain panel under its left half.
  const stacked = () => {
    const p = pageWithGroup();
    return { ...p, panels: [panel('b2', [0.3, 0.7, 0.2, 0.25]), ...p.panels] };
  };
  const stageAt = (nx: number, ny: number) => pageToStage(view, nx, ny);

  it.each([
    [
      'over the top panel’s picture, in',
      stageAt(0.45, 0.8),
      -120,
      false,
      1,
      { action: 'zoomPanelImageByWheel', args: ['pic', 1.08] },
    ],
    [
      'over the top panel’s picture, a zero delta goes out',
      stageAt(0.45, 0.8),
      0,
      false,
      1,
      { action: 'zoomPanelImageByWheel', args: ['pic', 1 / 1.08] },
    ],
    ['over a locked panel, plain', stageAt(0.15, 0.55), -1, false, 1, null],
    ['over the plain panel below the picture’s edge', stageAt(0.35, 0.8), -1, false, 1, null],
    [
      'over a picture with Ctrl the view zooms',
      stageAt(0.45, 0.8),
      -1,
      true,
      1,
      { action: 'setViewport', args: [1.12] },
    ],
    ['at the zoom limit nothing is written', stageAt(0.45, 0.8), -1, true, 4, null],
  ] as const)('wheel %s', (_n, s, deltaY, ctrl, zoom, want) => {
    const c = wheel(s, deltaY, ctrl, contextOf(stateWith([stacked()], { zoom })));
    if (want?.action === 'setViewport') {
      expect(c?.action).toBe('setViewport');
      expect(c?.args[0]).toBe(want.args[0]);
      // The page point under the pointer stays there.
      const [z, panX, panY] = c!.args as [number, number, number];
      const after = computeView(view.stageWidth, view.stageHeight, stacked(), z, panX, panY);
      const before = stageToPage(view, s.x, s.y);
      const now = stageToPage(after, s.x, s.y);
      expect(now.x).toBeCloseTo(before.x, 9);
      expect(now.y).toBeCloseTo(before.y, 9);
    } else {
      expect(c).toEqual(want);
    }
  });
});

describe('through the document store', () => {
  afterEach(() => useDocumentStore.setState(stateWith([pageWithGroup()])));

  /** Drives the machine as the canvas does: press, moves, and a release that moves first. */
  function gesture(down: PressInput, moves: PointerInput[], up: PointerInput, prefs = {}) {
    const ctx = () => contextOf(useDocumentStore.getState(), prefs);
    const runAll = (cs: readonly Parameters<typeof runCanvasCommand>[1][]) =>
      cs.forEach((c) => runCanvasCommand(useDocumentStore.getState(), c));
    const s = start(initialMachine, down, ctx());
    runAll(s.commands);
    let m = s.machine;
    for (const p of [...moves, up]) {
      const step = move(m, p, ctx());
      runAll(step.commands);
      m = step.machine;
    }
    const out = release(m, up, ctx());
    if (out.command) runAll([out.command]);
    return out.machine;
  }
  const offsetOf = (id: string) => {
    const p = useDocumentStore.getState().pages[0].panels.find((q) => q.id === id)!;
    return [p.x, p.y];
  };

  it('a drag moves the pressed panel by the pointer and is one undo step', () => {
    useDocumentStore.setState(stateWith([pageWithGroup()]));
    const dx = 0.1 * view.pageW;
    const end = gesture(
      press(0.2, 0.2, onPanel('a')),
      [at(0.2, 0.2, {}, { x: dx / 2, y: 0 })],
      at(0.2, 0.2, {}, { x: dx, y: 0 }),
    );
    expect(end).toEqual(initialMachine);
    const [x, y] = offsetOf('a');
    expect(x).toBeCloseTo(0.1, 9);
    expect(y).toBe(0);
    expect(useDocumentStore.getState().selectedIds).toEqual(['a']);
    expect(useDocumentStore.getState().past).toHaveLength(1);
  });

  it('a drag that begins only at the release still selects the panel it toggled off, then moves it', () => {
    useDocumentStore.setState(stateWith([pageWithGroup()], { selectedIds: ['a', 'b'] }));
    gesture(
      press(0.2, 0.2, onPanel('a'), { shift: true }),
      [],
      at(0.2, 0.2, { shift: true }, { x: 0, y: 0.05 * view.pageH }),
    );
    expect(useDocumentStore.getState().selectedIds).toEqual(['a']);
    expect(offsetOf('a')[1]).toBeCloseTo(0.05, 9);
    expect(offsetOf('b')).toEqual([0, 0]);
  });

  it('an Alt drag of a group copies both members and selects the copies', () => {
    useDocumentStore.setState(stateWith([pageWithGroup()]));
    gesture(
      press(0.55, 0.55, onPanel('g1')),
      [at(0.55, 0.55, { alt: true }, { x: 10, y: 0 })],
      at(0.55, 0.55, {}, { x: 0.05 * view.pageW, y: 0 }),
    );
    const s = useDocumentStore.getState();
    expect(s.pages[0].panels).toHaveLength(9);
    expect(offsetOf('g1')).toEqual([0, 0]);
    expect(s.selectedIds).toHaveLength(2);
    expect(s.selectedIds).not.toContain('g1');
  });
});
