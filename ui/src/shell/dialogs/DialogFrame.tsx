import { type FormEvent, type ReactNode } from 'react';
import { X } from 'lucide-react';
import { ModalShell } from '../../kit';
import { useEscapeKey } from './useEscapeKey';

export interface DialogFrameProps {
  title: string;
  subtitle?: string;
  closeLabel: string;
  cancelLabel: string;
  submitLabel: string;
  onSubmit: () => void;
  onCancel: () => void;
  testId: string;
  children: ReactNode;
}

/** A form dialog: Enter in a field submits, Escape, the close button or the backdrop cancel. */
export function DialogFrame(props: DialogFrameProps) {
  const { title, subtitle, closeLabel, cancelLabel, submitLabel, onSubmit, onCancel, testId, children } = props;

  useEscapeKey(onCancel);

  const submit = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    onSubmit();
  };

  return (
    <ModalShell size="lg" asForm onSubmit={submit} onBackdropClick={onCancel} className="" zIndexClass="z-50">
      <div className="flex shrink-0 items-start gap-3 border-b border-bx-line px-5 py-4" data-testid={testId}>
        <div className="min-w-0 flex-1">
          <h2 className="text-[0.9375rem] font-semibold text-bx-fg-1">{title}</h2>
          {subtitle && <p className="mt-0.5 text-[0.75rem] text-bx-fg-3">{subtitle}</p>}
        </div>
        <button
          type="button"
          aria-label={closeLabel}
          onClick={onCancel}
          className="flex h-7 w-7 items-center justify-center rounded-md text-bx-fg-3 hover:bg-bx-raised hover:text-bx-fg-1"
          data-testid={`${testId}-close`}
        >
          <X size={16} />
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
      <div className="flex shrink-0 justify-end gap-2 border-t border-bx-line px-5 py-3">
        <button
          type="button"
          onClick={onCancel}
          className="h-8 rounded-md px-3 text-[0.8125rem] text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1"
        >
          {cancelLabel}
        </button>
        <button
          type="submit"
          className="h-8 rounded-md bg-amber-500 px-4 text-[0.8125rem] font-medium text-black hover:bg-amber-400"
        >
          {submitLabel}
        </button>
      </div>
    </ModalShell>
  );
}
