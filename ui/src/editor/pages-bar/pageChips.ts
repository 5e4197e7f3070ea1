// What the pages bar shows for each page, and which pages the jump search finds.
// Plain functions over the page list so the labels and the filter are checked without a browser.
import { displayPageNumber, formatDateTimeLong } from '../../model/pageHelpers';
import type { Page } from '../../model/records';

/** The index of the page with this id, else the first page. */
export function activePageIndex(pages: readonly Pick<Page, 'id'>[], activePageId: string | null | undefined): number {
  const i = pages.findIndex((p) => p.id === activePageId);
  return i < 0 ? 0 : i;
}

/**
 * The name shown beside the number, or '' when there is none worth showing: a blank name,
 * or a generic "Page N" that only repeats the number or the position.
 */
export function shownPageName(pages: readonly Pick<Page, 'name' | 'pageNumber'>[], index: number): string {
  const name = (pages[index]?.name ?? '').trim();
  if (name === '') return '';
  const n = displayPageNumber(pages, index);
  if (name === `Page ${n}` || name === `Page ${index + 1}`) return '';
  return name;
}

/** The chip's tooltip: the page's name, then a lock mark and the lock time when it has them. */
export function chipTooltip(page: Pick<Page, 'name' | 'locked' | 'lockedAt'>): string {
  let text = page.name;
  if (page.locked === true) text += ' · 🔒';
  const when = formatDateTimeLong(page.lockedAt);
  if (when !== '') text += ` ${when}`;
  return text;
}

export function hasMemoText(page: Pick<Page, 'memo'>): boolean {
  return typeof page.memo === 'string' && page.memo.trim() !== '';
}

/** The jump button's counter, "P.n/count". */
export function jumpCounter(pages: readonly Pick<Page, 'pageNumber'>[], activeIndex: number): string {
  return `P.${displayPageNumber(pages, activeIndex)}/${pages.length}`;
}

/**
 * Indices of the pages the jump search finds. A page matches an empty query, or when its
 * name, "p." and its number, its number or its position contains the query (case ignored).
 */
export function filterPages(pages: readonly Pick<Page, 'name' | 'pageNumber'>[], search: string): number[] {
  const q = search.trim().toLowerCase();
  const out: number[] = [];
  for (let i = 0; i < pages.length; i++) {
    if (q === '') {
      out.push(i);
      continue;
    }
    const n = String(displayPageNumber(pages, i));
    const name = typeof pages[i].name === 'string' ? pages[i].name.toLowerCase() : '';
    if (name.includes(q) || `p.${n}`.includes(q) || n.includes(q) || String(i + 1).includes(q)) out.push(i);
  }
  return out;
}
