import { Check, ChevronDown, Languages } from 'lucide-react';
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { usePreferencesStore } from '../settings/preferences';
import { listboxKey, type ListboxState } from './listbox';
import { uiLanguages } from './texts';

/**
 * The interface language: a button that opens the app's own list of `uiLanguages` (a native
 * select would open the platform's menu, unthemed). The focus stays on the button while the
 * list is open; arrows move the highlight, Enter or Space takes it, Escape closes.
 */
export function LanguageMenu() {
  const locale = usePreferencesStore((s) => s.locale);
  const [menu, setMenu] = useState<ListboxState>({ open: false, active: 0 });
  const wrapRef = useRef<HTMLDivElement>(null);
  const listId = useId();
  const current = uiLanguages.findIndex((l) => l.code === locale);
  const optionId = (i: number) => `${listId}-option-${i}`;

  const choose = (i: number) => {
    usePreferencesStore.getState().setLocale(uiLanguages[i].code);
    setMenu({ open: false, active: i });
  };

  // A press anywhere else closes the list.
  useEffect(() => {
    if (!menu.open) return;
    const onDown = (e: PointerEvent) => {
      if (!wrapRef.current?.contains(e.target as Node)) setMenu((m) => ({ ...m, open: false }));
    };
    window.addEventListener('pointerdown', onDown);
    return () => window.removeEventListener('pointerdown', onDown);
  }, [menu.open]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const out = listboxKey(menu, e.key, uiLanguages.length, current);
    if (out.handled) e.preventDefault();
    setMenu(out.state);
    if (out.choose !== undefined) choose(out.choose);
  };

  return (
    <div ref={wrapRef} className="relative">
      <button
        type="button"
        role="combobox"
        aria-label="UI Language"
        aria-haspopup="listbox"
        aria-expanded={menu.open}
        aria-controls={menu.open ? listId : undefined}
        aria-activedescendant={menu.open ? optionId(menu.active) : undefined}
        onClick={() => setMenu((m) => ({ open: !m.open, active: Math.max(0, current) }))}
        onKeyDown={onKeyDown}
        className="flex h-7 items-center gap-1.5 rounded-md border border-bx-line-soft bg-bx-deep px-2 text-[0.75rem] text-bx-fg-2 outline-none hover:text-bx-fg-1 focus-visible:border-amber-400"
        data-testid="ui-language"
      >
        <Languages size={13} aria-hidden />
        <span>{uiLanguages[current]?.label ?? locale}</span>
        <ChevronDown size={12} aria-hidden />
      </button>
      {menu.open && (
        <ul
          id={listId}
          role="listbox"
          aria-label="UI Language"
          className="absolute top-full right-0 z-50 mt-1 min-w-full rounded-md border border-bx-line-soft bg-bx-surface py-1 text-[0.75rem] text-bx-fg-1 shadow-lg shadow-black/50"
        >
          {uiLanguages.map((l, i) => (
            <li
              key={l.code}
              id={optionId(i)}
              role="option"
              aria-selected={l.code === locale}
              // Keeps the focus on the button.
              onPointerDown={(e) => e.preventDefault()}
              onPointerEnter={() => setMenu({ open: true, active: i })}
              onClick={() => choose(i)}
              className={`flex cursor-default items-center gap-2 px-2.5 py-1 whitespace-nowrap ${
                i === menu.active ? 'bg-bx-raised text-bx-fg-1' : 'text-bx-fg-2'
              }`}
            >
              <Check size={12} aria-hidden className={l.code === locale ? 'text-amber-300' : 'invisible'} />
              {l.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
