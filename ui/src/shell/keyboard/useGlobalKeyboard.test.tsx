// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { dispatchKeyDown, type Press } from './testing/keyPress';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createInitialDocumentState } from '../../editor/documentState';
import { useDocumentStore } from '../../editor/store';
import { ModalShell } from '../../kit/ModalShell';
import { page, panel } from '../../model/testing/fixtures';
import { usePreferencesStore } from '../../settings/preferences';
import { presetShortcutMap } from '../../settings/shortcuts';
import { initialDialogData, useDialogStore } from '../dialogStore';
import { SHELL_EVENTS } from '../shellEvents';
import { unwiredShortcutActions } from './keyEffects';
import { useGlobalShortcuts } from './useGlobalKeyboard';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Harness({ disabled = false, modal = false }: { disabled?: boolean; modal?: boolean }) {
  useGlobalShortcuts(disabled);
  return modal ? <ModalShell>dialog</ModalShell> : null;
}

let host: HTMLDivElement;
let root: Root;
const render = (node: React.ReactNode) => act(() => root.render(node));

beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  useDocumentStore.setState({
    ...createInitialDocumentState(),
    pages: [page('p1', [panel('a', [0.1, 0.1, 0.2, 0.2]), panel('b', [0.5, 0.5, 0.2, 0.2])]), page('p2')],
    activePageId: 'p1',
    selectedIds: ['a'],
  });
  usePreferencesStore.setState({
    shortcutPreset: 'default',
    shortcuts: presetShortcutMap('default'),
    preferencesOpen: false,
    showGuides: true,
    showRulers: true,
  });
  useDialogStore.setState(initialDialogData());
  render(<Harness />);
});

afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = '';
});

/** Presses a key on `target` (the page body unless given); answers whether its default was stopped. */
const press = (p: Press, target: EventTarget = document.body): boolean => dispatchKeyDown(p, target).defaultPrevented;

const doc = () => useDocumentStore.getState();
const activePage = () => doc().pages.find((p) => p.id === doc().activePageId)!;
const panelOf = (id: string) => activePage().panels.find((p) => p.id === id);

function listen(name: string): string[] {
  const seen: string[] = [];
  window.addEventListener(name, () => seen.push(name));
  return seen;
}

describe('bound actions of the default preset', () => {
  // name, key, set-up, check of the result
  const cases: [string, Press, () => void, () => void][] = [
    [
      'V selects the select tool',
      { key: 'v' },
      () => doc().setActiveTool('knife'),
      () => expect(doc().activeTool).toBe('select'),
    ],
    ['P', { key: 'p' }, () => {}, () => expect(doc().activeTool).toBe('panel')],
    ['C', { key: 'c' }, () => {}, () => expect(doc().activeTool).toBe('knife')],
    [
      'Mod+Z undoes',
      { key: 'z', ctrl: true },
      () => doc().movePanelsDelta(['a'], 0.1, 0),
      () => expect(panelOf('a')!.x).toBe(0),
    ],
    [
      'Mod+Shift+Z redoes',
      { key: 'Z', code: 'KeyZ', ctrl: true, shift: true },
      () => {
        doc().movePanelsDelta(['a'], 0.1, 0);
        doc().undo();
      },
      () => expect(panelOf('a')!.x).toBe(0.1),
    ],
    [
      'Mod+G groups',
      { key: 'g', ctrl: true },
      () => doc().setSelection(['a', 'b']),
      () => expect(activePage().groups).toHaveLength(1),
    ],
    [
      'Mod+Shift+G ungroups',
      { key: 'G', code: 'KeyG', ctrl: true, shift: true },
      () => {
        doc().setSelection(['a', 'b']);
        doc().groupSelected();
      },
      () => expect(activePage().groups).toHaveLength(0),
    ],
    ['Mod+D duplicates', { key: 'd', ctrl: true }, () => {}, () => expect(activePage().panels).toHaveLength(3)],
    ['Delete deletes', { key: 'Delete' }, () => {}, () => expect(panelOf('a')).toBeUndefined()],
    ['Mod+H hides', { key: 'h', ctrl: true }, () => {}, () => expect(panelOf('a')!.visible).toBe(false)],
    [
      'Mod+Shift+H unhides all',
      { key: 'H', code: 'KeyH', ctrl: true, shift: true },
      () => doc().toggleSelectedVisibility(),
      () => expect(panelOf('a')!.visible).not.toBe(false),
    ],
    ['Mod+L locks', { key: 'l', ctrl: true }, () => {}, () => expect(panelOf('a')!.locked).toBe(true)],
    [
      'Mod+Shift+] brings to front',
      { key: '}', code: 'BracketRight', ctrl: true, shift: true },
      () => {},
      () => expect(activePage().panels.map((p) => p.id)).toEqual(['b', 'a']),
    ],
    [
      'Mod+Shift+[ sends to back',
      { key: '{', code: 'BracketLeft', ctrl: true, shift: true },
      () => doc().setSelection(['b']),
      () => expect(activePage().panels.map((p) => p.id)).toEqual(['b', 'a']),
    ],
    [
      'Alt+] rotates 90',
      { key: ']', code: 'BracketRight', alt: true },
      () => {},
      () => expect(panelOf('a')!.rotation).toBe(90),
    ],
    [
      'Alt+[ rotates -90',
      { key: '[', code: 'BracketLeft', alt: true },
      () => {},
      () => expect(panelOf('a')!.rotation).toBe(-90),
    ],
    ['Mod+= zooms in', { key: '=', code: 'Equal', ctrl: true }, () => {}, () => expect(doc().zoom).toBeGreaterThan(1)],
    ['Mod+- zooms out', { key: '-', code: 'Minus', ctrl: true }, () => {}, () => expect(doc().zoom).toBeLessThan(1)],
    [
      'Mod+0 fits the page',
      { key: '0', code: 'Digit0', ctrl: true },
      () => doc().setViewport(2, 40, 40),
      () => expect([doc().zoom, doc().panX, doc().panY]).toEqual([1, 0, 0]),
    ],
    [
      'Mod+; toggles the guides',
      { key: ';', code: 'Semicolon', ctrl: true },
      () => {},
      () => expect(usePreferencesStore.getState().showGuides).toBe(false),
    ],
    [
      'Mod+R toggles the rulers',
      { key: 'r', ctrl: true },
      () => {},
      () => expect(usePreferencesStore.getState().showRulers).toBe(false),
    ],
    ['F5 opens the reader', { key: 'F5' }, () => {}, () => expect(useDialogStore.getState().readerOpen).toBe(true)],
    ['PageDown', { key: 'PageDown' }, () => {}, () => expect(doc().activePageId).toBe('p2')],
    ['PageUp', { key: 'PageUp' }, () => doc().setActivePage('p2'), () => expect(doc().activePageId).toBe('p1')],
    [
      'Mod+Shift+N inserts after',
      { key: 'N', code: 'KeyN', ctrl: true, shift: true },
      () => {},
      () => {
        expect(doc().pages).toHaveLength(3);
        expect(doc().pages.findIndex((p) => p.id === doc().activePageId)).toBe(1);
      },
    ],
    [
      'Mod+Alt+N inserts before',
      { key: 'n', ctrl: true, alt: true },
      () => {},
      () => {
        expect(doc().pages).toHaveLength(3);
        expect(doc().pages.findIndex((p) => p.id === doc().activePageId)).toBe(0);
        expect(doc().pages[1].id).toBe('p1');
      },
    ],
    [
      'Mod+Shift+L locks the page',
      { key: 'L', code: 'KeyL', ctrl: true, shift: true },
      () => {},
      () => expect(activePage().locked).toBe(true),
    ],
  ];

  it.each(cases)('%s', (_name, key, setup, check) => {
    act(setup);
    expect(press(key)).toBe(true);
    check();
  });

  it.each([
    ['F6', { key: 'F6' }, SHELL_EVENTS.toggleLivePreview],
    ['Mod+Shift+R', { key: 'R', code: 'KeyR', ctrl: true, shift: true }, SHELL_EVENTS.reloadAll],
    ['Mod+S', { key: 's', ctrl: true }, SHELL_EVENTS.saveProject],
    ['Mod+Shift+S', { key: 'S', code: 'KeyS', ctrl: true, shift: true }, SHELL_EVENTS.saveProjectAs],
  ] as const)('%s sends %s to the shell', (_name, key, event) => {
    const seen = listen(event);
    expect(press(key)).toBe(true);
    expect(seen).toEqual([event]);
  });

  it('Mod+E opens the export dialog', () => {
    expect(press({ key: 'e', ctrl: true })).toBe(true);
    expect(useDialogStore.getState().exportModalOpen).toBe(true);
  });

  it('B and the actions whose views are missing take their key and change nothing', () => {
    expect(unwiredShortcutActions).toEqual([]);
    const before = doc();
    for (const key of [{ key: 'b' }]) {
      expect(press(key)).toBe(true);
    }
    expect(doc()).toBe(before);
    expect(useDialogStore.getState()).toMatchObject(initialDialogData());
    expect(usePreferencesStore.getState().preferencesOpen).toBe(false);
  });

  it('Mod+, opens the preferences and closes them again, and follows a rebinding', () => {
    const open = () => usePreferencesStore.getState().preferencesOpen;
    expect(press({ key: ',', code: 'Comma', ctrl: true })).toBe(true);
    expect(open()).toBe(true);
    expect(press({ key: ',', code: 'Comma', ctrl: true })).toBe(true);
    expect(open()).toBe(false);
    act(() => void usePreferencesStore.getState().setShortcut('app.preferences', 'F1'));
    expect(press({ key: ',', code: 'Comma', ctrl: true })).toBe(false);
    expect(open()).toBe(false);
    expect(press({ key: 'F1' })).toBe(true);
    expect(open()).toBe(true);
  });

  it('follows the stored bindings: the Photoshop-style preset swaps Delete and Backspace', () => {
    act(() => void usePreferencesStore.getState().applyShortcutPreset('photoshop'));
    act(() => doc().setEditingPanelId('a'));
    // Backspace is bound there and acts during vertex editing; Delete falls to the fixed key, which does not.
    expect(press({ key: 'Delete' })).toBe(false);
    expect(panelOf('a')).toBeDefined();
    expect(press({ key: 'Backspace' })).toBe(true);
    expect(panelOf('a')).toBeUndefined();
    expect(doc().editingPanelId).toBeNull();
  });
});

describe('fixed keys', () => {
  it('Shift+ArrowRight moves by 10 pixels of a B5 page with bleed (2220 wide), ArrowUp by one', () => {
    expect(press({ key: 'ArrowRight', shift: true })).toBe(true);
    expect(panelOf('a')!.x).toBeCloseTo(10 / 2220, 12);
    expect(press({ key: 'ArrowUp' })).toBe(true);
    expect(panelOf('a')!.y).toBeCloseTo(-1 / 3106, 12);
    expect(panelOf('b')!.x).toBe(0);
  });

  it('brackets rotate by 1 and, with Shift, 15 degrees', () => {
    press({ key: ']', code: 'BracketRight' });
    expect(panelOf('a')!.rotation).toBe(1);
    press({ key: '{', code: 'BracketLeft', shift: true });
    expect(panelOf('a')!.rotation).toBe(-14);
  });

  it('Alt+= and Alt+- scale the selection and back', () => {
    const width = () => {
      const xs = panelOf('a')!.points.filter((_, i) => i % 2 === 0);
      return Math.max(...xs) - Math.min(...xs);
    };
    press({ key: '≠', code: 'Equal', alt: true });
    expect(width()).toBeCloseTo(0.2 * 1.05, 9);
    press({ key: '–', code: 'Minus', alt: true });
    expect(width()).toBeCloseTo(0.2, 9);
  });

  it('the selection keys leave the press alone without a selection', () => {
    act(() => doc().clearSelection());
    const before = doc();
    for (const key of [{ key: 'Backspace' }, { key: 'ArrowLeft' }, { key: ']', code: 'BracketRight' }]) {
      expect(press(key)).toBe(false);
    }
    expect(doc()).toBe(before);
  });

  it('Ctrl+A, Ctrl+C and Ctrl+V select all visible, copy and paste, also while editing vertices', () => {
    act(() => doc().toggleSelectedVisibility());
    act(() => doc().setEditingPanelId('b'));
    expect(press({ key: 'a', ctrl: true })).toBe(true);
    expect(doc().selectedIds).toEqual(['b']);
    press({ key: 'c', ctrl: true });
    press({ key: 'v', ctrl: true });
    expect(activePage().panels).toHaveLength(3);
  });
});

describe('Escape', () => {
  it('ends brush mode first, then clears the selection', () => {
    act(() => doc().setPopoutBrushMode(true));
    press({ key: 'Escape' });
    expect(doc().popoutBrushMode).toBe(false);
    expect(doc().selectedIds).toEqual(['a']);
    press({ key: 'Escape' });
    expect(doc().selectedIds).toEqual([]);
  });

  it('ends vertex editing before clearing the selection', () => {
    act(() => doc().setEditingPanelId('a'));
    press({ key: 'Escape' });
    expect(doc().editingPanelId).toBeNull();
    expect(doc().selectedIds).toEqual(['a']);
  });
});

describe('where no shortcut acts', () => {
  it('typing in a text field changes no tool, and Escape there keeps the selection', () => {
    const input = document.createElement('input');
    document.body.appendChild(input);
    expect(press({ key: 'p' }, input)).toBe(false);
    press({ key: 'Escape' }, input);
    press({ key: 'Delete' }, input);
    expect(doc().activeTool).toBe('select');
    expect(doc().selectedIds).toEqual(['a']);
    expect(panelOf('a')).toBeDefined();
  });

  it('any modal dialog open: nothing acts, Escape included', () => {
    render(<Harness modal />);
    act(() => doc().movePanelsDelta(['a'], 0.1, 0));
    const before = doc();
    for (const key of [
      { key: 'z', ctrl: true },
      { key: 'Escape' },
      { key: 'Delete' },
      { key: 'ArrowLeft' },
      { key: 'a', ctrl: true },
      { key: 'p' },
    ]) {
      expect(press(key)).toBe(false);
    }
    expect(doc()).toBe(before);
    // Closed again, the keys work.
    render(<Harness />);
    press({ key: 'z', ctrl: true });
    expect(panelOf('a')!.x).toBe(0);
  });

  it('the reader open: nothing acts', () => {
    act(() => useDialogStore.getState().setReaderOpen(true));
    const before = doc();
    press({ key: 'Delete' });
    press({ key: 'Escape' });
    press({ key: 'PageDown' });
    expect(doc()).toBe(before);
  });

  it('the preferences dialog open: Mod+Z does nothing, Escape closes it, and so does its toggle', () => {
    act(() => doc().movePanelsDelta(['a'], 0.1, 0));
    act(() => void usePreferencesStore.getState().setPreferencesOpen(true));
    render(<Harness modal />);
    press({ key: 'z', ctrl: true });
    expect(panelOf('a')!.x).toBe(0.1);
    press({ key: 'Escape' });
    expect(usePreferencesStore.getState().preferencesOpen).toBe(false);
    expect(doc().selectedIds).toEqual(['a']);

    act(() => void usePreferencesStore.getState().setPreferencesOpen(true));
    press({ key: ',', code: 'Comma', ctrl: true });
    expect(usePreferencesStore.getState().preferencesOpen).toBe(false);
  });

  it('a key an earlier handler used is left to it', () => {
    const button = document.createElement('button');
    button.addEventListener('keydown', (e) => e.preventDefault());
    document.body.appendChild(button);
    press({ key: 'ArrowLeft' }, button);
    expect(panelOf('a')!.x).toBe(0);
  });

  it('the disabled flag removes the handler, and clearing it installs it again', () => {
    render(<Harness disabled />);
    press({ key: 'Escape' });
    press({ key: 'p' });
    expect(doc().activeTool).toBe('select');
    expect(doc().selectedIds).toEqual(['a']);
    render(<Harness />);
    press({ key: 'p' });
    expect(doc().activeTool).toBe('panel');
    act(() => root.unmount());
    root = createRoot(host);
    press({ key: 'v' });
    expect(doc().activeTool).toBe('panel');
  });
});
