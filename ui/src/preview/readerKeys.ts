// What a key press means while the reader is open. The reader sees every press first (window,
// capture phase) and lets none of them on to the editor behind it: its own keys turn pages or
// close it, Tab stays among its controls, and any other key reaches at most its own buttons.
import type { ReadingDirection } from '../settings/preferences';
import { sideStep, type PagingStep } from './readerPaging';

/** Where the press starts: in the reader, in a dialog opened above it, or anywhere else. */
export type ReaderKeyTarget = 'reader' | 'dialog' | 'behind';

export interface ReaderKeyEvent {
  key: string;
  shiftKey: boolean;
  repeat: boolean;
}

export interface ReaderKeyContext {
  direction: ReadingDirection;
  target: ReaderKeyTarget;
  /** The focused control's position among the reader's controls, -1 when none of them has focus. */
  focusIndex: number;
  controlCount: number;
}

export type ReaderKeyAction =
  | { type: 'close' }
  | { type: 'turn'; step: PagingStep }
  /** Move the focus to the control at this position. */
  | { type: 'focus'; index: number };

export interface ReaderKeyOutcome {
  action: ReaderKeyAction | null;
  preventDefault: boolean;
  /** Keep the press from every other handler of the page. */
  stop: boolean;
}

const pass: ReaderKeyOutcome = { action: null, preventDefault: false, stop: false };

/** Where Tab moves the focus so it never leaves the reader; null leaves it to the browser. */
export function trapTab(focusIndex: number, count: number, backwards: boolean): number | null {
  if (count <= 0) return null;
  if (focusIndex < 0 || focusIndex >= count) return backwards ? count - 1 : 0;
  if (backwards && focusIndex === 0) return count - 1;
  if (!backwards && focusIndex === count - 1) return 0;
  return null;
}

export function readerKey(e: ReaderKeyEvent, ctx: ReaderKeyContext): ReaderKeyOutcome {
  // A dialog that opened above the reader (the unsaved-changes question) keeps its own keys.
  if (ctx.target === 'dialog') return pass;
  const take = (action: ReaderKeyAction | null): ReaderKeyOutcome => ({ action, preventDefault: true, stop: true });

  switch (e.key) {
    case 'Escape':
    case 'F5':
      // A held key would close the reader and, repeating, open it again through the editor.
      return take(e.repeat ? null : { type: 'close' });
    case 'ArrowLeft':
      return take({ type: 'turn', step: sideStep('left', ctx.direction) });
    case 'ArrowRight':
      return take({ type: 'turn', step: sideStep('right', ctx.direction) });
    case 'Tab': {
      const to = ctx.target === 'behind' ? -1 : ctx.focusIndex;
      const index = trapTab(to, ctx.controlCount, e.shiftKey);
      if (index !== null) return take({ type: 'focus', index });
      return { action: null, preventDefault: ctx.target === 'behind', stop: true };
    }
  }
  // Enter and Space still press the focused button of the reader (the browser's own action);
  // outside it a press does nothing at all, so nothing is typed into a field behind.
  return { action: null, preventDefault: ctx.target === 'behind', stop: true };
}
