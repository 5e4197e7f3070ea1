// The live preview from the editor's side: the toggle that opens and closes its window, and
// the hook that keeps it supplied with snapshots while it is open.
import { useEffect } from 'react';
import { invoke } from '../bridge';
import { useDocumentStore } from '../editor/store';
import type { SnapshotInput } from '../preview/previewSnapshot';
import { openPreviewSender, PREVIEW_BROWSER_WINDOW, PREVIEW_WINDOW_LABEL } from '../preview/previewTransport';
import { usePreferencesStore, type Preferences } from '../settings/preferences';
import { useDialogStore } from './dialogStore';
import { createPreviewPublisher } from './livePreviewPublisher';

type DocumentFields = Pick<SnapshotInput, 'pages' | 'activePageId' | 'projectDefaultPageBackground'>;

/** Whether a document change shows in the preview (selection, zoom and tools do not). */
export function documentChangeShows(next: DocumentFields, prev: DocumentFields): boolean {
  return (
    next.pages !== prev.pages ||
    next.activePageId !== prev.activePageId ||
    next.projectDefaultPageBackground !== prev.projectDefaultPageBackground
  );
}

export function preferencesChangeShows(
  next: Pick<Preferences, 'readingDirection' | 'locale'>,
  prev: Pick<Preferences, 'readingDirection' | 'locale'>,
): boolean {
  return next.readingDirection !== prev.readingDirection || next.locale !== prev.locale;
}

/** The arguments of the window command from the stored bounds, each null when not a number. */
export function previewWindowArgs(bounds: unknown): Record<'x' | 'y' | 'width' | 'height', number | null> {
  const b = typeof bounds === 'object' && bounds !== null ? (bounds as Record<string, unknown>) : {};
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  return { x: num(b.x), y: num(b.y), width: num(b.width), height: num(b.height) };
}

function readSnapshotInput(): SnapshotInput {
  const doc = useDocumentStore.getState();
  const prefs = usePreferencesStore.getState();
  return {
    pages: doc.pages,
    activePageId: doc.activePageId,
    projectDefaultPageBackground: doc.projectDefaultPageBackground,
    readingDirection: prefs.readingDirection,
    locale: prefs.locale,
  };
}

/** Opens the preview window (a browser window without the core), or closes it. */
export function toggleLivePreview(): void {
  const dialogs = useDialogStore.getState();
  if (dialogs.livePreviewOpen) {
    dialogs.setLivePreviewOpen(false);
    invoke('close_live_preview_window').catch(() => undefined);
    return;
  }
  dialogs.setLivePreviewOpen(true);
  invoke('open_live_preview_window', previewWindowArgs(usePreferencesStore.getState().livePreviewBounds)).catch(() => {
    try {
      window.open(`${window.location.pathname}?mode=preview`, PREVIEW_BROWSER_WINDOW);
    } catch {
      // Nowhere to show it; the flag stays, as the next toggle expects.
    }
  });
}

/** Mounted with the editor for its whole life: publishes to the preview while it is open. */
export function useLivePreviewSync(): void {
  const open = useDialogStore((s) => s.livePreviewOpen);
  useEffect(() => {
    if (!open) return;
    const sender = openPreviewSender({
      onReady: (subscription) => publisher.ready(subscription),
      onShowing: (pageIds) => publisher.showing(pageIds),
      onBounds: (bounds) => usePreferencesStore.getState().setLivePreviewBounds(bounds),
      // Closed with its own button (or with the editor): the toggle opens it again.
      onWindowDestroyed: (label) => {
        if (label === PREVIEW_WINDOW_LABEL) useDialogStore.getState().setLivePreviewOpen(false);
      },
    });
    const publisher = createPreviewPublisher({ read: readSnapshotInput, send: (s) => sender.publish(s) });
    const offDocument = useDocumentStore.subscribe((next, prev) => {
      if (documentChangeShows(next, prev)) publisher.changed();
    });
    const offPreferences = usePreferencesStore.subscribe((next, prev) => {
      if (preferencesChangeShows(next, prev)) publisher.changed();
    });
    // The flag turning true counts as a change.
    publisher.changed();
    return () => {
      offDocument();
      offPreferences();
      publisher.stop();
      sender.close();
    };
  }, [open]);
}
