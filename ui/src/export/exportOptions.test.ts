import { describe, expect, it } from 'vitest';
import { page } from '../model/testing/fixtures';
import { DEFAULT_PAGE_BACKGROUND } from '../model/records';
import type { ExportStampPreset } from '../settings/preferences';
import { createExportDialogStore } from './exportDialogStore';
import {
  boundLanguages,
  buildExportRequest,
  customWidthFromInput,
  defaultExportOptions,
  exportScaleRatio,
  largestExportWidth,
  runLanguages,
  selectedPageIndices,
  sliceHeightFromInput,
  stampPresetToSave,
  toggleLanguage,
  withStampPreset,
  type ExportOptions,
} from './exportOptions';

// B5 at 300 dpi with 3 mm bleed: trim 2150 px wide, 2220 px with the bleed.
const b5 = page('b5');
const options = (patch: Partial<ExportOptions> = {}) => ({ ...defaultExportOptions(), ...patch });

describe('page selection', () => {
  const pages = [page('a'), page('b', { locked: true }), page('c'), page('d', { locked: true })];
  it.each([
    ['all: the checked pages in page order', { pageSelection: 'all' }, ['d', 'a'], [0, 3]],
    ['all: nothing checked selects nothing', { pageSelection: 'all' }, [], []],
    ['current: the active page', { pageSelection: 'current' }, [], [2]],
    ['locked: every locked page', { pageSelection: 'locked' }, [], [1, 3]],
    ['custom: the range', { pageSelection: 'custom', customRange: '4, 1-2' }, [], [0, 1, 3]],
    ['custom: an unreadable range selects nothing', { pageSelection: 'custom', customRange: 'x' }, [], []],
  ] as const)('%s', (_name, patch, checked, want) => {
    expect(selectedPageIndices(options(patch), pages, 2, checked)).toEqual(want);
  });

  it('a lone page is exported under "all" whatever the checks say', () => {
    expect(selectedPageIndices(options(), [page('only')], 0, [])).toEqual([0]);
  });
});

describe('languages', () => {
  it('bound languages are those with a folder, in the map order', () => {
    expect(boundLanguages({ en: '/en', ja: '', 'zh-TW': '/zh' })).toEqual(['en', 'zh-TW']);
  });

  it.each([
    ['batch on, languages checked', true, ['en', 'ja'], ['ja', 'en'], ['en', 'ja']],
    ['batch off', false, ['en', 'ja'], ['ja', 'en'], ['zh-TW']],
    ['batch on, nothing checked', true, [], ['ja'], ['zh-TW']],
    ['batch on, nothing bound', true, ['ja'], [], ['zh-TW']],
  ] as const)('%s', (_name, on, checked, bound, want) => {
    expect(runLanguages(on, checked, bound, 'zh-TW')).toEqual(want);
  });

  it('a language checked again goes to the end of the list', () => {
    expect(toggleLanguage(toggleLanguage(['ja', 'en'], 'ja'), 'ja')).toEqual(['en', 'ja']);
  });
});

describe('output width and scale', () => {
  it.each([
    ['png without bleed', { format: 'png' }, 2150],
    ['png with bleed', { format: 'png', includeBleed: true }, 2220],
    ['print PDF', { format: 'pdf', pdfMode: 'print' }, 2220],
    // What is rendered decides: digital PDFs and webtoon never draw the bleed.
    ['digital PDF after bleed was ticked for PNG', { format: 'pdf', includeBleed: true }, 2150],
    ['webtoon after bleed was ticked for PNG', { format: 'webtoon', includeBleed: true }, 2150],
  ] as const)('%s: %d px', (_name, patch, want) => {
    expect(largestExportWidth(b5, options(patch))).toBe(want);
  });

  it.each([
    [{ scalePreset: '75' }, 0.75],
    [{ scalePreset: 'custom', customWidth: 1075 }, 0.5],
    [{ scalePreset: 'custom', customWidth: 9000 }, 1],
  ] as const)('%j gives a ratio of %d', (patch, want) => {
    expect(exportScaleRatio(options(patch), 2150)).toBe(want);
  });

  it.each([
    ['5000', 2480, { width: 2480, notice: true }],
    ['0', 2480, { width: 100, notice: false }],
    ['', 2480, { width: 100, notice: false }],
    ['900.5', 2480, { width: 901, notice: false }],
  ])('custom width %j on %d px stores %j', (typed, largest, want) => {
    expect(customWidthFromInput(typed, largest)).toEqual(want);
  });

  it.each([
    ['', 1280],
    ['0', 1280],
    ['10', 256],
    ['99999', 8192],
    ['1000.4', 1000],
  ])('slice height %j stores %d', (typed, want) => {
    expect(sliceHeightFromInput(typed)).toBe(want);
  });
});

describe('stamp', () => {
  const preset: ExportStampPreset = {
    id: 'stamp-1',
    name: 'Circle',
    imageName: 'circle.webp',
    src: 'data:image/webp;base64,AA',
    naturalWidth: 64,
    naturalHeight: 32,
    position: 'top-left',
    marginPct: 5,
    scalePct: 20,
    opacity: 0.5,
  };
  const image = { name: 'logo.v2.png', src: 'data:x', naturalWidth: 10, naturalHeight: 5 };

  it('a preset turns the stamp on with its picture and placement, and saving it again keeps its id', () => {
    const applied = withStampPreset(options(), preset);
    expect(applied).toMatchObject({ stampOn: true, stampPresetId: 'stamp-1', stampPosition: 'top-left' });
    expect(stampPresetToSave(applied, 99)).toEqual(preset);
  });

  it.each([
    ['the typed name', '  Mine ', 'Mine'],
    ['the picture name without its last extension', '  ', 'logo.v2'],
  ])('a new preset is named by %s', (_name, typed, want) => {
    const saved = stampPresetToSave(options({ stampImage: image, stampPresetName: typed }), 1234);
    expect(saved).toMatchObject({ id: 'stamp-1234', name: want, imageName: 'logo.v2.png' });
  });

  it('a picture named only by its extension gives "Stamp"; no picture saves nothing', () => {
    expect(stampPresetToSave(options({ stampImage: { ...image, name: '.png' } }), 1)?.name).toBe('Stamp');
    expect(stampPresetToSave(options(), 1)).toBeNull();
  });
});

describe('buildExportRequest', () => {
  const pages = [page('a', { pageNumber: 7 }), page('b'), page('c')];
  const ctx = {
    pages,
    activePageId: 'b',
    checkedPageIds: ['a', 'c'],
    batchLanguages: ['ja'],
    projectName: 'Demo',
    variantRoots: { ja: '/ja' },
    activeLanguage: 'en',
    defaultBackground: DEFAULT_PAGE_BACKGROUND,
    lastExportDir: null,
  };

  it('carries every choice the run takes as it stands, and the spread choice as its layout', () => {
    const choices = {
      format: 'webtoon',
      pdfMode: 'print',
      readingDirection: 'ltr',
      cropMarks: false,
      includeBleed: true,
      includeHidden: true,
      transparentBackground: true,
      quality: 61,
      sliceHeight: 512,
      sliceFormat: 'png',
      template: '{project}-{page}',
      policy: 'skip',
    } as const;
    const req = buildExportRequest(options({ ...choices, twoPageSpread: false }), ctx);
    expect(req).toMatchObject({ ...choices, spreadLayout: false, projectName: 'Demo', lastExportDir: null });
    expect(req).not.toHaveProperty('twoPageSpread');
  });

  it('takes the selected pages with their display numbers and the stamp only when it is on', () => {
    const stampImage = { name: 's.png', src: 'data:s', naturalWidth: 1, naturalHeight: 1 };
    const req = buildExportRequest(options({ stampImage, scalePreset: '50' }), ctx);
    expect(req.items.map((i) => [i.index, i.page.id, i.displayNumber])).toEqual([
      [0, 'a', 7],
      [2, 'c', 3],
    ]);
    expect(req).toMatchObject({ scaleRatio: 0.5, stamp: null, languages: ['en'], folder: null });
    expect(buildExportRequest(options({ stampImage, stampOn: true, multiLangBatch: true }), ctx)).toMatchObject({
      stamp: { name: 's.png', position: 'bottom-right', opacity: 0.85 },
      languages: ['ja'],
    });
  });
});

describe('export dialog state', () => {
  const opening = {
    pageIds: ['a', 'b'],
    readingDirection: 'ltr' as const,
    boundLanguages: [],
    activeLanguage: 'ja',
    defaultStampPreset: null,
  };

  it('each opening checks every page, takes the reading direction and clears the run, keeping the choices', () => {
    const store = createExportDialogStore();
    const s = () => store.getState();
    s().setOptions({ format: 'jpg', template: 'x{page}', policy: 'skip' });
    s().togglePage('a');
    s().updateRun({ error: { text: 'old' }, success: { count: 2 } });
    s().resetForOpening(opening);
    expect(s().checkedPageIds).toEqual(['a', 'b']);
    expect(s().batchLanguages).toEqual(['ja']);
    expect(s().options).toMatchObject({ format: 'jpg', template: 'x{page}', policy: 'skip', readingDirection: 'ltr' });
    expect(s().run).toMatchObject({ error: null, success: null });
  });

  it('applies the default stamp preset at opening', () => {
    const store = createExportDialogStore();
    const defaultPreset: ExportStampPreset = {
      id: 'stamp-9',
      name: 'Default',
      imageName: 'd.png',
      src: 'data:d',
      naturalWidth: 2,
      naturalHeight: 2,
      position: 'center',
      marginPct: 0,
      scalePct: 10,
      opacity: 1,
    };
    store.getState().resetForOpening({ ...opening, boundLanguages: ['en', 'ja'], defaultStampPreset: defaultPreset });
    expect(store.getState().options).toMatchObject({
      stampOn: true,
      stampPresetId: 'stamp-9',
      stampPosition: 'center',
    });
    expect(store.getState().batchLanguages).toEqual(['en', 'ja']);
  });

  it('nothing resets the dialog while a run is going', () => {
    const store = createExportDialogStore();
    store.getState().updateRun({ busy: true, progress: { current: 1, total: 3 } });
    store.getState().resetForOpening(opening);
    expect(store.getState().run).toMatchObject({ busy: true, progress: { current: 1, total: 3 } });
    expect(store.getState().checkedPageIds).toEqual([]);
  });

  it('a changed choice drops the conflict prompt about the earlier ones', () => {
    const store = createExportDialogStore();
    const pending = { names: ['a.png'], request: {} as never };
    for (const change of [
      () => store.getState().setOptions({ format: 'jpg' }),
      () => store.getState().togglePage('a'),
      () => store.getState().toggleBatchLanguage('en'),
      () => store.getState().typeSliceHeight('512'),
    ]) {
      store.getState().updateRun({ pending });
      change();
      expect(store.getState().run.pending).toBeNull();
    }
  });

  it('custom width: choosing it proposes 1600 at most; typing too much shows the notice; a preset hides it', () => {
    const store = createExportDialogStore();
    const s = () => store.getState();
    s().chooseScalePreset('custom', 1200);
    expect(s().options.customWidth).toBe(1200);
    s().typeCustomWidth('5000', 2480);
    expect([s().options.customWidth, s().noUpscaleNotice]).toEqual([2480, true]);
    s().chooseScalePreset('50', 2480);
    expect([s().options.scalePreset, s().noUpscaleNotice]).toEqual(['50', false]);
  });
});
