// The rules of the page-size form shared by the new-project and page-setup dialogs: how it is
// filled, what each control does to the values, and what a typed entry turns into. Geometry
// stays in millimetres throughout; the unit only decides how width and height are shown.
import {
  getPagePreset,
  pagePresets,
  pageSetupFromPreset,
  pageSetupOf,
  presetCategories,
  type PagePreset,
} from '../../model/presets';
import type { Page } from '../../model/records';
import { roundTo } from '../../model/rounding';
import { getPagePixelSize, mmToPx, pxToMm, type PageSetup, type PageUnit } from '../../model/units';

export type PageSetupForm = PageSetup;

export const MAX_INITIAL_PAGES = 32;

/** Resolution choices; their labels read the same in every language. */
export const dpiChoices: readonly { dpi: number; label: string }[] = [
  { dpi: 72, label: '72 DPI (Web / Screen)' },
  { dpi: 300, label: '300 DPI (Color Print)' },
  { dpi: 600, label: '600 DPI (Manga Print)' },
];

export const bleedQuickValues = [0, 3, 5] as const;

/** The presets under their headings, in heading order. */
export function presetGroups(): { category: PagePreset['category']; presets: PagePreset[] }[] {
  return presetCategories.map((category) => ({
    category,
    presets: pagePresets.filter((row) => row.category === category),
  }));
}

/** The new-project form: the default preset's row, with the preferred bleed on millimetre pages. */
export function newProjectFill(defaultPreset: string, defaultBleedMm: number): PageSetupForm {
  const row = getPagePreset(defaultPreset);
  return {
    preset: row.id,
    unit: row.unit,
    widthMm: row.widthMm,
    heightMm: row.heightMm,
    bleedMm: row.unit === 'mm' ? defaultBleedMm : row.bleedMm,
    safeMarginMm: row.safeMarginMm,
    dpi: row.dpi,
  };
}

/** The page-setup form: the active page's setup (the first page when the id is unknown). */
export function activePageOf(pages: readonly Page[], activePageId: string | null): Page | undefined {
  return pages.find((p) => p.id === activePageId) ?? pages[0];
}

export function pageSetupFill(pages: readonly Page[], activePageId: string | null): PageSetupForm | null {
  const page = activePageOf(pages, activePageId);
  return page ? pageSetupOf(page) : null;
}

/** Choosing a row copies all of it, its own bleed included; choosing custom keeps the values. */
export function choosePreset(form: PageSetupForm, id: string): PageSetupForm {
  if (id === 'custom') return { ...form, preset: 'custom' };
  return pageSetupFromPreset(id);
}

export type Orientation = 'portrait' | 'landscape' | 'square';

export function orientationOf(form: Pick<PageSetupForm, 'widthMm' | 'heightMm'>): Orientation {
  if (Math.abs(form.widthMm - form.heightMm) < 0.01) return 'square';
  return form.widthMm > form.heightMm ? 'landscape' : 'portrait';
}

/** Pressing an orientation button: the inactive one swaps the sides; the preset stays. */
export function pressOrientation(form: PageSetupForm, wanted: 'portrait' | 'landscape'): PageSetupForm {
  const current = orientationOf(form);
  if (current === 'square' || current === wanted) return form;
  return { ...form, widthMm: form.heightMm, heightMm: form.widthMm };
}

export function setUnit(form: PageSetupForm, unit: PageUnit): PageSetupForm {
  return form.unit === unit ? form : { ...form, unit };
}

/** A new resolution keeps the pixel size of a pixel page and the millimetres of a millimetre page. */
export function setDpi(form: PageSetupForm, dpi: number): PageSetupForm {
  if (form.dpi === dpi) return form;
  if (form.unit === 'px') {
    const w = mmToPx(form.widthMm, form.dpi);
    const h = mmToPx(form.heightMm, form.dpi);
    return { ...form, dpi, widthMm: pxToMm(w, dpi), heightMm: pxToMm(h, dpi) };
  }
  return { ...form, dpi };
}

/**
 * A number as typed, or null when the text is not one (empty, "-", "1e", "abc"). Only plain
 * decimal notation counts, so "0x10" or "Infinity" are refused rather than read oddly.
 */
export function parseTypedNumber(text: string): number | null {
  const t = text.trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t)) return null;
  const v = Number(t);
  return Number.isFinite(v) ? v : null;
}

export type SizeAxis = 'width' | 'height';

const sizeKey = (axis: SizeAxis) => (axis === 'width' ? 'widthMm' : 'heightMm');

/** What a width or height field shows: pixels at the form's dpi, or mm to 2 decimals. */
export function sizeFieldText(form: PageSetupForm, axis: SizeAxis): string {
  const mm = form[sizeKey(axis)];
  return String(form.unit === 'px' ? mmToPx(mm, form.dpi) : roundTo(mm, 2));
}

/** A typed width or height (in the form's unit): at least 1, stored in mm, and the size is now custom. */
export function typeSize(form: PageSetupForm, axis: SizeAxis, typed: number): PageSetupForm {
  const v = Math.max(1, typed);
  const mm = form.unit === 'px' ? pxToMm(v, form.dpi) : v;
  return { ...form, preset: 'custom', [sizeKey(axis)]: mm };
}

/** Bleed and safe margin are never negative; neither makes the size custom. */
export function typeBleed(form: PageSetupForm, typed: number): PageSetupForm {
  return { ...form, bleedMm: Math.max(0, typed) };
}

export function typeSafeMargin(form: PageSetupForm, typed: number): PageSetupForm {
  return { ...form, safeMarginMm: Math.max(0, typed) };
}

export function isQuickBleedActive(value: number, bleedMm: number): boolean {
  return Math.abs(value - bleedMm) < 0.01;
}

/** The initial page count: a whole number from 1 to 32; zero gives 1. */
export function typedPageCount(typed: number): number {
  const n = Math.round(typed);
  return n < 1 ? 1 : Math.min(MAX_INITIAL_PAGES, n);
}

/** The spin guides of each number field (arrow keys); they do not limit what can be typed. */
export interface SpinGuide {
  step: number;
  min: number;
  max: number;
}

export function sizeSpin(unit: PageUnit): SpinGuide {
  return unit === 'px' ? { step: 1, min: 1, max: Infinity } : { step: 0.1, min: 1, max: Infinity };
}

export const bleedSpin: SpinGuide = { step: 0.5, min: 0, max: 15 };
export const safeMarginSpin: SpinGuide = { step: 1, min: 0, max: 40 };
export const pageCountSpin: SpinGuide = { step: 1, min: 1, max: MAX_INITIAL_PAGES };

/** One spin step from the value a field holds; a value already beyond the range is not pulled back past it. */
export function spinStep(value: number, direction: 1 | -1, guide: SpinGuide): number {
  const next = roundTo(value + direction * guide.step, 6);
  if (direction > 0) return next > guide.max ? Math.max(value, guide.max) : Math.max(next, guide.min);
  return next < guide.min ? Math.min(value, guide.min) : Math.min(next, guide.max);
}

/** "Output Pixels: 2150 × 3035 px (+bleed: 2220 × 3106 px)"; the bleed part only with a bleed. */
export function outputReadout(form: PageSetupForm, label: string): string {
  const px = getPagePixelSize(form);
  const trim = `${label}: ${px.trimWidthPx} × ${px.trimHeightPx} px`;
  return form.bleedMm > 0 ? `${trim} (+bleed: ${px.fullWidthPx} × ${px.fullHeightPx} px)` : trim;
}

/** The name a new project gets: the trimmed text, or the fallback that is the same in every language. */
export function newProjectName(typed: string, fallback: string): string {
  const name = typed.trim();
  return name === '' ? fallback : name;
}

/**
 * What leaving a number field does with its text: nothing when it was not edited (so an
 * untouched width does not turn the size custom), a revert when the text is no number, else
 * the typed number for the field's own rule.
 */
export type DraftOutcome = { kind: 'unchanged' } | { kind: 'revert' } | { kind: 'commit'; value: number };

export function draftOutcome(draft: string, shownAtFocus: string): DraftOutcome {
  if (draft === shownAtFocus) return { kind: 'unchanged' };
  const value = parseTypedNumber(draft);
  return value === null ? { kind: 'revert' } : { kind: 'commit', value };
}

export interface NewProjectSubmit {
  setup: PageSetup;
  pageCount: number;
  projectName: string;
}

/** The store calls of creating a project, in the order they must run. */
export interface NewProjectEffects {
  resetProjectPages(setup: PageSetup, count: number): void;
  stopAssetWatcher(): Promise<unknown>;
  clearAssetRoot(): void;
  setProjectMeta(patch: { projectName: string; projectFilePath: null; securityLevel: 'l1'; isArchive: false }): void;
  setDirty(dirty: boolean): void;
  clearAutoRecovery(): void;
  close(): void;
}

export function submitNewProject({ setup, pageCount, projectName }: NewProjectSubmit, fx: NewProjectEffects): void {
  fx.resetProjectPages(pageSetupOf(setup), typedPageCount(pageCount));
  // The old folder's watcher must not feed the new project; without a core there is none to stop.
  fx.stopAssetWatcher().catch(() => {});
  fx.clearAssetRoot();
  // No file yet, so nothing for a quick save to keep an archive.
  fx.setProjectMeta({ projectName, projectFilePath: null, securityLevel: 'l1', isArchive: false });
  fx.setDirty(false);
  fx.clearAutoRecovery();
  fx.close();
}

/** Upper-case preset name, orientation mark, and the trim pixels of a px page or the dpi otherwise. */
export function pageSizeLabel(page: PageSetup): string {
  const name = page.preset
    .replace(/^screen_/, '')
    .replace(/_/g, ' ')
    .toUpperCase();
  const mark = page.widthMm > page.heightMm ? '▭' : page.widthMm < page.heightMm ? '▯' : '□';
  if (page.unit === 'px') {
    const px = getPagePixelSize(page);
    return `${name} ${mark} · ${px.trimWidthPx}×${px.trimHeightPx}px`;
  }
  return `${name} ${mark} · ${page.dpi} DPI`;
}
