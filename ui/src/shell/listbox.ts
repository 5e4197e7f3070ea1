// Keyboard rules of a pop-up list opened from a button (the toolbar's language control): the
// focus stays on the button, which names the highlighted option as its active descendant.

export interface ListboxState {
  open: boolean;
  /** The highlighted option while open. */
  active: number;
}

export interface ListboxOutcome {
  state: ListboxState;
  /** The option to take, when the key chose one. */
  choose?: number;
  /** The key was used here; the caller stops its default action. */
  handled: boolean;
}

/** What `key` does to the list of `count` options whose current choice is `current`. */
export function listboxKey(state: ListboxState, key: string, count: number, current: number): ListboxOutcome {
  const last = Math.max(0, count - 1);
  const at = (active: number): ListboxOutcome => ({ state: { open: true, active }, handled: true });
  if (!state.open) {
    switch (key) {
      case 'ArrowDown':
      case 'ArrowUp':
      case 'Enter':
      case ' ':
        return at(Math.min(last, Math.max(0, current)));
      case 'Home':
        return at(0);
      case 'End':
        return at(last);
      default:
        return { state, handled: false };
    }
  }
  switch (key) {
    case 'ArrowDown':
      return at(Math.min(last, state.active + 1));
    case 'ArrowUp':
      return at(Math.max(0, state.active - 1));
    case 'Home':
      return at(0);
    case 'End':
      return at(last);
    case 'Enter':
    case ' ':
      return { state: { ...state, open: false }, choose: state.active, handled: true };
    case 'Escape':
      return { state: { ...state, open: false }, handled: true };
    case 'Tab':
      // Closes, and the focus moves on as usual.
      return { state: { ...state, open: false }, handled: false };
    default:
      return { state, handled: false };
  }
}
