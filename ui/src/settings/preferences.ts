// The user's settings, kept across starts in local storage. Every action rewrites the
// whole stored record at once; loading never writes.
import { create } from 'zustand';
import { persist, type PersistStorage, type StorageValue } from 'zustand/middleware';
import type { UiLanguage } from './languages';
import {
  isShortcutAction,
  presetShortcutMap,
  type ShortcutAction,
  type ShortcutCombo,
  type ShortcutMap,
  type ShortcutPresetKey,
} from './shortcuts';

export const PREFERENCES_STORAGE_KEY = 'brindlex-settings-v1';
export const PREFERENCES_STORAGE_VERSION = 0;

export type ReadingDirection = 'rtl' | 'ltr';
export type RulerUnit = 'mm' | 'cm' | 'in' | 'px';
export type SyncMode = 'auto' | 'notify';
export type ExternalDropAction = 'copy' | 'link';
export type UiTheme = 'dark' | 'warm-gray' | 'light-paper' | 'high-contrast';
export type PreferencesTab = 'general' | 'layout' | 'assets' | 'export' | 'shortcuts' | 'about';
export type GuideLayer = 'bleed' | 'trim' | 'safe';

export interface GuideLayers {
  bleed: boolean;
  trim: boolean;
  safe: boolean;
}

export interface FavoriteBackgroundImage {
  id: string;
  name: string;
  src: string;
  naturalWidth: number;
  naturalHeight: number;
}

export type NewFavoriteBackgroundImage = Omit<FavoriteBackgroundImage, 'id'>;

/** The nine anchor positions of a stamp, in grid order. */
export const stampPositions = [
  'top-left',
  'top-center',
  'top-right',
  'middle-left',
  'center',
  'middle-right',
  'bottom-left',
  'bottom-center',
  'bottom-right',
] as const;

export type StampPosition = (typeof stampPositions)[number];

export interface ExportStampPreset {
  id: string;
  name: string;
  imageName: string;
  src: string;
  naturalWidth: number;
  naturalHeight: number;
  position: StampPosition;
  marginPct: number;
  scalePct: number;
  opacity: number;
}

export interface PreviewWindowBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const rulerUnitCycle: readonly RulerUnit[] = ['mm', 'cm', 'in', 'px'];

export interface Preferences {
  locale: UiLanguage;
  defaultPreset: string;
  readingDirection: ReadingDirection;
  defaultGutterMm: number;
  defaultBleedMm: number;
  dpiWarningThreshold: number;
  smartSnap: boolean;
  proportionalCornerScale: boolean;
  showGuides: boolean;
  guides: GuideLayers;
  showRulers: boolean;
  rulerUnit: RulerUnit;
  syncMode: SyncMode;
  externalDropAction: ExternalDropAction;
  shortcutPreset: ShortcutPresetKey;
  shortcuts: ShortcutMap;
  leftPanelOpen: boolean;
  rightPanelOpen: boolean;
  leftPanelWidth: number;
  rightPanelWidth: number;
  assetGridCols: number;
  defaultProjectDir: string | null;
  lastProjectDir: string | null;
  uiScale: number;
  theme: UiTheme;
  largeTooltips: boolean;
  preferencesOpen: boolean;
  preferencesTab: PreferencesTab;
  savedColorSwatches: string[];
  favoriteBackgroundImages: FavoriteBackgroundImage[];
  exportStampPresets: ExportStampPreset[];
  defaultExportStampPresetId: string | null;
  lastExportDir: string | null;
  livePreviewBounds: PreviewWindowBounds | null;
}

/** The fields written to storage, in the order they are written. */
export const persistedPreferenceFields = [
  'locale',
  'defaultPreset',
  'readingDirection',
  'defaultGutterMm',
  'defaultBleedMm',
  'dpiWarningThreshold',
  'smartSnap',
  'proportionalCornerScale',
  'showGuides',
  'guides',
  'showRulers',
  'rulerUnit',
  'syncMode',
  'externalDropAction',
  'shortcutPreset',
  'shortcuts',
  'leftPanelOpen',
  'rightPanelOpen',
  'leftPanelWidth',
  'rightPanelWidth',
  'assetGridCols',
  'defaultProjectDir',
  'lastProjectDir',
  'uiScale',
  'theme',
  'largeTooltips',
  'savedColorSwatches',
  'favoriteBackgroundImages',
  'exportStampPresets',
  'defaultExportStampPresetId',
  'lastExportDir',
  'livePreviewBounds',
] as const satisfies readonly (keyof Preferences)[];

export type PersistedPreferenceField = (typeof persistedPreferenceFields)[number];
export type PersistedPreferences = Pick<Preferences, PersistedPreferenceField>;

export const MAX_SAVED_COLOR_SWATCHES = 16;
export const MAX_FAVORITE_BACKGROUND_IMAGES = 12;
export const MAX_EXPORT_STAMP_PRESETS = 16;

export function defaultPreferences(): Preferences {
  return {
    locale: 'zh-TW',
    defaultPreset: 'b5',
    readingDirection: 'rtl',
    defaultGutterMm: 4,
    defaultBleedMm: 3,
    dpiWarningThreshold: 300,
    smartSnap: true,
    proportionalCornerScale: false,
    showGuides: true,
    guides: { bleed: true, trim: true, safe: true },
    showRulers: true,
    rulerUnit: 'mm',
    syncMode: 'auto',
    externalDropAction: 'copy',
    shortcutPreset: 'default',
    shortcuts: presetShortcutMap('default'),
    leftPanelOpen: true,
    rightPanelOpen: true,
    leftPanelWidth: 280,
    rightPanelWidth: 288,
    assetGridCols: 2,
    defaultProjectDir: null,
    lastProjectDir: null,
    uiScale: 100,
    theme: 'dark',
    largeTooltips: true,
    preferencesOpen: false,
    preferencesTab: 'general',
    savedColorSwatches: [],
    favoriteBackgroundImages: [],
    exportStampPresets: [],
    defaultExportStampPresetId: null,
    lastExportDir: null,
    livePreviewBounds: null,
  };
}

/**
 * What became of the write that follows an action. The change itself is always in force in
 * memory; when `saved` is false the stored record still holds its previous content (or
 * there is no storage), so the shell can warn the user before the change is lost.
 */
export type PreferencesWriteResult = { saved: true } | { saved: false; error: unknown };

export interface PreferencesActions {
  setLocale(locale: UiLanguage): PreferencesWriteResult;
  setDefaultPreset(presetId: string): PreferencesWriteResult;
  setReadingDirection(direction: ReadingDirection): PreferencesWriteResult;
  setSmartSnap(on: boolean): PreferencesWriteResult;
  setProportionalCornerScale(on: boolean): PreferencesWriteResult;
  setShowGuides(on: boolean): PreferencesWriteResult;
  setRulerUnit(unit: RulerUnit): PreferencesWriteResult;
  setSyncMode(mode: SyncMode): PreferencesWriteResult;
  setExternalDropAction(action: ExternalDropAction): PreferencesWriteResult;
  setUiScale(scale: number): PreferencesWriteResult;
  setTheme(theme: UiTheme): PreferencesWriteResult;
  setLargeTooltips(on: boolean): PreferencesWriteResult;
  setPreferencesOpen(open: boolean): PreferencesWriteResult;
  setPreferencesTab(tab: PreferencesTab): PreferencesWriteResult;
  setLastExportDir(dir: string | null): PreferencesWriteResult;
  setLivePreviewBounds(bounds: PreviewWindowBounds | null): PreferencesWriteResult;
  setDefaultProjectDir(dir: string | null): PreferencesWriteResult;
  setLastProjectDir(dir: string | null): PreferencesWriteResult;
  setDefaultExportStampPresetId(id: string | null): PreferencesWriteResult;
  setDefaultGutterMm(mm: number): PreferencesWriteResult;
  setDefaultBleedMm(mm: number): PreferencesWriteResult;
  setDpiWarningThreshold(dpi: number): PreferencesWriteResult;
  setLeftPanelWidth(px: number): PreferencesWriteResult;
  setRightPanelWidth(px: number): PreferencesWriteResult;
  setAssetGridCols(count: number): PreferencesWriteResult;
  toggleGuides(): PreferencesWriteResult;
  toggleGuideLayer(layer: GuideLayer): PreferencesWriteResult;
  toggleRulers(): PreferencesWriteResult;
  cycleRulerUnit(): PreferencesWriteResult;
  setShortcut(action: ShortcutAction, combo: ShortcutCombo): PreferencesWriteResult;
  applyShortcutPreset(preset: ShortcutPresetKey): PreferencesWriteResult;
  resetShortcuts(): PreferencesWriteResult;
  toggleLeftPanel(): PreferencesWriteResult;
  toggleRightPanel(): PreferencesWriteResult;
  openPreferencesTo(tab: PreferencesTab): PreferencesWriteResult;
  addColorSwatch(color: string): PreferencesWriteResult;
  removeColorSwatch(color: string): PreferencesWriteResult;
  addFavoriteBackgroundImage(image: NewFavoriteBackgroundImage): PreferencesWriteResult;
  removeFavoriteBackgroundImage(id: string): PreferencesWriteResult;
  saveExportStampPreset(preset: ExportStampPreset): PreferencesWriteResult;
  deleteExportStampPreset(id: string): PreferencesWriteResult;
}

export type PreferencesState = Preferences & PreferencesActions;

const clamp = (value: number, min: number, max: number) => Math.max(min, Math.min(max, value));

// Stored values are taken unchecked; a list action starts over from an empty list rather
// than failing on a stored value that is not a list.
const listOf = <T>(value: T[]): T[] => (Array.isArray(value) ? value : []);

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const hasOwn = (record: Record<string, unknown>, key: string) => Object.prototype.hasOwnProperty.call(record, key);

/**
 * Stored state over the current one: only known persisted fields, taken as stored; the
 * bindings are the stored preset's table overlaid by the stored bindings of known actions.
 */
export function mergeStoredPreferences<S extends Preferences>(stored: unknown, current: S): S {
  const source = isRecord(stored) ? stored : {};
  const next: S = { ...current };
  const target = next as Record<string, unknown>;
  for (const field of persistedPreferenceFields) {
    if (hasOwn(source, field)) target[field] = source[field];
  }
  const presetName = hasOwn(source, 'shortcutPreset') ? source.shortcutPreset : current.shortcutPreset;
  const shortcuts = presetShortcutMap(presetName);
  const storedShortcuts = isRecord(source.shortcuts) ? source.shortcuts : {};
  for (const [action, combo] of Object.entries(storedShortcuts)) {
    // A binding that is not a text cannot be matched or shown; the preset's binding stays.
    if (isShortcutAction(action) && typeof combo === 'string') shortcuts[action] = combo;
  }
  next.shortcuts = shortcuts;
  return next;
}

/** The stored record's state: the persisted fields in their written order. */
export function persistedPreferences(state: Preferences): PersistedPreferences {
  const out: Record<string, unknown> = {};
  for (const field of persistedPreferenceFields) out[field] = state[field];
  return out as PersistedPreferences;
}

/** The part of the web platform's storage the store uses. */
export type PreferencesBackingStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/** Told the outcome of every write of the record, whichever action or replacement caused it. */
export type PreferencesWriteListener = (result: PreferencesWriteResult) => void;

function jsonStorage(
  backing: PreferencesBackingStorage,
  report: PreferencesWriteListener,
): PersistStorage<PersistedPreferences> {
  return {
    getItem(name) {
      // Unreadable or unparsable text counts as nothing stored: defaults, and no write.
      try {
        const text = backing.getItem(name);
        if (text === null) return null;
        const parsed: unknown = JSON.parse(text);
        return isRecord(parsed) ? (parsed as unknown as StorageValue<PersistedPreferences>) : null;
      } catch {
        return null;
      }
    },
    setItem(name, value) {
      try {
        backing.setItem(name, JSON.stringify({ state: value.state, version: value.version }));
      } catch (error) {
        report({ saved: false, error });
        throw error;
      }
      report({ saved: true });
    },
    removeItem(name) {
      backing.removeItem(name);
    },
  };
}

// The texts sit above the settings; they hand their language switch in here.
let languageSwitch: (locale: UiLanguage) => void = () => {};

/** What `setLocale` calls to switch the interface language, unless a store is given its own. */
export function setLanguageSwitch(switchLanguage: (locale: UiLanguage) => void): void {
  languageSwitch = switchLanguage;
}

export interface PreferencesStoreOptions {
  /** Where the record lives; throwing or giving nothing means storage cannot be reached. */
  storage?: () => PreferencesBackingStorage | null | undefined;
  /** Switches the interface language; `setLocale` calls it before storing the locale. */
  changeLanguage?: (locale: UiLanguage) => void;
  now?: () => number;
}

const STORAGE_UNAVAILABLE = new Error('Local storage is not available; preferences are kept for this session only');

export function createPreferencesStore(options: PreferencesStoreOptions = {}) {
  const switchLanguage = options.changeLanguage ?? ((locale: UiLanguage) => languageSwitch(locale));
  const now = options.now ?? Date.now;

  let backing: PreferencesBackingStorage | null | undefined;
  try {
    backing = (options.storage ?? (() => window.localStorage))();
  } catch {
    backing = undefined;
  }
  // A write that goes through stores the whole record, so it also saves every change an
  // earlier refused write left in memory only; views that warned about those listen here.
  const writeListeners = new Set<PreferencesWriteListener>();
  const report: PreferencesWriteListener = (result) => {
    for (const listener of [...writeListeners]) listener(result);
  };
  const storage = backing ? jsonStorage(backing, report) : undefined;

  const store = create<PreferencesState>()(
    persist<PreferencesState, [], [], PersistedPreferences>(
      (set, get): PreferencesState => {
        // Every action goes through here: apply, then report how the write went. The
        // persist layer writes inside `set`; a refused write throws after the state changed.
        const commit = (change: Partial<Preferences> | ((state: PreferencesState) => Partial<Preferences>)) => {
          try {
            set(typeof change === 'function' ? change(get()) : change);
          } catch (error) {
            return { saved: false, error } as const;
          }
          return storage ? ({ saved: true } as const) : ({ saved: false, error: STORAGE_UNAVAILABLE } as const);
        };

        return {
          ...defaultPreferences(),

          setLocale: (locale) => {
            switchLanguage(locale);
            return commit({ locale });
          },
          setDefaultPreset: (defaultPreset) => commit({ defaultPreset }),
          setReadingDirection: (readingDirection) => commit({ readingDirection }),
          setSmartSnap: (smartSnap) => commit({ smartSnap }),
          setProportionalCornerScale: (proportionalCornerScale) => commit({ proportionalCornerScale }),
          setShowGuides: (showGuides) => commit({ showGuides }),
          setRulerUnit: (rulerUnit) => commit({ rulerUnit }),
          setSyncMode: (syncMode) => commit({ syncMode }),
          setExternalDropAction: (externalDropAction) => commit({ externalDropAction }),
          setUiScale: (uiScale) => commit({ uiScale }),
          setTheme: (theme) => commit({ theme }),
          setLargeTooltips: (largeTooltips) => commit({ largeTooltips }),
          setPreferencesOpen: (preferencesOpen) => commit({ preferencesOpen }),
          setPreferencesTab: (preferencesTab) => commit({ preferencesTab }),
          setLastExportDir: (lastExportDir) => commit({ lastExportDir }),
          setLivePreviewBounds: (livePreviewBounds) => commit({ livePreviewBounds }),
          setDefaultProjectDir: (defaultProjectDir) => commit({ defaultProjectDir }),
          setLastProjectDir: (lastProjectDir) => commit({ lastProjectDir }),
          setDefaultExportStampPresetId: (defaultExportStampPresetId) => commit({ defaultExportStampPresetId }),

          setDefaultGutterMm: (mm) => commit({ defaultGutterMm: clamp(mm, 0, 20) }),
          setDefaultBleedMm: (mm) => commit({ defaultBleedMm: clamp(mm, 0, 10) }),
          setDpiWarningThreshold: (dpi) => commit({ dpiWarningThreshold: clamp(dpi, 72, 600) }),
          setLeftPanelWidth: (px) => commit({ leftPanelWidth: Math.round(clamp(px, 220, 560)) }),
          setRightPanelWidth: (px) => commit({ rightPanelWidth: Math.round(clamp(px, 240, 480)) }),
          setAssetGridCols: (count) => commit({ assetGridCols: Math.round(clamp(count, 1, 4)) }),

          toggleGuides: () => commit((s) => ({ showGuides: !s.showGuides })),
          toggleGuideLayer: (layer) =>
            commit((s) => {
              const guides = isRecord(s.guides) ? s.guides : defaultPreferences().guides;
              return { guides: { ...guides, [layer]: !guides[layer] }, showGuides: true };
            }),
          toggleRulers: () => commit((s) => ({ showRulers: !s.showRulers })),
          cycleRulerUnit: () =>
            commit((s) => {
              const index = rulerUnitCycle.indexOf(s.rulerUnit);
              return { rulerUnit: index < 0 ? 'mm' : rulerUnitCycle[(index + 1) % rulerUnitCycle.length] };
            }),

          setShortcut: (action, combo) => commit((s) => ({ shortcuts: { ...s.shortcuts, [action]: combo } })),
          applyShortcutPreset: (preset) => commit({ shortcutPreset: preset, shortcuts: presetShortcutMap(preset) }),
          resetShortcuts: () => commit({ shortcutPreset: 'default', shortcuts: presetShortcutMap('default') }),

          toggleLeftPanel: () => commit((s) => ({ leftPanelOpen: !s.leftPanelOpen })),
          toggleRightPanel: () => commit((s) => ({ rightPanelOpen: !s.rightPanelOpen })),
          openPreferencesTo: (tab) => commit({ preferencesTab: tab, preferencesOpen: true }),

          addColorSwatch: (color) =>
            commit((s) => {
              const swatch = String(color).trim().toUpperCase();
              const list = listOf(s.savedColorSwatches);
              if (swatch === '' || list.includes(swatch)) return {};
              return { savedColorSwatches: [...list, swatch].slice(-MAX_SAVED_COLOR_SWATCHES) };
            }),
          removeColorSwatch: (color) =>
            commit((s) => {
              const needle = String(color).toLowerCase();
              return {
                savedColorSwatches: listOf(s.savedColorSwatches).filter(
                  (entry) => String(entry).toLowerCase() !== needle,
                ),
              };
            }),

          addFavoriteBackgroundImage: (image) =>
            commit((s) => {
              const list = listOf(s.favoriteBackgroundImages);
              if (list.some((entry) => entry.src === image.src || entry.name === image.name)) return {};
              const entry: FavoriteBackgroundImage = {
                id: `favbg-${now()}`,
                name: image.name,
                src: image.src,
                naturalWidth: image.naturalWidth,
                naturalHeight: image.naturalHeight,
              };
              return { favoriteBackgroundImages: [...list, entry].slice(-MAX_FAVORITE_BACKGROUND_IMAGES) };
            }),
          removeFavoriteBackgroundImage: (id) =>
            commit((s) => ({
              favoriteBackgroundImages: listOf(s.favoriteBackgroundImages).filter((entry) => entry.id !== id),
            })),

          saveExportStampPreset: (preset) =>
            commit((s) => {
              const list = listOf(s.exportStampPresets);
              const index = list.findIndex((entry) => entry.id === preset.id);
              if (index >= 0) {
                const replaced = list.slice();
                replaced[index] = { ...preset };
                return { exportStampPresets: replaced };
              }
              return { exportStampPresets: [...list, { ...preset }].slice(-MAX_EXPORT_STAMP_PRESETS) };
            }),
          deleteExportStampPreset: (id) =>
            commit((s) => ({
              exportStampPresets: listOf(s.exportStampPresets).filter((entry) => entry.id !== id),
              ...(s.defaultExportStampPresetId === id ? { defaultExportStampPresetId: null } : {}),
            })),
        };
      },
      {
        name: PREFERENCES_STORAGE_KEY,
        version: PREFERENCES_STORAGE_VERSION,
        storage,
        partialize: persistedPreferences,
        merge: (stored, current: PreferencesState) => mergeStoredPreferences(stored, current),
      },
    ),
  );

  return Object.assign(store, {
    /** Calls `listener` after every write of the record; answers the function that stops it. */
    onWrite(listener: PreferencesWriteListener): () => void {
      writeListeners.add(listener);
      return () => void writeListeners.delete(listener);
    },
  });
}

export type PreferencesStore = ReturnType<typeof createPreferencesStore>;

/** The interface's one preferences store, read from local storage as the script loads. */
export const usePreferencesStore: PreferencesStore = createPreferencesStore();
