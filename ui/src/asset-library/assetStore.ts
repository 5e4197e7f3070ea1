// The asset library's state: the bound folder, the scanned pictures, the
// panel's filter and search, and the marks of changed and new files. Kept in
// memory only; nothing here is part of undo.
import { create } from 'zustand';
import { normalizeAssetPath } from '../model/assetPaths';

export type AssetFilter = 'all' | 'unused' | 'used' | 'updated';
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

export interface AssetData {
  assetRootDir: string | null;
  assets: AssetEntry[];
  assetFilter: AssetFilter;
  assetSearch: string;
  updatedAssetPaths: string[];
  newAssetPaths: string[];
}

export interface AssetActions {
  setAssetRootDir: (dir: string | null) => void;
  clearAssetRoot: () => void;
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
}

export type AssetStore = AssetData & AssetActions;

export function initialAssetData(): AssetData {
  return {
    assetRootDir: null,
    assets: [],
    assetFilter: 'all',
    assetSearch: '',
    updatedAssetPaths: [],
    newAssetPaths: [],
  };
}

const byRelPath = (a: AssetEntry, b: AssetEntry) => a.relPath.localeCompare(b.relPath);
const withOnce = (list: string[], key: string) => (list.includes(key) ? list : [...list, key]);
const without = (list: string[], key: string) => (list.includes(key) ? list.filter((p) => p !== key) : list);

/** One asset-change event applied to the asset list and its marks. */
export function applyAssetChange(
  state: Pick<AssetData, 'assets' | 'updatedAssetPaths' | 'newAssetPaths'>,
  kind: AssetChangeKind,
  relPath: string,
  absPath: string,
  mtimeMs: number,
  thumbDataUrl?: string | null,
): Pick<AssetData, 'assets' | 'updatedAssetPaths' | 'newAssetPaths'> {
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

export function createAssetStore() {
  return create<AssetStore>()((set) => ({
    ...initialAssetData(),
    setAssetRootDir: (assetRootDir) => set({ assetRootDir }),
    clearAssetRoot: () => set(initialAssetData()),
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
  }));
}

export const useAssetStore = createAssetStore();
