import { describe, expect, it } from 'vitest';
import { image, page, panel } from '../model/testing/fixtures';
import { DEFAULT_PAGE_BACKGROUND, type Page } from '../model/records';
import { buildExportRequest, defaultExportOptions, type ExportOptions } from './exportOptions';
import {
  createExportRunner,
  idleRunState,
  PAGES_IN_FLIGHT,
  PICTURES_READ_AHEAD,
  plannedFileNames,
  resolveLanguagePages,
  type ExportRunDeps,
  type RunState,
} from './exportRun';
import type { ExportRenderOptions } from './rasterGeometry';
import type { PagePictures } from './rasterise';

type Handler = (args: Record<string, unknown>) => unknown;

interface FakeCanvas {
  width: number;
  height: number;
  page: Page;
  options: ExportRenderOptions;
}

/**
 * The native core, renderer and encoder as fakes that record what the run asked of them. With
 * the core, `encoded` records what `encode_export_page` was given, which answers handles 1, 2, …
 */
function harness(handlers: Record<string, Handler> = {}, { core = true } = {}) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const canvases: FakeCanvas[] = [];
  const encoded: { mimeType: string; quality: number; size: [number, number] }[] = [];
  let nextHandle = 1;
  const downloads: { name: string; bytes: Uint8Array }[] = [];
  const lastDirs: string[] = [];
  const patches: Partial<RunState>[] = [];
  let state = idleRunState();
  const defaults: Record<string, Handler> = {
    pick_export_folder: () => '/out',
    check_export_conflicts: () => [],
    write_exported_image: (a) => ({ path: `${a.dir}/${a.filename}`, skipped: false }),
    export_pdf_from_images: (a) => ({ path: `${a.outputDir}/${a.filename}`, skipped: false }),
    export_webtoon_slices: (a) => [`${a.dir}/${a.baseName}_001.${a.ext}`, `${a.dir}/${a.baseName}_002.${a.ext}`],
    encode_export_page: (a) => {
      const [width, height] = [a.width as number, a.height as number];
      // The pixels must be the whole canvas, read before it was emptied.
      if ((a.rgba as Uint8ClampedArray).length !== width * height * 4) throw 'pixels of another size';
      encoded.push({
        mimeType: a.format === 'png' ? 'image/png' : 'image/jpeg',
        quality: a.quality as number,
        size: [width, height],
      });
      return { staged: nextHandle++, size: 3 };
    },
    release_staged_bytes: () => ({ released: 0 }),
    scan_asset_folder: () => [],
    read_asset_full: () => ({ dataUrl: 'data:image/png;base64,VVVV', naturalWidth: 10, naturalHeight: 20 }),
  };
  const deps: ExportRunDeps = {
    coreAvailable: () => core,
    invoke: async <T>(name: string, args: Record<string, unknown>) => {
      calls.push({ name, args });
      const handler = handlers[name] ?? defaults[name];
      if (!handler) throw `Command ${name} not found`;
      return (await handler(args)) as T;
    },
    render: async (p, options) => {
      // 10 px per millimetre of the rendered area, so the canvas size says what was drawn.
      const bleed = options.includeBleed ? 2 * p.bleedMm : 0;
      const c = { width: (p.widthMm + bleed) * 10, height: (p.heightMm + bleed) * 10, page: p, options };
      canvases.push(c);
      return c as unknown as HTMLCanvasElement;
    },
    encode: async (canvas, mimeType, quality) => {
      encoded.push({ mimeType, quality, size: [canvas.width, canvas.height] });
      return new Uint8Array([canvas.width % 251, 1, 2]);
    },
    readPixels: (canvas) => new Uint8ClampedArray(canvas.width * canvas.height * 4),
    download: (bytes, name) => downloads.push({ name, bytes }),
    setLastExportDir: (dir) => lastDirs.push(dir),
  };
  const runner = createExportRunner(deps, (patch) => {
    patches.push(patch);
    state = { ...state, ...patch };
  });
  return {
    runner,
    deps,
    calls,
    canvases,
    encoded,
    downloads,
    lastDirs,
    patches,
    state: () => state,
    names: () => calls.map((c) => c.name),
    args: (name: string) => calls.filter((c) => c.name === name).map((c) => c.args),
  };
}

const small = (id: string, fields: Partial<Page> = {}) =>
  page(id, { widthMm: 20, heightMm: 30, bleedMm: 2, dpi: 254, ...fields });
const pages = [small('p1', { name: 'Cover' }), small('p2', { name: 'Two' }), small('p3', { name: 'Three' })];

function request(options: Partial<ExportOptions> = {}, ctx: Partial<Parameters<typeof buildExportRequest>[1]> = {}) {
  return buildExportRequest(
    { ...defaultExportOptions(), ...options },
    {
      pages,
      activePageId: 'p1',
      checkedPageIds: pages.map((p) => p.id),
      batchLanguages: [],
      projectName: 'Demo',
      variantRoots: {},
      activeLanguage: 'zh-TW',
      defaultBackground: DEFAULT_PAGE_BACKGROUND,
      lastExportDir: '/last',
      ...ctx,
    },
  );
}

describe('runExport by format', () => {
  it.each([
    {
      format: 'png',
      options: { format: 'png', includeBleed: true, transparentBackground: true, quality: 70 },
      render: { includeBleed: true, transparentBackground: true, includeCropMarks: false },
      encode: { mimeType: 'image/png', quality: 0.7 },
    },
    {
      format: 'jpg',
      options: { format: 'jpg', includeBleed: true, transparentBackground: true, quality: 70 },
      render: { includeBleed: true, transparentBackground: false, includeCropMarks: false },
      encode: { mimeType: 'image/jpeg', quality: 0.7 },
    },
    {
      format: 'pdf digital',
      options: { format: 'pdf', pdfMode: 'digital', includeBleed: true, quality: 70 },
      render: { includeBleed: false, transparentBackground: false, includeCropMarks: false },
      encode: { mimeType: 'image/jpeg', quality: 0.7 },
    },
    {
      format: 'pdf print at 70',
      options: { format: 'pdf', pdfMode: 'print', cropMarks: true, quality: 70 },
      render: { includeBleed: true, transparentBackground: false, includeCropMarks: true },
      encode: { mimeType: 'image/jpeg', quality: 0.92 },
    },
    {
      format: 'pdf print at 95',
      options: { format: 'pdf', pdfMode: 'print', cropMarks: false, quality: 95 },
      render: { includeBleed: true, transparentBackground: false, includeCropMarks: false },
      encode: { mimeType: 'image/jpeg', quality: 0.95 },
    },
    {
      format: 'webtoon',
      options: { format: 'webtoon', includeBleed: true, transparentBackground: true, sliceFormat: 'jpg', quality: 80 },
      render: { includeBleed: false, transparentBackground: false, includeCropMarks: false },
      encode: { mimeType: 'image/png', quality: 0.8 },
    },
  ] as const)('$format renders and encodes every page as its format needs', async (c) => {
    const h = harness();
    const stamp = {
      stampOn: true,
      stampImage: { name: 's.png', src: 'data:s', naturalWidth: 4, naturalHeight: 2 },
    };
    await h.runner.run(request({ ...c.options, ...stamp, includeHidden: true, scalePreset: '50' }));
    expect(h.state().error).toBeNull();
    expect(h.canvases.map((cv) => cv.page.id)).toEqual(['p1', 'p2', 'p3']);
    for (const cv of h.canvases) {
      expect(cv.options).toMatchObject({ ...c.render, includeHidden: true, scaleRatio: 0.5 });
      expect(cv.options.defaultBackground).toEqual(DEFAULT_PAGE_BACKGROUND);
      expect(cv.options.stamp).toMatchObject({ name: 's.png', position: 'bottom-right', scalePct: 14 });
    }
    expect(h.encoded.map(({ mimeType, quality }) => ({ mimeType, quality }))).toEqual(Array(3).fill(c.encode));
  });

  it('writes PNG pages one by one into the chosen folder, as the core encoded them, counting what was not skipped', async () => {
    const h = harness({
      write_exported_image: (a) => ({ path: String(a.filename), skipped: a.filename === 'Demo_P02.png' }),
    });
    await h.runner.run(request({ format: 'png', policy: 'skip' }));
    expect(h.names().filter((n) => n !== 'encode_export_page')).toEqual([
      'pick_export_folder',
      'write_exported_image',
      'write_exported_image',
      'write_exported_image',
    ]);
    expect(h.args('pick_export_folder')).toEqual([{ initialDir: '/last' }]);
    expect(h.lastDirs).toEqual(['/out']);
    const writes = h.args('write_exported_image');
    expect(writes.map((a) => [a.dir, a.filename, a.conflictStrategy])).toEqual([
      ['/out', 'Demo_P01.png', 'skip'],
      ['/out', 'Demo_P02.png', 'skip'],
      ['/out', 'Demo_P03.png', 'skip'],
    ]);
    expect(writes.map((a) => a.dataBase64)).toEqual([{ $staged: 1 }, { $staged: 2 }, { $staged: 3 }]);
    expect(h.args('release_staged_bytes')).toEqual([]);
    expect(h.state()).toEqual({ ...idleRunState(), success: { count: 2 } });
  });

  it('writes JPEG pages with the template, the page name and the language', async () => {
    const h = harness();
    await h.runner.run(request({ format: 'jpg', policy: 'overwrite', template: '{lang}-{pageName}-{page:03d}' }));
    expect(h.args('write_exported_image').map((a) => a.filename)).toEqual([
      'zh-TW-Cover-001.jpg',
      'zh-TW-Two-002.jpg',
      'zh-TW-Three-003.jpg',
    ]);
  });

  it('sends every page of a PDF in one call, with its pixel and millimetre sizes', async () => {
    const h = harness();
    await h.runner.run(
      request({ format: 'pdf', pdfMode: 'print', policy: 'autoNumber', readingDirection: 'ltr', twoPageSpread: true }),
    );
    const [call] = h.args('export_pdf_from_images');
    expect(h.args('export_pdf_from_images')).toHaveLength(1);
    expect(call).toMatchObject({
      outputDir: '/out',
      filename: 'Demo_print.pdf',
      mode: 'print',
      readingDirection: 'ltr',
      spreadLayout: true,
      conflictStrategy: 'autoNumber',
    });
    const sent = call.pages as Record<string, unknown>[];
    expect(sent).toHaveLength(3);
    expect(sent[0]).toMatchObject({ widthPx: 240, heightPx: 340, widthMm: 20, heightMm: 30, bleedMm: 2 });
    expect(sent.map((p) => p.jpgBase64)).toEqual([{ $staged: 1 }, { $staged: 2 }, { $staged: 3 }]);
    expect(h.state().success).toEqual({ count: 1 });
  });

  it('sends the webtoon pages in one call and counts the slices written', async () => {
    const h = harness();
    await h.runner.run(request({ format: 'webtoon', sliceFormat: 'png', sliceHeight: 2048, quality: 77 }));
    const [call] = h.args('export_webtoon_slices');
    expect(call).toMatchObject({
      dir: '/out',
      baseName: 'Demo_wt',
      ext: 'png',
      jpgQuality: 77,
      sliceHeight: 2048,
      conflictStrategy: 'overwrite',
    });
    expect(call.pageImagesBase64).toEqual([{ $staged: 1 }, { $staged: 2 }, { $staged: 3 }]);
    expect(h.state().success).toEqual({ count: 2 });
  });

  it('empties each canvas once its pixels are read, keeping only the handle', async () => {
    const h = harness();
    await h.runner.run(request({ format: 'pdf' }));
    // The core got the full canvas's pixels; afterwards nothing of its raster is kept.
    expect(h.encoded.map((e) => e.size)).toEqual(Array(3).fill([200, 300]));
    expect(h.canvases.map((c) => [c.width, c.height])).toEqual(Array(3).fill([0, 0]));
  });

  it('shows the progress of each page and clears it at the end', async () => {
    const h = harness();
    await h.runner.run(request({ format: 'png', policy: 'overwrite' }));
    expect(h.patches.filter((p) => p.progress).map((p) => p.progress)).toEqual([
      { current: 1, total: 3 },
      { current: 2, total: 3 },
      { current: 3, total: 3 },
    ]);
    expect(h.state().progress).toBeNull();
  });
});

describe('runExport conflict policies', () => {
  it.each([
    ['overwrite', 'overwrite'],
    ['autoNumber', 'autoNumber'],
    ['skip', 'skip'],
  ] as const)('%s writes at once with the strategy %s, checking nothing', async (policy, strategy) => {
    const h = harness();
    await h.runner.run(request({ format: 'png', policy }));
    expect(h.names()).not.toContain('check_export_conflicts');
    expect(new Set(h.args('write_exported_image').map((a) => a.conflictStrategy))).toEqual(new Set([strategy]));
  });

  it('"ask" with no existing file proceeds at once with "overwrite"', async () => {
    const h = harness();
    await h.runner.run(request({ format: 'png', policy: 'ask' }));
    expect(h.args('check_export_conflicts')).toEqual([
      { dir: '/out', filenames: ['Demo_P01.png', 'Demo_P02.png', 'Demo_P03.png'] },
    ]);
    expect(h.args('write_exported_image').map((a) => a.conflictStrategy)).toEqual(Array(3).fill('overwrite'));
  });

  it('"ask" with existing files stops before rendering and holds them for the prompt', async () => {
    const h = harness({ check_export_conflicts: () => ['Demo_P02.png'] });
    await h.runner.run(request({ format: 'png' }));
    expect(h.canvases).toEqual([]);
    expect(h.names()).toEqual(['pick_export_folder', 'check_export_conflicts']);
    expect(h.state().pending?.names).toEqual(['Demo_P02.png']);
    expect(h.state().pending?.request.folder).toBe('/out');
    expect(h.state().busy).toBe(false);
  });

  it('the prompt writes into the folder chosen first, without asking for it again', async () => {
    const h = harness({ check_export_conflicts: () => ['Demo_print.pdf'] });
    await h.runner.run(request({ format: 'pdf', pdfMode: 'print' }));
    const pending = h.state().pending!;
    h.calls.length = 0;
    await h.runner.run(pending.request, 'autoNumber');
    expect(h.names().filter((n) => n !== 'encode_export_page')).toEqual(['export_pdf_from_images']);
    expect(h.args('export_pdf_from_images')[0]).toMatchObject({ outputDir: '/out', conflictStrategy: 'autoNumber' });
    expect(h.state()).toEqual({ ...idleRunState(), success: { count: 1 } });
  });

  it('"skip" with every file present writes nothing and reports 0 files', async () => {
    const h = harness({ write_exported_image: (a) => ({ path: a.filename, skipped: true }) });
    await h.runner.run(request({ format: 'jpg', policy: 'skip' }));
    expect(h.state().success).toEqual({ count: 0 });
  });

  it('a webtoon run asks only about the first slice', () => {
    expect(plannedFileNames(request({ format: 'webtoon', sliceFormat: 'jpg' }))).toEqual(['Demo_wt_001.jpg']);
  });

  it('cancelling the folder panel ends the run without a message and keeps the last folder', async () => {
    const h = harness({ pick_export_folder: () => null });
    await h.runner.run(request());
    expect(h.names()).toEqual(['pick_export_folder']);
    expect(h.lastDirs).toEqual([]);
    expect(h.state()).toEqual(idleRunState());
  });
});

describe('runExport refuses two pages with one file name', () => {
  it.each([
    {
      name: 'a template without a page token',
      template: 'cover',
      names: ['Cover', 'Two', 'Three'],
      values: { first: 1, second: 2, name: 'cover.png' },
    },
    {
      // One file on the home platform, whose names ignore letter case.
      name: 'names differing only in case',
      template: '{pageName}',
      names: ['Cover', 'x', 'COVER'],
      values: { first: 1, second: 3, name: 'COVER.png' },
    },
  ])('$name stops the run before anything is asked or written', async ({ template, names, values }) => {
    const h = harness();
    const pgs = names.map((name, i) => small(`p${i + 1}`, { name }));
    await h.runner.run(request({ template }, { pages: pgs, checkedPageIds: pgs.map((p) => p.id) }));
    expect(h.calls).toEqual([]);
    expect(h.canvases).toEqual([]);
    expect(h.state().error).toEqual({ key: 'export.errorNameClash', values });
  });

  it('also in a plain browser, where the pages would be downloads', async () => {
    const h = harness({}, { core: false });
    await h.runner.run(request({ template: 'same' }));
    expect(h.downloads).toEqual([]);
    expect(h.state().error).toMatchObject({ key: 'export.errorNameClash' });
  });

  it('one name per language folder is no clash', async () => {
    const h = harness();
    const req = request(
      { multiLangBatch: true, policy: 'overwrite' },
      {
        pages: [pages[0]],
        checkedPageIds: ['p1'],
        variantRoots: { ja: '/ja', en: '/en' },
        batchLanguages: ['ja', 'en'],
      },
    );
    await h.runner.run(req);
    expect(h.args('write_exported_image').map((a) => `${a.dir}/${a.filename}`)).toEqual([
      '/out/ja/Demo_P01.png',
      '/out/en/Demo_P01.png',
    ]);
  });
});

describe('runExport failures', () => {
  const failing = (reason: unknown) => () => Promise.reject(reason);
  it.each([
    ['the folder panel', { pick_export_folder: failing('Dialog task failed: boom') }, 'Dialog task failed: boom'],
    [
      'the conflict check',
      { check_export_conflicts: failing('Conflict check task failed: x') },
      'Conflict check task failed: x',
    ],
    [
      'a page write',
      {
        write_exported_image: (a: Record<string, unknown>) =>
          a.filename === 'Demo_P02.png'
            ? Promise.reject('Create dir failed: Permission denied')
            : { path: 'x', skipped: false },
      },
      'Create dir failed: Permission denied',
    ],
  ])('an error from %s is shown as it is and ends the run', async (_name, handlers, text) => {
    const h = harness(handlers as Record<string, Handler>);
    await h.runner.run(request({ format: 'png' }));
    expect(h.state()).toEqual({ ...idleRunState(), error: { text } });
    expect(h.downloads).toEqual([]);
    // Nothing after the failing step: the third page is never written, and the pages the core
    // still holds are let go.
    expect(h.args('write_exported_image').length).toBeLessThanOrEqual(2);
    const released = h.args('release_staged_bytes').flatMap((a) => a.handles as number[]);
    const written = h.args('write_exported_image').map((a) => (a.dataBase64 as { $staged: number }).$staged);
    expect([...new Set([...written, ...released])].sort()).toEqual(h.encoded.map((_, i) => i + 1));
  });

  it('a PDF command error leaves the count unreported', async () => {
    const h = harness({ export_pdf_from_images: failing('Write PDF failed: No space left on device') });
    await h.runner.run(request({ format: 'pdf', policy: 'overwrite' }));
    expect(h.state().error).toEqual({ text: 'Write PDF failed: No space left on device' });
    expect(h.state().success).toBeNull();
  });

  it('a rejected render is shown with its kind, and nothing is written', async () => {
    const patches: Partial<RunState>[] = [];
    const writes: unknown[] = [];
    const broken = createExportRunner(
      {
        coreAvailable: () => true,
        invoke: async <T>(name: string, args: Record<string, unknown>) => {
          if (name === 'write_exported_image') writes.push(args);
          return (name === 'pick_export_folder' ? '/out' : []) as T;
        },
        render: () => Promise.reject(new Error('2D canvas context unavailable')),
        encode: async () => new Uint8Array([1]),
        download: () => {},
        setLastExportDir: () => {},
      },
      (patch) => patches.push(patch),
    );
    await broken.run(request({ format: 'png', policy: 'overwrite' }));
    expect(writes).toEqual([]);
    expect(patches.find((p) => p.error)?.error).toEqual({ text: 'Error: 2D canvas context unavailable' });
  });

  it('a download encoder that yields nothing is an error, and the canvas is released all the same', async () => {
    const canvas = { width: 50, height: 40 };
    const patches: Partial<RunState>[] = [];
    const downloads: unknown[] = [];
    const runner = createExportRunner(
      {
        coreAvailable: () => false,
        invoke: () => Promise.reject('unused'),
        render: async () => canvas as unknown as HTMLCanvasElement,
        encode: () => Promise.reject(new Error('Encoding the page as image/png produced no data')),
        download: (bytes) => downloads.push(bytes),
        setLastExportDir: () => {},
      },
      (patch) => patches.push(patch),
    );
    await runner.run(request({ format: 'png', policy: 'overwrite' }));
    expect(downloads).toEqual([]);
    expect(canvas).toEqual({ width: 0, height: 0 });
    expect(patches.find((p) => p.error)?.error).toEqual({
      text: 'Error: Encoding the page as image/png produced no data',
    });
  });
});

describe('runExport with the core encoding', () => {
  const book = ['p1', 'p2', 'p3', 'p4', 'p5', 'p6'].map((id, i) => small(id, { widthMm: 10 + i }));
  const bookRequest = (options: Partial<ExportOptions> = {}) =>
    request(
      { format: 'pdf', pdfMode: 'digital', policy: 'overwrite', ...options },
      { pages: book, checkedPageIds: book.map((p) => p.id) },
    );

  /** encode_export_page answering when the test says, each page by its width; counts what is in flight. */
  function heldEncoder() {
    const waiting = new Map<number, { ok: () => void; fail: (e: unknown) => void }>();
    let inFlight = 0;
    let handle = 100;
    const inFlightAtRender: number[] = [];
    const handleOf = new Map<number, number>();
    const encode: Handler = (a) =>
      new Promise((ok, fail) => {
        inFlight++;
        const width = a.width as number;
        waiting.set(width, {
          ok: () => {
            inFlight--;
            handleOf.set(width, ++handle);
            ok({ staged: handle, size: 10 });
          },
          fail: (e) => {
            inFlight--;
            fail(e);
          },
        });
      });
    const settle = async (width: number, error?: unknown) => {
      for (let i = 0; i < 50 && !waiting.has(width); i++) await new Promise((r) => setTimeout(r, 0));
      const w = waiting.get(width);
      if (!w) throw new Error(`page ${width} was never sent`);
      waiting.delete(width);
      if (error === undefined) w.ok();
      else w.fail(error);
      await new Promise((r) => setTimeout(r, 0));
    };
    return { encode, settle, inFlightAtRender, handleOf, inFlight: () => inFlight };
  }

  it('draws the next pages while earlier ones encode, at most a few at once, and keeps page order', async () => {
    const enc = heldEncoder();
    const h = harness({ encode_export_page: enc.encode });
    const render = h.runner.run(bookRequest());
    // Pages answer in an order of their own: the PDF still has them in page order.
    for (const width of [110, 100, 130, 120, 150, 140]) await enc.settle(width);
    await render;
    expect(h.state().error).toBeNull();
    const pdfPages = h.args('export_pdf_from_images')[0].pages as { jpgBase64: unknown; widthPx: number }[];
    expect(pdfPages.map((p) => p.widthPx)).toEqual([100, 110, 120, 130, 140, 150]);
    expect(pdfPages.map((p) => p.jpgBase64)).toEqual(
      [100, 110, 120, 130, 140, 150].map((w) => ({ $staged: enc.handleOf.get(w) })),
    );
    expect(h.args('release_staged_bytes')).toEqual([]);
  });

  it('never has more than its few pages in the core while drawing, and does draw while one encodes', async () => {
    const enc = heldEncoder();
    const seen: number[] = [];
    const h = harness({ encode_export_page: enc.encode });
    const run = h.runner.run(bookRequest());
    // Nothing answers until PAGES_IN_FLIGHT + 1 pages were sent: the run must wait, not draw more.
    for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
    seen.push(h.canvases.length, enc.inFlight());
    // No page is drawn that cannot be sent at once.
    expect(seen).toEqual([PAGES_IN_FLIGHT + 1, PAGES_IN_FLIGHT + 1]);
    for (const width of [100, 110, 120, 130, 140, 150]) await enc.settle(width);
    await run;
    expect(h.canvases).toHaveLength(6);
    expect(h.state().success).toEqual({ count: 1 });
  });

  it('sends pages in a few reused buffers, none overwritten before the core answered, and lets the read pixels go', async () => {
    const enc = heldEncoder();
    const spent: ArrayBuffer[] = [];
    const read: Uint8ClampedArray[] = [];
    const sent: { rgba: Uint8Array; first: number; width: number }[] = [];
    const h = harness({
      encode_export_page: (a) => {
        const rgba = a.rgba as Uint8Array;
        sent.push({ rgba, first: rgba[0], width: a.width as number });
        return enc.encode(a);
      },
    });
    const runner = createExportRunner(
      {
        ...h.deps,
        // Each page's pixels start with its width, to see whose pixels a buffer holds.
        readPixels: (c) => {
          read.push(new Uint8ClampedArray(c.width * c.height * 4).fill(c.width % 256));
          return read.at(-1)!;
        },
        letGo: (b) => spent.push(b),
      },
      () => {},
    );
    // Pages growing smaller, so that each fits in a buffer an earlier one used.
    const shrinking = [...book].reverse();
    const run = runner.run(
      request(
        { format: 'pdf', pdfMode: 'digital', policy: 'overwrite' },
        { pages: shrinking, checkedPageIds: shrinking.map((p) => p.id) },
      ),
    );
    for (const width of [140, 150, 120, 130, 100, 110]) {
      // Whatever is still in flight holds its own page's pixels.
      await new Promise((r) => setTimeout(r, 0));
      for (const p of sent) if (enc.handleOf.get(p.width) === undefined) expect(p.rgba[0]).toBe(p.width % 256);
      await enc.settle(width);
    }
    await run;
    expect(sent.map((p) => p.first)).toEqual([150, 140, 130, 120, 110, 100]);
    expect(sent.map((p) => p.rgba.length)).toEqual([150, 140, 130, 120, 110, 100].map((w) => w * 300 * 4));
    expect(new Set(sent.map((p) => p.rgba.buffer)).size).toBeLessThanOrEqual(PAGES_IN_FLIGHT + 1);
    expect(spent).toEqual(read.map((r) => r.buffer));
  });

  it('stops at the first failed page, shows its error, writes nothing and lets the staged pages go', async () => {
    const enc = heldEncoder();
    const h = harness({ encode_export_page: enc.encode });
    const run = h.runner.run(bookRequest());
    await enc.settle(100);
    await enc.settle(120, 'Encode task failed: out of memory');
    // The pages already sent are waited for, and a later failure is not the one shown.
    await enc.settle(110);
    await enc.settle(130, 'Encode task failed: later');
    await run;
    expect(h.state()).toEqual({ ...idleRunState(), error: { text: 'Encode task failed: out of memory' } });
    expect(h.names()).not.toContain('export_pdf_from_images');
    // No page is drawn after the failure shows, and every page drawn was sent.
    const sent = h.args('encode_export_page').length;
    expect(sent).toBeLessThan(6);
    expect(h.canvases.length).toBe(sent);
    expect(h.args('release_staged_bytes')).toEqual([{ handles: [enc.handleOf.get(100), enc.handleOf.get(110)] }]);
    expect(enc.inFlight()).toBe(0);
    // The last canvas drawn is emptied too.
    expect(h.canvases.filter((c) => c.width !== 0 || c.height !== 0)).toEqual([]);
  });

  it('lets the pages go when the PDF writer fails, and reports its error', async () => {
    const h = harness({ export_pdf_from_images: () => Promise.reject('Write PDF failed: disk full') });
    await h.runner.run(bookRequest());
    expect(h.state().error).toEqual({ text: 'Write PDF failed: disk full' });
    expect(h.args('release_staged_bytes')).toEqual([{ handles: [1, 2, 3, 4, 5, 6] }]);
  });

  it('a render that fails midway stops the run and lets the pages already encoded go', async () => {
    let drawn = 0;
    const staged: number[] = [];
    const h = harness();
    const runner = createExportRunner(
      {
        coreAvailable: () => true,
        invoke: async <T>(name: string, args: Record<string, unknown>) => {
          h.calls.push({ name, args });
          if (name === 'pick_export_folder') return '/out' as T;
          if (name === 'encode_export_page') {
            staged.push(41 + staged.length);
            return { staged: staged.at(-1), size: 1 } as T;
          }
          return null as T;
        },
        render: async (p) => {
          if (++drawn === 3) throw new Error('2D canvas context unavailable');
          return { width: p.widthMm, height: 1 } as unknown as HTMLCanvasElement;
        },
        encode: () => Promise.reject(new Error('unused')),
        readPixels: (c) => new Uint8Array(c.width * c.height * 4),
        download: () => {},
        setLastExportDir: () => {},
      },
      (patch) => h.patches.push(patch),
    );
    await runner.run(bookRequest());
    expect(h.patches.find((p) => p.error)?.error).toEqual({ text: 'Error: 2D canvas context unavailable' });
    expect(h.names()).not.toContain('export_pdf_from_images');
    expect(staged).toEqual([41, 42]);
    expect(h.args('release_staged_bytes')).toEqual([{ handles: [41, 42] }]);
  });

  /** Page pictures that note when they are read, decoded and let go; `failAt` makes that page's drawing fail. */
  function picturesLog(failAt?: string) {
    const log: string[] = [];
    const canvases = new Set<unknown>();
    const h = harness();
    const runner = createExportRunner(
      {
        ...h.deps,
        pictures: (p) =>
          ({
            page: p.id,
            decoded: () => {
              log.push(`decode ${p.id}`);
              return Promise.resolve(new Map());
            },
            release: () => log.push(`release ${p.id}`),
          }) as unknown as PagePictures,
        render: async (p, options, reuse) => {
          const given = (reuse?.pictures as unknown as { page: string } | undefined)?.page;
          log.push(`draw ${p.id} with ${given}`);
          if (p.id === failAt) throw new Error('draw failed');
          const c = reuse?.canvas ?? (await h.deps.render(p, options));
          c.width = p.widthMm;
          c.height = 1;
          canvases.add(c);
          return c;
        },
      },
      (patch) => h.patches.push(patch),
    );
    return { log, canvases, h, runner };
  }

  it("reads and decodes the next pages' pictures while one is drawn, and draws every page in one canvas", async () => {
    const { log, canvases, h, runner } = picturesLog();
    await runner.run(bookRequest());
    expect(h.patches.find((p) => p.error)).toBeUndefined();
    expect(h.patches.find((p) => p.success)?.success).toEqual({ count: 1 });
    const ids = book.map((p) => p.id);
    // Each page drawn with its own pictures, the decoding of the pages read ahead already asked for.
    expect(log.filter((l) => l.startsWith('draw'))).toEqual(ids.map((id) => `draw ${id} with ${id}`));
    ids.forEach((id, k) => {
      const before = log.slice(0, log.indexOf(`draw ${id} with ${id}`));
      const decodedAhead = new Set(before.filter((l) => l.startsWith('decode')).map((l) => l.slice(7)));
      expect([...decodedAhead]).toEqual(ids.slice(1, k + 1 + PICTURES_READ_AHEAD));
    });
    expect(log.filter((l) => l.startsWith('release'))).toEqual([]);
    // One canvas took every page, and is empty once the run is over.
    expect(canvases.size).toBe(1);
    expect([...canvases][0]).toMatchObject({ width: 0, height: 0 });
  });

  it('a failed drawing lets go of the pictures read ahead and of the canvas', async () => {
    const { log, canvases, h, runner } = picturesLog('p3');
    await runner.run(bookRequest());
    expect(h.patches.find((p) => p.error)?.error).toEqual({ text: 'Error: draw failed' });
    const read = Math.min(book.length, 3 + PICTURES_READ_AHEAD);
    // p3's own pictures went to the drawing that failed; the renderer lets those go.
    expect(log.filter((l) => l.startsWith('release'))).toEqual(book.slice(3, read).map((p) => `release ${p.id}`));
    expect([...canvases].every((c) => (c as HTMLCanvasElement).width === 0)).toBe(true);
  });

  it('an answer that names no staged page is an error', async () => {
    const h = harness({ encode_export_page: () => ({ size: 3 }) });
    await h.runner.run(request({ format: 'jpg', policy: 'overwrite' }));
    expect(h.state().error).toEqual({ text: 'Error: The core kept no encoded page' });
    expect(h.names()).not.toContain('write_exported_image');
  });
});

describe('runExport busy rule', () => {
  it('is busy from the first click to the end; a second start meanwhile does nothing', async () => {
    let answer: (dir: string) => void = () => {};
    const h = harness({ pick_export_folder: () => new Promise((ok) => (answer = ok)) });
    const first = h.runner.run(request({ policy: 'overwrite' }));
    // Busy before the folder panel is even answered.
    expect(h.patches[0]).toMatchObject({ busy: true });
    expect(h.state().busy).toBe(true);
    expect(h.runner.isRunning()).toBe(true);
    void h.runner.run(request({ policy: 'overwrite' }));
    void h.runner.run(request({ format: 'pdf' }), 'skip');
    await new Promise((ok) => setTimeout(ok, 0));
    expect(h.names()).toEqual(['pick_export_folder']);
    answer('/out');
    await first;
    expect(h.args('write_exported_image')).toHaveLength(3);
    expect(h.state().busy).toBe(false);
    expect(h.patches.filter((p) => p.busy === true)).toHaveLength(1);
  });

  it('clears the last error and success when a new run starts', async () => {
    const h = harness();
    await h.runner.run(request({}, { checkedPageIds: [] }));
    expect(h.state().error).toEqual({ key: 'export.errorNoPages' });
    await h.runner.run(request({ policy: 'overwrite' }));
    expect(h.state()).toEqual({ ...idleRunState(), success: { count: 3 } });
  });
});

describe('runExport without the core', () => {
  it('downloads PNG and JPEG pages in page order with the active language, asking the core nothing', async () => {
    for (const format of ['png', 'jpg'] as const) {
      const h = harness({}, { core: false });
      await h.runner.run(
        request({ format, template: '{page}-{lang}' }, { checkedPageIds: ['p3', 'p1'], activeLanguage: 'ja' }),
      );
      expect(h.calls).toEqual([]);
      expect(h.downloads.map((d) => d.name)).toEqual([`1-ja.${format}`, `3-ja.${format}`]);
      expect(h.downloads[0].bytes).toBeInstanceOf(Uint8Array);
      expect(h.canvases.map((c) => [c.width, c.height])).toEqual([
        [0, 0],
        [0, 0],
      ]);
      expect(h.state()).toEqual({ ...idleRunState(), success: { count: 2 } });
    }
  });

  it.each(['pdf', 'webtoon'] as const)('%s shows the browser notice', async (format) => {
    const h = harness({}, { core: false });
    await h.runner.run(request({ format }));
    expect(h.canvases).toEqual([]);
    expect(h.state().error).toEqual({ key: 'export.browserUnsupportedNotice' });
  });

  it('shows a failure of the downloads', async () => {
    const patches: Partial<RunState>[] = [];
    const runner = createExportRunner(
      {
        coreAvailable: () => false,
        invoke: () => Promise.reject('unused'),
        render: () => Promise.reject(new RangeError('canvas too large')),
        encode: async () => new Uint8Array([1]),
        download: () => {},
        setLastExportDir: () => {},
      },
      (patch) => patches.push(patch),
    );
    await runner.run(request());
    expect(patches.find((p) => p.error)?.error).toEqual({ text: 'RangeError: canvas too large' });
    expect(patches.at(-1)).toEqual({ busy: false, progress: null });
  });

  it('never downloads after a native failure', async () => {
    const h = harness({ pick_export_folder: () => Promise.reject('Brindlex core is not available') });
    await h.runner.run(request());
    expect(h.downloads).toEqual([]);
    expect(h.state().error).toEqual({ text: 'Brindlex core is not available' });
  });
});

describe('runExport over language variants', () => {
  const pictured = [
    small('p1', { panels: [panel('a', { image: image({ assetRelPath: 'art/one.png', src: 'data:zh-1' }) })] }),
    small('p2', { panels: [panel('b', { image: image({ assetRelPath: 'art/two.png', src: 'data:zh-2' }) })] }),
  ];
  const scans: Handler = (a) => [
    { relPath: 'art/one.png', absPath: `${a.rootDir}/art/one.png` },
    { relPath: 'art/two.png', absPath: `${a.rootDir}/art/two.png` },
  ];
  const batch = (options: Partial<ExportOptions>) =>
    request(
      { multiLangBatch: true, ...options },
      {
        pages: pictured,
        checkedPageIds: ['p1', 'p2'],
        variantRoots: { ja: '/v/ja', en: '/v/en' },
        batchLanguages: ['ja', 'en'],
      },
    );

  it('exports each checked language into its subfolder with its own pictures', async () => {
    const h = harness({
      scan_asset_folder: scans,
      read_asset_full: (a) => ({ dataUrl: `data:${a.absPath}`, naturalWidth: 0, naturalHeight: 7 }),
    });
    await h.runner.run(batch({ format: 'png' }));
    expect(h.args('check_export_conflicts')[0].filenames).toEqual([
      'ja/Demo_P01.png',
      'ja/Demo_P02.png',
      'en/Demo_P01.png',
      'en/Demo_P02.png',
    ]);
    expect(h.args('write_exported_image').map((a) => `${a.dir}/${a.filename}`)).toEqual([
      '/out/ja/Demo_P01.png',
      '/out/ja/Demo_P02.png',
      '/out/en/Demo_P01.png',
      '/out/en/Demo_P02.png',
    ]);
    expect(h.canvases.map((c) => c.page.panels[0].image!.src)).toEqual([
      'data:/v/ja/art/one.png',
      'data:/v/ja/art/two.png',
      'data:/v/en/art/one.png',
      'data:/v/en/art/two.png',
    ]);
    expect(h.canvases[0].page.panels[0].image).toMatchObject({ naturalWidth: 1, naturalHeight: 7 });
    // The document's own pages are left as they were.
    expect(pictured[0].panels[0].image!.src).toBe('data:zh-1');
    expect(h.state().success).toEqual({ count: 4 });
  });

  it('names one PDF per language after it, each in its subfolder', async () => {
    const h = harness({ scan_asset_folder: scans });
    await h.runner.run(batch({ format: 'pdf' }));
    expect(h.args('check_export_conflicts')[0].filenames).toEqual(['ja/Demo_digital_ja.pdf', 'en/Demo_digital_en.pdf']);
    expect(h.args('export_pdf_from_images').map((a) => `${a.outputDir}/${a.filename}`)).toEqual([
      '/out/ja/Demo_digital_ja.pdf',
      '/out/en/Demo_digital_en.pdf',
    ]);
  });

  it('a failure in the first language exports no later one', async () => {
    const h = harness({
      scan_asset_folder: scans,
      export_pdf_from_images: () => Promise.reject('Write PDF failed: Read-only file system'),
    });
    await h.runner.run(batch({ format: 'pdf' }));
    expect(h.args('export_pdf_from_images')).toHaveLength(1);
    expect(h.args('scan_asset_folder')).toEqual([{ rootDir: '/v/ja' }]);
    expect(h.state().error).toEqual({ text: 'Write PDF failed: Read-only file system' });
  });

  it('with the batch off, the active language alone goes straight into the chosen folder', async () => {
    const h = harness({ scan_asset_folder: scans });
    await h.runner.run(batch({ format: 'pdf', multiLangBatch: false }));
    expect(h.names()).not.toContain('scan_asset_folder');
    expect(h.args('export_pdf_from_images').map((a) => `${a.outputDir}/${a.filename}`)).toEqual([
      '/out/Demo_digital.pdf',
    ]);
  });
});

describe('resolveLanguagePages', () => {
  const pics = (fields: Parameters<typeof image>[0]) => small('p', { panels: [panel('a', { image: image(fields) })] });
  const variants = { variantRoots: { ja: '/ja', en: '' }, activeLanguage: 'zh-TW' };

  function fakeInvoke(handlers: Record<string, Handler>) {
    const calls: string[] = [];
    const invoke = async <T>(name: string, args: Record<string, unknown>) => {
      calls.push(`${name} ${JSON.stringify(args)}`);
      return (await handlers[name](args)) as T;
    };
    return { invoke, calls };
  }

  it.each([
    ['the active language', 'zh-TW', { variantRoots: { 'zh-TW': '/zh' }, activeLanguage: 'zh-TW' }],
    ['a language without a folder', 'en', variants],
    ['a language never bound', 'ko', variants],
  ])('answers the pages unchanged for %s, asking nothing', async (_name, lang, v) => {
    const { invoke, calls } = fakeInvoke({});
    const input = [pics({ assetRelPath: 'a.png' })];
    expect(await resolveLanguagePages(input, lang, v, invoke)).toEqual(input);
    expect(calls).toEqual([]);
  });

  it.each([
    ['the scan fails', () => Promise.reject('Asset scan task failed: gone'), () => ({})],
    ['the scan answers no list', () => ({ nope: 1 }), () => ({})],
    ['the folder lacks the picture', () => [{ relPath: 'other.png', absPath: '/ja/other.png' }], () => ({})],
    [
      'the picture cannot be read',
      () => [{ relPath: 'a.png', absPath: '/ja/a.png' }],
      () => Promise.reject('Failed reading asset: denied'),
    ],
  ])('keeps the panel’s own picture when %s', async (_name, scan, read) => {
    const { invoke } = fakeInvoke({ scan_asset_folder: scan, read_asset_full: read });
    const input = [pics({ assetRelPath: 'a.png', src: 'data:own' })];
    const out = await resolveLanguagePages(input, 'ja', variants, invoke);
    expect(out[0].panels[0].image!.src).toBe('data:own');
  });

  it('matches normalised paths, falls back to the picture name, keeps the framing and reads each file once', async () => {
    const { invoke, calls } = fakeInvoke({
      scan_asset_folder: () => [
        { relPath: 'art\\one.png', absPath: '/ja/art/one.png' },
        { relPath: 'loose.png', absPath: '/ja/loose.png' },
      ],
      read_asset_full: (a) => ({ dataUrl: `data:${a.absPath}`, naturalWidth: 30, naturalHeight: 0 }),
    });
    const framed = { offsetX: 0.2, scale: 1.5, rotation: 30, flipX: true };
    const input = [
      small('p1', {
        panels: [
          panel('a', { image: image({ assetRelPath: './art//one.png', ...framed }) }),
          panel('b', { image: image({ name: 'loose.png' }) }),
          panel('c'),
        ],
      }),
      small('p2', { panels: [panel('d', { image: image({ assetRelPath: 'art/one.png' }) })] }),
    ];
    const out = await resolveLanguagePages(input, 'ja', variants, invoke);
    expect(out[0].panels[0].image).toMatchObject({
      src: 'data:/ja/art/one.png',
      naturalWidth: 30,
      naturalHeight: 1,
      ...framed,
    });
    expect(out[0].panels[1].image!.src).toBe('data:/ja/loose.png');
    expect(out[0].panels[2].image).toBeUndefined();
    expect(out[1].panels[0].image!.src).toBe('data:/ja/art/one.png');
    expect(calls.filter((c) => c.startsWith('read_asset_full'))).toEqual([
      'read_asset_full {"absPath":"/ja/art/one.png"}',
      'read_asset_full {"absPath":"/ja/loose.png"}',
    ]);
    expect(input[0].panels[0].image!.src).toBe('data:image/png;base64,AAAA');
  });
});
