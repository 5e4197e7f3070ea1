import { pxToMm, type PageSetup } from './units';

export type PresetCategory = 'manga' | 'western' | 'webtoon' | 'screen' | 'social' | 'custom';

/** Heading order of the page-setup forms. */
export const presetCategories: readonly PresetCategory[] = [
  'manga',
  'western',
  'webtoon',
  'screen',
  'social',
  'custom',
];

/** A page setup under its own id, with the heading it is listed under. */
export interface PagePreset extends Omit<PageSetup, 'preset'> {
  id: string;
  category: PresetCategory;
}

function mmRow(
  id: string,
  category: PresetCategory,
  widthMm: number,
  heightMm: number,
  bleedMm: number,
  safeMarginMm: number,
  dpi: number,
): PagePreset {
  return { id, category, unit: 'mm', widthMm, heightMm, bleedMm, safeMarginMm, dpi };
}

// Pixel formats are defined by their pixel size at 72 dpi; storing the millimetres
// derived at that same dpi makes them convert back to the exact pixel size.
function pxRow(
  id: string,
  category: PresetCategory,
  widthPx: number,
  heightPx: number,
  safeMarginMm: number,
): PagePreset {
  return {
    id,
    category,
    unit: 'px',
    widthMm: pxToMm(widthPx, 72),
    heightMm: pxToMm(heightPx, 72),
    bleedMm: 0,
    safeMarginMm,
    dpi: 72,
  };
}

export const pagePresets: readonly PagePreset[] = [
  mmRow('b4', 'manga', 257, 364, 5, 18, 600),
  mmRow('b5', 'manga', 182, 257, 3, 12, 300),
  mmRow('a5', 'manga', 148, 210, 3, 10, 300),
  mmRow('a4', 'manga', 210, 297, 3, 12, 300),
  mmRow('us_comic', 'western', 168.28, 260.35, 3.175, 9.5, 300),
  pxRow('webtoon_800', 'webtoon', 800, 2560, 8),
  pxRow('webtoon_1600', 'webtoon', 1600, 5120, 14),
  pxRow('screen_720p', 'screen', 1280, 720, 10),
  pxRow('screen_1080p', 'screen', 1920, 1080, 12),
  pxRow('screen_2k', 'screen', 2560, 1440, 16),
  pxRow('screen_4k', 'screen', 3840, 2160, 24),
  pxRow('ig_4_5', 'social', 1080, 1350, 12),
  pxRow('ig_1_1', 'social', 1080, 1080, 12),
  pxRow('x_4zorv', 'social', 1600, 900, 12),
  mmRow('custom', 'custom', 182, 257, 3, 12, 300),
];

/** The preset row with this id; any other value gives the b5 row. */
export function getPagePreset(id?: string | null): PagePreset {
  return pagePresets.find((row) => row.id === id) ?? pagePresets[1];
}

/** A page setup taken from a preset row (the category is not stored). */
export function pageSetupFromPreset(id?: string | null): PageSetup {
  const row = getPagePreset(id);
  return {
    preset: row.id,
    unit: row.unit,
    widthMm: row.widthMm,
    heightMm: row.heightMm,
    bleedMm: row.bleedMm,
    safeMarginMm: row.safeMarginMm,
    dpi: row.dpi,
  };
}

export const DEFAULT_PAGE_SETUP: Readonly<PageSetup> = Object.freeze(pageSetupFromPreset('b5'));

/** Exactly the seven page-setup fields of a page (or any record carrying them). */
export function pageSetupOf(page: PageSetup): PageSetup {
  return {
    preset: page.preset,
    unit: page.unit,
    widthMm: page.widthMm,
    heightMm: page.heightMm,
    bleedMm: page.bleedMm,
    safeMarginMm: page.safeMarginMm,
    dpi: page.dpi,
  };
}
