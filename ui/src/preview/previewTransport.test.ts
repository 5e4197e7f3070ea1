import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BridgeEvent, NativeTransport } from '../bridge';
import { page } from '../model/testing/fixtures';
import { SnapshotEncoder } from './previewSnapshot';
import {
  openPreviewReceiver,
  openPreviewSender,
  readBounds,
  readControl,
  type PreviewSenderHandlers,
} from './previewTransport';

const until = async (check: () => boolean) => {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((ok) => setTimeout(ok, 5));
};

/** A core that carries events between the windows that share it, as the real one does. */
function installCore(label: string, bus: { emits: { event: string; payload: unknown; from: string }[] }) {
  const handlers = new Map<number, { event: string; fn: (e: BridgeEvent<unknown>) => void }>();
  let next = 1;
  const core: NativeTransport = {
    label,
    os: 'linux',
    invoke: (name, args) => {
      const a = args as { event: string; payload: unknown; handler: number };
      if (name === 'plugin:event|emit') {
        bus.emits.push({ event: a.event, payload: a.payload, from: label });
        for (const h of handlers.values()) if (h.event === a.event) h.fn({ event: a.event, id: 0, payload: a.payload });
      }
      return Promise.resolve(null);
    },
    on: (event, fn) => {
      handlers.set(next, { event, fn });
      return next++;
    },
    off: (id) => void handlers.delete(id),
  };
  (globalThis as Record<string, unknown>).__BRINDLEX_IPC__ = core;
  return handlers;
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__BRINDLEX_IPC__;
});

function senderHandlers() {
  return {
    onReady: vi.fn(),
    onShowing: vi.fn(),
    onBounds: vi.fn(),
    onWindowDestroyed: vi.fn(),
  } satisfies PreviewSenderHandlers;
}

describe('over the broadcast channel alone (no core)', () => {
  it('the preview announces itself once, asks for pages, and gets snapshots', async () => {
    const editor = senderHandlers();
    const sender = openPreviewSender(editor);
    const got: unknown[] = [];
    const receiver = openPreviewReceiver((d) => got.push(d));
    await until(() => editor.onReady.mock.calls.length > 0);
    expect(editor.onReady).toHaveBeenCalledTimes(1);
    expect(editor.onReady.mock.calls[0][0]).toMatch(/.+/);

    receiver.showing(['p2']);
    await until(() => editor.onShowing.mock.calls.length > 0);
    expect(editor.onShowing).toHaveBeenCalledWith(['p2']);

    const snapshot = new SnapshotEncoder('ed').encode(
      {
        pages: [page('p1')],
        activePageId: 'p1',
        projectDefaultPageBackground: { color: '#fff', image: null },
        readingDirection: 'ltr',
        locale: 'ja',
      },
      [],
      'change',
      1,
    );
    sender.publish(snapshot);
    await until(() => got.length > 0);
    expect(got).toEqual([snapshot]);
    // The editor's own listener does not get its snapshot back.
    expect(editor.onReady).toHaveBeenCalledTimes(1);

    receiver.close();
    sender.publish(snapshot);
    await new Promise((ok) => setTimeout(ok, 30));
    expect(got).toHaveLength(1);
    sender.close();
  });
});

describe('with the core', () => {
  it('ready, bounds and window-gone events reach the editor; snapshots go by both paths', async () => {
    const bus = { emits: [] as { event: string; payload: unknown; from: string }[] };
    const handlers = installCore('main', bus);
    const editor = senderHandlers();
    const sender = openPreviewSender(editor);
    await until(() => handlers.size === 3);
    const fire = (event: string, payload: unknown) => {
      for (const h of handlers.values()) if (h.event === event) h.fn({ event, id: 0, payload });
    };
    fire('brindlex://preview-ready', { subscription: 'sub-1' });
    fire('brindlex://preview-ready', null);
    fire('brindlex://preview-bounds', { x: 1, y: 2, width: 500, height: 400 });
    fire('brindlex://preview-bounds', { x: 1, y: 2, width: '500', height: 400 });
    fire('brindlex://preview-bounds', null);
    fire('brindlex://window-destroyed', { label: 'live-preview' });
    fire('brindlex://window-destroyed', 'live-preview');
    expect(editor.onReady.mock.calls).toEqual([['sub-1'], [null]]);
    expect(editor.onBounds.mock.calls).toEqual([[{ x: 1, y: 2, width: 500, height: 400 }]]);
    expect(editor.onWindowDestroyed.mock.calls).toEqual([['live-preview']]);

    const snapshot = { pages: [], pageIds: [] } as never;
    sender.publish(snapshot);
    expect(bus.emits.map((e) => e.event)).toEqual(['brindlex://preview-sync']);
    sender.close();
    await until(() => handlers.size === 0);
    expect(handlers.size).toBe(0);
  });

  it('the preview announces itself by the event too, once, after it listens', async () => {
    const bus = { emits: [] as { event: string; payload: unknown; from: string }[] };
    const handlers = installCore('live-preview', bus);
    const got: unknown[] = [];
    const receiver = openPreviewReceiver((d) => got.push(d));
    await until(() => bus.emits.length > 0);
    await new Promise((ok) => setTimeout(ok, 20));
    expect(bus.emits).toEqual([
      { event: 'brindlex://preview-ready', payload: { subscription: expect.any(String) }, from: 'live-preview' },
    ]);
    for (const h of handlers.values()) h.fn({ event: h.event, id: 0, payload: { seq: 1 } });
    for (const h of handlers.values()) h.fn({ event: h.event, id: 0, payload: null });
    expect(got).toEqual([{ seq: 1 }]);
    receiver.close();
  });
});

describe('messages are read with care', () => {
  it.each([
    [
      { kind: 'ready', subscription: 's' },
      { kind: 'ready', subscription: 's' },
    ],
    [{ kind: 'ready' }, null],
    [
      { kind: 'showing', pageIds: ['a', 3, 'b'] },
      { kind: 'showing', pageIds: ['a', 'b'] },
    ],
    [{ kind: 'showing', pageIds: 'a' }, null],
    [{ pages: [] }, null],
    [null, null],
    ['ready', null],
  ])('control %j', (data, expected) => {
    expect(readControl(data)).toEqual(expected);
  });

  it.each([
    [
      { x: -10.5, y: 0, width: 480, height: 360 },
      { x: -10.5, y: 0, width: 480, height: 360 },
    ],
    [{ x: 0, y: 0, width: 480 }, null],
    [{ x: 0, y: 0, width: 480, height: Infinity }, null],
    [{ x: null, y: 0, width: 480, height: 360 }, null],
    [[1, 2, 3, 4], null],
  ])('bounds %j', (data, expected) => {
    expect(readBounds(data)).toEqual(expected);
  });
});
