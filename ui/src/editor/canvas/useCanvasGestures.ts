// Feeds the canvas's pointer, key and wheel events into the gesture machine and runs the store
// commands it answers. Everything the gestures decide is in gestureMachine.ts.
import { useEffect, useEffectEvent, useRef, useState, type RefObject } from 'react';
import Konva from 'konva';
import type { KonvaEventObject } from 'konva/lib/Node';
import { useDocumentStore } from '../store';
import {
  cancel,
  doubleClick,
  initialMachine,
  key,
  move,
  release,
  runCanvasCommand,
  start,
  wheel,
  type CanvasCommand,
  type CanvasMachine,
  type GestureContext,
  type PointerInput,
} from './gestureMachine';
import type { PressTarget } from './gestures';
import type { HandleRef } from './handleGestures';
import type { Pt } from './viewGeometry';

type PointerLike = {
  clientX: number;
  clientY: number;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
};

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
function pressTargetOf(node: Konva.Node | null): {
  target: PressTarget;
  panelId: string | null;
  handle?: HandleRef | null;
} {
  for (let n: Konva.Node | null = node; n; n = n.getParent()) {
    if (n.hasName('handle'))
      return { target: 'handle', panelId: null, handle: (n.getAttr('handleRef') as HandleRef | undefined) ?? null };
    if (n.hasName('panel')) return { target: 'panel', panelId: n.id() };
  }
  return { target: 'empty', panelId: null };
}

function run(commands: readonly CanvasCommand[]) {
  for (const c of commands) runCanvasCommand(useDocumentStore.getState(), c);
}

/**
 * The gesture machine of the canvas whose stage sits in `stageBox`. `context` reads the canvas
 * as last drawn and the store as it is now; null while there is no page.
 */
export function useCanvasGestures(stageBox: RefObject<HTMLDivElement | null>, context: () => GestureContext | null) {
  const [machine, setMachineState] = useState<CanvasMachine>(initialMachine);
  // Several events can arrive before the next render; each one sees the one before.
  const machineRef = useRef(machine);
  const setMachine = (next: CanvasMachine) => {
    if (next === machineRef.current) return;
    machineRef.current = next;
    setMachineState(next);
  };

  const pointerOf = (e: PointerLike): PointerInput => {
    const r = stageBox.current?.getBoundingClientRect();
    const stage: Pt = { x: e.clientX - (r?.left ?? 0), y: e.clientY - (r?.top ?? 0) };
    return {
      client: { x: e.clientX, y: e.clientY },
      stage,
      mods: { shift: e.shiftKey, ctrl: e.ctrlKey, meta: e.metaKey, alt: e.altKey },
    };
  };

  const follow = (e: PointerLike) => {
    const ctx = context();
    if (!ctx) return;
    const step = move(machineRef.current, pointerOf(e), ctx);
    run(step.commands);
    setMachine(step.machine);
  };

  // A release first moves the gesture to where the button came up, then commits it there.
  const finish = (e: PointerLike) => {
    follow(e);
    const ctx = context();
    if (!ctx) return;
    const out = release(machineRef.current, pointerOf(e), ctx);
    setMachine(out.machine);
    if (out.command) run([out.command]);
  };

  const onStagePointerDown = (e: KonvaEventObject<PointerEvent>) => {
    const ctx = context();
    if (!ctx) return;
    const evt = e.evt;
    const step = start(machineRef.current, { ...pointerOf(evt), button: evt.button, ...pressTargetOf(e.target) }, ctx);
    if (!step.taken) return;
    evt.preventDefault();
    stageBox.current?.setPointerCapture?.(evt.pointerId);
    run(step.commands);
    setMachine(step.machine);
  };

  // The page's own double click, not the scene's: the scene loses the second release to the
  // pointer capture. The node under the pointer is looked up in the scene.
  const onStageDblClick = (e: { clientX: number; clientY: number }) => {
    const ctx = context();
    const stage = Konva.stages.find((st) => stageBox.current?.contains(st.container()));
    const at = pointerOf({ ...e, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false }).stage;
    const { target, panelId } = pressTargetOf(stage?.getIntersection(at) ?? null);
    const c = ctx && doubleClick(machineRef.current, target, panelId, ctx);
    if (c) run([c]);
  };

  // While a gesture runs it follows the pointer anywhere in the window and ends on any button
  // release; a move that arrives with no button held (released outside the window) ends it too.
  const onWindowMove = useEffectEvent((e: PointerEvent) => (e.buttons === 0 ? finish(e) : follow(e)));
  const onWindowUp = useEffectEvent((e: PointerEvent) => finish(e));
  const running = machine.gesture.kind !== 'idle';
  useEffect(() => {
    if (!running) return;
    return listenAll(window, {
      pointermove: (e) => onWindowMove(e),
      pointerup: (e) => onWindowUp(e),
      pointercancel: (e) => onWindowUp(e),
    });
  }, [running]);

  // Space held turns a left press into a view pan; losing focus lets go of Space and of a pan.
  const onKey = useEffectEvent((e: KeyboardEvent, down: boolean) => {
    const step = key(machineRef.current, { code: e.code, down, typing: typingTarget(e.target) });
    if (step.handled) e.preventDefault();
    run(step.commands);
    setMachine(step.machine);
  });
  const onBlur = useEffectEvent(() => setMachine(cancel(machineRef.current)));
  useEffect(
    () =>
      listenAll(window, {
        keydown: (e) => onKey(e, true),
        keyup: (e) => onKey(e, false),
        blur: () => onBlur(),
      }),
    [],
  );

  // Registered by hand so it can cancel: a Ctrl/Cmd wheel must never zoom the web page itself.
  const onWheel = useEffectEvent((e: WheelEvent) => {
    e.preventDefault();
    const ctx = context();
    if (!ctx) return;
    const c = wheel(pointerOf(e).stage, e.deltaY, e.ctrlKey || e.metaKey, ctx);
    if (c) run([c]);
  });
  useEffect(() => {
    const el = stageBox.current;
    if (!el) return;
    const listener = (e: WheelEvent) => onWheel(e);
    el.addEventListener('wheel', listener, { passive: false });
    return () => el.removeEventListener('wheel', listener);
  }, [stageBox]);

  return { machine, onStagePointerDown, onStageDblClick };
}
