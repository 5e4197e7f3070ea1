// Keyboard bindings: the action ids, the three preset tables, the text form of a key
// combination, its display label, key events to combinations and the rebinding rule.
import { isMacPlatform } from './platform';

/** Every shortcut action, in map order (the order of every table and stored map). */
export const shortcutActions = [
  'tool.select',
  'tool.panel',
  'tool.knife',
  'tool.bubble',
  'edit.undo',
  'edit.redo',
  'edit.group',
  'edit.ungroup',
  'edit.duplicate',
  'edit.delete',
  'edit.toggleHide',
  'edit.unhideAll',
  'edit.toggleLock',
  'edit.bringToFront',
  'edit.sendToBack',
  'edit.rotateCW90',
  'edit.rotateCCW90',
  'view.zoomIn',
  'view.zoomOut',
  'view.fitPage',
  'view.toggleGuides',
  'view.toggleRulers',
  'view.fullscreenReader',
  'view.toggleLivePreview',
  'page.prev',
  'page.next',
  'page.insertAfter',
  'page.insertBefore',
  'page.toggleLock',
  'sync.reloadAll',
  'file.save',
  'file.saveAs',
  'file.export',
  'app.preferences',
] as const;

export type ShortcutAction = (typeof shortcutActions)[number];

/** Parts joined by "+" in the order Mod, Ctrl, Alt, Shift, key; the empty text is unbound. */
export type ShortcutCombo = string;

export type ShortcutMap = Record<ShortcutAction, ShortcutCombo>;

export const shortcutPresetKeys = ['default', 'photoshop', 'csp'] as const;
export type ShortcutPresetKey = (typeof shortcutPresetKeys)[number];

const defaultTable: ShortcutMap = {
  'tool.select': 'V',
  'tool.panel': 'P',
  'tool.knife': 'C',
  'tool.bubble': 'B',
  'edit.undo': 'Mod+Z',
  'edit.redo': 'Mod+Shift+Z',
  'edit.group': 'Mod+G',
  'edit.ungroup': 'Mod+Shift+G',
  'edit.duplicate': 'Mod+D',
  'edit.delete': 'Delete',
  'edit.toggleHide': 'Mod+H',
  'edit.unhideAll': 'Mod+Shift+H',
  'edit.toggleLock': 'Mod+L',
  'edit.bringToFront': 'Mod+Shift+]',
  'edit.sendToBack': 'Mod+Shift+[',
  'edit.rotateCW90': 'Alt+]',
  'edit.rotateCCW90': 'Alt+[',
  'view.zoomIn': 'Mod+=',
  'view.zoomOut': 'Mod+-',
  'view.fitPage': 'Mod+0',
  'view.toggleGuides': 'Mod+;',
  'view.toggleRulers': 'Mod+R',
  'view.fullscreenReader': 'F5',
  'view.toggleLivePreview': 'F6',
  'page.prev': 'PageUp',
  'page.next': 'PageDown',
  'page.insertAfter': 'Mod+Shift+N',
  'page.insertBefore': 'Mod+Alt+N',
  'page.toggleLock': 'Mod+Shift+L',
  'sync.reloadAll': 'Mod+Shift+R',
  'file.save': 'Mod+S',
  'file.saveAs': 'Mod+Shift+S',
  'file.export': 'Mod+E',
  'app.preferences': 'Mod+,',
};

// The other presets differ from the default table only in a few rows; spreading the default
// first keeps map order.
const photoshopTable: ShortcutMap = {
  ...defaultTable,
  'tool.select': 'V',
  'tool.panel': 'U',
  'tool.knife': 'C',
  'tool.bubble': 'T',
  'edit.redo': 'Mod+Shift+Z',
  'edit.duplicate': 'Mod+J',
  'edit.delete': 'Backspace',
  'view.fullscreenReader': 'F',
  'sync.reloadAll': 'F5',
  'app.preferences': 'Mod+K',
};

const cspTable: ShortcutMap = {
  ...defaultTable,
  'tool.select': 'O',
  'tool.panel': 'U',
  'tool.knife': 'K',
  'tool.bubble': 'T',
  'edit.redo': 'Mod+Y',
  'edit.duplicate': 'Mod+D',
  'edit.delete': 'Delete',
  'view.fullscreenReader': 'F5',
  'sync.reloadAll': 'Mod+Shift+R',
  'app.preferences': 'Mod+K',
};

export const shortcutPresets: Readonly<Record<ShortcutPresetKey, Readonly<ShortcutMap>>> = Object.freeze({
  default: Object.freeze(defaultTable),
  photoshop: Object.freeze(photoshopTable),
  csp: Object.freeze(cspTable),
});

export function isShortcutAction(value: unknown): value is ShortcutAction {
  return typeof value === 'string' && (shortcutActions as readonly string[]).includes(value);
}

export function isShortcutPresetKey(value: unknown): value is ShortcutPresetKey {
  return typeof value === 'string' && (shortcutPresetKeys as readonly string[]).includes(value);
}

/** A fresh, mutable copy of a preset's whole table; an unknown preset name gives the default. */
export function presetShortcutMap(preset: unknown): ShortcutMap {
  return { ...shortcutPresets[isShortcutPresetKey(preset) ? preset : 'default'] };
}

export const shortcutGroupKeys = ['tools', 'edit', 'view'] as const;
export type ShortcutGroupKey = (typeof shortcutGroupKeys)[number];

export interface ShortcutGroup {
  key: ShortcutGroupKey;
  actions: readonly ShortcutAction[];
}

/** Display groups of the rebinding list, in order. */
export const shortcutGroups: readonly ShortcutGroup[] = [
  { key: 'tools', actions: shortcutActions.slice(0, 4) },
  { key: 'edit', actions: shortcutActions.slice(4, 17) },
  { key: 'view', actions: shortcutActions.slice(17) },
];

/** `tool.bubble` has bindings but no row in the rebinding list. */
export const hiddenShortcutActions: readonly ShortcutAction[] = ['tool.bubble'];

export function modKeyLabelFor(apple: boolean): string {
  return apple ? '⌘' : 'Ctrl';
}

export function altKeyLabelFor(apple: boolean): string {
  return apple ? '⌥' : 'Alt';
}

export const modKeyLabel = modKeyLabelFor(isMacPlatform);
export const altKeyLabel = altKeyLabelFor(isMacPlatform);

/** The label of a binding: "—" when unbound, Mod and Alt shown as this platform names them. */
export function formatShortcutLabel(combo: ShortcutCombo | null | undefined, apple: boolean = isMacPlatform): string {
  if (typeof combo !== 'string' || combo === '') return '—';
  // Whole parts only, so a named key that merely contains "Mod" or "Alt" stays as it is.
  return combo
    .split('+')
    .map((part) => (part === 'Mod' ? modKeyLabelFor(apple) : part === 'Alt' ? altKeyLabelFor(apple) : part))
    .join('+');
}

export interface KeyEventLike {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_ONLY_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'CapsLock', 'Tab']);

/** The combination a key press makes, or null for a lone modifier (or Tab). */
export function comboFromKeyEvent(event: KeyEventLike, apple: boolean = isMacPlatform): ShortcutCombo | null {
  const { key } = event;
  if (!key || MODIFIER_ONLY_KEYS.has(key)) return null;

  const parts: string[] = [];
  if (apple ? event.metaKey : event.ctrlKey) parts.push('Mod');
  if (apple && event.ctrlKey) parts.push('Ctrl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');

  // Brackets go by the physical key, since Shift or Option change the character they type.
  if (event.code === 'BracketLeft') parts.push('[');
  else if (event.code === 'BracketRight') parts.push(']');
  else if (key === ' ') parts.push('Space');
  else if (key === '+') parts.push('=');
  else if ([...key].length === 1) parts.push(key.toUpperCase());
  else parts.push(key);

  return parts.join('+');
}

export interface ShortcutConflict {
  targetAction: ShortcutAction;
  conflictAction: ShortcutAction;
  combo: ShortcutCombo;
}

export type RebindOutcome =
  { kind: 'bind'; action: ShortcutAction; combo: ShortcutCombo } | { kind: 'conflict'; conflict: ShortcutConflict };

/**
 * What capturing `combo` for `action` does: bind it at once, or report the first other
 * action (in map order, hidden ones included) that already has it. Recapturing the
 * action's own binding is never a conflict.
 */
export function planRebinding(map: ShortcutMap, action: ShortcutAction, combo: ShortcutCombo): RebindOutcome {
  if (map[action] !== combo) {
    for (const other of Object.keys(map) as ShortcutAction[]) {
      if (other !== action && map[other] === combo) {
        return { kind: 'conflict', conflict: { targetAction: action, conflictAction: other, combo } };
      }
    }
  }
  return { kind: 'bind', action, combo };
}

/** The `setShortcut` calls that overwriting a conflict makes, in order. */
export function overwriteConflictSteps(conflict: ShortcutConflict): Array<[ShortcutAction, ShortcutCombo]> {
  return [
    [conflict.conflictAction, ''],
    [conflict.targetAction, conflict.combo],
  ];
}
