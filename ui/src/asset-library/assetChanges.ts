// What a burst of change events from the folder watcher leads to, once the list and its marks
// have taken them: the warning about a removed picture that panels show, the pictures to read
// again, and the marks to drop. And the queue that hands the events over once per frame.
import { normalizeAssetPath } from '../model/assetPaths';
import type { SyncMode } from '../settings/preferences';
import type { AssetBinding, AssetChange } from './assetStore';

/** Events count only for a native folder whose watcher this page started and still owns. */
export function bindingTakesChanges(binding: AssetBinding | null): binding is AssetBinding {
  return binding !== null && binding.source === 'native' && binding.watching;
}

/** The text after a path's last "/". */
export const fileNameOf = (path: string) => path.slice(path.lastIndexOf('/') + 1);

export interface ChangeFollowUps {
  /** The file name of the last removed file that a panel shows, for the warning; null for none. */
  removedUsedName: string | null;
  /** The latest event of each used file to read again and put into its panels, in event order. */
  reloads: AssetChange[];
  /** Files changed while automatic reloading is on that no panel shows: nothing to read, marks go. */
  settled: string[];
}

/**
 * The follow-ups of a burst, given per event whether its path was listed just before it
 * (`known`), the reload mode and the keys of the pictures in panels. A changed file is
 * reloaded in "auto" mode: a modification, or a creation of a path already listed (an editor
 * that saves by renaming over the old file). A new file keeps its "NEW" mark; in "notify"
 * mode a changed file keeps its "UPD" mark.
 */
export function changeFollowUps(
  changes: readonly AssetChange[],
  known: readonly boolean[],
  syncMode: SyncMode,
  used: ReadonlySet<string>,
): ChangeFollowUps {
  let removedUsedName: string | null = null;
  const reloads = new Map<string, AssetChange>();
  const settled = new Set<string>();
  changes.forEach((change, i) => {
    const key = normalizeAssetPath(change.relPath);
    if (change.kind === 'removed') {
      reloads.delete(key);
      settled.delete(key);
      if (used.has(key)) removedUsedName = fileNameOf(key);
      return;
    }
    const changed = change.kind === 'modified' || known[i];
    if (!changed || syncMode !== 'auto') return;
    if (used.has(key)) {
      // Re-inserted so the order is that of the latest event.
      reloads.delete(key);
      reloads.set(key, change);
    } else {
      settled.add(key);
    }
  });
  return { removedUsedName, reloads: [...reloads.values()], settled: [...settled] };
}

export type Scheduler = (run: () => void) => () => void;

/**
 * Runs once at the next animation frame, or after 100 ms when no frame comes (a hidden
 * window draws none). Answers the function that cancels it.
 */
export const nextFrame: Scheduler = (run) => {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    run();
  };
  const frame = requestAnimationFrame(once);
  const timer = setTimeout(once, 100);
  return () => {
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
};

/** Collects items and hands everything collected to `flush` once per scheduled turn. */
export function createBatcher<T>(flush: (items: T[]) => void, schedule: Scheduler = nextFrame) {
  let queue: T[] = [];
  let cancel: (() => void) | null = null;
  return {
    push(item: T) {
      queue.push(item);
      if (cancel) return;
      cancel = schedule(() => {
        cancel = null;
        const items = queue;
        queue = [];
        flush(items);
      });
    },
    dispose() {
      cancel?.();
      cancel = null;
      queue = [];
    },
  };
}
