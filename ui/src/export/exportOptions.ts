// The export dialog's choices and what follows from them: which pages, which languages, the
// output scale, the stamp, and the request a run works on. Plain functions of their inputs.
import { displayPageNumber } from '../model/pageHelpers';
import type { Page, PageBackground } from '../model/records';
import { getPagePixelSize } from '../model/units';
import type { ExportStampPreset, ReadingDirection, StampPosition } from '../settings/preferences';
import { DEFAULT_FILE_NAME_TEMPLATE, type ExportFormat, type PdfMode, type SliceFormat } from './fileNames';
import { clampExportWidth, parsePageRange } from './pageRange';
import type { ExportStamp } from './rasterGeometry';

export type ConflictPolicy = 'ask' | 'overwrite' | 'autoNumber' | 'skip';
export type ConflictStrategy = Exclude<ConflictPolicy, 'ask'>;
export type ScalePreset = '100' | '75' | '50' | 'custom';
export type PageSelectionMode = 'all' | 'current' | 'locked' | 'custom';

export const exportFormats: readonly ExportFormat[] = ['png', 'jpg', 'pdf', 'webtoon'];
export const pdfModes: readonly PdfMode[] = ['digital', 'print'];
export const scalePresets: readonly ScalePreset[] = ['100', '75', '50', 'custom'];
export const pageSelectionModes: readonly PageSelectionMode[] = ['all', 'current', 'locked', 'custom'];
export const conflictPolicies: readonly ConflictPolicy[] = ['ask', 'overwrite', 'autoNumber', 'skip'];

export const QUALITY_MIN = 60;
export const QUALITY_MAX = 100;
export const SLICE_HEIGHT_MIN = 256;
export const SLICE_HEIGHT_MAX = 8192;
export const SLICE_HEIGHT_STEP = 64;
export const DEFAULT_SLICE_HEIGHT = 1280;
export const CUSTOM_WIDTH_MIN = 100;
export const DEFAULT_CUSTOM_WIDTH = 1600;

/** The stamp picture as the dialog holds it. */
export interface StampImage {
  name: string;
  /** Data URL. */
  src: string;
  naturalWidth: number;
  naturalHeight: number;
}

/** The dialog's own choices; they keep their values from one opening to the next. */
export interface ExportOptions {
  format: ExportFormat;
  pdfMode: PdfMode;
  readingDirection: ReadingDirection;
  twoPageSpread: boolean;
  cropMarks: boolean;
  includeBleed: boolean;
  includeHidden: boolean;
  transparentBackground: boolean;
  /** Whole percent, 60 … 100. */
  quality: number;
  sliceHeight: number;
  sliceFormat: SliceFormat;
  scalePreset: ScalePreset;
  customWidth: number;
  pageSelection: PageSelectionMode;
  customRange: string;
  template: string;
  policy: ConflictPolicy;
  multiLangBatch: boolean;
  stampOn: boolean;
  stampImage: StampImage | null;
  /** The saved preset the stamp came from, or empty. */
  stampPresetId: string;
  stampPresetName: string;
  stampPosition: StampPosition;
  stampMarginPct: number;
  stampScalePct: number;
  stampOpacity: number;
}

export function defaultExportOptions(): ExportOptions {
  return {
    format: 'png',
    pdfMode: 'digital',
    readingDirection: 'rtl',
    twoPageSpread: true,
    cropMarks: true,
    includeBleed: false,
    includeHidden: false,
    transparentBackground: false,
    quality: 92,
    sliceHeight: DEFAULT_SLICE_HEIGHT,
    sliceFormat: 'jpg',
    scalePreset: '100',
    customWidth: DEFAULT_CUSTOM_WIDTH,
    pageSelection: 'all',
    customRange: '1',
    template: DEFAULT_FILE_NAME_TEMPLATE,
    policy: 'ask',
    multiLangBatch: false,
    stampOn: false,
    stampImage: null,
    stampPresetId: '',
    stampPresetName: '',
    stampPosition: 'bottom-right',
    stampMarginPct: 3,
    stampScalePct: 14,
    stampOpacity: 0.85,
  };
}

/** Languages with a folder bound, in the map's order. */
export function boundLanguages(variantRoots: Readonly<Record<string, string | undefined>>): string[] {
  return Object.entries(variantRoots)
    .filter(([, dir]) => typeof dir === 'string' && dir !== '')
    .map(([code]) => code);
}

/** The active page's position, or the first page's when the id names none. */
export function activePageIndex(pages: readonly Pick<Page, 'id'>[], activePageId: string): number {
  const i = pages.findIndex((p) => p.id === activePageId);
  return i < 0 ? 0 : i;
}

/** Whether the pages are rendered with their bleed: print PDFs always, images when asked. */
export function rendersBleed(options: Pick<ExportOptions, 'format' | 'pdfMode' | 'includeBleed'>): boolean {
  if (options.format === 'pdf') return options.pdfMode === 'print';
  if (options.format === 'webtoon') return false;
  return options.includeBleed;
}

/**
 * The widest output the active page allows, the width actually rendered: with the bleed for
 * print PDFs and for images that include it, else the trimmed width.
 */
export function largestExportWidth(
  page: Parameters<typeof getPagePixelSize>[0] | undefined,
  options: Pick<ExportOptions, 'format' | 'pdfMode' | 'includeBleed'>,
): number {
  if (!page) return 1;
  const px = getPagePixelSize(page);
  return rendersBleed(options) ? px.fullWidthPx : px.trimWidthPx;
}

/** The output scale of every page of the run. */
export function exportScaleRatio(
  options: Pick<ExportOptions, 'scalePreset' | 'customWidth'>,
  largestWidth: number,
): number {
  switch (options.scalePreset) {
    case '100':
      return 1;
    case '75':
      return 0.75;
    case '50':
      return 0.5;
    case 'custom':
      return clampExportWidth(options.customWidth, largestWidth).widthPx / Math.max(1, largestWidth);
  }
}

/** The width a typed custom width stores, and whether the no-upscale notice shows. */
export function customWidthFromInput(typed: string, largestWidth: number): { width: number; notice: boolean } {
  const n = Number(typed);
  const v = Number.isNaN(n) || n === 0 ? CUSTOM_WIDTH_MIN : n;
  const clamped = clampExportWidth(v, largestWidth);
  return { width: clamped.widthPx, notice: clamped.wasClamped && v > largestWidth };
}

/** A typed slice height: whole pixels within 256 … 8192; unreadable or 0 gives 1280. */
export function sliceHeightFromInput(typed: string): number {
  const n = Number(typed);
  if (Number.isNaN(n) || n === 0) return DEFAULT_SLICE_HEIGHT;
  return Math.min(SLICE_HEIGHT_MAX, Math.max(SLICE_HEIGHT_MIN, Math.round(n)));
}

/** The pages of the export as ascending indices. */
export function selectedPageIndices(
  options: Pick<ExportOptions, 'pageSelection' | 'customRange'>,
  pages: readonly Pick<Page, 'id' | 'locked'>[],
  activeIndex: number,
  checkedPageIds: readonly string[],
): number[] {
  switch (options.pageSelection) {
    case 'current':
      return pages.length > 0 ? [Math.min(activeIndex, pages.length - 1)] : [];
    case 'locked':
      return pages.flatMap((p, i) => (p.locked === true ? [i] : []));
    case 'custom':
      return parsePageRange(options.customRange, pages.length);
    case 'all': {
      // A lone page has no chip to uncheck: it is always exported.
      if (pages.length === 1) return [0];
      const checked = new Set(checkedPageIds);
      return pages.flatMap((p, i) => (checked.has(p.id) ? [i] : []));
    }
  }
}

/** The languages of a run: the checked batch languages when the batch applies, else the active one. */
export function runLanguages(
  multiLangBatch: boolean,
  checkedLanguages: readonly string[],
  bound: readonly string[],
  activeLanguage: string,
): string[] {
  if (multiLangBatch && bound.length > 0 && checkedLanguages.length > 0) return [...checkedLanguages];
  return [activeLanguage];
}

/** A batch language checked (appended to the list) or unchecked. */
export function toggleLanguage(list: readonly string[], code: string): string[] {
  return list.includes(code) ? list.filter((c) => c !== code) : [...list, code];
}

/** The stamp drawn on every page, when it is on and has a picture. */
export function exportStamp(options: ExportOptions): ExportStamp | null {
  const image = options.stampImage;
  if (!options.stampOn || !image) return null;
  return {
    name: image.name,
    src: image.src,
    naturalWidth: image.naturalWidth,
    naturalHeight: image.naturalHeight,
    position: options.stampPosition,
    marginPct: options.stampMarginPct,
    scalePct: options.stampScalePct,
    opacity: options.stampOpacity,
  };
}

/** The dialog's stamp fields after choosing a saved preset: that preset, and the stamp on. */
export function withStampPreset(options: ExportOptions, preset: ExportStampPreset): ExportOptions {
  return {
    ...options,
    stampOn: true,
    stampPresetId: preset.id,
    stampPresetName: preset.name,
    stampImage: {
      name: preset.imageName,
      src: preset.src,
      naturalWidth: preset.naturalWidth,
      naturalHeight: preset.naturalHeight,
    },
    stampPosition: preset.position,
    stampMarginPct: preset.marginPct,
    stampScalePct: preset.scalePct,
    stampOpacity: preset.opacity,
  };
}

/** A name without its last extension: "logo.v2.png" → "logo.v2". */
function withoutExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(0, dot);
}

/** The preset that "Save Preset" stores; null without a stamp picture. */
export function stampPresetToSave(options: ExportOptions, now: number): ExportStampPreset | null {
  const image = options.stampImage;
  if (!image) return null;
  return {
    id: options.stampPresetId || `stamp-${now}`,
    name: options.stampPresetName.trim() || withoutExtension(image.name).trim() || 'Stamp',
    imageName: image.name,
    src: image.src,
    naturalWidth: image.naturalWidth,
    naturalHeight: image.naturalHeight,
    position: options.stampPosition,
    marginPct: options.stampMarginPct,
    scalePct: options.stampScalePct,
    opacity: options.stampOpacity,
  };
}

/** One page of a run: where it stands in the document, its record and the number it shows. */
export interface ExportItem {
  index: number;
  page: Page;
  displayNumber: number;
}

/** The dialog's choices that a run takes over as they stand. */
const carriedOptionKeys = [
  'format',
  'pdfMode',
  'readingDirection',
  'cropMarks',
  'includeBleed',
  'includeHidden',
  'transparentBackground',
  'quality',
  'sliceHeight',
  'sliceFormat',
  'template',
  'policy',
] as const satisfies readonly (keyof ExportOptions)[];

type CarriedOptions = Pick<ExportOptions, (typeof carriedOptionKeys)[number]>;

function carriedOptions(options: ExportOptions): CarriedOptions {
  return Object.fromEntries(carriedOptionKeys.map((key) => [key, options[key]])) as CarriedOptions;
}

/** Where a run starts from besides the dialog's choices: the document and the project. */
export interface RequestContext {
  pages: readonly Page[];
  activePageId: string;
  checkedPageIds: readonly string[];
  batchLanguages: readonly string[];
  projectName: string;
  variantRoots: Readonly<Record<string, string | undefined>>;
  activeLanguage: string;
  defaultBackground: PageBackground;
  lastExportDir: string | null;
}

/** Everything a run works on, taken when it starts; later edits do not reach it. */
export interface ExportRequest
  extends
    CarriedOptions,
    Pick<RequestContext, 'activeLanguage' | 'variantRoots' | 'projectName' | 'defaultBackground' | 'lastExportDir'> {
  spreadLayout: boolean;
  scaleRatio: number;
  stamp: ExportStamp | null;
  items: ExportItem[];
  languages: string[];
  /** The folder already chosen; none is asked for then. */
  folder: string | null;
}

export function buildExportRequest(options: ExportOptions, ctx: RequestContext): ExportRequest {
  const activeIndex = activePageIndex(ctx.pages, ctx.activePageId);
  const largest = largestExportWidth(ctx.pages[activeIndex], options);
  const indices = selectedPageIndices(options, ctx.pages, activeIndex, ctx.checkedPageIds);
  return {
    ...carriedOptions(options),
    spreadLayout: options.twoPageSpread,
    scaleRatio: exportScaleRatio(options, largest),
    stamp: exportStamp(options),
    items: indices.map((index) => ({
      index,
      page: ctx.pages[index],
      displayNumber: displayPageNumber(ctx.pages, index),
    })),
    languages: runLanguages(
      options.multiLangBatch,
      ctx.batchLanguages,
      boundLanguages(ctx.variantRoots),
      ctx.activeLanguage,
    ),
    activeLanguage: ctx.activeLanguage,
    variantRoots: { ...ctx.variantRoots },
    projectName: ctx.projectName,
    defaultBackground: ctx.defaultBackground,
    lastExportDir: ctx.lastExportDir,
    folder: null,
  };
}
