import type { FormEvent, PointerEvent, ReactNode } from 'react';

// Widths of the dialog panel: as wide as the window allows, up to the size's maximum.
export const modalSizeClasses = {
  sm: 'max-w-[min(94vw,26rem)]',
  md: 'max-w-[min(94vw,34rem)]',
  lg: 'max-w-[min(94vw,42rem)]',
  xl: 'max-w-[min(94vw,52rem)]',
} as const;

export type ModalSize = keyof typeof modalSizeClasses;

export interface ModalShellProps {
  open?: boolean;
  size?: ModalSize;
  asForm?: boolean;
  onSubmit?: (e: FormEvent<HTMLFormElement>) => void;
  onBackdropClick?: () => void;
  zIndexClass?: string;
  className?: string;
  children?: ReactNode;
}

/**
 * Frame of every modal dialog. It handles no key itself (Escape is each dialog's business),
 * and the backdrop reacts only to a press that starts on the backdrop, so a drag that begins
 * inside the panel and ends outside never closes anything.
 */
export function ModalShell({
  open = true,
  size = 'lg',
  asForm = false,
  onSubmit,
  onBackdropClick,
  zIndexClass = 'z-50',
  className = '',
  children,
}: ModalShellProps) {
  if (!open) return null;
  const onPress = (e: PointerEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) onBackdropClick?.();
  };
  const panelClass = `bx-modal-shell flex w-full ${modalSizeClasses[size]} max-h-[90vh] flex-col overflow-hidden rounded-xl border border-bx-line bg-bx-surface text-bx-fg-1 shadow-2xl shadow-black/60 ${className}`;
  return (
    <div
      className={`fixed inset-0 ${zIndexClass} flex items-center justify-center bg-black/75 p-4 backdrop-blur-sm`}
      onPointerDown={onPress}
      data-testid="modal-backdrop"
    >
      {asForm ? (
        <form className={panelClass} onSubmit={onSubmit} role="dialog" aria-modal="true">
          {children}
        </form>
      ) : (
        <div className={panelClass} role="dialog" aria-modal="true">
          {children}
        </div>
      )}
    </div>
  );
}
