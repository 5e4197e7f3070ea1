import { DEFAULT_PAGE_BACKGROUND, type Page, type PageBackground } from './records';

/** The background a page shows: its own, else the project default, else white. */
export function resolvePageBackground(
  page: Pick<Page, 'background'>,
  projectDefault?: PageBackground | null,
): PageBackground {
  if (page.background != null) return page.background;
  return projectDefault ?? DEFAULT_PAGE_BACKGROUND;
}

/** The number shown for the page at `index`: its custom number (whole part) or its position. */
export function displayPageNumber(pages: readonly Pick<Page, 'pageNumber'>[], index: number): number {
  const n: unknown = pages[index]?.pageNumber;
  if (typeof n === 'number' && Number.isFinite(n) && n >= 1) return Math.floor(n);
  return index + 1;
}

const two = (n: number) => String(n).padStart(2, '0');

function validTime(ms: number | null | undefined): ms is number {
  return typeof ms === 'number' && Number.isFinite(ms) && ms !== 0;
}

/** Local time as YY/MM/DD HH:mm; empty for an absent, zero or non-finite time. */
export function formatDateTimeShort(ms: number | null | undefined): string {
  if (!validTime(ms)) return '';
  const d = new Date(ms);
  const yy = String(d.getFullYear()).padStart(2, '0').slice(-2);
  return `${yy}/${two(d.getMonth() + 1)}/${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** Local time as YYYY-MM-DD HH:mm:ss; empty for an absent, zero or non-finite time. */
export function formatDateTimeLong(ms: number | null | undefined): string {
  if (!validTime(ms)) return '';
  const d = new Date(ms);
  return (
    `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
    `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`
  );
}
