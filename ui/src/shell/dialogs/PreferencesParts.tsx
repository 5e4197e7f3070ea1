// Small pieces shared by the preferences dialog's tabs: headings, option buttons, check
// boxes, the hidden picture chooser, and the notice a control shows while storage refuses
// its change.
import { createContext, useContext, type ChangeEvent, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { AlertTriangle } from 'lucide-react';
import type { PreferencesWriteResult } from '../../settings/preferences';
import { readPictureFile } from './pictureFile';
import type { PictureFile, UnsavedControls } from './preferencesRules';

export interface PreferenceWrites {
  unsaved: UnsavedControls;
  /** Records how the write that a control's change made went. */
  note: (control: string, result: PreferencesWriteResult) => void;
}

export const PreferenceWritesContext = createContext<PreferenceWrites>({ unsaved: new Set(), note: () => {} });

export const usePreferenceWrites = () => useContext(PreferenceWritesContext);

/** Shown next to a control while its change is in force for this session only. */
export function UnsavedNotice({ control }: { control: string }) {
  const { t } = useTranslation();
  const { unsaved } = usePreferenceWrites();
  if (!unsaved.has(control)) return null;
  return (
    <p
      role="status"
      className="mt-1 flex items-start gap-1 text-[0.6875rem] leading-snug text-amber-300"
      data-testid={`prefs-unsaved-${control}`}
    >
      <AlertTriangle size={12} className="mt-px shrink-0" aria-hidden />
      <span>{t('prefs.writeRefused')}</span>
    </p>
  );
}

export function Section({
  title,
  hint,
  children,
  testId,
}: {
  title: ReactNode;
  hint?: string;
  children: ReactNode;
  testId?: string;
}) {
  return (
    <section className="space-y-2" data-testid={testId}>
      <div>
        <h3 className="text-[0.8125rem] font-semibold text-bx-fg-1">{title}</h3>
        {hint && <p className="mt-0.5 text-[0.6875rem] leading-snug text-bx-fg-3">{hint}</p>}
      </div>
      {children}
    </section>
  );
}

export function OptionButton({
  selected,
  onClick,
  children,
  title,
  testId,
  className = '',
}: {
  selected: boolean;
  onClick: () => void;
  children: ReactNode;
  title?: string;
  testId?: string;
  className?: string;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      title={title}
      onClick={onClick}
      className={`flex min-h-8 items-center gap-2 rounded-md border px-2.5 py-1.5 text-left text-[0.75rem] leading-snug transition-colors ${
        selected
          ? 'border-amber-400/70 bg-amber-500/15 text-amber-200'
          : 'border-bx-line-soft bg-bx-deep text-bx-fg-2 hover:border-bx-fg-4 hover:text-bx-fg-1'
      } ${className}`}
      data-testid={testId}
    >
      {children}
    </button>
  );
}

export function CheckRow({
  checked,
  onChange,
  label,
  hint,
  testId,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  hint?: string;
  testId?: string;
}) {
  return (
    <label className="flex cursor-pointer items-start gap-2 text-[0.75rem] text-bx-fg-2">
      <input
        type="checkbox"
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
        className="mt-0.5 accent-amber-400"
        data-testid={testId}
      />
      <span>
        <span className="text-bx-fg-1">{label}</span>
        {hint && <span className="mt-0.5 block text-[0.6875rem] leading-snug text-bx-fg-3">{hint}</span>}
      </span>
    </label>
  );
}

export function RadioRow({
  name,
  checked,
  onSelect,
  label,
  testId,
}: {
  name: string;
  checked: boolean;
  onSelect: () => void;
  label: string;
  testId?: string;
}) {
  return (
    <label className="flex cursor-pointer items-start gap-2 text-[0.75rem] leading-snug text-bx-fg-2">
      <input
        type="radio"
        name={name}
        checked={checked}
        onChange={onSelect}
        className="mt-0.5 accent-amber-400"
        data-testid={testId}
      />
      <span className={checked ? 'text-bx-fg-1' : ''}>{label}</span>
    </label>
  );
}

/** A hidden chooser of a picture file; a file that reads as no picture is ignored. */
export function PictureFileInput({
  inputRef,
  accept,
  fallbackSize,
  onPicture,
  testId,
}: {
  inputRef: RefObject<HTMLInputElement | null>;
  accept: string;
  /** The square size of a picture that reports none. */
  fallbackSize: number;
  onPicture: (picture: PictureFile) => void;
  testId: string;
}) {
  const onChange = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    const picture = await readPictureFile(file, fallbackSize);
    if (picture) onPicture(picture);
  };
  return (
    <input
      ref={inputRef}
      type="file"
      accept={accept}
      className="hidden"
      onClick={(e) => {
        // Emptied first, so that choosing the same file again is a change.
        e.currentTarget.value = '';
      }}
      onChange={(e) => void onChange(e)}
      data-testid={testId}
    />
  );
}

export const fieldLabelClass = 'mb-1 block text-[0.6875rem] font-medium text-bx-fg-3';
export const selectClass =
  'h-8 w-full rounded-md border border-bx-line-soft bg-bx-deep px-2 text-[0.8125rem] text-bx-fg-1 outline-none focus:border-amber-400';
export const smallButtonClass =
  'inline-flex h-7 shrink-0 items-center gap-1.5 rounded-md border border-bx-line-soft bg-bx-raised px-2.5 text-[0.75rem] text-bx-fg-2 hover:text-bx-fg-1 disabled:opacity-50';
