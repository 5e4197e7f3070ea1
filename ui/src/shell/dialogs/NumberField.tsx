import { useRef, useState } from 'react';
import { draftOutcome, parseTypedNumber, spinStep, type SpinGuide } from './pageSetupForm';

export interface NumberFieldProps {
  /** What the field shows while it is not being edited. */
  text: string;
  /** A typed number, on Enter or on leaving the field, or one spin step. */
  onCommit: (value: number) => void;
  spin: SpinGuide;
  label: string;
  testId?: string;
  className?: string;
}

/**
 * A number entry that keeps the text being typed ("1.", "-") until Enter or blur, then hands
 * over the number; text that is no number goes back to the shown value and commits nothing.
 * Arrow keys step by the spin guide. Enter is not stopped, so the dialog's form submits after
 * the commit.
 */
export function NumberField({ text, onCommit, spin, label, testId, className = '' }: NumberFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  // The shown text when typing began: leaving an untouched field commits nothing.
  const startText = useRef(text);

  const commit = () => {
    if (draft === null) return;
    const outcome = draftOutcome(draft, startText.current);
    if (outcome.kind === 'commit') onCommit(outcome.value);
    setDraft(null);
  };

  const step = (direction: 1 | -1) => {
    const base = (draft !== null ? parseTypedNumber(draft) : null) ?? parseTypedNumber(text);
    if (base === null) return;
    onCommit(spinStep(base, direction, spin));
    setDraft(null);
  };

  return (
    <input
      type="text"
      inputMode="decimal"
      aria-label={label}
      value={draft ?? text}
      onChange={(e) => {
        if (draft === null) startText.current = text;
        setDraft(e.target.value);
      }}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit();
        else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
          e.preventDefault();
          step(e.key === 'ArrowUp' ? 1 : -1);
        }
      }}
      data-testid={testId}
      className={`h-8 w-full rounded-md border border-bx-line-soft bg-bx-deep px-2 text-right font-mono text-[0.8125rem] text-bx-fg-1 outline-none focus:border-amber-400 ${className}`}
    />
  );
}
