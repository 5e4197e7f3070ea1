// Application events between the pages and the core.
import { CORE_ABSENT_ERROR, invoke, transport, type BridgeEvent } from './invoke';

export type UnlistenFn = () => void;
export type EventHandler<T> = (event: BridgeEvent<T>) => void;

// Listens to `event` in this window: events emitted to all windows or to this one.
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const t = transport();
  if (!t) throw CORE_ABSENT_ERROR;
  const id = t.on(event, handler as EventHandler<unknown>);
  try {
    await t.invoke('plugin:event|listen', { event, handler: id });
  } catch (err) {
    t.off(id);
    throw err;
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    t.off(id);
    t.invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => undefined);
  };
}

// To every window that listens, this one included.
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit', { event, payload: payload ?? null });
}

// To the window with the given label only.
export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit_to', { target: label, event, payload: payload ?? null });
}
