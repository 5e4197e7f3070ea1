// Rules of the inspector's typed number fields. A field keeps what is being typed while it
// has focus and commits only on Enter or on leaving it; a text that is not a number reverts.

/**
 * The number a committed text stands for: an empty text gives the field's fallback (none:
 * invalid), a finite number itself; anything else is invalid (null) and the field reverts.
 */
export function numericEntry(text: string, fallback: number | null = null): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return fallback;
  const n = Number(trimmed);
  return Number.isFinite(n) ? n : null;
}

/** What a field shows: the typed text while it is being edited, else the stored value's text. */
export function numericFieldText(draft: string | null, shown: string): string {
  return draft ?? shown;
}

export type NumericCommit = { kind: 'none' } | { kind: 'revert' } | { kind: 'commit'; value: number };

/**
 * The outcome of leaving a field or pressing Enter: nothing when the text was not edited,
 * a revert for an invalid text, else the value to hand to the store.
 */
export function numericCommit(draft: string | null, shown: string, fallback: number | null = null): NumericCommit {
  if (draft === null || draft === shown) return { kind: 'none' };
  const value = numericEntry(draft, fallback);
  return value === null ? { kind: 'revert' } : { kind: 'commit', value };
}

/** An arrow key's step from the shown value, kept within the field's bounds. */
export function steppedValue(shown: number, step: number, direction: 1 | -1, min?: number, max?: number): number {
  // Rounded to the step's decimals so 0.1 + 0.2 style errors never reach the store.
  const decimals = (String(step).split('.')[1] ?? '').length;
  let v = Number((shown + direction * step).toFixed(decimals));
  if (min !== undefined) v = Math.max(min, v);
  if (max !== undefined) v = Math.min(max, v);
  return v;
}
