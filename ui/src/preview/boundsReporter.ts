// The preview window reports where it is once a move or resize has settled: outer position
// and content size in logical pixels (physical ones divided by the scale factor).
import type { PreviewWindowBounds } from '../settings/preferences';
import { PREVIEW_BOUNDS_DEBOUNCE_MS } from './previewSnapshot';
import { realTimers, trailingTimer, type Timers } from './trailingTimer';

export interface WindowGeometry {
  outerPosition(): Promise<{ x: number; y: number }>;
  innerSize(): Promise<{ width: number; height: number }>;
  scaleFactor(): Promise<number>;
}

export interface BoundsReporter {
  /** A move or resize notification. */
  notify(): void;
  stop(): void;
}

export function createBoundsReporter(
  geometry: WindowGeometry,
  report: (bounds: PreviewWindowBounds) => Promise<unknown> | void,
  timers: Timers = realTimers,
): BoundsReporter {
  let stopped = false;
  const timer = trailingTimer(
    PREVIEW_BOUNDS_DEBOUNCE_MS,
    () => {
      Promise.all([geometry.outerPosition(), geometry.innerSize(), geometry.scaleFactor()])
        .then(([pos, size, scale]) => {
          if (stopped || !(scale > 0)) return;
          const bounds = { x: pos.x / scale, y: pos.y / scale, width: size.width / scale, height: size.height / scale };
          if (!Object.values(bounds).every(Number.isFinite)) return;
          return report(bounds);
        })
        // A window that cannot be read, or a report that cannot be sent, ends this one quietly.
        .catch(() => undefined);
    },
    timers,
  );
  return {
    notify: () => {
      if (!stopped) timer.restart();
    },
    stop: () => {
      stopped = true;
      timer.cancel();
    },
  };
}
