// What belongs to the open project besides the document: name, file, dirty
// mark, security level, language variants, and the auto-recovery record in
// local storage. Nothing here is part of undo.
import { create } from 'zustand';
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
  writeAutoRecovery: (record: AutoRecoveryRecord) => void;
  readAutoRecovery: () => AutoRecoveryRecord | null;
  /** Removes the stored snapshot and the protected-project marker. */
  clearAutoRecovery: () => void;
  writeProtectedRecoveryMarker: (savedAt: number) => void;
  readProtectedRecoveryMarker: () => ProtectedRecoveryMarker | null;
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

export function createProjectStore(backend: () => Storage | undefined = browserStorage) {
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
      const storage = backend();
      for (const key of [AUTO_RECOVERY_STORAGE_KEY, PROTECTED_RECOVERY_MARKER_KEY]) {
        try {
          storage?.removeItem(key);
        } catch {
          // Swallowed: the record is treated as cleared.
        }
      }
      set({ lastRecoveryAt: null });
    },
    writeProtectedRecoveryMarker: (savedAt) => {
      const marker: ProtectedRecoveryMarker = { protected: true, savedAt };
      try {
        backend()?.setItem(PROTECTED_RECOVERY_MARKER_KEY, JSON.stringify(marker));
      } catch {
        // Storage full or unavailable: the next start simply says nothing.
      }
    },
    readProtectedRecoveryMarker: () => {
      try {
        return parseProtectedRecoveryMarker(backend()?.getItem(PROTECTED_RECOVERY_MARKER_KEY) ?? null);
      } catch {
        return null;
      }
    },
  }));
}

export const useProjectStore = createProjectStore();
