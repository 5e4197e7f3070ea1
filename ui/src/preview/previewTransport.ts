// The two paths between the editor and the live preview: a broadcast channel between the
// pages (which also reaches a preview opened as a browser window) and the core's events.
// Every failure of either path is swallowed; the other path or the next message does the work.
import { emit, listen, type UnlistenFn } from '../bridge';
import type { PreviewWindowBounds } from '../settings/preferences';
import type { PreviewSnapshot } from './previewSnapshot';

export const PREVIEW_CHANNEL = 'brindlex-live-preview';
export const PREVIEW_SYNC_EVENT = 'brindlex://preview-sync';
export const PREVIEW_READY_EVENT = 'brindlex://preview-ready';
export const PREVIEW_BOUNDS_EVENT = 'brindlex://preview-bounds';
/** The core's word that a window is gone, whichever way it went: `{label}`. */
export const WINDOW_DESTROYED_EVENT = 'brindlex://window-destroyed';
export const PREVIEW_WINDOW_LABEL = 'live-preview';
/** Name of the browser window the preview opens in without the core. */
export const PREVIEW_BROWSER_WINDOW = 'brindlex-preview';

/** What the preview tells the editor over the channel. */
export type PreviewControl =
  | { kind: 'ready'; subscription: string }
  /** The pages shown while not following the editor (none when following again). */
  | { kind: 'showing'; pageIds: string[] };

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function readControl(data: unknown): PreviewControl | null {
  if (!isRecord(data)) return null;
  if (data.kind === 'ready' && typeof data.subscription === 'string')
    return { kind: 'ready', subscription: data.subscription };
  if (data.kind === 'showing' && Array.isArray(data.pageIds))
    return { kind: 'showing', pageIds: data.pageIds.filter((id): id is string => typeof id === 'string') };
  return null;
}

/** Bounds as the preview reports them; null for anything else. */
export function readBounds(data: unknown): PreviewWindowBounds | null {
  if (!isRecord(data)) return null;
  const { x, y, width, height } = data;
  const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
  if (!finite(x) || !finite(y) || !finite(width) || !finite(height)) return null;
  return { x, y, width, height };
}

function openChannel(): BroadcastChannel | null {
  try {
    return typeof BroadcastChannel === 'function' ? new BroadcastChannel(PREVIEW_CHANNEL) : null;
  } catch {
    return null;
  }
}

function post(channel: BroadcastChannel | null, data: unknown): void {
  try {
    channel?.postMessage(data);
  } catch {
    // A closed or failing channel leaves the event path.
  }
}

// A core listener that may be removed before it is in place.
function listenLater<T>(event: string, handler: (payload: T) => void): { ready: Promise<void>; stop: () => void } {
  let stopped = false;
  let unlisten: UnlistenFn | null = null;
  const ready = listen<T>(event, (e) => handler(e.payload)).then(
    (off) => {
      if (stopped) off();
      else unlisten = off;
    },
    () => undefined,
  );
  return {
    ready,
    stop: () => {
      stopped = true;
      unlisten?.();
    },
  };
}

/** Sends a snapshot by both paths; `channel` is one already open, else one is opened for it. */
export function publishPreviewSnapshot(snapshot: PreviewSnapshot, channel?: BroadcastChannel | null): void {
  const own = channel ?? openChannel();
  post(own, snapshot);
  if (!channel) own?.close();
  emit(PREVIEW_SYNC_EVENT, snapshot).catch(() => undefined);
}

export interface PreviewReceiver {
  /** Tells the editor which pages are shown while not following it. */
  showing(pageIds: string[]): void;
  close(): void;
}

function newSubscriptionId(): string {
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

/**
 * The preview's side: hands every non-empty message of either path to `handler`, and once
 * both paths listen announces itself, so that the editor answers with a snapshot at once.
 */
export function openPreviewReceiver(handler: (data: unknown) => void): PreviewReceiver {
  const channel = openChannel();
  if (channel) {
    channel.onmessage = (e: MessageEvent) => {
      if (e.data != null) handler(e.data);
    };
  }
  const sync = listenLater<unknown>(PREVIEW_SYNC_EVENT, (payload) => {
    if (payload != null) handler(payload);
  });
  const subscription = newSubscriptionId();
  let closed = false;
  void sync.ready.then(() => {
    if (closed) return;
    post(channel, { kind: 'ready', subscription } satisfies PreviewControl);
    emit(PREVIEW_READY_EVENT, { subscription }).catch(() => undefined);
  });
  return {
    showing: (pageIds) => {
      if (!closed) post(channel, { kind: 'showing', pageIds } satisfies PreviewControl);
    },
    close: () => {
      closed = true;
      channel?.close();
      sync.stop();
    },
  };
}

/** Subscribes to snapshots of both paths (and announces the preview); returns the unsubscribe. */
export function subscribePreviewSnapshots(handler: (data: unknown) => void): () => void {
  const receiver = openPreviewReceiver(handler);
  return () => receiver.close();
}

export interface PreviewSenderHandlers {
  /** A preview announced itself; null when it named no subscription. */
  onReady(subscription: string | null): void;
  onShowing(pageIds: string[]): void;
  onBounds(bounds: PreviewWindowBounds): void;
  onWindowDestroyed(label: string): void;
}

export interface PreviewSender {
  publish(snapshot: PreviewSnapshot): void;
  close(): void;
}

/** The editor's side while the preview is open: one channel, and the core's three events. */
export function openPreviewSender(handlers: PreviewSenderHandlers): PreviewSender {
  const channel = openChannel();
  if (channel) {
    channel.onmessage = (e: MessageEvent) => {
      const control = readControl(e.data);
      if (control?.kind === 'ready') handlers.onReady(control.subscription);
      else if (control?.kind === 'showing') handlers.onShowing(control.pageIds);
    };
  }
  const listeners = [
    listenLater<unknown>(PREVIEW_READY_EVENT, (payload) => {
      const id = isRecord(payload) && typeof payload.subscription === 'string' ? payload.subscription : null;
      handlers.onReady(id);
    }),
    listenLater<unknown>(PREVIEW_BOUNDS_EVENT, (payload) => {
      const bounds = readBounds(payload);
      if (bounds) handlers.onBounds(bounds);
    }),
    listenLater<unknown>(WINDOW_DESTROYED_EVENT, (payload) => {
      if (isRecord(payload) && typeof payload.label === 'string') handlers.onWindowDestroyed(payload.label);
    }),
  ];
  return {
    publish: (snapshot) => publishPreviewSnapshot(snapshot, channel),
    close: () => {
      channel?.close();
      for (const l of listeners) l.stop();
    },
  };
}
