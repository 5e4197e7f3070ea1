// The interface's own window events, dispatched on the page's window by the keyboard
// commands and a few views, and turned into operations by the shell.

export const SHELL_EVENTS = {
  saveProject: 'brindlex:save-project',
  saveProjectAs: 'brindlex:save-project-as',
  reloadAll: 'brindlex:reload-all',
  toast: 'brindlex:toast',
  toggleLivePreview: 'brindlex:toggle-live-preview',
} as const;

export interface ShellEventHandlers {
  saveProject?: () => void;
  saveProjectAs?: () => void;
  reloadAll?: () => void;
  toast?: (text: string) => void;
  toggleLivePreview?: () => void;
}

/** Registers the handlers given; returns the function that removes them again. */
export function listenShellEvents(target: EventTarget, handlers: ShellEventHandlers): () => void {
  const pairs: [string, EventListener][] = [];
  const on = (name: string, fn: EventListener) => {
    target.addEventListener(name, fn);
    pairs.push([name, fn]);
  };
  if (handlers.saveProject) on(SHELL_EVENTS.saveProject, () => handlers.saveProject?.());
  if (handlers.saveProjectAs) on(SHELL_EVENTS.saveProjectAs, () => handlers.saveProjectAs?.());
  if (handlers.reloadAll) on(SHELL_EVENTS.reloadAll, () => handlers.reloadAll?.());
  if (handlers.toggleLivePreview) on(SHELL_EVENTS.toggleLivePreview, () => handlers.toggleLivePreview?.());
  if (handlers.toast) {
    on(SHELL_EVENTS.toast, (e) => {
      const detail = (e as CustomEvent).detail;
      if (typeof detail === 'string' && detail.length > 0) handlers.toast?.(detail);
    });
  }
  return () => {
    for (const [name, fn] of pairs) target.removeEventListener(name, fn);
  };
}

export function dispatchShellEvent(name: (typeof SHELL_EVENTS)[keyof typeof SHELL_EVENTS], detail?: unknown): void {
  window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
}
