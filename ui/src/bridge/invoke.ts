// Page side of the command bridge. The core injects its transport object at
// document start into app-origin top frames only; without it (a plain browser)
// every call rejects so callers take their in-page fallbacks.

export const CORE_ABSENT_ERROR = 'Brindlex core is not available';

interface NativeTransport {
  invoke(name: string, args: unknown): Promise<unknown>;
}

function transport(): NativeTransport | undefined {
  return (globalThis as { __BRINDLEX_IPC__?: NativeTransport }).__BRINDLEX_IPC__;
}

export function isCoreAvailable(): boolean {
  return transport() !== undefined;
}

export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const t = transport();
  if (!t) return Promise.reject(CORE_ABSENT_ERROR);
  return t.invoke(name, args) as Promise<T>;
}
