// The custom page range and the custom output width of the export.
import { trimWhiteSpace } from '../model/whiteSpace';

// Commas (ASCII and full-width) and white space both separate items.
const SEPARATORS = /[,\uff0c\p{White_Space}]+/u;
// ASCII digits on both sides of a hyphen, an en or em dash, or a tilde.
const RANGE = /^([0-9]+)\p{White_Space}*[-\u2013\u2014~]\p{White_Space}*([0-9]+)$/u;

/** The zero-based page indices a range text such as "1, 3-5" names, ascending and distinct. */
export function parsePageRange(text: string, pageCount: number): number[] {
  const count = Math.floor(pageCount);
  const trimmed = trimWhiteSpace(String(text ?? ''));
  if (!Number.isFinite(count) || count <= 0 || trimmed === '') return [];
  const pick = new Set<number>();
  const clampPage = (n: number) => Math.min(count, Math.max(1, n));
  for (const item of trimmed.split(SEPARATORS)) {
    if (item === '') continue;
    const range = RANGE.exec(item);
    if (range) {
      const a = clampPage(Number(range[1]));
      const b = clampPage(Number(range[2]));
      for (let p = Math.min(a, b); p <= Math.max(a, b); p++) pick.add(p - 1);
      continue;
    }
    // The interface's usual reading of a number: "3.0" and "1e1" name pages 3 and 10.
    const n = Number(item);
    if (Number.isInteger(n) && n >= 1 && n <= count) pick.add(n - 1);
  }
  return [...pick].sort((x, y) => x - y);
}

export interface ClampedWidth {
  widthPx: number;
  wasClamped: boolean;
}

/** A requested output width in whole pixels within 1 … the largest width (rounded, at least 1). */
export function clampExportWidth(requested: number, largest: number): ClampedWidth {
  const roundedLargest = Math.round(largest);
  const max = Number.isNaN(roundedLargest) ? 1 : Math.max(1, roundedLargest);
  if (typeof requested !== 'number' || !Number.isFinite(requested) || requested < 1) {
    return { widthPx: 1, wasClamped: true };
  }
  if (requested > max) return { widthPx: max, wasClamped: true };
  return { widthPx: Math.round(requested), wasClamped: false };
}
