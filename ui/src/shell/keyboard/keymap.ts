// What one key press on the main window means: the user's bindings first, then the fixed
// keys that need no binding. Pure; the handler reads the stores and performs the result.
import { getPagePixelSize, type PageSetup } from '../../model/units';
import {
  comboFromKeyEvent,
  shortcutActions,
  type KeyEventLike,
  type ShortcutAction,
  type ShortcutMap,
} from '../../settings/shortcuts';

export const KEY_NUDGE_PX = 1;
export const KEY_NUDGE_PX_SHIFT = 10;
export const KEY_ROTATE_DEG = 1;
export const KEY_ROTATE_DEG_SHIFT = 15;
export const KEY_SCALE_FACTOR = 1.05;
export const KEY_SCALE_FACTOR_SHIFT = 1.01;

export type KeyCommand =
  | { type: 'closePreferences' }
  | { type: 'endPopoutBrush' }
  | { type: 'endVertexEditing' }
  | { type: 'clearSelection' }
  | { type: 'shortcut'; action: ShortcutAction }
  | { type: 'delete' }
  /** A nudge in pixels of the active page; left and up are negative. */
  | { type: 'nudge'; dxPx: number; dyPx: number }
  | { type: 'rotate'; degrees: number }
  | { type: 'scale'; factor: number }
  | { type: 'selectAll' }
  | { type: 'copy' }
  | { type: 'paste' };

export interface KeyOutcome {
  command: KeyCommand | null;
  /** Whether the key's default action is stopped. */
  preventDefault: boolean;
}

/** What the meaning of a press depends on, read from the stores at the moment of the press. */
export interface KeyContext {
  shortcuts: ShortcutMap;
  apple: boolean;
  /** The target takes text: an input of any type, a text area, a select box or editable content. */
  typing: boolean;
  preferencesOpen: boolean;
  /** Any other modal layer (a dialog, the reader) covers the document. */
  modalOpen: boolean;
  hasSelection: boolean;
  editingVertices: boolean;
  popoutBrushMode: boolean;
}

const IGNORE: KeyOutcome = { command: null, preventDefault: false };
const act = (command: KeyCommand): KeyOutcome => ({ command, preventDefault: true });

/** The first action, in map order, bound to the combination; the empty text binds nothing. */
export function boundAction(shortcuts: ShortcutMap, combo: string): ShortcutAction | null {
  if (combo === '') return null;
  for (const action of shortcutActions) if (shortcuts[action] === combo) return action;
  return null;
}

const ARROWS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

/** The keys that work without a binding. */
function fixedKey(e: KeyEventLike, ctx: KeyContext): KeyOutcome {
  const plain = !e.ctrlKey && !e.metaKey && !e.altKey;
  // The selection keys leave the press alone when there is nothing to act on, so the key
  // keeps its ordinary meaning (scrolling, for instance).
  const onSelection = ctx.hasSelection && !ctx.editingVertices;

  if (plain && (e.key === 'Delete' || e.key === 'Backspace')) return onSelection ? act({ type: 'delete' }) : IGNORE;

  const arrow = ARROWS[e.key];
  if (plain && arrow) {
    if (!onSelection) return IGNORE;
    const step = e.shiftKey ? KEY_NUDGE_PX_SHIFT : KEY_NUDGE_PX;
    return act({ type: 'nudge', dxPx: arrow[0] * step, dyPx: arrow[1] * step });
  }

  if (plain && (e.code === 'BracketLeft' || e.code === 'BracketRight')) {
    if (!onSelection) return IGNORE;
    const step = e.shiftKey ? KEY_ROTATE_DEG_SHIFT : KEY_ROTATE_DEG;
    return act({ type: 'rotate', degrees: e.code === 'BracketLeft' ? -step : step });
  }

  if (e.altKey && !e.ctrlKey && !e.metaKey && (e.code === 'Equal' || e.code === 'Minus')) {
    if (!onSelection) return IGNORE;
    const factor = e.shiftKey ? KEY_SCALE_FACTOR_SHIFT : KEY_SCALE_FACTOR;
    return act({ type: 'scale', factor: e.code === 'Equal' ? factor : 1 / factor });
  }

  // Either modifier on every platform, so Control+A selects all on an Apple machine too.
  if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey) {
    switch (e.key.toLowerCase()) {
      case 'a':
        return act({ type: 'selectAll' });
      case 'c':
        return act({ type: 'copy' });
      case 'v':
        return act({ type: 'paste' });
    }
  }
  return IGNORE;
}

export function resolveKey(e: KeyEventLike, ctx: KeyContext): KeyOutcome {
  if (ctx.typing) return IGNORE;
  const combo = comboFromKeyEvent(e, ctx.apple);
  if (combo === null) return IGNORE;

  // The preferences dialog listens to two keys only: Escape and its own toggle.
  if (ctx.preferencesOpen) {
    const toggle = ctx.shortcuts['app.preferences'];
    if (toggle !== '' && combo === toggle) return act({ type: 'shortcut', action: 'app.preferences' });
    return combo === 'Escape' ? act({ type: 'closePreferences' }) : IGNORE;
  }
  // Any other modal layer takes the document out of reach, Escape included.
  if (ctx.modalOpen) return IGNORE;

  if (combo === 'Escape') {
    if (ctx.popoutBrushMode) return { command: { type: 'endPopoutBrush' }, preventDefault: false };
    if (ctx.editingVertices) return { command: { type: 'endVertexEditing' }, preventDefault: false };
    return { command: { type: 'clearSelection' }, preventDefault: false };
  }

  const action = boundAction(ctx.shortcuts, combo);
  if (action) return act({ type: 'shortcut', action });
  return fixedKey(e, ctx);
}

/** A nudge in page pixels as page-normalised distances, over the full page with bleed. */
export function nudgeToNorm(setup: PageSetup, dxPx: number, dyPx: number): { dx: number; dy: number } {
  const { fullWidthPx, fullHeightPx } = getPagePixelSize(setup);
  return { dx: dxPx / fullWidthPx, dy: dyPx / fullHeightPx };
}

const EDITABLE = '[contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]';

/** Whether a key press starts in a place that takes text, where no shortcut may act. */
export function isTypingTarget(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return false;
  const tag = el.tagName.toUpperCase();
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable === true) return true;
  // Not every engine reports isContentEditable; the attribute of the element or an ancestor decides then.
  return typeof el.closest === 'function' && el.closest(EDITABLE) !== null && el.isContentEditable !== false;
}
