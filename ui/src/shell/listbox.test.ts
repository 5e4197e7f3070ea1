import { describe, expect, it } from 'vitest';
import { listboxKey, type ListboxOutcome, type ListboxState } from './listbox';

const closed: ListboxState = { open: false, active: 0 };
const openAt = (active: number): ListboxState => ({ open: true, active });

describe('pop-up list keys', () => {
  // Three options; the current choice is the third (index 2) unless the row says otherwise.
  it.each<[string, ListboxState, string, number, ListboxOutcome]>([
    ['ArrowDown opens at the current choice', closed, 'ArrowDown', 2, { state: openAt(2), handled: true }],
    ['ArrowUp opens at the current choice', closed, 'ArrowUp', 1, { state: openAt(1), handled: true }],
    ['Enter opens', closed, 'Enter', 2, { state: openAt(2), handled: true }],
    ['Space opens', closed, ' ', 0, { state: openAt(0), handled: true }],
    ['Home opens at the first', closed, 'Home', 2, { state: openAt(0), handled: true }],
    ['End opens at the last', closed, 'End', 0, { state: openAt(2), handled: true }],
    ['an unknown current choice opens at the first', closed, 'ArrowDown', -1, { state: openAt(0), handled: true }],
    ['Escape on a closed list is not used', closed, 'Escape', 2, { state: closed, handled: false }],
    ['a letter on a closed list is not used', closed, 'a', 2, { state: closed, handled: false }],
    ['ArrowDown moves down', openAt(0), 'ArrowDown', 2, { state: openAt(1), handled: true }],
    ['ArrowDown stops at the last', openAt(2), 'ArrowDown', 2, { state: openAt(2), handled: true }],
    ['ArrowUp moves up', openAt(2), 'ArrowUp', 2, { state: openAt(1), handled: true }],
    ['ArrowUp stops at the first', openAt(0), 'ArrowUp', 2, { state: openAt(0), handled: true }],
    ['Home goes to the first', openAt(2), 'Home', 2, { state: openAt(0), handled: true }],
    ['End goes to the last', openAt(0), 'End', 2, { state: openAt(2), handled: true }],
    [
      'Enter takes the highlighted option and closes',
      openAt(1),
      'Enter',
      2,
      { state: { open: false, active: 1 }, choose: 1, handled: true },
    ],
    ['Space takes it too', openAt(0), ' ', 2, { state: { open: false, active: 0 }, choose: 0, handled: true }],
    ['Escape closes without a choice', openAt(0), 'Escape', 2, { state: { open: false, active: 0 }, handled: true }],
    ['Tab closes and lets the focus move', openAt(1), 'Tab', 2, { state: { open: false, active: 1 }, handled: false }],
  ])('%s', (_name, state, key, current, outcome) => {
    expect(listboxKey(state, key, 3, current)).toEqual(outcome);
  });
});
