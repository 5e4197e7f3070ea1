import { forwardRef, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Lock, StickyNote } from 'lucide-react';
import type { AboveAnchor } from '../../kit/placement';
import { displayPageNumber } from '../../model/pageHelpers';
import type { Page } from '../../model/records';
import { BarPopover } from './BarPopover';
import { filterPages, hasMemoText } from './pageChips';
import { jumpHasSearch, visibleRows } from './pagesBarRules';

/** Every entry is one line of this height, so only the rows in view need rendering. */
const ROW_REM = 1.625;
const LIST_REM = 14;
const OVERSCAN = 8;

export interface PageJumpPopoverProps {
  anchor: AboveAnchor;
  pages: readonly Page[];
  activeIndex: number;
  search: string;
  onSearch(text: string): void;
  onPick(pageId: string): void;
}

/** The page list to jump to, with a search field once the project is long enough to need one. */
export const PageJumpPopover = forwardRef<HTMLDivElement, PageJumpPopoverProps>(function PageJumpPopover(
  { anchor, pages, activeIndex, search, onSearch, onPick },
  ref,
) {
  const { t } = useTranslation();
  const found = useMemo(() => filterPages(pages, search), [pages, search]);
  const list = useRef<HTMLUListElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [remPx, setRemPx] = useState(16);
  // The interface scale sets the root font size, hence the row height in pixels.
  useLayoutEffect(() => {
    setRemPx(parseFloat(getComputedStyle(document.documentElement).fontSize) || 16);
  }, []);
  const rowPx = ROW_REM * remPx;
  const [start, end] = visibleRows(scrollTop, LIST_REM * remPx, rowPx, found.length, OVERSCAN);
  return (
    <BarPopover ref={ref} anchor={anchor} title={t('pagesBar.jumpToPage')} testId="page-jump-popover">
      {jumpHasSearch(pages.length) && (
        <div className="px-2 pb-1.5">
          <input
            type="search"
            autoFocus
            value={search}
            onChange={(e) => {
              // A new query shows its first matches.
              if (list.current) list.current.scrollTop = 0;
              setScrollTop(0);
              onSearch(e.target.value);
            }}
            placeholder={t('pagesBar.searchPagePlaceholder')}
            className="w-full rounded-md border border-bx-line-soft bg-bx-window px-2 py-1 text-[0.75rem] text-bx-fg-1 outline-none focus:border-amber-400/60"
            data-testid="page-jump-search"
          />
        </div>
      )}
      <ul
        ref={list}
        className="max-h-[14rem] overflow-y-auto"
        role="listbox"
        aria-label={t('pagesBar.jumpToPage')}
        onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
      >
        {start > 0 && <li aria-hidden style={{ height: start * rowPx }} />}
        {found.slice(start, end).map((i) => {
          const page = pages[i];
          const active = i === activeIndex;
          return (
            <li key={page.id} role="option" aria-selected={active}>
              <button
                type="button"
                onClick={() => onPick(page.id)}
                className={`flex h-[1.625rem] w-full items-center gap-2 px-3 text-left ${
                  active ? 'bg-amber-500/15 text-amber-200' : 'hover:bg-bx-raised'
                }`}
                data-testid="page-jump-entry"
                data-page-id={page.id}
              >
                <span className="shrink-0 font-mono text-[0.6875rem] text-bx-fg-3">
                  P.{displayPageNumber(pages, i)}
                </span>
                <span className="min-w-0 flex-1 truncate">{page.name}</span>
                {page.locked === true && (
                  <Lock size={11} className="shrink-0 text-amber-300" aria-hidden data-testid="jump-lock-mark" />
                )}
                {hasMemoText(page) && (
                  <StickyNote size={11} className="shrink-0 text-bx-fg-3" aria-hidden data-testid="jump-memo-mark" />
                )}
              </button>
            </li>
          );
        })}
        {end < found.length && <li aria-hidden style={{ height: (found.length - end) * rowPx }} />}
      </ul>
    </BarPopover>
  );
});
