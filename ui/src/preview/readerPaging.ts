// Which spread the reader shows and what its controls do, in each mode and reading direction.
import { displayPageNumber } from '../model/pageHelpers';
import type { Page } from '../model/records';
import type { ReadingDirection } from '../settings/preferences';
import type { Spread } from './spreads';

export type PagingStep = 'prev' | 'next';
export type ReaderSide = 'left' | 'right';

/** An index inside the spreads; 0 when there are none. */
export function clampSpreadIndex(index: number, spreadCount: number): number {
  const last = Math.max(0, Math.floor(spreadCount) - 1);
  if (!Number.isFinite(index)) return 0;
  return Math.min(last, Math.max(0, Math.floor(index)));
}

/** One spread back or forward; the ends simply hold. */
export function turnSpread(index: number, spreadCount: number, step: PagingStep): number {
  return clampSpreadIndex(index + (step === 'next' ? 1 : -1), spreadCount);
}

/**
 * The left side (button, arrow key) moves on through a right-to-left book and back through a
 * left-to-right one; the right side does the opposite.
 */
export function sideStep(side: ReaderSide, direction: ReadingDirection): PagingStep {
  const leftGoesOn = direction === 'rtl';
  return (side === 'left') === leftGoesOn ? 'next' : 'prev';
}

/** One wheel event, one spread: down goes on, up goes back. */
export function wheelStep(deltaY: number): PagingStep | null {
  if (deltaY > 0) return 'next';
  if (deltaY < 0) return 'prev';
  return null;
}

/** The spread at the index, or the first page alone when there is none. */
export function shownSpread(spreads: readonly Spread[], index: number): Spread {
  return spreads[clampSpreadIndex(index, spreads.length)] ?? [0];
}

/** The header's page label: "P.3 · P.2 / 12" for a right-to-left spread of pages 2 and 3. */
export function readerPageLabel(spread: Spread, pages: readonly Pick<Page, 'pageNumber'>[]): string {
  const shown = spread.map((i) => `P.${displayPageNumber(pages, i)}`).join(' · ');
  return `${shown} / ${pages.length}`;
}

/** The pages of the spreads on either side of the shown one, whose pictures are kept ready. */
export function neighbourPageIndices(spreads: readonly Spread[], index: number): number[] {
  const at = clampSpreadIndex(index, spreads.length);
  return [...(spreads[at - 1] ?? []), ...(spreads[at + 1] ?? [])];
}
