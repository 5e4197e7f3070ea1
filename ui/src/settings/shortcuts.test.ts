import { describe, expect, it } from 'vitest';
import {
  comboFromKeyEvent,
  formatShortcutLabel,
  overwriteConflictSteps,
  planRebinding,
  presetShortcutMap,
  shortcutActions,
  shortcutGroups,
  shortcutPresetKeys,
  shortcutPresets,
  type KeyEventLike,
  type ShortcutMap,
} from './shortcuts';

const APPLE = true;
const OTHER = false;

function press(key: string, code: string, mods = '', apple = OTHER) {
  const event: KeyEventLike = {
    key,
    code,
    ctrlKey: mods.includes('ctrl'),
    metaKey: mods.includes('meta'),
    altKey: mods.includes('alt'),
    shiftKey: mods.includes('shift'),
  };
  return comboFromKeyEvent(event, apple);
}

describe('comboFromKeyEvent', () => {
  it.each([
    // key, code, modifiers, platform, combination
    ['Shift', 'ShiftLeft', 'shift', OTHER, null],
    ['Tab', 'Tab', '', OTHER, null],
    ['Tab', 'Tab', 'ctrl', OTHER, null],
    ['Control', 'ControlLeft', 'ctrl', OTHER, null],
    ['Meta', 'MetaLeft', 'meta', APPLE, null],
    ['Alt', 'AltLeft', 'alt', APPLE, null],
    ['CapsLock', 'CapsLock', '', OTHER, null],
    ['v', 'KeyV', '', OTHER, 'V'],
    ['z', 'KeyZ', 'ctrl', OTHER, 'Mod+Z'],
    ['z', 'KeyZ', 'meta', APPLE, 'Mod+Z'],
    ['z', 'KeyZ', 'meta', OTHER, 'Z'],
    ['z', 'KeyZ', 'ctrl', APPLE, 'Ctrl+Z'],
    ['z', 'KeyZ', 'ctrl meta alt shift', APPLE, 'Mod+Ctrl+Alt+Shift+Z'],
    ['Z', 'KeyZ', 'ctrl shift', OTHER, 'Mod+Shift+Z'],
    ['}', 'BracketRight', 'ctrl shift', OTHER, 'Mod+Shift+]'],
    ['{', 'BracketLeft', 'meta shift', APPLE, 'Mod+Shift+['],
    ['‘', 'BracketRight', 'alt', APPLE, 'Alt+]'],
    ['“', 'BracketLeft', 'alt', APPLE, 'Alt+['],
    ['+', 'Equal', 'ctrl shift', OTHER, 'Mod+Shift+='],
    ['+', 'NumpadAdd', 'ctrl', OTHER, 'Mod+='],
    ['=', 'Equal', 'ctrl', OTHER, 'Mod+='],
    ['-', 'Minus', 'meta', APPLE, 'Mod+-'],
    [',', 'Comma', 'meta', APPLE, 'Mod+,'],
    [';', 'Semicolon', 'ctrl', OTHER, 'Mod+;'],
    [' ', 'Space', '', OTHER, 'Space'],
    ['Delete', 'Delete', '', OTHER, 'Delete'],
    ['Backspace', 'Backspace', '', APPLE, 'Backspace'],
    ['PageUp', 'PageUp', '', OTHER, 'PageUp'],
    ['F5', 'F5', '', OTHER, 'F5'],
    ['Escape', 'Escape', '', OTHER, 'Escape'],
    ['ArrowUp', 'ArrowUp', 'shift', OTHER, 'Shift+ArrowUp'],
    ['n', 'KeyN', 'ctrl alt', OTHER, 'Mod+Alt+N'],
    ['é', 'Digit2', '', OTHER, 'É'],
  ] as const)('%j (%s, %s, apple=%s) gives %j', (key, code, mods, apple, expected) => {
    expect(press(key, code, mods, apple)).toBe(expected);
  });
});

describe('formatShortcutLabel', () => {
  it.each([
    ['Mod+Shift+]', APPLE, '⌘+Shift+]'],
    ['Mod+Shift+]', OTHER, 'Ctrl+Shift+]'],
    ['Alt+[', APPLE, '⌥+['],
    ['Alt+[', OTHER, 'Alt+['],
    ['Mod+Ctrl+Alt+Shift+Z', APPLE, '⌘+Ctrl+⌥+Shift+Z'],
    ['F5', APPLE, 'F5'],
    ['ModeChange', OTHER, 'ModeChange'],
    ['', APPLE, '—'],
    ['', OTHER, '—'],
    [undefined, OTHER, '—'],
    [null, APPLE, '—'],
  ] as const)('%j on apple=%s reads %j', (combo, apple, label) => {
    expect(formatShortcutLabel(combo, apple)).toBe(label);
  });
});

// The press that makes a combination, so every preset binding can be shown to be reachable.
function eventFor(combo: string, apple: boolean): KeyEventLike {
  const parts = combo.split('+');
  const key = parts.pop()!;
  const has = (part: string) => parts.includes(part);
  const named: Record<string, [string, string]> = {
    '[': ['[', 'BracketLeft'],
    ']': [']', 'BracketRight'],
    Space: [' ', 'Space'],
  };
  const [keyValue, code] = named[key] ?? [key.length === 1 ? key.toLowerCase() : key, `Key${key}`];
  return {
    key: keyValue,
    code,
    metaKey: apple ? has('Mod') : false,
    ctrlKey: apple ? has('Ctrl') : has('Mod'),
    altKey: has('Alt'),
    shiftKey: has('Shift'),
  };
}

describe('preset tables', () => {
  it.each(shortcutPresetKeys)('"%s" binds every action, in map order', (preset) => {
    expect(Object.keys(shortcutPresets[preset])).toEqual([...shortcutActions]);
  });

  it.each(shortcutPresetKeys)('"%s" gives no combination to two actions', (preset) => {
    const seen = new Map<string, string>();
    for (const [action, combo] of Object.entries(shortcutPresets[preset])) {
      expect(seen.get(combo), `${combo} on ${action}`).toBeUndefined();
      seen.set(combo, action);
    }
  });

  it.each(shortcutPresetKeys.flatMap((preset) => [APPLE, OTHER].map((apple) => [preset, apple] as const)))(
    'every binding of "%s" is made by some key press (apple=%s)',
    (preset, apple) => {
      for (const combo of Object.values(shortcutPresets[preset])) {
        expect(comboFromKeyEvent(eventFor(combo, apple), apple)).toBe(combo);
      }
    },
  );

  it('hands out copies, so editing one never changes a preset', () => {
    const map = presetShortcutMap('default');
    map['edit.undo'] = '';
    expect(shortcutPresets.default['edit.undo']).toBe('Mod+Z');
    expect(presetShortcutMap('no-such-preset')).toEqual(shortcutPresets.default);
  });

  it('groups every action exactly once, in map order', () => {
    expect(shortcutGroups.map((g) => g.key)).toEqual(['tools', 'edit', 'view']);
    expect(shortcutGroups.map((g) => g.actions.length)).toEqual([4, 13, 17]);
    expect(shortcutGroups.flatMap((g) => g.actions)).toEqual([...shortcutActions]);
  });
});

describe('rebinding rule', () => {
  const fresh = (): ShortcutMap => presetShortcutMap('default');

  it('binds a free combination at once', () => {
    expect(planRebinding(fresh(), 'edit.redo', 'Mod+Y')).toEqual({ kind: 'bind', action: 'edit.redo', combo: 'Mod+Y' });
  });

  it('reports the action that already has the combination, and overwriting unbinds it', () => {
    const map = fresh();
    const outcome = planRebinding(map, 'edit.redo', 'Mod+Z');
    expect(outcome).toEqual({
      kind: 'conflict',
      conflict: { targetAction: 'edit.redo', conflictAction: 'edit.undo', combo: 'Mod+Z' },
    });
    if (outcome.kind !== 'conflict') return;
    const steps = overwriteConflictSteps(outcome.conflict);
    expect(steps).toEqual([
      ['edit.undo', ''],
      ['edit.redo', 'Mod+Z'],
    ]);
    for (const [action, combo] of steps) map[action] = combo;
    expect(map['edit.undo']).toBe('');
    expect(map['edit.redo']).toBe('Mod+Z');
  });

  it('names the hidden bubble action too', () => {
    expect(planRebinding(fresh(), 'tool.select', 'B')).toMatchObject({
      kind: 'conflict',
      conflict: { conflictAction: 'tool.bubble' },
    });
  });

  it('names the first other action in map order when several share the combination', () => {
    const map = { ...fresh(), 'file.export': 'F9', 'tool.knife': 'F9' };
    expect(planRebinding(map, 'view.zoomIn', 'F9')).toMatchObject({ conflict: { conflictAction: 'tool.knife' } });
  });

  it('treats recapturing the action’s own combination as no conflict', () => {
    const map = { ...fresh(), 'tool.knife': 'V' };
    expect(planRebinding(map, 'tool.select', 'V')).toEqual({ kind: 'bind', action: 'tool.select', combo: 'V' });
  });
});
