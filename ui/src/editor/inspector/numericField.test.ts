import { describe, expect, it } from 'vitest';
import { numericCommit, numericEntry, numericFieldText, steppedValue } from './numericField';

describe('numeric field', () => {
  it.each([
    ['50', null, 50],
    [' -12.5 ', null, -12.5],
    ['1.', null, 1],
    ['', 100, 100],
    ['', null, null],
    ['-', 0, null],
    ['1e', 0, null],
    ['abc', 0, null],
    ['NaN', 0, null],
    ['Infinity', 0, null],
  ] as const)('entry %j (fallback %j) → %j', (text, fallback, value) =>
    expect(numericEntry(text, fallback)).toBe(value),
  );

  it('keeps the typed text while editing, half-typed or not', () => {
    for (const draft of ['1.', '-', '', '0.0']) expect(numericFieldText(draft, '600')).toBe(draft);
    expect(numericFieldText(null, '600')).toBe('600');
  });

  it.each([
    [null, '100', 100, { kind: 'none' }],
    ['100', '100', 100, { kind: 'none' }],
    ['50', '100', 100, { kind: 'commit', value: 50 }],
    ['', '0', 0, { kind: 'commit', value: 0 }],
    ['', '35', 0, { kind: 'commit', value: 0 }],
    ['-', '35', 0, { kind: 'revert' }],
    ['12a', '35', 0, { kind: 'revert' }],
    ['', '3', null, { kind: 'revert' }],
  ] as const)('leaving with %j over %j (fallback %j)', (draft, shown, fallback, outcome) =>
    expect(numericCommit(draft, shown, fallback)).toEqual(outcome),
  );

  it.each([
    [100, 5, 1, 10, 800, 105],
    [800, 5, 1, 10, 800, 800],
    [10, 5, -1, 10, 800, 10],
    [0.2, 0.1, 1, undefined, undefined, 0.3],
    [-180, 1, -1, -180, 180, -180],
  ] as const)('step from %d by %d × %d', (shown, step, dir, min, max, value) =>
    expect(steppedValue(shown, step, dir, min, max)).toBe(value),
  );
});
