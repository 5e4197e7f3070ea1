// A stand-in for the native core, for tests of what the page asks of it and hears from it.
import { act } from 'react';
import { vi } from 'vitest';
import type { BridgeEvent, NativeTransport } from '../invoke';

export interface CoreCall {
  name: string;
  args: Record<string, unknown>;
}

/**
 * Installs a core that records calls, refuses the names in `refuse` with their text and
 * fires events at the page. It is a stubbed global: `vi.unstubAllGlobals` takes it away.
 */
export function installCore(refuse: Record<string, string> = {}) {
  const calls: CoreCall[] = [];
  const handlers = new Map<number, { event: string; handler: (e: BridgeEvent<unknown>) => void }>();
  let next = 1;
  const core: NativeTransport = {
    label: 'main',
    os: 'linux',
    invoke: (name, args) => {
      calls.push({ name, args: args as Record<string, unknown> });
      return name in refuse ? Promise.reject(refuse[name]) : Promise.resolve(null);
    },
    on: (event, handler) => {
      handlers.set(next, { event, handler });
      return next++;
    },
    off: (id) => void handlers.delete(id),
  };
  vi.stubGlobal('__BRINDLEX_IPC__', core);
  const listenersOf = (event: string) => [...handlers.values()].filter((h) => h.event === event);
  const named = (name: string) => calls.filter((c) => c.name === name);
  return {
    calls,
    named,
    /** The page's emits of one event through the core. */
    emitted: (event: string) => named('plugin:event|emit').filter((c) => c.args.event === event),
    /** How many listeners the page holds for the event. */
    listeners: (event: string) => listenersOf(event).length,
    fire: (event: string, payload: unknown) =>
      act(async () => {
        for (const h of listenersOf(event)) h.handler({ event, id: 0, payload });
      }),
  };
}
