// Page side of the command bridge. The core injects its transport object at
// document start into app-origin top frames only; without it (a plain browser)
// every call rejects so callers take their in-page fallbacks.

export const CORE_ABSENT_ERROR = 'Brindlex core is not available';

export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export interface NativeTransport {
  readonly label: string;
  readonly os: string;
  invoke(name: string, args: unknown): Promise<unknown>;
  // Page-side registration of an event handler; returns its id for the core.
  on(event: string, handler: (e: BridgeEvent<unknown>) => void): number;
  off(id: number): void;
}

export function transport(): NativeTransport | undefined {
  return (globalThis as { __BRINDLEX_IPC__?: NativeTransport }).__BRINDLEX_IPC__;
}

export function isCoreAvailable(): boolean {
  return transport() !== undefined;
}

// Rejections carry the core's error text itself (a string).
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const t = transport();
  if (!t) return Promise.reject(CORE_ABSENT_ERROR);
  return t.invoke(name, args) as Promise<T>;
}

// The label of the window this page runs in ("main", "live-preview"), or null without the core.
export function currentWindowLabel(): string | null {
  return transport()?.label ?? null;
}
