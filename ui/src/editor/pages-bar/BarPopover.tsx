import { forwardRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { AboveAnchor } from '../../kit/placement';

export const POPOVER_WIDTH = 240;

/** A small window-fixed box above the pages bar; the bar decides when it closes. */
export const BarPopover = forwardRef<
  HTMLDivElement,
  { anchor: AboveAnchor; title: string; testId: string; children: ReactNode }
>(function BarPopover({ anchor, title, testId, children }, ref) {
  return createPortal(
    <div
      ref={ref}
      role="dialog"
      aria-label={title}
      data-testid={testId}
      className="fixed z-50 rounded-lg border border-bx-line-soft bg-bx-surface py-1.5 text-[0.8125rem] text-bx-fg-1 shadow-2xl shadow-black/60"
      style={{ left: anchor.left, bottom: anchor.bottom, width: POPOVER_WIDTH }}
    >
      <div className="px-3 pb-1 text-[0.625rem] font-semibold uppercase tracking-wider text-bx-fg-4">{title}</div>
      {children}
    </div>,
    document.body,
  );
});
