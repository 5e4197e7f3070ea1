// Which spread the live preview shows, and its page label.
import { displayPageNumber } from '../model/pageHelpers';
import type { Page } from '../model/records';
import { buildSpreads, type Spread, type SpreadMode } from './spreads';

export interface PreviewViewChoice {
  mode: SpreadMode;
  direction: string;
  follow: boolean;
  manualIndex: number;
}

export interface ShownSpread {
  /** Page indices drawn, left to right. */
  spread: Spread;
  /** Index of the spread holding the editor's active page. */
  activeSpread: number;
}

export function chooseSpread(
  pageIds: readonly string[],
  activePageId: string,
  { mode, direction, follow, manualIndex }: PreviewViewChoice,
): ShownSpread {
  const spreads = buildSpreads(pageIds.length, mode, direction);
  const found = pageIds.indexOf(activePageId);
  const a = found >= 0 ? found : 0;
  const s = Math.max(
    0,
    spreads.findIndex((sp) => sp.includes(a)),
  );
  const index = follow ? s : Math.min(manualIndex, Math.max(0, spreads.length - 1));
  const spread = spreads[index] ?? (pageIds.length > 0 ? [0] : []);
  return { spread, activeSpread: s };
}

/** "P.3 · P.2 / 12": each shown page's number, then the page count; empty without pages. */
export function spreadLabel(
  spread: readonly number[],
  pageAt: (index: number) => Pick<Page, 'pageNumber'> | undefined,
  pageCount: number,
): string {
  if (pageCount <= 0) return '';
  const numbers = spread.map((i) => {
    // The page's own number rule, for a page known only at its place.
    const at: Pick<Page, 'pageNumber'>[] = [];
    at[i] = pageAt(i) ?? {};
    return `P.${displayPageNumber(at, i)}`;
  });
  return `${numbers.join(' · ')} / ${pageCount}`;
}
