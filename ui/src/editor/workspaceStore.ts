// What belongs to the open project besides the document: name, file, dirty
// mark, the asset library's state, which dialogs are open, and the
// auto-recovery record in local storage. Nothing here is part of undo.
import { create } from 'zustand';
import { normalizeAssetPath } from '../model/assetPaths';
import type { Page, PageBackground } from '../model/records';
import { areWellFormedPages, isWellFormedBackground, isWellFormedPageSetup } from '../model/recordChecks';
import type { PageSetup } from '../model/units';

export type SecurityLevel = 'l1' | 'l2' | 'l3';
export type VariantLocale = 'ja' | 'zh-TW' | 'en';
export type AssetFilter = 'all' | 'unused' | 'used' | 'updated';
export type SaveModalMode = 'save' | 'archive' | 'open';
export type UnsavedAction = 'new' | 'open' | 'close';
export type AssetChangeKind = 'created' | 'modified' | 'removed';

/** One scanned picture of the bound asset folder. */
export interface AssetEntry {
  relPath: string;
  absPath: string;
  name: string;
  folder: string;
  mtimeMs: number;
  sizeBytes: number;
  thumbDataUrl: string;
}

/**
 * The auto-recovery snapshot. Besides the pages it carries the project's
 * default page setup and background, so that a restored document looks as it
 * did (pages without their own background show the default).
 */
export interface AutoRecoveryRecord {
  projectName: string;
  savedAt: number;
  activePageId: string;
  pages: Page[];
  assetRootDir: string | null;
  defaultPageSetup?: PageSetup;
  defaultPageBackground?: PageBackground;
}

export const AUTO_RECOVERY_STORAGE_KEY = 'brindlex-autorecovery-v1';
export const DEFAULT_PROJECT_NAME = 'Untitled Manga';

export interface WorkspaceData {
  projectName: string;
  projectFilePath: string | null;
  isDirty: boolean;
  securityLevel: SecurityLevel;
  assetRootDir: string | null;
  variantRoots: Partial<Record<VariantLocale, string>>;
  activeVariantLocale: VariantLocale;
  assets: AssetEntry[];
  assetFilter: AssetFilter;
  assetSearch: string;
  updatedAssetPaths: string[];
  newAssetPaths: string[];
  readerOpen: boolean;
  exportModalOpen: boolean;
  livePreviewOpen: boolean;
  saveModalMode: SaveModalMode | null;
  newProjectModalOpen: boolean;
  unsavedAction: UnsavedAction | null;
  lastRecoveryAt: number | null;
}

export interface WorkspaceActions {
  setProjectMeta: (patch: Partial<WorkspaceData>) => void;
  setDirty: (dirty: boolean) => void;
  setAssetRootDir: (dir: string | null) => void;
  clearAssetRoot: () => void;
  setVariantRoot: (locale: VariantLocale, dir: string) => void;
  setActiveVariantLocale: (locale: VariantLocale) => void;
  setAssets: (list: AssetEntry[]) => void;
  addBrowserAssets: (list: AssetEntry[]) => void;
  setAssetFilter: (filter: AssetFilter) => void;
  setAssetSearch: (text: string) => void;
  markAssetChanged: (
    kind: AssetChangeKind,
    relPath: string,
    absPath: string,
    mtimeMs: number,
    thumbDataUrl?: string | null,
  ) => void;
  clearAssetUpdated: (relPath: string) => void;
  clearAllUpdatedAssets: () => void;
  setReaderOpen: (open: boolean) => void;
  setExportModalOpen: (open: boolean) => void;
  setLivePreviewOpen: (open: boolean) => void;
  setSaveModalMode: (mode: SaveModalMode | null) => void;
  setNewProjectModalOpen: (open: boolean) => void;
  setUnsavedAction: (action: UnsavedAction | null) => void;
  writeAutoRecovery: (record: AutoRecoveryRecord) => void;
  readAutoRecovery: () => AutoRecoveryRecord | null;
  clearAutoRecovery: () => void;
}

export type WorkspaceState = WorkspaceData & WorkspaceActions;

export function initialWorkspaceData(): WorkspaceData {
  return {
    projectName: DEFAULT_PROJECT_NAME,
    projectFilePath: null,
    isDirty: false,
    securityLevel: 'l1',
    assetRootDir: null,
    variantRoots: {},
    activeVariantLocale: 'zh-TW',
    assets: [],
    assetFilter: 'all',
    assetSearch: '',
    updatedAssetPaths: [],
    newAssetPaths: [],
    readerOpen: false,
    exportModalOpen: false,
    livePreviewOpen: false,
    saveModalMode: null,
    newProjectModalOpen: false,
    unsavedAction: null,
    lastRecoveryAt: null,
  };
}

const byRelPath = (a: AssetEntry, b: AssetEntry) => a.relPath.localeCompare(b.relPath);
const withOnce = (list: string[], key: string) => (list.includes(key) ? list : [...list, key]);
const without = (list: string[], key: string) => (list.includes(key) ? list.filter((p) => p !== key) : list);

/** One asset-change event applied to the asset list and its marks. */
export function applyAssetChange(
  state: Pick<WorkspaceData, 'assets' | 'updatedAssetPaths' | 'newAssetPaths'>,
  kind: AssetChangeKind,
  relPath: string,
  absPath: string,
  mtimeMs: number,
  thumbDataUrl?: string | null,
): Pick<WorkspaceData, 'assets' | 'updatedAssetPaths' | 'newAssetPaths'> {
  const key = normalizeAssetPath(relPath);
  if (kind === 'removed') {
    return {
      assets: state.assets.filter((a) => a.relPath !== key),
      updatedAssetPaths: without(state.updatedAssetPaths, key),
      newAssetPaths: without(state.newAssetPaths, key),
    };
  }
  const existing = state.assets.find((a) => a.relPath === key);
  if (!existing) {
    const slash = key.lastIndexOf('/');
    const entry: AssetEntry = {
      relPath: key,
      absPath,
      name: slash < 0 ? key : key.slice(slash + 1),
      folder: slash < 0 ? '' : key.slice(0, slash),
      mtimeMs,
      sizeBytes: 0,
      thumbDataUrl: thumbDataUrl ?? '',
    };
    return {
      assets: [...state.assets, entry].sort(byRelPath),
      updatedAssetPaths: kind === 'modified' ? withOnce(state.updatedAssetPaths, key) : state.updatedAssetPaths,
      newAssetPaths: kind === 'created' ? withOnce(state.newAssetPaths, key) : state.newAssetPaths,
    };
  }
  // A known file: marked as updated whatever the kind of the event.
  return {
    assets: state.assets.map((a) =>
      a === existing ? { ...a, mtimeMs, thumbDataUrl: thumbDataUrl ? thumbDataUrl : a.thumbDataUrl } : a,
    ),
    updatedAssetPaths: withOnce(state.updatedAssetPaths, key),
    newAssetPaths: state.newAssetPaths,
  };
}

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * The stored record when it is well formed: an object with at least one
 * well-formed page and fields of the right kinds; anything else reads as none.
 */
export function parseAutoRecoveryText(text: string | null): AutoRecoveryRecord | null {
  if (text == null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(value) || !areWellFormedPages(value.pages)) return null;
  if (typeof value.activePageId !== 'string' || typeof value.projectName !== 'string') return null;
  if (typeof value.savedAt !== 'number' || !Number.isFinite(value.savedAt)) return null;
  if (value.assetRootDir !== null && value.assetRootDir !== undefined && typeof value.assetRootDir !== 'string') {
    return null;
  }
  if (value.defaultPageSetup !== undefined && !isWellFormedPageSetup(value.defaultPageSetup)) return null;
  if (value.defaultPageBackground !== undefined && !isWellFormedBackground(value.defaultPageBackground)) return null;
  return value as unknown as AutoRecoveryRecord;
}

function browserStorage(): Storage | undefined {
  return typeof localStorage === 'undefined' ? undefined : localStorage;
}

export function createWorkspaceStore(backend: () => Storage | undefined = browserStorage) {
  return create<WorkspaceState>()((set, get) => ({
    ...initialWorkspaceData(),
    setProjectMeta: (patch) => set({ ...patch }),
    setDirty: (isDirty) => set({ isDirty }),
    setAssetRootDir: (assetRootDir) => set({ assetRootDir }),
    clearAssetRoot: () =>
      set({
        assetRootDir: null,
        assets: [],
        assetFilter: 'all',
        assetSearch: '',
        updatedAssetPaths: [],
        newAssetPaths: [],
      }),
    setVariantRoot: (locale, dir) => set((s) => ({ variantRoots: { ...s.variantRoots, [locale]: dir } })),
    setActiveVariantLocale: (activeVariantLocale) => set({ activeVariantLocale }),
    setAssets: (list) => set({ assets: list.map((a) => ({ ...a, relPath: normalizeAssetPath(a.relPath) })) }),
    addBrowserAssets: (list) =>
      set((s) => {
        const merged = new Map<string, AssetEntry>();
        for (const a of s.assets) merged.set(normalizeAssetPath(a.relPath), a);
        for (const a of list) {
          const key = normalizeAssetPath(a.relPath);
          merged.set(key, { ...a, relPath: key });
        }
        return { assets: [...merged.values()].sort(byRelPath) };
      }),
    setAssetFilter: (assetFilter) => set({ assetFilter }),
    setAssetSearch: (assetSearch) => set({ assetSearch }),
    markAssetChanged: (kind, relPath, absPath, mtimeMs, thumbDataUrl) =>
      set((s) => applyAssetChange(s, kind, relPath, absPath, mtimeMs, thumbDataUrl)),
    clearAssetUpdated: (relPath) =>
      set((s) => {
        const key = normalizeAssetPath(relPath);
        return { updatedAssetPaths: without(s.updatedAssetPaths, key), newAssetPaths: without(s.newAssetPaths, key) };
      }),
    clearAllUpdatedAssets: () => set({ updatedAssetPaths: [], newAssetPaths: [] }),
    setReaderOpen: (readerOpen) => set({ readerOpen }),
    setExportModalOpen: (exportModalOpen) => set({ exportModalOpen }),
    setLivePreviewOpen: (livePreviewOpen) => set({ livePreviewOpen }),
    setSaveModalMode: (saveModalMode) => set({ saveModalMode }),
    setNewProjectModalOpen: (newProjectModalOpen) => set({ newProjectModalOpen }),
    setUnsavedAction: (unsavedAction) => set({ unsavedAction }),
    writeAutoRecovery: (record) => {
      const storage = backend();
      try {
        if (!storage) throw new Error('local storage unavailable');
        storage.setItem(AUTO_RECOVERY_STORAGE_KEY, JSON.stringify(record));
      } catch {
        // The older snapshot no longer matches the document; offering it later
        // as current would bring back stale work, so it goes.
        try {
          storage?.removeItem(AUTO_RECOVERY_STORAGE_KEY);
        } catch {
          // Storage unavailable: nothing stored to remove.
        }
        if (get().lastRecoveryAt !== null) set({ lastRecoveryAt: null });
        return;
      }
      set({ lastRecoveryAt: record.savedAt });
    },
    readAutoRecovery: () => {
      try {
        return parseAutoRecoveryText(backend()?.getItem(AUTO_RECOVERY_STORAGE_KEY) ?? null);
      } catch {
        return null;
      }
    },
    clearAutoRecovery: () => {
      try {
        backend()?.removeItem(AUTO_RECOVERY_STORAGE_KEY);
      } catch {
        // Swallowed: the record is treated as cleared.
      }
      set({ lastRecoveryAt: null });
    },
  }));
}

export const useWorkspaceStore = createWorkspaceStore();
