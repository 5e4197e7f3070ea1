// The inspector's input controls. Each keeps what the user is doing locally and hands the
// store one value per gesture: a number or text on Enter or leaving the field, a slider on
// release, a colour when the picker commits.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { numericCommit, numericEntry, steppedValue } from './numericField';

/** Native 'change' listener: fires once at the end of a slider drag or a colour pick. */
function useCommitOnChange(onCommit: (value: string) => void) {
  const ref = useRef<HTMLInputElement>(null);
  const commit = useRef(onCommit);
  useEffect(() => {
    commit.current = onCommit;
  });
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const on = () => commit.current(el.value);
    el.addEventListener('change', on);
    return () => el.removeEventListener('change', on);
  }, []);
  return ref;
}

export function NumericField({
  value,
  onCommit,
  min,
  max,
  step = 1,
  fallback = null,
  label,
  testId,
  className = '',
}: {
  value: number;
  onCommit: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  fallback?: number | null;
  label?: string;
  testId?: string;
  className?: string;
}) {
  const [draft, setDraftState] = useState<string | null>(null);
  // Read by the blur that follows Enter within the same event turn.
  const draftRef = useRef<string | null>(null);
  const setDraft = (d: string | null) => {
    draftRef.current = d;
    setDraftState(d);
  };
  const shown = String(value);
  const commit = () => {
    const outcome = numericCommit(draftRef.current, shown, fallback);
    setDraft(null);
    if (outcome.kind === 'commit') onCommit(outcome.value);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      commit();
      e.currentTarget.blur();
    } else if (e.key === 'Escape') {
      setDraft(null);
      e.currentTarget.blur();
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      const base = numericEntry(draftRef.current ?? shown) ?? value;
      setDraft(null);
      onCommit(steppedValue(base, step, e.key === 'ArrowUp' ? 1 : -1, min, max));
    }
  };
  return (
    <input
      type="text"
      inputMode="decimal"
      aria-label={label}
      value={draft ?? shown}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={onKeyDown}
      className={`w-full min-w-0 rounded border border-bx-line bg-bx-deep px-1.5 py-0.5 text-[0.75rem] text-bx-fg-1 outline-none focus:border-amber-400 ${className}`}
      data-testid={testId}
    />
  );
}

export function GestureSlider({
  value,
  min,
  max,
  step,
  onCommit,
  label,
  testId,
}: {
  value: number;
  min: number;
  max: number;
  step: number;
  onCommit: (value: number) => void;
  label?: string;
  testId?: string;
}) {
  const [live, setLive] = useState<number | null>(null);
  const ref = useCommitOnChange((text) => {
    setLive(null);
    const v = Number(text);
    if (Number.isFinite(v) && v !== value) onCommit(v);
  });
  return (
    <input
      ref={ref}
      type="range"
      min={min}
      max={max}
      step={step}
      aria-label={label}
      value={live ?? value}
      // Only the drag's intermediate values are shown here; its end commits above.
      onChange={(e) => {
        if (e.nativeEvent.type === 'input') setLive(Number(e.target.value));
      }}
      className="w-full accent-amber-400"
      data-testid={testId}
      data-live={live !== null || undefined}
    />
  );
}

export function ColorField({
  value,
  onCommit,
  title,
  testId,
}: {
  value: string;
  onCommit: (value: string) => void;
  title?: string;
  testId?: string;
}) {
  const [live, setLive] = useState<string | null>(null);
  const ref = useCommitOnChange((text) => {
    setLive(null);
    if (text.toLowerCase() !== value.toLowerCase()) onCommit(text);
  });
  return (
    <input
      ref={ref}
      type="color"
      title={title}
      aria-label={title}
      value={live ?? value}
      onChange={(e) => {
        if (e.nativeEvent.type === 'input') setLive(e.target.value);
      }}
      className="h-6 w-9 shrink-0 cursor-pointer rounded border border-bx-line bg-transparent"
      data-testid={testId}
    />
  );
}

/** A one-line text committed on leaving it or on Enter (which also leaves it). */
export function CommitTextField({
  value,
  onCommit,
  placeholder,
  label,
  testId,
  className = '',
}: {
  value: string;
  onCommit: (text: string) => void;
  placeholder?: string;
  label?: string;
  testId?: string;
  className?: string;
}) {
  const [draft, setDraftState] = useState<string | null>(null);
  const draftRef = useRef<string | null>(null);
  const setDraft = (d: string | null) => {
    draftRef.current = d;
    setDraftState(d);
  };
  const commit = () => {
    const d = draftRef.current;
    setDraft(null);
    // Typed back to what it was: no edit, no undo step.
    if (d !== null && d !== value) onCommit(d);
  };
  return (
    <input
      type="text"
      value={draft ?? value}
      placeholder={placeholder}
      aria-label={label ?? placeholder}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          commit();
          e.currentTarget.blur();
        }
      }}
      className={`min-w-0 rounded border border-bx-line bg-bx-deep px-1.5 py-0.5 text-[0.8125rem] text-bx-fg-1 outline-none focus:border-amber-400 ${className}`}
      data-testid={testId}
    />
  );
}

/** A memo text area committed on leaving it. */
export function MemoArea({
  value,
  onCommit,
  placeholder,
  testId,
}: {
  value: string;
  onCommit: (text: string) => void;
  placeholder: string;
  testId?: string;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <textarea
      rows={2}
      value={draft ?? value}
      placeholder={placeholder}
      aria-label={placeholder}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={() => {
        if (draft !== null && draft !== value) onCommit(draft);
        setDraft(null);
      }}
      className="w-full resize-y rounded border border-bx-line bg-bx-deep px-1.5 py-1 text-[0.75rem] text-bx-fg-1 outline-none focus:border-amber-400"
      data-testid={testId}
    />
  );
}
