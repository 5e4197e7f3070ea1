// One export from the dialog's request to the files on disk: the folder, the conflict check,
// the language variants, the pages drawn one after another and encoded in the core (a few at
// once) or, without the core, in the page, and the native writers. The native calls, the
// renderer and the encoder come in as dependencies so tests can fake them.
import { normalizeAssetPath } from '../model/assetPaths';
import { deepClone, type Page } from '../model/records';
import { canvasPixels, type ExportMimeType } from './encode';
import type { ConflictPolicy, ConflictStrategy, ExportItem, ExportRequest } from './exportOptions';
import {
  findFileNameClash,
  formatExportFileName,
  pdfFileName,
  webtoonBaseName,
  webtoonSliceFileName,
  type ExportFormat,
} from './fileNames';
import type { ExportRenderOptions } from './rasterGeometry';
import type { PagePictures, RenderReuse } from './rasterise';
import { letGoOf } from './letGo';

export type Invoke = <T = unknown>(name: string, args: Record<string, unknown>) => Promise<T>;

export interface ExportRunDeps {
  /** Whether the native core is there; without it PNG and JPEG pages are downloaded. */
  coreAvailable: () => boolean;
  invoke: Invoke;
  render: (page: Page, options: ExportRenderOptions, reuse?: RenderReuse) => Promise<HTMLCanvasElement>;
  /** Starts reading a page's pictures for `render`; without it the renderer reads its own. */
  pictures?: (page: Page, options: ExportRenderOptions) => PagePictures;
  /** The canvas as file bytes, for downloads; rejects rather than answer none. */
  encode: (canvas: HTMLCanvasElement, mimeType: ExportMimeType, quality: number) => Promise<Uint8Array>;
  /** The canvas's RGBA pixels (straight alpha), which the core encodes; the canvas's by default. */
  readPixels?: (canvas: HTMLCanvasElement) => Uint8Array | Uint8ClampedArray;
  /** Frees pixels read from a canvas once copied; detached by default. */
  letGo?: (buffer: ArrayBuffer) => void;
  /** Hands a file to the browser as a download. */
  download: (bytes: Uint8Array, fileName: string) => void;
  setLastExportDir: (dir: string) => void;
}

/** A message for the dialog: one of its texts (with values), or a text to show as it is. */
export type RunMessage =
  | { key: 'export.errorNoPages' }
  | { key: 'export.browserUnsupportedNotice' }
  | { key: 'export.errorNameClash'; values: { first: number; second: number; name: string } }
  | { text: string };

/** Existing files found before writing, and the run that would write them, folder chosen. */
export interface PendingConflicts {
  names: string[];
  request: ExportRequest;
}

/** The dialog's transient state that a run drives. */
export interface RunState {
  busy: boolean;
  progress: { current: number; total: number } | null;
  error: RunMessage | null;
  success: { count: number } | null;
  pending: PendingConflicts | null;
}

export function idleRunState(): RunState {
  return { busy: false, progress: null, error: null, success: null, pending: null };
}

/**
 * An error as the user sees it: a native answer exactly as given; an error of the page as its
 * kind, a colon and its message.
 */
export function runErrorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error || (typeof err === 'object' && err !== null && 'name' in err && 'message' in err)) {
    const { name, message } = err as { name: unknown; message: unknown };
    const kind = typeof name === 'string' && name !== '' ? name : 'Error';
    return typeof message === 'string' && message !== '' ? `${kind}: ${message}` : kind;
  }
  return err == null ? 'Error' : String(err);
}

interface FormatPlan {
  render: Pick<ExportRenderOptions, 'includeBleed' | 'transparentBackground' | 'includeCropMarks'>;
  mimeType: ExportMimeType;
  /** 0 … 1. */
  quality: number;
}

/** How each format renders and encodes its pages. */
export function formatPlan(request: ExportRequest): FormatPlan {
  const quality = request.quality / 100;
  switch (request.format) {
    case 'png':
      return {
        render: {
          includeBleed: request.includeBleed,
          transparentBackground: request.transparentBackground,
          includeCropMarks: false,
        },
        mimeType: 'image/png',
        quality,
      };
    case 'jpg':
      return {
        render: { includeBleed: request.includeBleed, transparentBackground: false, includeCropMarks: false },
        mimeType: 'image/jpeg',
        quality,
      };
    case 'pdf':
      return request.pdfMode === 'print'
        ? {
            render: { includeBleed: true, transparentBackground: false, includeCropMarks: request.cropMarks },
            mimeType: 'image/jpeg',
            quality: Math.max(92, request.quality) / 100,
          }
        : {
            render: { includeBleed: false, transparentBackground: false, includeCropMarks: false },
            mimeType: 'image/jpeg',
            quality,
          };
    case 'webtoon':
      return {
        render: { includeBleed: false, transparentBackground: false, includeCropMarks: false },
        mimeType: 'image/png',
        quality,
      };
  }
}

const imageExt = (format: ExportFormat) => (format === 'jpg' ? 'jpg' : 'png');

/** The template's name of one page in one language. */
export function pageFileName(request: ExportRequest, item: ExportItem, lang: string): string {
  return formatExportFileName(request.template, {
    project: request.projectName,
    page: item.displayNumber,
    pageName: item.page.name,
    lang,
    ext: imageExt(request.format),
  });
}

/** The folder of one language: the chosen folder, or its subfolder named by the language. */
export function languageFolder(folder: string, lang: string, multi: boolean): string {
  if (!multi) return folder;
  return folder.endsWith('/') ? `${folder}${lang}` : `${folder}/${lang}`;
}

/** The names the run would write, relative to the chosen folder, for the conflict check. */
export function plannedFileNames(request: ExportRequest): string[] {
  const multi = request.languages.length > 1;
  return request.languages.flatMap((lang) => {
    const prefix = multi ? `${lang}/` : '';
    switch (request.format) {
      case 'png':
      case 'jpg':
        return request.items.map((item) => prefix + pageFileName(request, item, lang));
      case 'pdf':
        return [prefix + pdfFileName(request.projectName, request.pdfMode, multi ? lang : null)];
      case 'webtoon':
        return [prefix + webtoonSliceFileName(webtoonBaseName(request.projectName), 1, request.sliceFormat)];
    }
  });
}

/** Two pages that one folder would get under one name, for the languages given. */
function nameClash(request: ExportRequest, languages: readonly string[]): RunMessage | null {
  if (request.format !== 'png' && request.format !== 'jpg') return null;
  for (const lang of languages) {
    const clash = findFileNameClash(request.items.map((item) => pageFileName(request, item, lang)));
    if (clash) {
      return {
        key: 'export.errorNameClash',
        values: {
          first: request.items[clash.first].displayNumber,
          second: request.items[clash.second].displayNumber,
          name: clash.name,
        },
      };
    }
  }
  return null;
}

interface FullAssetAnswer {
  dataUrl: string;
  naturalWidth: number;
  naturalHeight: number;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null;
const atLeastOne = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? Math.max(1, n) : 1);

/**
 * The pages with their panel pictures taken from one language's asset folder. Pages come back
 * unchanged for the active language, one without a folder, or a folder that cannot be scanned;
 * a picture the folder lacks or that cannot be read stays as it was.
 */
export async function resolveLanguagePages(
  pages: readonly Page[],
  lang: string,
  variants: { variantRoots: Readonly<Record<string, string | undefined>>; activeLanguage: string },
  invoke: Invoke,
): Promise<Page[]> {
  const root = variants.variantRoots[lang];
  if (!root || lang === variants.activeLanguage) return [...pages];
  let entries: unknown;
  try {
    entries = await invoke('scan_asset_folder', { rootDir: root });
  } catch {
    return [...pages];
  }
  if (!Array.isArray(entries)) return [...pages];
  const byPath = new Map<string, string>();
  for (const e of entries) {
    if (isObject(e) && typeof e.relPath === 'string' && typeof e.absPath === 'string') {
      byPath.set(normalizeAssetPath(e.relPath), e.absPath);
    }
  }
  // A picture used by several panels is read once.
  const reads = new Map<string, Promise<FullAssetAnswer | null>>();
  const read = (absPath: string) => {
    let p = reads.get(absPath);
    if (!p) {
      p = invoke<unknown>('read_asset_full', { absPath }).then(
        (a) => (isObject(a) && typeof a.dataUrl === 'string' ? (a as unknown as FullAssetAnswer) : null),
        () => null,
      );
      reads.set(absPath, p);
    }
    return p;
  };
  const out = deepClone(pages as Page[]);
  for (const page of out) {
    for (const panel of page.panels) {
      const image = panel.image;
      if (!image) continue;
      const absPath = byPath.get(normalizeAssetPath(image.assetRelPath || image.name || ''));
      if (absPath === undefined) continue;
      const full = await read(absPath);
      if (!full) continue;
      image.src = full.dataUrl;
      image.naturalWidth = atLeastOne(full.naturalWidth);
      image.naturalHeight = atLeastOne(full.naturalHeight);
    }
  }
  return out;
}

/** One page rendered and encoded in the page, for downloads; the canvas is emptied at once. */
async function renderedBytes(
  deps: ExportRunDeps,
  page: Page,
  request: ExportRequest,
  plan: FormatPlan,
): Promise<{ bytes: Uint8Array; width: number; height: number }> {
  const canvas = await deps.render(page, {
    ...plan.render,
    scaleRatio: request.scaleRatio,
    includeHidden: request.includeHidden,
    defaultBackground: request.defaultBackground,
    stamp: request.stamp,
  });
  const { width, height } = canvas;
  try {
    const bytes = await deps.encode(canvas, plan.mimeType, plan.quality);
    return { bytes, width, height };
  } finally {
    emptyCanvas(canvas);
  }
}

/** Pages the core may be encoding while the next one is drawn: enough to keep both busy, few enough to bound memory. */
export const PAGES_IN_FLIGHT = 2;
/**
 * Pages after the one being drawn whose pictures are read and decoded meanwhile. An opened
 * project's pictures come from the core over the app's scheme, and a page's two or three take
 * longer to arrive and decode than one page takes to draw; with three pages, the web view kept
 * many of a run's decoded pictures (35 MB each) after it ended, gigabytes that no collection
 * gave back.
 */
export const PICTURES_READ_AHEAD = 2;

interface StagedPage {
  staged: number;
  width: number;
  height: number;
}

function renderOptions(request: ExportRequest, plan: FormatPlan): ExportRenderOptions {
  return {
    ...plan.render,
    scaleRatio: request.scaleRatio,
    includeHidden: request.includeHidden,
    defaultBackground: request.defaultBackground,
    stamp: request.stamp,
  };
}

/**
 * The buffers a run sends pages' pixels in, each used again once the core has answered for its
 * page. The bridge pins what it sends, so a sent buffer can be freed only by the page's
 * collector, which lets many 36 MB pages pile up in a heap this large; a few reused ones do not.
 */
class PixelBuffers {
  private free: ArrayBuffer[] = [];

  /** A buffer of `size` bytes: a free one large enough, or a new one (the smallest free one let go). */
  take(size: number): Uint8Array {
    const i = this.free.findIndex((b) => b.byteLength >= size);
    if (i >= 0) return new Uint8Array(this.free.splice(i, 1)[0], 0, size);
    this.free.sort((a, b) => a.byteLength - b.byteLength).shift();
    return new Uint8Array(size);
  }

  give(buffer: Uint8Array): void {
    this.free.push(buffer.buffer as ArrayBuffer);
  }
}

/** A drawn page's pixels handed to the core, which goes on encoding them; the canvas may take the next page at once. */
function sendToCore(
  deps: ExportRunDeps,
  buffers: PixelBuffers,
  canvas: HTMLCanvasElement,
  plan: FormatPlan,
): { encoded: Promise<StagedPage> } {
  const { width, height } = canvas;
  const rgba = buffers.take(width * height * 4);
  try {
    const read = (deps.readPixels ?? canvasPixels)(canvas);
    if (read.length !== rgba.length) throw new Error(`Reading the page's pixels gave ${read.length} bytes`);
    rgba.set(read);
    // Not sent, so not pinned: it can go at once.
    if (read.buffer instanceof ArrayBuffer) (deps.letGo ?? letGoOf)(read.buffer);
  } catch (err) {
    buffers.give(rgba);
    throw err;
  }
  const format = plan.mimeType === 'image/png' ? 'png' : 'jpeg';
  const answered = deps.invoke<unknown>('encode_export_page', {
    rgba,
    width,
    height,
    format,
    quality: plan.quality,
  });
  // Once answered, the core has read the pixels: the buffer may take the next page's.
  const done = () => buffers.give(rgba);
  answered.then(done, done);
  const encoded = answered.then((answer) => {
    const staged = isObject(answer) ? answer.staged : undefined;
    if (typeof staged !== 'number') throw new Error('The core kept no encoded page');
    return { staged, width, height };
  });
  return { encoded };
}

function emptyCanvas(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}

const strategyOf = (policy: ConflictPolicy): ConflictStrategy => (policy === 'ask' ? 'overwrite' : policy);

type Report = (patch: Partial<RunState>) => void;

/**
 * Runs exports one at a time: a start while one runs does nothing. `report` receives every
 * change of the dialog's run state; `run` answers when the run has ended.
 */
export function createExportRunner(deps: ExportRunDeps, report: Report) {
  let running = false;

  async function browserDownloads(request: ExportRequest): Promise<void> {
    if (request.format === 'pdf' || request.format === 'webtoon') {
      report({ error: { key: 'export.browserUnsupportedNotice' } });
      return;
    }
    const plan = formatPlan(request);
    for (const item of request.items) {
      const { bytes } = await renderedBytes(deps, item.page, request, plan);
      deps.download(bytes, pageFileName(request, item, request.activeLanguage));
    }
    report({ success: { count: request.items.length } });
  }

  async function writeLanguage(
    request: ExportRequest,
    lang: string,
    dir: string,
    strategy: ConflictStrategy,
  ): Promise<number> {
    const plan = formatPlan(request);
    const pages = await resolveLanguagePages(
      request.items.map((i) => i.page),
      lang,
      request,
      deps.invoke,
    );
    const total = pages.length;
    let count = 0;
    const pdfPages: Record<string, unknown>[] = [];
    const slices: { $staged: number }[] = [];
    // Every page the core holds for this language, let go if the run fails.
    const held = new Set<number>();
    const encoding: { index: number; page: Promise<StagedPage> }[] = [];
    const buffers = new PixelBuffers();
    const options = renderOptions(request, plan);
    // The pictures of the pages after the one being drawn, in page order.
    const upcoming: PagePictures[] = [];
    let picturesAsked = 0;
    // One canvas takes every page in turn; emptied when the run ends.
    let canvas: HTMLCanvasElement | undefined;
    let encodingFailed = false;

    // The oldest page in flight, once encoded, goes to its writer: pages keep their order.
    const takeOldest = async () => {
      const { index, page } = encoding.shift()!;
      const { staged, width, height } = await page;
      if (request.format === 'png' || request.format === 'jpg') {
        const answer = await deps.invoke<{ skipped?: unknown }>('write_exported_image', {
          dir,
          filename: pageFileName(request, request.items[index], lang),
          dataBase64: { $staged: staged },
          conflictStrategy: strategy,
        });
        held.delete(staged);
        if (answer?.skipped !== true) count++;
      } else if (request.format === 'pdf') {
        pdfPages.push({
          jpgBase64: { $staged: staged },
          widthPx: width,
          heightPx: height,
          widthMm: pages[index].widthMm,
          heightMm: pages[index].heightMm,
          bleedMm: pages[index].bleedMm,
        });
      } else {
        slices.push({ $staged: staged });
      }
    };

    try {
      for (let i = 0; i < total; i++) {
        // A few pages encode in the core while the next one is drawn.
        while (encoding.length > PAGES_IN_FLIGHT) await takeOldest();
        if (encodingFailed) while (encoding.length > 0) await takeOldest();
        report({ progress: { current: i + 1, total } });
        const ahead = Math.min(total, i + 1 + PICTURES_READ_AHEAD);
        if (deps.pictures) while (picturesAsked < ahead) upcoming.push(deps.pictures(pages[picturesAsked++], options));
        const pictures = upcoming.shift();
        // The next pages' pictures decode, off the main thread, while this one is drawn.
        for (const p of upcoming) void p.decoded();
        const drawn = await deps.render(pages[i], options, { pictures, canvas });
        if (canvas && drawn !== canvas) emptyCanvas(canvas);
        canvas = drawn;
        const { encoded } = sendToCore(deps, buffers, drawn, plan);
        const page = encoded.then((p) => {
          held.add(p.staged);
          return p;
        });
        // A failed encoding stops the run before the next page is drawn; takeOldest then throws
        // the earliest page's error.
        page.catch(() => {
          encodingFailed = true;
        });
        encoding.push({ index: i, page });
      }
      while (encoding.length > 0) await takeOldest();
      if (request.format === 'pdf') {
        const answer = await deps.invoke<{ skipped?: unknown }>('export_pdf_from_images', {
          outputDir: dir,
          filename: pdfFileName(request.projectName, request.pdfMode, request.languages.length > 1 ? lang : null),
          pages: pdfPages,
          mode: request.pdfMode,
          readingDirection: request.readingDirection,
          spreadLayout: request.spreadLayout,
          conflictStrategy: strategy,
        });
        if (answer?.skipped !== true) count++;
      } else if (request.format === 'webtoon') {
        const written = await deps.invoke<unknown>('export_webtoon_slices', {
          dir,
          baseName: webtoonBaseName(request.projectName),
          ext: request.sliceFormat,
          jpgQuality: request.quality,
          sliceHeight: request.sliceHeight,
          pageImagesBase64: slices,
          conflictStrategy: strategy,
        });
        count += Array.isArray(written) ? written.length : 0;
      }
      // The writers have taken every page.
      held.clear();
    } catch (err) {
      // Pictures read ahead are let go; pages still in the core's hands are waited for, so that
      // none of them stays there.
      for (const p of upcoming.splice(0)) p.release();
      await Promise.allSettled(encoding.map((e) => e.page));
      if (held.size > 0) await deps.invoke('release_staged_bytes', { handles: [...held] }).catch(() => {});
      throw err;
    } finally {
      if (canvas) emptyCanvas(canvas);
    }
    return count;
  }

  async function runChecked(request: ExportRequest, override: ConflictPolicy | undefined): Promise<void> {
    if (request.items.length === 0) {
      report({ error: { key: 'export.errorNoPages' } });
      return;
    }
    const native = deps.coreAvailable();
    // Downloads carry the active language's names only.
    const clash = nameClash(request, native ? request.languages : [request.activeLanguage]);
    if (clash) {
      report({ error: clash });
      return;
    }
    if (!native) {
      await browserDownloads(request);
      return;
    }

    let folder = request.folder;
    if (folder === null) {
      const picked = await deps.invoke<unknown>('pick_export_folder', { initialDir: request.lastExportDir });
      if (typeof picked !== 'string' || picked === '') return;
      folder = picked;
      deps.setLastExportDir(folder);
    }
    const chosen: ExportRequest = { ...request, folder };

    const policy = override ?? request.policy;
    if (policy === 'ask') {
      const found = await deps.invoke<unknown>('check_export_conflicts', {
        dir: folder,
        filenames: plannedFileNames(chosen),
      });
      const names = Array.isArray(found) ? found.filter((n): n is string => typeof n === 'string') : [];
      if (names.length > 0) {
        report({ pending: { names, request: chosen } });
        return;
      }
    }

    const strategy = strategyOf(policy);
    const multi = request.languages.length > 1;
    let count = 0;
    for (const lang of request.languages) {
      count += await writeLanguage(chosen, lang, languageFolder(folder, lang, multi), strategy);
    }
    report({ success: { count } });
  }

  return {
    isRunning: () => running,
    /** One run of `request`; `policy` (from the conflict prompt) overrides the request's. */
    async run(request: ExportRequest, policy?: ConflictPolicy): Promise<void> {
      if (running) return;
      running = true;
      report({ busy: true, progress: null, error: null, success: null, pending: null });
      try {
        await runChecked(request, policy);
      } catch (err) {
        report({ error: { text: runErrorText(err) } });
      } finally {
        running = false;
        report({ busy: false, progress: null });
      }
    },
  };
}

export type ExportRunner = ReturnType<typeof createExportRunner>;
