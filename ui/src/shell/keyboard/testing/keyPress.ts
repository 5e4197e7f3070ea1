// A key press as the keyboard handler meets it, for its tests under jsdom.
import { act } from 'react';

export interface Press {
  key: string;
  code?: string;
  ctrl?: boolean;
  shift?: boolean;
  alt?: boolean;
  meta?: boolean;
}

/** Dispatches the keydown on `target` inside `act` and answers the event, its default as left. */
export function dispatchKeyDown({ key, code, ctrl, shift, alt, meta }: Press, target: EventTarget): KeyboardEvent {
  const e = new KeyboardEvent('keydown', {
    key,
    code: code ?? (key.length === 1 ? `Key${key.toUpperCase()}` : key),
    ctrlKey: !!ctrl,
    shiftKey: !!shift,
    altKey: !!alt,
    metaKey: !!meta,
    bubbles: true,
    cancelable: true,
  });
  act(() => void target.dispatchEvent(e));
  return e;
}
