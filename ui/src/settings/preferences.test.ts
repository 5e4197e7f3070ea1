import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  PREFERENCES_STORAGE_KEY as KEY,
  createPreferencesStore,
  defaultPreferences,
  type ExportStampPreset,
  type FavoriteBackgroundImage,
  type Preferences,
  type PreferencesState,
} from './preferences';
import { MemoryStorage } from '../model/testing/memoryStorage';
import { shortcutActions, shortcutPresets } from './shortcuts';

const NOW = 1700000000000;

/** A storage holding `stored` as the preferences record, when given. */
const storageWith = (stored: string | null = null) => new MemoryStorage(stored === null ? {} : { [KEY]: stored });
const storedRecord = (storage: MemoryStorage) => storage.items.get(KEY) ?? null;

function open(storage: MemoryStorage, changeLanguage = (_: string) => {}) {
  return createPreferencesStore({ storage: () => storage, changeLanguage, now: () => NOW });
}

/** The state's fields without the actions. */
function fieldsOf(state: PreferencesState): Preferences {
  return Object.fromEntries(Object.entries(state).filter(([, v]) => typeof v !== 'function')) as unknown as Preferences;
}

afterEach(() => vi.restoreAllMocks());

// The default record exactly as it is written, field order included.
const DEFAULT_RECORD =
  '{"state":{"locale":"zh-TW","defaultPreset":"b5","readingDirection":"rtl","defaultGutterMm":4,' +
  '"defaultBleedMm":3,"dpiWarningThreshold":300,"smartSnap":true,"proportionalCornerScale":false,' +
  '"showGuides":true,"guides":{"bleed":true,"trim":true,"safe":true},"showRulers":true,"rulerUnit":"mm",' +
  '"syncMode":"auto","externalDropAction":"copy","shortcutPreset":"default","shortcuts":{' +
  '"tool.select":"V","tool.panel":"P","tool.knife":"C","tool.bubble":"B","edit.undo":"Mod+Z",' +
  '"edit.redo":"Mod+Shift+Z","edit.group":"Mod+G","edit.ungroup":"Mod+Shift+G","edit.duplicate":"Mod+D",' +
  '"edit.delete":"Delete","edit.toggleHide":"Mod+H","edit.unhideAll":"Mod+Shift+H","edit.toggleLock":"Mod+L",' +
  '"edit.bringToFront":"Mod+Shift+]","edit.sendToBack":"Mod+Shift+[","edit.rotateCW90":"Alt+]",' +
  '"edit.rotateCCW90":"Alt+[","view.zoomIn":"Mod+=","view.zoomOut":"Mod+-","view.fitPage":"Mod+0",' +
  '"view.toggleGuides":"Mod+;","view.toggleRulers":"Mod+R","view.fullscreenReader":"F5",' +
  '"view.toggleLivePreview":"F6","page.prev":"PageUp","page.next":"PageDown","page.insertAfter":"Mod+Shift+N",' +
  '"page.insertBefore":"Mod+Alt+N","page.toggleLock":"Mod+Shift+L","sync.reloadAll":"Mod+Shift+R",' +
  '"file.save":"Mod+S","file.saveAs":"Mod+Shift+S","file.export":"Mod+E","app.preferences":"Mod+,"},' +
  '"leftPanelOpen":true,"rightPanelOpen":true,"leftPanelWidth":280,"rightPanelWidth":288,"assetGridCols":2,' +
  '"defaultProjectDir":null,"lastProjectDir":null,"uiScale":100,"theme":"dark","largeTooltips":true,' +
  '"savedColorSwatches":[],"favoriteBackgroundImages":[],"exportStampPresets":[],' +
  '"defaultExportStampPresetId":null,"lastExportDir":null,"livePreviewBounds":null},"version":0}';

const record = (state: unknown, version: unknown = 0) => JSON.stringify({ state, version });

const withoutLivePreview = Object.fromEntries(
  Object.entries(shortcutPresets.default).filter(([action]) => action !== 'view.toggleLivePreview'),
);

describe('loading stored preferences', () => {
  const defaults = defaultPreferences();

  it.each<[string, string | null, Partial<Preferences>]>([
    ['nothing stored', null, {}],
    ['the default preset', record({ shortcutPreset: 'default' }), {}],
    [
      'the Photoshop preset',
      record({ shortcutPreset: 'photoshop' }),
      { shortcutPreset: 'photoshop', shortcuts: { ...shortcutPresets.photoshop } },
    ],
    [
      'the Clip Studio preset',
      record({ shortcutPreset: 'csp' }),
      { shortcutPreset: 'csp', shortcuts: { ...shortcutPresets.csp } },
    ],
    [
      'a missing action and an unbound one',
      record({ shortcuts: { ...withoutLivePreview, 'edit.delete': '' } }),
      { shortcuts: { ...shortcutPresets.default, 'edit.delete': '' } },
    ],
    [
      'a stored binding over another preset',
      record({ shortcutPreset: 'photoshop', shortcuts: { 'edit.undo': 'Mod+U' } }),
      { shortcutPreset: 'photoshop', shortcuts: { ...shortcutPresets.photoshop, 'edit.undo': 'Mod+U' } },
    ],
    [
      'an unknown preset name',
      record({ shortcutPreset: 'vim', shortcuts: { 'tool.select': 'S' } }),
      { shortcutPreset: 'vim' as never, shortcuts: { ...shortcutPresets.default, 'tool.select': 'S' } },
    ],
    ['version 1', record({ theme: 'light-paper', shortcutPreset: 'csp' }, 1), {}],
    ['a version that is not a number', record({ theme: 'light-paper' }, '1'), { theme: 'light-paper' }],
    ['no version', JSON.stringify({ state: { theme: 'light-paper' } }), { theme: 'light-paper' }],
    ['corrupt text', '{"state":{"theme":', {}],
    ['a JSON text that is not a record', '"hello"', {}],
    ['JSON null', 'null', {}],
    ['a list', '[1,2]', {}],
    ['a state that is not a record', record(7), {}],
    [
      'unknown and hostile keys',
      JSON.stringify({
        state: {
          bogus: 1,
          setTheme: 'not a function',
          preferencesOpen: true,
          preferencesTab: 'about',
          shortcuts: { 'evil.action': 'Mod+Z', toString: 'X', 'edit.undo': 'Mod+U', 'edit.redo': 5 },
        },
        version: 0,
      }).replace('"bogus":1', '"bogus":1,"__proto__":{"polluted":true}'),
      { shortcuts: { ...shortcutPresets.default, 'edit.undo': 'Mod+U' } },
    ],
    [
      'values outside what the actions allow',
      record({ leftPanelWidth: 1000, theme: 'neon', locale: 'fr', savedColorSwatches: 'oops' }),
      { leftPanelWidth: 1000, theme: 'neon' as never, locale: 'fr' as never, savedColorSwatches: 'oops' as never },
    ],
  ])('%s', (_name, stored, overrides) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const storage = storageWith(stored);
    const store = open(storage);
    const state = store.getState();

    expect(fieldsOf(state)).toEqual({ ...defaults, ...overrides });
    expect(Object.keys(state.shortcuts)).toEqual([...shortcutActions]);
    expect(typeof state.setTheme).toBe('function');
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    // Loading never writes.
    expect(storage.writes).toBe(0);
    expect(storedRecord(storage)).toBe(stored);
    expect(errors).toHaveBeenCalledTimes(stored?.endsWith(',"version":1}') ? 1 : 0);
  });

  it('starts from the defaults when reading the storage fails', () => {
    const storage = storageWith(record({ theme: 'light-paper' }));
    storage.failReads = true;
    const store = open(storage);
    expect(fieldsOf(store.getState())).toEqual(defaults);
    expect(storage.writes).toBe(0);
  });

  it('starts with the dialog closed on the general tab, whatever was open before', () => {
    const storage = storageWith();
    open(storage).getState().openPreferencesTo('about');
    const reloaded = open(storage).getState();
    expect([reloaded.preferencesOpen, reloaded.preferencesTab]).toEqual([false, 'general']);
  });
});

describe('writing preferences', () => {
  it('writes the whole record in field order after the first change', () => {
    const storage = storageWith();
    open(storage).getState().setUiScale(115);
    expect(storedRecord(storage)).toBe(DEFAULT_RECORD.replace('"uiScale":100', '"uiScale":115'));
  });

  it('rewrites the record after every action, even one that changes nothing', () => {
    const storage = storageWith();
    const { addColorSwatch } = open(storage).getState();
    addColorSwatch('#FAF6EE');
    const first = storedRecord(storage);
    addColorSwatch('#FAF6EE');
    expect(storage.writes).toBe(2);
    expect(storedRecord(storage)).toBe(first);
  });

  it('overwrites a record of another version with a version-0 record at the first change', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const storage = storageWith(record({ theme: 'light-paper' }, 1));
    open(storage).getState().setUiScale(115);
    expect(storedRecord(storage)).toBe(DEFAULT_RECORD.replace('"uiScale":100', '"uiScale":115'));
  });

  it('keeps the bindings in map order and never writes the dialog state', () => {
    const storage = storageWith();
    const store = open(storage);
    store.getState().setShortcut('app.preferences', 'F1');
    store.getState().setShortcut('tool.select', '');
    store.getState().openPreferencesTo('shortcuts');
    const written = JSON.parse(storedRecord(storage)!);
    expect(Object.keys(written)).toEqual(['state', 'version']);
    expect(Object.keys(written.state.shortcuts)).toEqual([...shortcutActions]);
    expect(written.state.shortcuts['app.preferences']).toBe('F1');
    expect(written.state.shortcuts['tool.select']).toBe('');
    expect(written.state).not.toHaveProperty('preferencesOpen');
    expect(written.state).not.toHaveProperty('preferencesTab');
  });

  it('writes after a direct replacement of the state', () => {
    const storage = storageWith();
    open(storage).setState({ uiScale: 130 });
    expect(JSON.parse(storedRecord(storage)!).state.uiScale).toBe(130);
  });

  it('switches the interface language before storing the locale', () => {
    const storage = storageWith();
    const seen: string[] = [];
    const store = open(storage, (language) => seen.push(`${language} while ${store.getState().locale}`));
    expect(store.getState().setLocale('en')).toEqual({ saved: true });
    expect(seen).toEqual(['en while zh-TW']);
    expect(store.getState().locale).toBe('en');
  });

  it('keeps a refused change in memory, reports it, and writes it with the next change', () => {
    const storage = storageWith();
    const store = open(storage);
    store.getState().setTheme('warm-gray');
    const before = storedRecord(storage);

    const quota = new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    storage.refuse = quota;
    const result = store.getState().addFavoriteBackgroundImage({
      name: 'big.png',
      src: 'data:image/png;base64,AAAA',
      naturalWidth: 4000,
      naturalHeight: 3000,
    });
    expect(result).toEqual({ saved: false, error: quota });
    expect(store.getState().favoriteBackgroundImages).toHaveLength(1);
    expect(storedRecord(storage)).toBe(before);

    storage.refuse = null;
    expect(store.getState().setUiScale(130)).toEqual({ saved: true });
    const written = JSON.parse(storedRecord(storage)!).state;
    expect([written.theme, written.uiScale, written.favoriteBackgroundImages.length]).toEqual(['warm-gray', 130, 1]);
  });

  it('tells write listeners how each write went, direct replacements included, until they stop', () => {
    const storage = storageWith();
    const store = open(storage);
    const seen: unknown[] = [];
    const stop = store.onWrite((result) => seen.push(result));

    store.getState().setTheme('light-paper');
    const quota = new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    storage.refuse = quota;
    // The action still answers its own caller, and the listener hears the same refusal.
    expect(store.getState().setUiScale(150)).toEqual({ saved: false, error: quota });
    expect(() => store.setState({ uiScale: 130 })).toThrow(quota);
    storage.refuse = null;
    store.setState({ largeTooltips: false });
    // The write that went through carried the refused changes with it.
    const written = JSON.parse(storedRecord(storage)!).state;
    expect([written.theme, written.uiScale, written.largeTooltips]).toEqual(['light-paper', 130, false]);
    stop();
    store.getState().setTheme('dark');

    expect(seen).toEqual([
      { saved: true },
      { saved: false, error: quota },
      { saved: false, error: quota },
      { saved: true },
    ]);
  });

  it.each([
    [
      'throws',
      () => {
        throw new DOMException('denied', 'SecurityError');
      },
    ],
    ['gives nothing', () => null],
  ])('works in memory and reports every change when the storage %s', (_case, storage) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = createPreferencesStore({ storage, changeLanguage: () => {} });
    expect(fieldsOf(store.getState())).toEqual(defaultPreferences());
    const result = store.getState().setTheme('high-contrast');
    expect(result.saved).toBe(false);
    expect(store.getState().theme).toBe('high-contrast');
    expect(warn).toHaveBeenCalled();
  });
});

const swatches = (n: number) =>
  Array.from({ length: n }, (_, i) => `#0000${i.toString(16).padStart(2, '0').toUpperCase()}`);
const favourite = (i: number): FavoriteBackgroundImage => ({
  id: `favbg-${i}`,
  name: `bg${i}.png`,
  src: `data:image/png;base64,${i}`,
  naturalWidth: 10,
  naturalHeight: 10,
});
const stamp = (i: number, name = `Stamp ${i}`): ExportStampPreset => ({
  id: `stamp-${i}`,
  name,
  imageName: `s${i}.png`,
  src: `data:image/png;base64,${i}`,
  naturalWidth: 200,
  naturalHeight: 200,
  position: 'bottom-right',
  marginPct: 3,
  scalePct: 14,
  opacity: 0.85,
});
const stamps16 = Array.from({ length: 16 }, (_, i) => stamp(i + 1));

describe('rules kept by the actions', () => {
  it.each<[string, Partial<Preferences>, (s: PreferencesState) => unknown, Partial<Preferences>]>([
    ['gutter above 20', {}, (s) => s.setDefaultGutterMm(25), { defaultGutterMm: 20 }],
    ['gutter below 0', {}, (s) => s.setDefaultGutterMm(-3), { defaultGutterMm: 0 }],
    ['gutter in range, unrounded', {}, (s) => s.setDefaultGutterMm(4.5), { defaultGutterMm: 4.5 }],
    ['bleed above 10', {}, (s) => s.setDefaultBleedMm(12), { defaultBleedMm: 10 }],
    ['bleed below 0', {}, (s) => s.setDefaultBleedMm(-1), { defaultBleedMm: 0 }],
    ['DPI threshold below 72', {}, (s) => s.setDpiWarningThreshold(50), { dpiWarningThreshold: 72 }],
    ['DPI threshold above 600', {}, (s) => s.setDpiWarningThreshold(1200), { dpiWarningThreshold: 600 }],
    ['left width just below the minimum', {}, (s) => s.setLeftPanelWidth(219.6), { leftPanelWidth: 220 }],
    ['left width rounded', {}, (s) => s.setLeftPanelWidth(300.4), { leftPanelWidth: 300 }],
    [
      'stored left width beyond the maximum',
      { leftPanelWidth: 1000 },
      (s) => s.setLeftPanelWidth(1000),
      { leftPanelWidth: 560 },
    ],
    ['right width below the minimum', {}, (s) => s.setRightPanelWidth(100), { rightPanelWidth: 240 }],
    ['right width rounded up', {}, (s) => s.setRightPanelWidth(300.5), { rightPanelWidth: 301 }],
    ['right width above the maximum', {}, (s) => s.setRightPanelWidth(480.6), { rightPanelWidth: 480 }],
    ['grid columns rounded', {}, (s) => s.setAssetGridCols(2.5), { assetGridCols: 3 }],
    ['grid columns below 1', {}, (s) => s.setAssetGridCols(0), { assetGridCols: 1 }],
    ['grid columns above 4', {}, (s) => s.setAssetGridCols(7), { assetGridCols: 4 }],
    ['scale stored unchecked', {}, (s) => s.setUiScale(137), { uiScale: 137 }],

    ['swatch trimmed and upper-cased', {}, (s) => s.addColorSwatch('  #faf6ee '), { savedColorSwatches: ['#FAF6EE'] }],
    [
      'swatch already saved',
      { savedColorSwatches: ['#FAF6EE'] },
      (s) => s.addColorSwatch('#faf6ee'),
      { savedColorSwatches: ['#FAF6EE'] },
    ],
    ['blank swatch', {}, (s) => s.addColorSwatch('   '), { savedColorSwatches: [] }],
    [
      '17th swatch drops the oldest',
      { savedColorSwatches: swatches(16) },
      (s) => s.addColorSwatch('#FFFFFF'),
      { savedColorSwatches: [...swatches(16).slice(1), '#FFFFFF'] },
    ],
    [
      'swatch removed ignoring case, every copy',
      { savedColorSwatches: ['#AA0000', '#BB0000', '#aa0000'] },
      (s) => s.removeColorSwatch('#Aa0000'),
      { savedColorSwatches: ['#BB0000'] },
    ],
    [
      'swatch added over a stored non-list',
      { savedColorSwatches: 'oops' as never },
      (s) => s.addColorSwatch('#111111'),
      { savedColorSwatches: ['#111111'] },
    ],

    [
      'guide layer while guides are off',
      { showGuides: false },
      (s) => s.toggleGuideLayer('safe'),
      { showGuides: true, guides: { bleed: true, trim: true, safe: false } },
    ],
    [
      'guide layer while guides are on',
      { guides: { bleed: false, trim: true, safe: true } },
      (s) => s.toggleGuideLayer('bleed'),
      { showGuides: true, guides: { bleed: true, trim: true, safe: true } },
    ],
    ['guides toggled', {}, (s) => s.toggleGuides(), { showGuides: false }],
    ['rulers toggled', {}, (s) => s.toggleRulers(), { showRulers: false }],
    ['ruler unit mm → cm', {}, (s) => s.cycleRulerUnit(), { rulerUnit: 'cm' }],
    ['ruler unit in → px', { rulerUnit: 'in' }, (s) => s.cycleRulerUnit(), { rulerUnit: 'px' }],
    ['ruler unit px → mm', { rulerUnit: 'px' }, (s) => s.cycleRulerUnit(), { rulerUnit: 'mm' }],
    ['unknown ruler unit → mm', { rulerUnit: 'yd' as never }, (s) => s.cycleRulerUnit(), { rulerUnit: 'mm' }],

    [
      'favourite added with an id from the clock',
      {},
      (s) => s.addFavoriteBackgroundImage({ name: 'a.png', src: 'data:a', naturalWidth: 5, naturalHeight: 6 }),
      {
        favoriteBackgroundImages: [
          { id: `favbg-${NOW}`, name: 'a.png', src: 'data:a', naturalWidth: 5, naturalHeight: 6 },
        ],
      },
    ],
    [
      'favourite with a known name, new picture',
      { favoriteBackgroundImages: [favourite(1)] },
      (s) => s.addFavoriteBackgroundImage({ name: 'bg1.png', src: 'data:new', naturalWidth: 1, naturalHeight: 1 }),
      { favoriteBackgroundImages: [favourite(1)] },
    ],
    [
      'favourite with a known picture, new name',
      { favoriteBackgroundImages: [favourite(1)] },
      (s) =>
        s.addFavoriteBackgroundImage({ name: 'other.png', src: favourite(1).src, naturalWidth: 1, naturalHeight: 1 }),
      { favoriteBackgroundImages: [favourite(1)] },
    ],
    [
      '13th favourite drops the oldest',
      { favoriteBackgroundImages: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12].map(favourite) },
      (s) => s.addFavoriteBackgroundImage({ name: 'n.png', src: 'data:n', naturalWidth: 1, naturalHeight: 1 }),
      {
        favoriteBackgroundImages: [
          ...[2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12].map(favourite),
          { id: `favbg-${NOW}`, name: 'n.png', src: 'data:n', naturalWidth: 1, naturalHeight: 1 },
        ],
      },
    ],
    [
      'favourite removed by id',
      { favoriteBackgroundImages: [favourite(1), favourite(2)] },
      (s) => s.removeFavoriteBackgroundImage('favbg-1'),
      { favoriteBackgroundImages: [favourite(2)] },
    ],

    [
      'stamp with the id of the tenth of 16 replaced in place',
      { exportStampPresets: stamps16 },
      (s) => s.saveExportStampPreset(stamp(10, 'Renamed')),
      { exportStampPresets: stamps16.map((p, i) => (i === 9 ? stamp(10, 'Renamed') : p)) },
    ],
    [
      '17th stamp drops the oldest',
      { exportStampPresets: stamps16 },
      (s) => s.saveExportStampPreset(stamp(17)),
      { exportStampPresets: [...stamps16.slice(1), stamp(17)] },
    ],
    [
      'default stamp deleted',
      { exportStampPresets: [stamp(1), stamp(2)], defaultExportStampPresetId: 'stamp-2' },
      (s) => s.deleteExportStampPreset('stamp-2'),
      { exportStampPresets: [stamp(1)], defaultExportStampPresetId: null },
    ],
    [
      'other stamp deleted',
      { exportStampPresets: [stamp(1), stamp(2)], defaultExportStampPresetId: 'stamp-2' },
      (s) => s.deleteExportStampPreset('stamp-1'),
      { exportStampPresets: [stamp(2)], defaultExportStampPresetId: 'stamp-2' },
    ],

    [
      'one binding unbound',
      {},
      (s) => s.setShortcut('edit.delete', ''),
      { shortcuts: { ...shortcutPresets.default, 'edit.delete': '' } },
    ],
    [
      'preset applied over custom bindings',
      { shortcuts: { ...shortcutPresets.default, 'edit.undo': 'F2' } },
      (s) => s.applyShortcutPreset('csp'),
      { shortcutPreset: 'csp', shortcuts: { ...shortcutPresets.csp } },
    ],
    [
      'bindings reset',
      { shortcutPreset: 'photoshop', shortcuts: { ...shortcutPresets.photoshop, 'edit.undo': 'F2' } },
      (s) => s.resetShortcuts(),
      { shortcutPreset: 'default', shortcuts: { ...shortcutPresets.default } },
    ],
    [
      'preferences opened on a tab',
      {},
      (s) => s.openPreferencesTo('about'),
      { preferencesOpen: true, preferencesTab: 'about' },
    ],
  ])('%s', (_name, setup, act, expected) => {
    const store = open(storageWith());
    store.setState(setup);
    act(store.getState());
    const state = store.getState() as unknown as Record<string, unknown>;
    expect(Object.fromEntries(Object.keys(expected).map((k) => [k, state[k]]))).toEqual(expected);
  });

  it('hands out fresh copies of preset tables', () => {
    const store = open(storageWith());
    store.getState().setShortcut('edit.undo', 'F2');
    expect(shortcutPresets.default['edit.undo']).toBe('Mod+Z');
    store.getState().resetShortcuts();
    expect(store.getState().shortcuts).not.toBe(shortcutPresets.default);
  });
});
