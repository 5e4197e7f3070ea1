import { describe, expect, it } from 'vitest';
import { readerKey, trapTab, type ReaderKeyContext, type ReaderKeyEvent } from './readerKeys';

const ev = (key: string, extra: Partial<ReaderKeyEvent> = {}): ReaderKeyEvent => ({
  key,
  shiftKey: false,
  repeat: false,
  ...extra,
});
const ctx = (extra: Partial<ReaderKeyContext> = {}): ReaderKeyContext => ({
  direction: 'rtl',
  target: 'reader',
  focusIndex: 2,
  controlCount: 7,
  ...extra,
});

describe('the reader’s own keys', () => {
  it.each([
    ['Escape', 'rtl', { type: 'close' }],
    ['F5', 'ltr', { type: 'close' }],
    ['ArrowLeft', 'rtl', { type: 'turn', step: 'next' }],
    ['ArrowRight', 'rtl', { type: 'turn', step: 'prev' }],
    ['ArrowLeft', 'ltr', { type: 'turn', step: 'prev' }],
    ['ArrowRight', 'ltr', { type: 'turn', step: 'next' }],
  ] as const)('%s in %s', (key, direction, action) => {
    for (const target of ['reader', 'behind'] as const) {
      expect(readerKey(ev(key), ctx({ direction, target }))).toEqual({ action, preventDefault: true, stop: true });
    }
  });

  it('a held Escape or F5 closes once; its repeats are only swallowed', () => {
    for (const key of ['Escape', 'F5']) {
      expect(readerKey(ev(key, { repeat: true }), ctx())).toEqual({ action: null, preventDefault: true, stop: true });
    }
    // Held arrows keep turning.
    expect(readerKey(ev('ArrowLeft', { repeat: true }), ctx()).action).toEqual({ type: 'turn', step: 'next' });
  });
});

describe('every other key reaches nothing behind the reader', () => {
  it.each([
    ['Delete'],
    ['Backspace'],
    ['z'],
    ['a'],
    ['ArrowUp'],
    ['ArrowDown'],
    [']'],
    ['PageDown'],
    [' '],
    ['Enter'],
    ['f'],
  ])('%s', (key) => {
    // On the reader's own button it keeps its browser action (Enter and Space press the button).
    expect(readerKey(ev(key), ctx({ target: 'reader' }))).toEqual({ action: null, preventDefault: false, stop: true });
    // Anywhere else (a field the focus somehow reached, the page's body) it does nothing at all.
    expect(readerKey(ev(key), ctx({ target: 'behind' }))).toEqual({ action: null, preventDefault: true, stop: true });
  });

  it('a dialog opened above the reader keeps all its keys, Escape included', () => {
    for (const key of ['Escape', 'F5', 'ArrowLeft', 'Tab', 'Enter', 'Delete']) {
      expect(readerKey(ev(key), ctx({ target: 'dialog' }))).toEqual({
        action: null,
        preventDefault: false,
        stop: false,
      });
    }
  });
});

describe('Tab stays among the reader’s controls', () => {
  it.each([
    // focus index, count, backwards, where to
    [2, 7, false, null], // the browser moves it along
    [2, 7, true, null],
    [6, 7, false, 0], // off the last control: back to the first
    [0, 7, true, 6], // off the first control backwards: to the last
    [-1, 7, false, 0], // nothing of the reader focused
    [-1, 7, true, 6],
    [0, 1, false, 0],
    [0, 1, true, 0],
    [0, 0, false, null],
  ])('from %d of %d (backwards %s) to %s', (index, count, backwards, want) => {
    expect(trapTab(index, count, backwards)).toBe(want);
  });

  it('wraps by itself at the ends and leaves the middle to the browser', () => {
    expect(readerKey(ev('Tab'), ctx({ focusIndex: 6 }))).toEqual({
      action: { type: 'focus', index: 0 },
      preventDefault: true,
      stop: true,
    });
    expect(readerKey(ev('Tab', { shiftKey: true }), ctx({ focusIndex: 3 }))).toEqual({
      action: null,
      preventDefault: false,
      stop: true,
    });
  });

  it('brings a focus that strayed behind the reader back into it', () => {
    expect(readerKey(ev('Tab'), ctx({ target: 'behind', focusIndex: 3 })).action).toEqual({ type: 'focus', index: 0 });
    expect(readerKey(ev('Tab', { shiftKey: true }), ctx({ target: 'behind' })).action).toEqual({
      type: 'focus',
      index: 6,
    });
  });
});
