import { useState } from 'react';
import { usePreferencesStore } from '../settings/preferences';
import { gutterFieldText, typedGutter } from './toolbarState';

/**
 * The knife's gutter in mm. Every keystroke sets the gutter; the field keeps what is being
 * typed where it still reads as that gutter, so "-" is not turned into "0" before the "3".
 */
export function GutterField({ label }: { label: string }) {
  const gutter = usePreferencesStore((s) => s.defaultGutterMm);
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="number"
      min={0}
      max={20}
      step={0.5}
      value={gutterFieldText(draft, gutter)}
      onChange={(e) => {
        setDraft(e.target.value);
        usePreferencesStore.getState().setDefaultGutterMm(typedGutter(e.target.value));
      }}
      onBlur={() => setDraft(null)}
      aria-label={label}
      className="bx-number-field h-6 w-14 rounded border border-bx-line-soft bg-bx-deep px-1.5 text-right font-mono text-bx-fg-1 outline-none focus:border-amber-400"
      data-testid="gutter-field"
    />
  );
}
