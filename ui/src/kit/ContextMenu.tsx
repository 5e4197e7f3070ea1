import { useEffect, useEffectEvent, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { menuPosition } from './placement';

export type ContextMenuItem =
  | { type: 'separator'; id: string }
  | {
      type: 'item';
      id: string;
      label: string;
      icon?: ReactNode;
      shortcut?: string;
      disabled?: boolean;
      danger?: boolean;
      onSelect: () => void;
    };

export interface ContextMenuProps {
  x: number;
  y: number;
  items: ContextMenuItem[];
  onClose: () => void;
}

export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: x, top: y });
  // The window listeners stay put for the menu's life and always reach the latest onClose.
  const close = useEffectEvent(() => onClose());

  // Re-placed once its size is known, and whenever the anchor or the entries change.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    setPos(menuPosition(x, y, r.width, r.height, window.innerWidth, window.innerHeight));
  }, [x, y, items]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) close();
    };
    // Captured on the window so the page's own key handlers never see this Escape.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      e.preventDefault();
      close();
    };
    const onGone = () => close();
    window.addEventListener('mousedown', onDown, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onGone);
    window.addEventListener('resize', onGone);
    return () => {
      window.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onGone);
      window.removeEventListener('resize', onGone);
    };
  }, []);

  return createPortal(
    <div
      ref={ref}
      role="menu"
      className="fixed z-50 min-w-[12.5rem] rounded-lg border border-bx-line-soft bg-bx-surface py-1 text-[0.8125rem] text-bx-fg-1 shadow-2xl shadow-black/60"
      style={{ left: pos.left, top: pos.top }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {items.map((item) =>
        item.type === 'separator' ? (
          <div key={item.id} role="separator" className="my-1 h-px bg-bx-line" />
        ) : (
          <button
            key={item.id}
            type="button"
            role="menuitem"
            aria-disabled={item.disabled || undefined}
            className={`flex w-full items-center gap-2 px-3 py-1.5 text-left ${
              item.disabled
                ? 'cursor-default opacity-40'
                : item.danger
                  ? 'text-rose-300 hover:bg-rose-500/15'
                  : 'hover:bg-bx-raised'
            }`}
            onClick={() => {
              if (item.disabled) return;
              onClose();
              item.onSelect();
            }}
          >
            <span className="flex w-4 shrink-0 items-center justify-center">{item.icon}</span>
            <span className="flex-1 truncate">{item.label}</span>
            {item.shortcut && (
              <span className="ml-4 shrink-0 font-mono text-[0.6875rem] text-bx-fg-4">{item.shortcut}</span>
            )}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
