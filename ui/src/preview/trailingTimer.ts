// A one-shot timer that each new call starts over: only the last of a burst fires.

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

export const realTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id as ReturnType<typeof globalThis.setTimeout>),
};

export interface TrailingTimer {
  /** Cancels a pending run and starts the wait again. */
  restart(): void;
  cancel(): void;
  readonly pending: boolean;
}

export function trailingTimer(delayMs: number, fire: () => void, timers: Timers = realTimers): TrailingTimer {
  let id: unknown = null;
  const cancel = () => {
    if (id !== null) timers.clearTimeout(id);
    id = null;
  };
  return {
    restart() {
      cancel();
      id = timers.setTimeout(() => {
        id = null;
        fire();
      }, delayMs);
    },
    cancel,
    get pending() {
      return id !== null;
    },
  };
}
