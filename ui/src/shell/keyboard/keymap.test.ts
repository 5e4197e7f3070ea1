// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { pageSetupFromPreset } from '../../model/presets';
import { presetShortcutMap, type KeyEventLike, type ShortcutPresetKey } from '../../settings/shortcuts';
import { isTypingTarget, nudgeToNorm, resolveKey, type KeyCommand, type KeyContext } from './keymap';

type Mods = Partial<Pick<KeyEventLike, 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>>;

/** A key event as the browser reports it: `key` is the typed value, `code` the physical key. */
function ev(key: string, code: string, mods: Mods = {}): KeyEventLike {
  return { key, code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods };
}

const C = { ctrlKey: true };
const CS = { ctrlKey: true, shiftKey: true };
const M = { metaKey: true };

function ctx(fields: Partial<KeyContext> = {}): KeyContext {
  return {
    shortcuts: presetShortcutMap('default'),
    apple: false,
    typing: false,
    preferencesOpen: false,
    modalOpen: false,
    hasSelection: false,
    editingVertices: false,
    popoutBrushMode: false,
    ...fields,
  };
}

const shortcut = (action: string): KeyCommand => ({ type: 'shortcut', action }) as KeyCommand;

describe('bound shortcuts per preset', () => {
  // preset, platform, event, expected action (null: not bound, falls through to the fixed keys)
  const cases: [ShortcutPresetKey, 'mac' | 'pc', KeyEventLike, string | null][] = [
    ['default', 'pc', ev('v', 'KeyV'), 'tool.select'],
    ['default', 'pc', ev('V', 'KeyV', { shiftKey: true }), null], // Shift+V is another combination
    ['default', 'pc', ev('p', 'KeyP'), 'tool.panel'],
    ['default', 'pc', ev('c', 'KeyC'), 'tool.knife'],
    ['default', 'pc', ev('b', 'KeyB'), 'tool.bubble'],
    ['default', 'pc', ev('z', 'KeyZ', C), 'edit.undo'],
    ['default', 'pc', ev('Z', 'KeyZ', CS), 'edit.redo'],
    ['default', 'pc', ev('y', 'KeyY', C), null],
    ['default', 'pc', ev('g', 'KeyG', C), 'edit.group'],
    ['default', 'pc', ev('G', 'KeyG', CS), 'edit.ungroup'],
    ['default', 'pc', ev('d', 'KeyD', C), 'edit.duplicate'],
    ['default', 'pc', ev('Delete', 'Delete'), 'edit.delete'],
    ['default', 'pc', ev('h', 'KeyH', C), 'edit.toggleHide'],
    ['default', 'pc', ev('H', 'KeyH', CS), 'edit.unhideAll'],
    ['default', 'pc', ev('l', 'KeyL', C), 'edit.toggleLock'],
    ['default', 'pc', ev('}', 'BracketRight', CS), 'edit.bringToFront'], // Shift turns "]" into "}"
    ['default', 'pc', ev('{', 'BracketLeft', CS), 'edit.sendToBack'],
    ['default', 'pc', ev(']', 'BracketRight', { altKey: true }), 'edit.rotateCW90'],
    ['default', 'pc', ev('[', 'BracketLeft', { altKey: true }), 'edit.rotateCCW90'],
    ['default', 'pc', ev('=', 'Equal', C), 'view.zoomIn'],
    ['default', 'pc', ev('+', 'NumpadAdd', C), 'view.zoomIn'], // "+" counts as "="
    ['default', 'pc', ev('-', 'Minus', C), 'view.zoomOut'],
    ['default', 'pc', ev('0', 'Digit0', C), 'view.fitPage'],
    ['default', 'pc', ev(';', 'Semicolon', C), 'view.toggleGuides'],
    ['default', 'pc', ev('r', 'KeyR', C), 'view.toggleRulers'],
    ['default', 'pc', ev('F5', 'F5'), 'view.fullscreenReader'],
    ['default', 'pc', ev('F6', 'F6'), 'view.toggleLivePreview'],
    ['default', 'pc', ev('PageUp', 'PageUp'), 'page.prev'],
    ['default', 'pc', ev('PageDown', 'PageDown'), 'page.next'],
    ['default', 'pc', ev('N', 'KeyN', CS), 'page.insertAfter'],
    ['default', 'pc', ev('n', 'KeyN', { ctrlKey: true, altKey: true }), 'page.insertBefore'],
    ['default', 'pc', ev('L', 'KeyL', CS), 'page.toggleLock'],
    ['default', 'pc', ev('R', 'KeyR', CS), 'sync.reloadAll'],
    ['default', 'pc', ev('s', 'KeyS', C), 'file.save'],
    ['default', 'pc', ev('S', 'KeyS', CS), 'file.saveAs'],
    ['default', 'pc', ev('e', 'KeyE', C), 'file.export'],
    ['default', 'pc', ev(',', 'Comma', C), 'app.preferences'],
    // Elsewhere than on Apple machines the Meta key adds nothing and Control is Mod.
    ['default', 'pc', ev('z', 'KeyZ', M), null],
    // On Apple machines Command is Mod, and Control is its own part that no preset binds.
    ['default', 'mac', ev('z', 'KeyZ', M), 'edit.undo'],
    ['default', 'mac', ev('z', 'KeyZ', C), null],
    ['default', 'mac', ev('Z', 'KeyZ', { metaKey: true, shiftKey: true }), 'edit.redo'],
    ['default', 'mac', ev('n', 'KeyN', { metaKey: true, altKey: true }), 'page.insertBefore'],
    ['default', 'mac', ev('‘', 'BracketRight', { altKey: true }), 'edit.rotateCW90'], // Option types another character
    ['photoshop', 'pc', ev('v', 'KeyV'), 'tool.select'],
    ['photoshop', 'pc', ev('u', 'KeyU'), 'tool.panel'],
    ['photoshop', 'pc', ev('p', 'KeyP'), null],
    ['photoshop', 'pc', ev('t', 'KeyT'), 'tool.bubble'],
    ['photoshop', 'pc', ev('j', 'KeyJ', C), 'edit.duplicate'],
    ['photoshop', 'pc', ev('d', 'KeyD', C), null],
    ['photoshop', 'pc', ev('Backspace', 'Backspace'), 'edit.delete'],
    ['photoshop', 'pc', ev('Delete', 'Delete'), null],
    ['photoshop', 'pc', ev('f', 'KeyF'), 'view.fullscreenReader'],
    ['photoshop', 'pc', ev('F5', 'F5'), 'sync.reloadAll'],
    ['photoshop', 'pc', ev('k', 'KeyK', C), 'app.preferences'],
    ['photoshop', 'mac', ev('k', 'KeyK', M), 'app.preferences'],
    ['csp', 'pc', ev('o', 'KeyO'), 'tool.select'],
    ['csp', 'pc', ev('v', 'KeyV'), null],
    ['csp', 'pc', ev('u', 'KeyU'), 'tool.panel'],
    ['csp', 'pc', ev('k', 'KeyK'), 'tool.knife'],
    ['csp', 'pc', ev('y', 'KeyY', C), 'edit.redo'],
    ['csp', 'pc', ev('Z', 'KeyZ', CS), null],
    ['csp', 'pc', ev('d', 'KeyD', C), 'edit.duplicate'],
    ['csp', 'pc', ev('Delete', 'Delete'), 'edit.delete'],
    ['csp', 'pc', ev('F5', 'F5'), 'view.fullscreenReader'],
    ['csp', 'pc', ev('R', 'KeyR', CS), 'sync.reloadAll'],
    ['csp', 'pc', ev('k', 'KeyK', C), 'app.preferences'],
  ];

  it.each(cases)('%s on %s: %o -> %s', (preset, platform, event, action) => {
    const out = resolveKey(event, ctx({ shortcuts: presetShortcutMap(preset), apple: platform === 'mac' }));
    if (action === null) {
      expect(out.command?.type).not.toBe('shortcut');
    } else {
      expect(out).toEqual({ command: shortcut(action), preventDefault: true });
    }
  });

  it('takes the first action in map order when two share a binding, and never the empty binding', () => {
    const shortcuts = { ...presetShortcutMap('default'), 'file.save': 'V', 'tool.knife': '' };
    expect(resolveKey(ev('v', 'KeyV'), ctx({ shortcuts })).command).toEqual(shortcut('tool.select'));
    // An unbound action is not matched by anything; "c" now means nothing at all.
    expect(resolveKey(ev('c', 'KeyC'), ctx({ shortcuts }))).toEqual({ command: null, preventDefault: false });
  });

  it('a lone modifier or Tab is no shortcut', () => {
    for (const e of [ev('Shift', 'ShiftLeft', { shiftKey: true }), ev('Control', 'ControlLeft', C), ev('Tab', 'Tab')]) {
      expect(resolveKey(e, ctx({ hasSelection: true }))).toEqual({ command: null, preventDefault: false });
    }
  });
});

describe('fixed keys', () => {
  const sel = { hasSelection: true };
  // event, context, expected command (null: the press is left alone and its default runs)
  const cases: [string, KeyEventLike, Partial<KeyContext>, KeyCommand | null][] = [
    ['Backspace deletes (unbound in the default preset)', ev('Backspace', 'Backspace'), sel, { type: 'delete' }],
    ['Shift+Backspace deletes', ev('Backspace', 'Backspace', { shiftKey: true }), sel, { type: 'delete' }],
    ['Shift+Delete deletes', ev('Delete', 'Delete', { shiftKey: true }), sel, { type: 'delete' }],
    ['Ctrl+Backspace does not delete', ev('Backspace', 'Backspace', C), sel, null],
    ['Alt+Backspace does not delete', ev('Backspace', 'Backspace', { altKey: true }), sel, null],
    ['Backspace without a selection', ev('Backspace', 'Backspace'), {}, null],
    ['Backspace while editing vertices', ev('Backspace', 'Backspace'), { ...sel, editingVertices: true }, null],
    ['ArrowLeft', ev('ArrowLeft', 'ArrowLeft'), sel, { type: 'nudge', dxPx: -1, dyPx: 0 }],
    ['ArrowRight', ev('ArrowRight', 'ArrowRight'), sel, { type: 'nudge', dxPx: 1, dyPx: 0 }],
    ['ArrowUp', ev('ArrowUp', 'ArrowUp'), sel, { type: 'nudge', dxPx: 0, dyPx: -1 }],
    ['Shift+ArrowDown', ev('ArrowDown', 'ArrowDown', { shiftKey: true }), sel, { type: 'nudge', dxPx: 0, dyPx: 10 }],
    ['Shift+ArrowLeft', ev('ArrowLeft', 'ArrowLeft', { shiftKey: true }), sel, { type: 'nudge', dxPx: -10, dyPx: 0 }],
    ['Ctrl+ArrowLeft', ev('ArrowLeft', 'ArrowLeft', C), sel, null],
    ['Meta+ArrowLeft', ev('ArrowLeft', 'ArrowLeft', M), sel, null],
    ['Alt+ArrowLeft', ev('ArrowLeft', 'ArrowLeft', { altKey: true }), sel, null],
    ['ArrowUp without a selection', ev('ArrowUp', 'ArrowUp'), {}, null],
    ['ArrowUp while editing vertices', ev('ArrowUp', 'ArrowUp'), { ...sel, editingVertices: true }, null],
    ['"]" rotates +1', ev(']', 'BracketRight'), sel, { type: 'rotate', degrees: 1 }],
    ['"[" rotates -1', ev('[', 'BracketLeft'), sel, { type: 'rotate', degrees: -1 }],
    ['Shift+"]" rotates +15', ev('}', 'BracketRight', { shiftKey: true }), sel, { type: 'rotate', degrees: 15 }],
    ['Shift+"[" rotates -15', ev('{', 'BracketLeft', { shiftKey: true }), sel, { type: 'rotate', degrees: -15 }],
    // The bracket goes by its physical key, whatever a layout types there.
    ['the bracket key of another layout', ev('ü', 'BracketLeft'), sel, { type: 'rotate', degrees: -1 }],
    ['a "]" typed on another key', ev(']', 'Digit9'), sel, null],
    ['"]" without a selection', ev(']', 'BracketRight'), {}, null],
    ['Alt+"=" scales up', ev('=', 'Equal', { altKey: true }), sel, { type: 'scale', factor: 1.05 }],
    ['Alt+"-" scales down', ev('-', 'Minus', { altKey: true }), sel, { type: 'scale', factor: 1 / 1.05 }],
    [
      'Alt+Shift+"=" scales finely',
      ev('+', 'Equal', { altKey: true, shiftKey: true }),
      sel,
      { type: 'scale', factor: 1.01 },
    ],
    ['Alt+Shift+"-"', ev('_', 'Minus', { altKey: true, shiftKey: true }), sel, { type: 'scale', factor: 1 / 1.01 }],
    ['"=" without Alt', ev('=', 'Equal'), sel, null],
    ['Alt+"=" without a selection', ev('=', 'Equal', { altKey: true }), {}, null],
    ['Ctrl+A with nothing selected', ev('a', 'KeyA', C), {}, { type: 'selectAll' }],
    ['Ctrl+C while editing vertices', ev('c', 'KeyC', C), { ...sel, editingVertices: true }, { type: 'copy' }],
    ['Ctrl+V (caps lock on)', ev('V', 'KeyV', C), {}, { type: 'paste' }],
    ['Ctrl+Shift+A', ev('A', 'KeyA', CS), {}, null],
    ['Ctrl+Alt+A', ev('a', 'KeyA', { ctrlKey: true, altKey: true }), {}, null],
    ['Meta+A off Apple machines too', ev('a', 'KeyA', M), {}, { type: 'selectAll' }],
  ];

  it.each(cases)('%s', (_name, event, fields, command) => {
    const out = resolveKey(event, ctx(fields));
    if (command?.type === 'scale') {
      expect(out.command?.type).toBe('scale');
      expect((out.command as { factor: number }).factor).toBeCloseTo(command.factor, 12);
    } else {
      expect(out.command).toEqual(command);
    }
    expect(out.preventDefault).toBe(command !== null);
  });

  it('on an Apple machine Control+A and Command+A both select all', () => {
    for (const e of [ev('a', 'KeyA', C), ev('a', 'KeyA', M)]) {
      expect(resolveKey(e, ctx({ apple: true })).command).toEqual({ type: 'selectAll' });
    }
  });

  it('binding Mod+A takes the key away from select-all, on each platform its own way', () => {
    const shortcuts = { ...presetShortcutMap('default'), 'file.save': 'Mod+A' };
    expect(resolveKey(ev('a', 'KeyA', C), ctx({ shortcuts })).command).toEqual(shortcut('file.save'));
    expect(resolveKey(ev('a', 'KeyA', M), ctx({ shortcuts, apple: true })).command).toEqual(shortcut('file.save'));
    // Control+A on an Apple machine is "Ctrl+A", still free.
    expect(resolveKey(ev('a', 'KeyA', C), ctx({ shortcuts, apple: true })).command).toEqual({ type: 'selectAll' });
  });

  it('a bound key wins over the fixed one, and acts whatever the editing state', () => {
    const editing = { hasSelection: true, editingVertices: true };
    // Default preset: Delete is bound and deletes while vertices are edited; Backspace is not.
    expect(resolveKey(ev('Delete', 'Delete'), ctx(editing)).command).toEqual(shortcut('edit.delete'));
    expect(resolveKey(ev('Backspace', 'Backspace'), ctx(editing)).command).toBeNull();
    // The Photoshop-style preset swaps the two.
    const photoshop = { ...editing, shortcuts: presetShortcutMap('photoshop') };
    expect(resolveKey(ev('Backspace', 'Backspace'), ctx(photoshop)).command).toEqual(shortcut('edit.delete'));
    expect(resolveKey(ev('Delete', 'Delete'), ctx(photoshop)).command).toBeNull();
    // Alt+"]" is bound (90 degrees); with nothing selected it still goes to the action.
    expect(resolveKey(ev(']', 'BracketRight', { altKey: true }), ctx()).command).toEqual(shortcut('edit.rotateCW90'));
  });
});

describe('Escape', () => {
  const esc = ev('Escape', 'Escape');
  it.each([
    ['brush mode ends first', { popoutBrushMode: true, editingVertices: true, hasSelection: true }, 'endPopoutBrush'],
    ['then vertex editing', { editingVertices: true, hasSelection: true }, 'endVertexEditing'],
    ['then the selection', { hasSelection: true }, 'clearSelection'],
    ['clearing an empty selection is harmless', {}, 'clearSelection'],
  ] as const)('%s', (_name, fields, type) => {
    expect(resolveKey(esc, ctx(fields)).command).toEqual({ type });
  });

  it('is never looked up in the bindings', () => {
    const shortcuts = { ...presetShortcutMap('default'), 'file.save': 'Escape' };
    expect(resolveKey(esc, ctx({ shortcuts })).command).toEqual({ type: 'clearSelection' });
  });
});

describe('where shortcuts do not act', () => {
  const presses = [
    ev('v', 'KeyV'),
    ev('z', 'KeyZ', C),
    ev('Escape', 'Escape'),
    ev('Delete', 'Delete'),
    ev('ArrowLeft', 'ArrowLeft'),
    ev('a', 'KeyA', C),
    ev(']', 'BracketRight'),
  ];

  it('typing in a text field: nothing at all, Escape included', () => {
    for (const e of presses) {
      expect(resolveKey(e, ctx({ typing: true, hasSelection: true }))).toEqual({
        command: null,
        preventDefault: false,
      });
    }
  });

  it('a modal dialog or the reader open: nothing at all, Escape included', () => {
    for (const e of presses) {
      expect(resolveKey(e, ctx({ modalOpen: true, hasSelection: true }))).toEqual({
        command: null,
        preventDefault: false,
      });
    }
  });

  it('the preferences dialog open: Escape and its own toggle close it, all else is ignored', () => {
    const open = { preferencesOpen: true, modalOpen: true, hasSelection: true };
    expect(resolveKey(ev('Escape', 'Escape'), ctx(open)).command).toEqual({ type: 'closePreferences' });
    expect(resolveKey(ev(',', 'Comma', C), ctx(open)).command).toEqual(shortcut('app.preferences'));
    for (const e of presses.filter((p) => p.key !== 'Escape')) {
      expect(resolveKey(e, ctx(open)).command).toBeNull();
    }
    // With the toggle unbound only Escape closes it.
    const unbound = { ...open, shortcuts: { ...presetShortcutMap('default'), 'app.preferences': '' } };
    expect(resolveKey(ev(',', 'Comma', C), ctx(unbound)).command).toBeNull();
    expect(resolveKey(ev('Escape', 'Escape'), ctx(unbound)).command).toEqual({ type: 'closePreferences' });
    // A text field inside the dialog keeps its keys, Escape included.
    expect(resolveKey(ev('Escape', 'Escape'), ctx({ ...open, typing: true })).command).toBeNull();
  });
});

describe('nudgeToNorm', () => {
  it('divides by the full pixel size with bleed', () => {
    // B5 at 300 dpi with 3 mm bleed: 188 x 263 mm, 2220 x 3106 px.
    const { dx, dy } = nudgeToNorm(pageSetupFromPreset('b5'), 10, -1);
    expect(dx).toBe(10 / 2220);
    expect(dy).toBe(-1 / 3106);
  });
});

describe('isTypingTarget', () => {
  const make = (html: string) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    document.body.appendChild(host);
    return host.querySelector('[data-t]') as HTMLElement;
  };

  it.each([
    ['<input data-t type="text">', true],
    ['<input data-t type="number">', true],
    ['<input data-t type="checkbox">', true],
    ['<input data-t type="range">', true],
    ['<textarea data-t></textarea>', true],
    ['<select data-t><option>a</option></select>', true],
    ['<div contenteditable="true" data-t></div>', true],
    ['<div contenteditable><span data-t>inside</span></div>', true],
    ['<div contenteditable="false" data-t></div>', false],
    ['<button data-t>b</button>', false],
    ['<div data-t tabindex="0"></div>', false],
  ])('%s -> %s', (html, typing) => {
    expect(isTypingTarget(make(html))).toBe(typing);
  });

  it('the window or nothing is no text field', () => {
    expect(isTypingTarget(window)).toBe(false);
    expect(isTypingTarget(null)).toBe(false);
  });
});
