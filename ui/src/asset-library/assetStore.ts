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
  /** Only entries of a browser import know their picture's size. */
  naturalWidth?: number;
  naturalHeight?: number;
}

/** One change event of the folder watcher. */
export interface AssetChange {
  kind: AssetChangeKind;
  relPath: string;
  absPath: string;
  mtimeMs: number;
  thumbDataUrl?: string | null;
}

/** Whom the list belongs to: a bound folder, or a browser import under its folder's name. */
export interface AssetBinding {
  id: number;
  rootDir: string;
  source: 'native' | 'browser';
  /** The watcher of this folder runs: only then do change events belong to the list. */
  watching: boolean;
}

export interface AssetData {
  assetRootDir: string | null;
  assets: AssetEntry[];
  assetFilter: AssetFilter;
  assetSearch: string;
  updatedAssetPaths: string[];
  newAssetPaths: string[];
  binding: AssetBinding | null;
  /** Changes whenever the list changes hands (bind, import, clearing); work started before is stale. */
  epoch: number;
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
  /** clearAssetUpdated for several paths in one update. */
  clearAssetMarks: (relPaths: readonly string[]) => void;
  /** A scanned native folder replaces the list and clears the marks; answers the new epoch (the binding's id). */
  bindNativeFolder: (rootDir: string, list: AssetEntry[]) => number;
  /** The watcher of binding `id` runs; nothing when the list has moved on. */
  setBindingWatching: (id: number) => void;
  /** A browser import takes over the list under the folder's name; answers the new epoch. */
  beginBrowserImport: (rootName: string) => number;
  /** A burst of change events in one update; answers, per event, whether its path was listed before it. */
  applyAssetChanges: (changes: readonly AssetChange[]) => boolean[];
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
    binding: null,
    epoch: 0,
  };
}

// The same order as localeCompare, several times faster on long lists.
const collator = new Intl.Collator();
const byRelPath = (a: AssetEntry, b: AssetEntry) => collator.compare(a.relPath, b.relPath);
let lastEpoch = 0;
const nextEpoch = () => ++lastEpoch;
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

function entryFromChange(key: string, change: AssetChange): AssetEntry {
  const slash = key.lastIndexOf('/');
  return {
    relPath: key,
    absPath: change.absPath,
    name: slash < 0 ? key : key.slice(slash + 1),
    folder: slash < 0 ? '' : key.slice(0, slash),
    mtimeMs: change.mtimeMs,
    sizeBytes: 0,
    thumbDataUrl: change.thumbDataUrl ?? '',
  };
}

/**
 * Many change events at once, with the outcome of applying them one after another with
 * applyAssetChange, but in one pass over the list and at most one sort. `known` tells, per
 * event, whether its path was listed just before it.
 */
export function applyAssetChangeBatch(
  state: Pick<AssetData, 'assets' | 'updatedAssetPaths' | 'newAssetPaths'>,
  changes: readonly AssetChange[],
): { next: Pick<AssetData, 'assets' | 'updatedAssetPaths' | 'newAssetPaths'>; known: boolean[] } {
  const entries = new Map<string, AssetEntry>();
  for (const a of state.assets) entries.set(a.relPath, a);
  const updated = new Set(state.updatedAssetPaths);
  const fresh = new Set(state.newAssetPaths);
  const known: boolean[] = [];
  let added = false;
  let listChanged = false;
  for (const change of changes) {
    const key = normalizeAssetPath(change.relPath);
    const existing = entries.get(key);
    known.push(existing !== undefined);
    if (change.kind === 'removed') {
      listChanged = entries.delete(key) || listChanged;
      updated.delete(key);
      fresh.delete(key);
    } else if (!existing) {
      entries.set(key, entryFromChange(key, change));
      added = true;
      listChanged = true;
      if (change.kind === 'created') fresh.add(key);
      else updated.add(key);
    } else {
      const thumbDataUrl = change.thumbDataUrl ? change.thumbDataUrl : existing.thumbDataUrl;
      entries.set(key, { ...existing, mtimeMs: change.mtimeMs, thumbDataUrl });
      listChanged = true;
      updated.add(key);
    }
  }
  const same = (list: string[], set: Set<string>) => {
    if (list.length !== set.size) return false;
    let i = 0;
    for (const p of set) if (p !== list[i++]) return false;
    return true;
  };
  let assets = state.assets;
  if (listChanged) {
    assets = [...entries.values()];
    if (added) assets.sort(byRelPath);
  }
  return {
    next: {
      assets,
      updatedAssetPaths: same(state.updatedAssetPaths, updated) ? state.updatedAssetPaths : [...updated],
      newAssetPaths: same(state.newAssetPaths, fresh) ? state.newAssetPaths : [...fresh],
    },
    known,
  };
}

export function createAssetStore() {
  return create<AssetStore>()((set, get) => ({
    ...initialAssetData(),
    setAssetRootDir: (assetRootDir) => set({ assetRootDir }),
    clearAssetRoot: () => set({ ...initialAssetData(), epoch: nextEpoch() }),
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
    clearAssetUpdated: (relPath) => get().clearAssetMarks([relPath]),
    clearAssetMarks: (relPaths) =>
      set((s) => {
        const keys = new Set(relPaths.map(normalizeAssetPath));
        const keep = (list: string[]) => (list.some((p) => keys.has(p)) ? list.filter((p) => !keys.has(p)) : list);
        return { updatedAssetPaths: keep(s.updatedAssetPaths), newAssetPaths: keep(s.newAssetPaths) };
      }),
    clearAllUpdatedAssets: () => set({ updatedAssetPaths: [], newAssetPaths: [] }),
    bindNativeFolder: (rootDir, list) => {
      const id = nextEpoch();
      set({
        epoch: id,
        assetRootDir: rootDir,
        assets: list.map((a) => ({ ...a, relPath: normalizeAssetPath(a.relPath) })),
        updatedAssetPaths: [],
        newAssetPaths: [],
        binding: { id, rootDir, source: 'native', watching: false },
      });
      return id;
    },
    setBindingWatching: (id) => {
      const binding = get().binding;
      if (binding && binding.id === id && !binding.watching) set({ binding: { ...binding, watching: true } });
    },
    beginBrowserImport: (rootName) => {
      const id = nextEpoch();
      set({
        epoch: id,
        assetRootDir: rootName,
        binding: { id, rootDir: rootName, source: 'browser', watching: false },
      });
      return id;
    },
    applyAssetChanges: (changes) => {
      const { next, known } = applyAssetChangeBatch(get(), changes);
      const s = get();
      if (
        next.assets !== s.assets ||
        next.updatedAssetPaths !== s.updatedAssetPaths ||
        next.newAssetPaths !== s.newAssetPaths
      ) {
        set(next);
      }
      return known;
    },
  }));
}

export const useAssetStore = createAssetStore();
