import { forwardRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { AboveAnchor } from '../../kit/placement';
import type { PageInsertPosition } from '../actions/pages';
import { BarPopover } from './BarPopover';
import { insertPositions } from './pagesBarRules';

export interface PageInsertMenuProps {
  anchor: AboveAnchor;
  pageCount: number;
  activeIndex: number;
  beforeShortcut: string;
  afterShortcut: string;
  onInsert(position: PageInsertPosition): void;
}

/** Where a new page goes: before or after the current one, or at the end. */
export const PageInsertMenu = forwardRef<HTMLDivElement, PageInsertMenuProps>(function PageInsertMenu(
  { anchor, pageCount, activeIndex, beforeShortcut, afterShortcut, onInsert },
  ref,
) {
  const { t } = useTranslation();
  const at = insertPositions(pageCount, activeIndex);
  const entries: { position: PageInsertPosition; label: string; shortcut?: string }[] = [
    { position: 'before', label: t('pagesBar.insertBefore', { page: at.before }), shortcut: beforeShortcut },
    { position: 'after', label: t('pagesBar.insertAfter', { page: at.after }), shortcut: afterShortcut },
    { position: 'end', label: t('pagesBar.insertEnd', { page: at.end }) },
  ];
  return (
    <BarPopover ref={ref} anchor={anchor} title={t('pagesBar.insertMenuTitle')} testId="page-insert-menu">
      <div role="menu">
        {entries.map((e) => (
          <button
            key={e.position}
            type="button"
            role="menuitem"
            onClick={() => onInsert(e.position)}
            className="flex w-full items-center gap-2 px-3 py-1.5 text-left hover:bg-bx-raised"
            data-testid={`page-insert-${e.position}`}
          >
            <span className="min-w-0 flex-1 truncate">{e.label}</span>
            {e.shortcut && <span className="ml-2 shrink-0 font-mono text-[0.6875rem] text-bx-fg-4">{e.shortcut}</span>}
          </button>
        ))}
      </div>
    </BarPopover>
  );
});
