// @vitest-environment jsdom
// The reader over the editor: its keys come before the editor's, and no key behind it edits.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { dispatchKeyDown, type Press } from './testing/keyPress';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createInitialDocumentState } from '../../editor/documentState';
import { useDocumentStore } from '../../editor/store';
import { page, panel } from '../../model/testing/fixtures';
import { FullscreenReader } from '../../preview/FullscreenReader';
import { usePreferencesStore } from '../../settings/preferences';
import { presetShortcutMap } from '../../settings/shortcuts';
import { initialDialogData, useDialogStore } from '../dialogStore';
import '../texts';
import { useGlobalShortcuts } from './useGlobalKeyboard';

vi.mock('react-konva', () => ({
  Stage: ({ children }: { children: React.ReactNode }) => <div>{children}</div>,
  Layer: ({ children }: { children: React.ReactNode }) => <>{children}</>,
}));
vi.mock('../../page-render/TrimmedPageView', () => ({
  TrimmedPageView: ({ page }: { page: { id: string } }) => <i data-page-id={page.id} />,
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Editor() {
  useGlobalShortcuts();
  const open = useDialogStore((s) => s.readerOpen);
  return <FullscreenReader open={open} onClose={() => useDialogStore.getState().setReaderOpen(false)} />;
}

let host: HTMLDivElement;
let root: Root;
const doc = () => useDocumentStore.getState();
const readerOpen = () => useDialogStore.getState().readerOpen;
const label = () => host.querySelector('[data-testid="reader-page-label"]')?.textContent;

const press = (p: Press, target: EventTarget = document.activeElement ?? document.body) => dispatchKeyDown(p, target);

beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  useDocumentStore.setState({
    ...createInitialDocumentState(),
    pages: [page('p1', [panel('a', [0.1, 0.1, 0.2, 0.2]), panel('b', [0.5, 0.5, 0.2, 0.2])]), page('p2'), page('p3')],
    activePageId: 'p1',
  });
  usePreferencesStore.setState({
    shortcutPreset: 'default',
    shortcuts: presetShortcutMap('default'),
    preferencesOpen: false,
    readingDirection: 'rtl',
  });
  useDialogStore.setState(initialDialogData());
  act(() => root.render(<Editor />));
  // One edit behind, so that an undo would have something to take back.
  act(() => doc().movePanelsDelta(['a'], 0.1, 0));
  act(() => doc().setSelection(['a']));
});

afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = '';
});

describe('with the reader open', () => {
  it('no key edits the document, moves the selection or reaches the editor', () => {
    press({ key: 'F5' });
    expect(readerOpen()).toBe(true);
    const before = doc();
    // Any other handler of the page, wherever it listens (the canvas's Space-to-pan listens on the window).
    const reached: string[] = [];
    const spy = (e: KeyboardEvent) => reached.push(e.key);
    window.addEventListener('keydown', spy);
    document.addEventListener('keydown', spy, true);
    for (const key of [
      { key: 'Delete' },
      { key: 'Backspace' },
      { key: 'z', ctrl: true },
      { key: 'Z', code: 'KeyZ', ctrl: true, shift: true },
      { key: 'ArrowUp' },
      { key: 'ArrowDown' },
      { key: ']', code: 'BracketRight' },
      { key: '=', code: 'Equal', alt: true },
      { key: 'a', ctrl: true },
      { key: 'v', ctrl: true },
      { key: 'd', ctrl: true },
      { key: 'p' },
      { key: 'PageDown' },
      { key: 'N', code: 'KeyN', ctrl: true, shift: true },
    ]) {
      press(key);
    }
    press({ key: 'ArrowLeft' });
    press({ key: ' ', code: 'Space' });
    window.removeEventListener('keydown', spy);
    document.removeEventListener('keydown', spy, true);
    expect(reached).toEqual([]);
    expect(doc()).toBe(before);
    expect(readerOpen()).toBe(true);
  });

  it('arrows turn the reader’s pages and leave the selected panel where it is', () => {
    press({ key: 'F5' });
    const before = doc();
    press({ key: 'ArrowLeft' });
    press({ key: 'ArrowLeft' });
    expect(label()).toBe('P.3 / 3');
    press({ key: 'ArrowRight' });
    expect(label()).toBe('P.2 / 3');
    expect(doc()).toBe(before);
  });

  it('Escape closes the reader only: the selection stays', () => {
    press({ key: 'F5' });
    press({ key: 'Escape' });
    expect(readerOpen()).toBe(false);
    expect(doc().selectedIds).toEqual(['a']);
    // Closed, the editor's keys work again.
    press({ key: 'Escape' });
    expect(doc().selectedIds).toEqual([]);
  });

  it('F5 closes the reader and it stays closed', () => {
    press({ key: 'F5' });
    expect(press({ key: 'F5' }).defaultPrevented).toBe(true);
    expect(readerOpen()).toBe(false);
    press({ key: 'z', ctrl: true });
    expect(doc().pages[0].panels[0].x).toBe(0);
  });

  it('a press on a field behind it types nothing and edits nothing', () => {
    const field = document.createElement('input');
    document.body.appendChild(field);
    press({ key: 'F5' });
    const before = doc();
    for (const key of [{ key: 'x' }, { key: 'Delete' }, { key: 'z', ctrl: true }]) {
      expect(press(key, field).defaultPrevented).toBe(true);
    }
    expect(doc()).toBe(before);
  });
});
