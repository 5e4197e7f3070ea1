// A React root for view and hook tests under jsdom.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, vi } from 'vitest';

/** Lets pending effects, answers and state updates run. */
export const flush = () => act(async () => {});

/**
 * Gives each test an empty local storage and a root on a fresh element of the document;
 * afterwards unmounts it and takes back fake timers, spies and stubbed globals.
 */
export function rootForEachTest() {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  let host: HTMLDivElement;
  let root: Root;
  beforeEach(() => {
    localStorage.clear();
    host = document.createElement('div');
    document.body.appendChild(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    document.body.innerHTML = '';
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
  return {
    get host() {
      return host;
    },
    render: (node: ReactNode) => act(() => root.render(node)),
  };
}
