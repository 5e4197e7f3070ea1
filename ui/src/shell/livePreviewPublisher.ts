// The editor's side of the live preview while it is open: a snapshot 60 ms after the last
// change of a burst, one at once for a preview that announces itself or asks for pages.
import {
  PREVIEW_SYNC_DEBOUNCE_MS,
  SnapshotEncoder,
  type PreviewSnapshot,
  type SnapshotCause,
  type SnapshotInput,
} from '../preview/previewSnapshot';
import { realTimers, trailingTimer, type Timers } from '../preview/trailingTimer';

export interface PreviewPublisherDeps {
  /** The stores as they are when a snapshot is made. */
  read(): SnapshotInput;
  send(snapshot: PreviewSnapshot): void;
  timers?: Timers;
  now?: () => number;
  /** Names this editor in its snapshots. */
  source?: string;
}

export interface PreviewPublisher {
  /** Something the preview shows changed. */
  changed(): void;
  /** A preview announced itself (each subscription is answered once). */
  ready(subscription: string | null): void;
  /** The preview shows these pages while not following the editor. */
  showing(pageIds: readonly string[]): void;
  stop(): void;
}

export function createPreviewPublisher({
  read,
  send,
  timers = realTimers,
  now = Date.now,
  source = `editor-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`,
}: PreviewPublisherDeps): PreviewPublisher {
  const encoder = new SnapshotEncoder(source);
  let wanted: readonly string[] = [];
  let lastReady: string | null = null;
  let stopped = false;
  const publish = (cause: SnapshotCause) => {
    if (!stopped) send(encoder.encode(read(), wanted, cause, now()));
  };
  const timer = trailingTimer(PREVIEW_SYNC_DEBOUNCE_MS, () => publish('change'), timers);
  return {
    changed: () => {
      if (!stopped) timer.restart();
    },
    ready: (subscription) => {
      // The same announcement comes by both paths.
      if (subscription !== null && subscription === lastReady) return;
      lastReady = subscription;
      // A preview that starts afresh has no pictures yet.
      encoder.reset();
      publish('ready');
    },
    showing: (pageIds) => {
      wanted = [...pageIds];
      publish('request');
    },
    stop: () => {
      stopped = true;
      timer.cancel();
    },
  };
}
