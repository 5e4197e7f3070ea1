import { afterEach, describe, expect, it } from 'vitest';
import { CORE_ABSENT_ERROR, emit, emitTo, getCurrentWindow, invoke, isCoreAvailable, listen } from './index';
import type { BridgeEvent, NativeTransport } from './invoke';

// A stand-in for the injected transport that records calls and lets tests
// fire events at the page's handlers.
function installFake(label = 'live-preview', fail: Record<string, string> = {}) {
  const calls: { name: string; args: unknown }[] = [];
  const handlers = new Map<number, { event: string; handler: (e: BridgeEvent<unknown>) => void }>();
  let next = 7;
  const fake: NativeTransport = {
    label,
    os: 'linux',
    invoke: (name, args) => {
      calls.push({ name, args });
      return name in fail ? Promise.reject(fail[name]) : Promise.resolve(null);
    },
    on: (event, handler) => {
      handlers.set(next, { event, handler });
      return next++;
    },
    off: (id) => {
      handlers.delete(id);
    },
  };
  (globalThis as Record<string, unknown>).__BRINDLEX_IPC__ = fake;
  const fire = async (event: string, payload: unknown = null) => {
    for (const [id, h] of [...handlers]) if (h.event === event) h.handler({ event, id, payload });
    await new Promise((ok) => setTimeout(ok, 0));
  };
  return { calls, handlers, fire };
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__BRINDLEX_IPC__;
});

describe('without the core', () => {
  it('reports the core absent and rejects every call with the same text', async () => {
    expect(isCoreAvailable()).toBe(false);
    const w = getCurrentWindow();
    const calls: [string, Promise<unknown>][] = [
      ['invoke', invoke('get_app_info')],
      ['listen', listen('x', () => undefined)],
      ['emit', emit('x', 1)],
      ['emitTo', emitTo('main', 'x')],
      ['innerSize', w.innerSize()],
      ['onCloseRequested', w.onCloseRequested(() => undefined)],
    ];
    for (const [what, p] of calls) await expect(p, what).rejects.toBe(CORE_ABSENT_ERROR);
  });
});

describe('events', () => {
  it('registers the page handler under the id the core is told, and unlistens once', async () => {
    const { calls, handlers, fire } = installFake();
    const seen: unknown[] = [];
    const unlisten = await listen<number>('brindlex://preview-ready', (e) => seen.push(e.payload));
    const id = [...handlers.keys()][0];
    expect(calls).toEqual([{ name: 'plugin:event|listen', args: { event: 'brindlex://preview-ready', handler: id } }]);
    await fire('brindlex://preview-ready', 5);
    await fire('other', 6);
    expect(seen).toEqual([5]);
    unlisten();
    unlisten();
    expect(handlers.size).toBe(0);
    expect(calls.slice(1)).toEqual([
      { name: 'plugin:event|unlisten', args: { event: 'brindlex://preview-ready', eventId: id } },
    ]);
  });

  it('drops the page handler when the core refuses the listen', async () => {
    const { handlers } = installFake('main', { 'plugin:event|listen': 'refused' });
    await expect(listen('x', () => undefined)).rejects.toBe('refused');
    expect(handlers.size).toBe(0);
  });

  it('sends null for a missing payload and the target label for emitTo', async () => {
    const { calls } = installFake();
    await emit('a');
    await emitTo('main', 'b', { x: 1 });
    expect(calls).toEqual([
      { name: 'plugin:event|emit', args: { event: 'a', payload: null } },
      { name: 'plugin:event|emit_to', args: { target: 'main', event: 'b', payload: { x: 1 } } },
    ]);
  });
});

describe('close requests', () => {
  const cases: { name: string; handler: (e: { preventDefault(): void }) => void | Promise<void>; destroys: boolean }[] =
    [
      { name: 'a handler that lets it close', handler: () => undefined, destroys: true },
      { name: 'an async handler that lets it close', handler: async () => undefined, destroys: true },
      { name: 'a handler that cancels', handler: (e) => e.preventDefault(), destroys: false },
      {
        name: 'an async handler that cancels later',
        handler: async (e) => {
          await Promise.resolve();
          e.preventDefault();
        },
        destroys: false,
      },
    ];
  for (const c of cases) {
    it(`${c.name}: destroy ${c.destroys ? 'is' : 'is not'} called for this window`, async () => {
      const { calls, fire } = installFake('live-preview');
      await getCurrentWindow().onCloseRequested(c.handler);
      await fire('brindlex://close-requested');
      const destroys = calls.filter((x) => x.name === 'plugin:window|destroy');
      expect(destroys).toEqual(c.destroys ? [{ name: 'plugin:window|destroy', args: { label: 'live-preview' } }] : []);
    });
  }
});
