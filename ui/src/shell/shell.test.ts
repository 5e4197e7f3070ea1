// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { projectDisplayName, windowTitle } from './displayName';
import { listenShellEvents, SHELL_EVENTS } from './shellEvents';
import { shownPanelWidth, splitterWidth } from './splitter';

describe('projectDisplayName', () => {
  it.each([
    ['/home/a/work/My Book.zorv', 'x', 'My Book'],
    ['C:\\Users\\a\\Vol 2.ZORV', 'x', 'Vol 2'], // backslashes and a capital extension
    ['/home/a/notes.zorv.bak', 'x', 'notes.zorv.bak'],
    ['/home/a/.zorv', 'Book', 'Book'], // nothing left after the extension: fall back
    [null, 'Untitled Manga', 'Untitled'],
    [null, '', 'Untitled'],
    [null, 'Night Shift', 'Night Shift'],
    ['', 'Night Shift', 'Night Shift'],
  ])('%s / %s -> %s', (path, name, want) => {
    expect(projectDisplayName(path, name, 'Untitled')).toBe(want);
  });

  it('composes the title with the unsaved mark', () => {
    expect(windowTitle('Book', true)).toBe('* Book — Brindlex');
    expect(windowTitle('Book', false)).toBe('Book — Brindlex');
  });
});

describe('splitter', () => {
  it.each([
    // side, start x, start width, pointer x, scale -> stored width (before the store clamps)
    ['left', 100, 280, 250, 150, 380], // 150 screen px at 150 % is 100
    ['right', 900, 288, 750, 150, 388],
    ['left', 100, 280, 40, 100, 220],
    ['left', 100, 280, 150, 0, 330], // scale 0 counts as 1
  ] as const)('%s drag from %d (width %d) to %d at %d %%', (side, startX, startWidth, x, scale, want) => {
    expect(splitterWidth({ side, startX, startWidth }, x, scale)).toBe(want);
  });

  it.each([
    [280, 100, 1440, 280],
    [280, 150, 1440, 420],
    [560, 150, 1440, 604.8], // held at 42 % of the window
  ])('stored %d at %d %% in a %d px window shows %d px', (w, s, win, want) => {
    expect(shownPanelWidth(w, s, win)).toBeCloseTo(want, 9);
  });
});

describe('listenShellEvents', () => {
  it('routes each event to its handler and ignores a toast without text', () => {
    const h = {
      saveProject: vi.fn(),
      saveProjectAs: vi.fn(),
      reloadAll: vi.fn(),
      toast: vi.fn(),
      toggleLivePreview: vi.fn(),
    };
    const off = listenShellEvents(window, h);
    window.dispatchEvent(new Event(SHELL_EVENTS.saveProject));
    window.dispatchEvent(new Event(SHELL_EVENTS.saveProjectAs));
    window.dispatchEvent(new Event(SHELL_EVENTS.reloadAll));
    window.dispatchEvent(new Event(SHELL_EVENTS.toggleLivePreview));
    window.dispatchEvent(new CustomEvent(SHELL_EVENTS.toast, { detail: 'Reloaded <a>.png' }));
    window.dispatchEvent(new CustomEvent(SHELL_EVENTS.toast, { detail: '' }));
    window.dispatchEvent(new CustomEvent(SHELL_EVENTS.toast, { detail: 42 }));
    window.dispatchEvent(new Event(SHELL_EVENTS.toast));
    expect(h.saveProject).toHaveBeenCalledTimes(1);
    expect(h.saveProjectAs).toHaveBeenCalledTimes(1);
    expect(h.reloadAll).toHaveBeenCalledTimes(1);
    expect(h.toggleLivePreview).toHaveBeenCalledTimes(1);
    expect(h.toast.mock.calls).toEqual([['Reloaded <a>.png']]);
    off();
    window.dispatchEvent(new Event(SHELL_EVENTS.saveProject));
    expect(h.saveProject).toHaveBeenCalledTimes(1);
  });
});
