// The pages bar's enable rules and the page positions its insert entries name.
import type { GuideLayer } from '../../settings/preferences';

export interface PagesBarEnables {
  prev: boolean;
  next: boolean;
  delete: boolean;
}

export function pagesBarEnables(pageCount: number, activeIndex: number): PagesBarEnables {
  return {
    prev: activeIndex > 0,
    next: activeIndex < pageCount - 1,
    delete: pageCount > 1,
  };
}

/** Positions in the page list (not custom page numbers) that the insert entries name. */
export function insertPositions(pageCount: number, activeIndex: number) {
  return { before: activeIndex + 1, after: activeIndex + 2, end: pageCount + 1 };
}

/** Past this many pages the jump popover offers a search field. */
export const JUMP_SEARCH_MIN_PAGES = 7;

export function jumpHasSearch(pageCount: number): boolean {
  return pageCount >= JUMP_SEARCH_MIN_PAGES;
}

export const GUIDE_LAYERS: readonly GuideLayer[] = ['bleed', 'trim', 'safe'];

/** A legend toggle shows on only while the guides are shown and its own layer is on. */
export function guideToggleOn(
  showGuides: boolean,
  guides: Readonly<Partial<Record<GuideLayer, boolean>>> | null | undefined,
  layer: GuideLayer,
): boolean {
  return showGuides && guides?.[layer] === true;
}

/** The zoom readout: a whole percent. */
export function zoomPercent(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}

/** Renaming one page in its chip: the page and the text typed so far. */
export interface RenameSession {
  pageId: string;
  text: string;
}

export type RenameEnd = 'enter' | 'blur' | 'escape';

/**
 * How a rename ends. Enter and leaving the field commit the typed text; Escape ends it
 * without a change. Only an open session commits, so the blur that follows Escape (the
 * field unmounts) or Enter commits nothing further.
 */
export function endRename(
  session: RenameSession | null,
  how: RenameEnd,
): { session: null; commit: RenameSession | null } {
  if (session === null || how === 'escape') return { session: null, commit: null };
  return { session: null, commit: session };
}

/**
 * The rows of a scrolling list of equal rows worth rendering: those in view plus `overscan`
 * on each side, as [start, end). A long project's jump list stays cheap to open and filter.
 */
export function visibleRows(
  scrollTop: number,
  viewHeight: number,
  rowHeight: number,
  count: number,
  overscan: number,
): [number, number] {
  if (count <= 0 || !(rowHeight > 0)) return [0, Math.max(0, count)];
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const last = Math.ceil((Math.max(0, scrollTop) + Math.max(0, viewHeight)) / rowHeight);
  const start = Math.min(count, Math.max(0, first - overscan));
  return [start, Math.min(count, Math.max(start, last + overscan))];
}
