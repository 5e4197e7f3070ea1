// What belongs to the open project besides the document: name, file, dirty
// mark, security level, language variants, and the auto-recovery record (in
// files of the app's data folder through the core, in local storage without
// it). Nothing here is part of undo.
import { create } from 'zustand';
import { invoke as bridgeInvoke, isCoreAvailable, stringifyInParts, type JsonInParts } from '../bridge';
import type { AutoRecoveryRecord } from '../model/records';
import { areWellFormedPages, isWellFormedBackground, isWellFormedPageSetup } from '../model/recordChecks';

export type SecurityLevel = 'l1' | 'l2' | 'l3';
export type VariantLocale = 'ja' | 'zh-TW' | 'en';

export const AUTO_RECOVERY_STORAGE_KEY = 'brindlex-autorecovery-v1';
// Kept instead of a snapshot while a password- or key-protected project is
// dirty: a plaintext copy of it must not sit in local storage.
export const PROTECTED_RECOVERY_MARKER_KEY = 'brindlex-autorecovery-protected-v1';
export const DEFAULT_PROJECT_NAME = 'Untitled Manga';

export interface ProjectData {
  projectName: string;
  projectFilePath: string | null;
  isDirty: boolean;
  securityLevel: SecurityLevel;
  /** Whether the project's file was saved as (or opened from) an archive; quick save keeps it one. */
  isArchive: boolean;
  variantRoots: Partial<Record<VariantLocale, string>>;
  activeVariantLocale: VariantLocale;
  lastRecoveryAt: number | null;
  /** Counts the changes marked dirty; a save compares it to know whether the project changed while it ran. */
  revision: number;
}

export interface ProjectActions {
  setProjectMeta: (patch: Partial<ProjectData>) => void;
  setDirty: (dirty: boolean) => void;
  /** Marks the project clean when nothing was changed since `revision` was read (true then). */
  markSavedAt: (revision: number) => boolean;
  setVariantRoot: (locale: VariantLocale, dir: string) => void;
  setActiveVariantLocale: (locale: VariantLocale) => void;
  /** Never rejects: a failed write leaves `lastRecoveryAt` unset. */
  writeAutoRecovery: (record: AutoRecoveryRecord) => Promise<void>;
  readAutoRecovery: () => Promise<AutoRecoveryRecord | null>;
  /** Removes the stored snapshot and the protected-project marker; never rejects. */
  clearAutoRecovery: () => Promise<void>;
  writeProtectedRecoveryMarker: (savedAt: number) => Promise<void>;
  readProtectedRecoveryMarker: () => Promise<ProtectedRecoveryMarker | null>;
}

export type ProjectStore = ProjectData & ProjectActions;

/** Only that a protected project had unsaved changes, and when: no name, no pages. */
export interface ProtectedRecoveryMarker {
  protected: true;
  savedAt: number;
}

export function initialProjectData(): ProjectData {
  return {
    projectName: DEFAULT_PROJECT_NAME,
    projectFilePath: null,
    isDirty: false,
    securityLevel: 'l1',
    isArchive: false,
    variantRoots: {},
    activeVariantLocale: 'zh-TW',
    lastRecoveryAt: null,
    revision: 0,
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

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

export function parseProtectedRecoveryMarker(text: string | null): ProtectedRecoveryMarker | null {
  if (text == null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (!isObject(value) || value.protected !== true) return null;
    if (typeof value.savedAt !== 'number' || !Number.isFinite(value.savedAt)) return null;
    return { protected: true, savedAt: value.savedAt };
  } catch {
    return null;
  }
}

function browserStorage(): Storage | undefined {
  return typeof localStorage === 'undefined' ? undefined : localStorage;
}

export type RecoveryItem = 'snapshot' | 'marker';

/** Where the record and the marker are kept, as texts. */
export interface RecoveryBackend {
  /** `text` is JSON, whole or in parts (a snapshot's pictures apart, for the core). */
  write(item: RecoveryItem, text: string | JsonInParts): Promise<void>;
  read(item: RecoveryItem): Promise<string | null>;
  /** Removes both. */
  clear(): Promise<void>;
}

const STORAGE_KEYS: Record<RecoveryItem, string> = {
  snapshot: AUTO_RECOVERY_STORAGE_KEY,
  marker: PROTECTED_RECOVERY_MARKER_KEY,
};

/** Local storage: the browser build's only choice (its quota is about 5 MB). */
function localStorageRecovery(storage: () => Storage | undefined = browserStorage): RecoveryBackend {
  const store = () => {
    const s = storage();
    if (!s) throw new Error('local storage unavailable');
    return s;
  };
  return {
    write: async (item, text) => store().setItem(STORAGE_KEYS[item], typeof text === 'string' ? text : text.toJSON()),
    read: async (item) => store().getItem(STORAGE_KEYS[item]),
    clear: async () => {
      const s = storage();
      for (const key of Object.values(STORAGE_KEYS)) {
        try {
          s?.removeItem(key);
        } catch {
          // Swallowed: the record is treated as cleared.
        }
      }
    },
  };
}

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

/**
 * Files of the app's data folder, through the core. A record an older version
 * left in local storage is taken over once: read when no file holds one,
 * written to its file and then removed.
 */
function coreRecovery(
  invoke: Invoke = bridgeInvoke,
  storage: () => Storage | undefined = browserStorage,
): RecoveryBackend {
  const commands: Record<RecoveryItem, { write: string; read: string }> = {
    snapshot: { write: 'write_recovery_snapshot', read: 'read_recovery_snapshot' },
    marker: { write: 'write_recovery_marker', read: 'read_recovery_marker' },
  };
  const write = async (item: RecoveryItem, text: string | JsonInParts) => {
    await invoke(commands[item].write, { text });
  };
  const forgetOld = () => {
    for (const key of Object.values(STORAGE_KEYS)) {
      try {
        storage()?.removeItem(key);
      } catch {
        // Nothing left to take over.
      }
    }
  };
  return {
    write,
    read: async (item) => {
      const text = await invoke(commands[item].read);
      if (typeof text === 'string') return text;
      let old: string | null = null;
      try {
        old = storage()?.getItem(STORAGE_KEYS[item]) ?? null;
      } catch {
        return null;
      }
      if (old === null) return null;
      try {
        await write(item, old);
        storage()?.removeItem(STORAGE_KEYS[item]);
      } catch {
        // Kept where it was, to be taken over at the next start.
      }
      return old;
    },
    clear: async () => {
      forgetOld();
      await invoke('clear_recovery_snapshot');
    },
  };
}

/**
 * The store keeps its record in the core's files when the core is there and
 * in `storage` otherwise, chosen at each call (`storage` is also where an older
 * record is taken over from).
 */
export function createProjectStore(
  storage: () => Storage | undefined = browserStorage,
  core: () => boolean = isCoreAvailable,
  invoke: Invoke = bridgeInvoke,
) {
  const backend = () => (core() ? coreRecovery(invoke, storage) : localStorageRecovery(storage));
  // Counts clears: a write still running when one comes must not record its time after it.
  let clears = 0;
  return create<ProjectStore>()((set, get) => ({
    ...initialProjectData(),
    setProjectMeta: (patch) => set({ ...patch }),
    setDirty: (isDirty) => set((s) => (isDirty ? { isDirty, revision: s.revision + 1 } : { isDirty })),
    markSavedAt: (revision) => {
      if (get().revision !== revision) return false;
      set({ isDirty: false });
      return true;
    },
    setVariantRoot: (locale, dir) => set((s) => ({ variantRoots: { ...s.variantRoots, [locale]: dir } })),
    setActiveVariantLocale: (activeVariantLocale) => set({ activeVariantLocale }),
    writeAutoRecovery: async (record) => {
      const started = clears;
      try {
        await backend().write('snapshot', stringifyInParts(record));
      } catch {
        // The older snapshot no longer matches the document; offering it later
        // as current would bring back stale work, so it goes.
        await backend()
          .clear()
          .catch(() => {});
        if (get().lastRecoveryAt !== null) set({ lastRecoveryAt: null });
        return;
      }
      if (started === clears) set({ lastRecoveryAt: record.savedAt });
    },
    readAutoRecovery: async () => {
      try {
        return parseAutoRecoveryText(await backend().read('snapshot'));
      } catch {
        return null;
      }
    },
    clearAutoRecovery: async () => {
      clears++;
      set({ lastRecoveryAt: null });
      await backend()
        .clear()
        .catch(() => {
          // Swallowed: the record is treated as cleared.
        });
    },
    writeProtectedRecoveryMarker: async (savedAt) => {
      const marker: ProtectedRecoveryMarker = { protected: true, savedAt };
      try {
        await backend().write('marker', JSON.stringify(marker));
      } catch {
        // Storage full or unavailable: the next start simply says nothing.
      }
    },
    readProtectedRecoveryMarker: async () => {
      try {
        return parseProtectedRecoveryMarker(await backend().read('marker'));
      } catch {
        return null;
      }
    },
  }));
}

export const useProjectStore = createProjectStore();
