// Names of exported files: the user's template for page images, fixed forms for PDF files
// and webtoon slice sets, and the check that one run does not give two pages one name.
import { displayPageNumber } from '../model/pageHelpers';
import type { Page } from '../model/records';
import { trimWhiteSpace } from '../model/whiteSpace';

export const DEFAULT_FILE_NAME_TEMPLATE = '{project}_P{page:02d}';

/** The tokens offered under the template field, in button order. */
export const fileNameTokens = ['{project}', '{page}', '{page:02d}', '{pageName}', '{lang}'] as const;

const FALLBACK_PROJECT_NAME = 'Brindlex';

// Characters no file system of ours takes in a name, and the C0 controls.
// eslint-disable-next-line no-control-regex
const UNSAFE = /[<>:"/\\|?*\u0000-\u001f]/g;
// The Unicode White_Space property: the same set the core trims by.
const WHITE_SPACE_RUN = /\p{White_Space}+/gu;

/** The text made safe as a file name: unsafe characters and each run of white space become "_". */
export function sanitizeFileName(text: string): string {
  return String(text ?? '')
    .replace(UNSAFE, '_')
    .replace(WHITE_SPACE_RUN, '_');
}

/** The project name made safe as a file name, or "Brindlex" when nothing is left. */
export function sanitizeProjectName(projectName: string): string {
  return sanitizeFileName(projectName) || FALLBACK_PROJECT_NAME;
}

export interface FileNameValues {
  project: string;
  /** The page's display number. */
  page: number;
  pageName: string;
  /** A language code such as "ja", "zh-TW" or "en". */
  lang: string;
  /** The file extension, with or without its leading dot. */
  ext: string;
}

const PAGE_TOKEN = /\{page(?::0(\d+)d)?\}/g;

/** The page number a padded token shows: whole and at least 1. */
function tokenPageNumber(page: number): number {
  const n = Math.floor(page);
  return Number.isFinite(n) && n > 1 ? n : 1;
}

/** A file name from the template, its tokens replaced by the values, with the extension. */
export function formatExportFileName(template: string, values: FileNameValues): string {
  const sanitizedOr = (text: string, fallback: string) => (text ? sanitizeFileName(text) : fallback) || fallback;
  const P = sanitizedOr(values.project, FALLBACK_PROJECT_NAME);
  const N = sanitizedOr(values.pageName, sanitizeFileName(`Page_${values.page}`));
  const L = sanitizedOr(values.lang, 'default');
  const number = String(tokenPageNumber(values.page));

  // Replacement functions, not strings: a name holding "$&" must stay as it is.
  const text = (trimWhiteSpace(String(template ?? '')) || DEFAULT_FILE_NAME_TEMPLATE)
    .replaceAll('{project}', () => P)
    .replaceAll('{pageName}', () => N)
    .replaceAll('{lang}', () => L)
    .replace(PAGE_TOKEN, (_, digits: string | undefined) =>
      number.padStart(digits === undefined ? 1 : Math.min(6, Math.max(1, Number(digits))), '0'),
    );
  const name = sanitizeFileName(text) || `${P}_P${values.page}`;
  const ext = String(values.ext ?? '')
    .replace(/^\./, '')
    .toLowerCase();
  return ext ? `${name}.${ext}` : name;
}

export type PdfMode = 'digital' | 'print';

/** One PDF per language: the project, the mode and, in a run over several languages, the language. */
export function pdfFileName(projectName: string, mode: PdfMode, lang: string | null = null): string {
  const suffix = lang ? `_${lang}` : '';
  return `${sanitizeProjectName(projectName)}_${mode}${suffix}.pdf`;
}

/** The name every webtoon slice of the project starts with. */
export function webtoonBaseName(projectName: string): string {
  return `${sanitizeProjectName(projectName)}_wt`;
}

/** A slice's file name as the slicer writes it: base, "_", the number padded to three digits, extension. */
export function webtoonSliceFileName(baseName: string, sliceNumber: number, ext: string): string {
  return `${baseName}_${String(sliceNumber).padStart(3, '0')}.${ext}`;
}

export type ExportFormat = 'png' | 'jpg' | 'pdf' | 'webtoon';
export type SliceFormat = 'jpg' | 'png';

export interface NamePreviewInput {
  format: ExportFormat;
  template: string;
  projectName: string;
  pdfMode: PdfMode;
  sliceFormat: SliceFormat;
  pages: readonly Pick<Page, 'name' | 'pageNumber'>[];
  /** Ascending page indices of the export. */
  selected: readonly number[];
  activeIndex: number;
  activeLang: string;
}

/**
 * The name shown under the template: the PDF's name, the first slice's name for webtoon
 * (slices do not follow the template), else the template's name for the first selected
 * page, or the active page when none is selected.
 */
export function exportNamePreview(input: NamePreviewInput): string {
  if (input.format === 'pdf') return pdfFileName(input.projectName, input.pdfMode);
  if (input.format === 'webtoon') return webtoonSliceFileName(webtoonBaseName(input.projectName), 1, input.sliceFormat);
  const index = input.selected.length > 0 ? input.selected[0] : input.activeIndex;
  return formatExportFileName(input.template, {
    project: input.projectName,
    page: displayPageNumber(input.pages, index),
    pageName: input.pages[index]?.name ?? '',
    lang: input.activeLang,
    ext: input.format,
  });
}

export interface FileNameClash {
  /** Positions in the list of the earlier and the later page. */
  first: number;
  second: number;
  /** The later page's name as given. */
  name: string;
}

// The program's home platform compares file names without regard to case or to Unicode
// normalisation, so "Cover.png" and "cover.png" are one file there.
const nameKey = (name: string) => name.normalize('NFC').toLowerCase();

/**
 * The first pair of names in one folder that would be one file, in list order of the later
 * one; null when every name is distinct.
 */
export function findFileNameClash(names: readonly string[]): FileNameClash | null {
  const seen = new Map<string, number>();
  for (let i = 0; i < names.length; i++) {
    const key = nameKey(names[i]);
    const earlier = seen.get(key);
    if (earlier !== undefined) return { first: earlier, second: i, name: names[i] };
    seen.set(key, i);
  }
  return null;
}
