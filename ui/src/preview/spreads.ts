// Grouping pages into reading spreads and fitting a spread into a stage.
import type { Page } from '../model/records';

export type SpreadMode = 'single' | 'spread';

/** A spread: one or two page indices in left-to-right drawing order. */
export type Spread = number[];

export function buildSpreads(count: number, mode: SpreadMode, direction: string): Spread[] {
  if (!(count > 0)) return [];
  const n = Math.floor(count);
  const out: Spread[] = [];
  if (mode === 'single' || n === 1) {
    for (let i = 0; i < n; i++) out.push([i]);
    return out;
  }
  out.push([0]);
  for (let t = 1; t < n; t += 2) {
    if (t + 1 < n) out.push(direction === 'rtl' ? [t + 1, t] : [t, t + 1]);
    else out.push([t]);
  }
  return out;
}

export interface SpreadLayoutParams {
  headerHeight: number;
  marginX: number;
  marginY: number;
  gap: number;
  minStageHeight: number;
}

export const readerLayout: SpreadLayoutParams = {
  headerHeight: 56,
  marginX: 64,
  marginY: 32,
  gap: 14,
  minStageHeight: 240,
};
export const previewLayout: SpreadLayoutParams = {
  headerHeight: 40,
  marginX: 40,
  marginY: 24,
  gap: 14,
  minStageHeight: 240,
};

export interface TrimRect {
  tx: number;
  ty: number;
  tw: number;
  th: number;
}

export interface SpreadLayout {
  stageHeight: number;
  rects: TrimRect[];
}

/** Trim rectangles of a spread's pages, side by side, centred, each fitted on its own. */
export function layoutSpread(
  spread: readonly number[],
  pages: readonly Pick<Page, 'widthMm' | 'heightMm'>[],
  stageWidth: number,
  windowInnerHeight: number,
  params: SpreadLayoutParams,
): SpreadLayout {
  const Hs = Math.max(params.minStageHeight, windowInnerHeight - params.headerHeight);
  const k = spread.length;
  if (k === 0 || pages.length === 0) return { stageHeight: Hs, rects: [] };
  const gap = k > 1 ? params.gap : 0;
  const wMax = (stageWidth - params.marginX - gap) / k;
  const hMax = Hs - params.marginY;
  const sizes = spread.map((e) => {
    const page = pages[e] ?? pages[0];
    const a = page.widthMm / Math.max(1, page.heightMm);
    let h = hMax;
    let w = hMax * a;
    if (w > wMax) {
      w = wMax;
      h = wMax / a;
    }
    return { w, h };
  });
  const total = sizes.reduce((s, z) => s + z.w, 0) + gap * Math.max(0, k - 1);
  let left = (stageWidth - total) / 2;
  const rects = sizes.map(({ w, h }) => {
    const r = { tx: left, ty: (Hs - h) / 2, tw: w, th: h };
    left += w + gap;
    return r;
  });
  return { stageHeight: Hs, rects };
}
