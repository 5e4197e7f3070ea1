import { create } from 'zustand';
import { persist, type PersistStorage, type StorageValue } from 'zustand/middleware';
import { nextIdStamp } from '../../model/ids';
import type { Page } from '../../model/records';
import { stencilFromPage } from './convert';
import type { Stencil, StencilPanel } from './types';

export const STENCILS_STORAGE_KEY = 'brindlex-stencils-v1';
const STENCILS_VERSION = 0;

export interface StencilStoreState {
  customStencils: Stencil[];
  saveStencilFromPage: (name: string, page: Page) => Stencil | null;
  deleteStencil: (id: string) => void;
  renameStencil: (id: string, name: string) => void;
}

type PersistedStencils = Pick<StencilStoreState, 'customStencils'>;

const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function isStencilPanel(v: unknown): v is StencilPanel {
  return (
    isObject(v) &&
    Array.isArray(v.points) &&
    v.points.every(isFiniteNumber) &&
    isFiniteNumber(v.rotation) &&
    isFiniteNumber(v.strokeWidth) &&
    typeof v.strokeColor === 'string' &&
    typeof v.fillColor === 'string'
  );
}

function isStencil(v: unknown): v is Stencil {
  return (
    isObject(v) &&
    typeof v.id === 'string' &&
    typeof v.name === 'string' &&
    typeof v.builtIn === 'boolean' &&
    isFiniteNumber(v.createdAt) &&
    Array.isArray(v.panels) &&
    v.panels.every(isStencilPanel)
  );
}

/** The stored list when every entry is a well-formed stencil; anything else is refused whole. */
export function validStoredStencils(state: unknown): Stencil[] | null {
  if (!isObject(state) || !Array.isArray(state.customStencils)) return null;
  return state.customStencils.every(isStencil) ? state.customStencils : null;
}

/**
 * Storage of the stencil list: a stored value of another version or one that
 * is not JSON reads as nothing stored, and a failed write (storage full) is
 * swallowed so saving a stencil never throws.
 */
function stencilStorage(backend: () => Storage | undefined): PersistStorage<PersistedStencils> {
  return {
    getItem(name) {
      try {
        const text = backend()?.getItem(name);
        if (text == null) return null;
        const value: unknown = JSON.parse(text);
        if (!isObject(value) || value.version !== STENCILS_VERSION) return null;
        return value as unknown as StorageValue<PersistedStencils>;
      } catch {
        return null;
      }
    },
    setItem(name, value) {
      try {
        backend()?.setItem(name, JSON.stringify(value));
      } catch {
        // The list stays in memory; the next change tries again.
      }
    },
    removeItem(name) {
      try {
        backend()?.removeItem(name);
      } catch {
        // Nothing to do: storage unavailable.
      }
    },
  };
}

function browserStorage(): Storage | undefined {
  return typeof localStorage === 'undefined' ? undefined : localStorage;
}

export function createStencilStore(backend: () => Storage | undefined = browserStorage) {
  return create<StencilStoreState>()(
    persist(
      (set) => ({
        customStencils: [],
        saveStencilFromPage: (name, page) => {
          const stencil = stencilFromPage(name, page, nextIdStamp());
          if (!stencil) return null;
          set((s) => ({ customStencils: [stencil, ...s.customStencils] }));
          return stencil;
        },
        deleteStencil: (id) => set((s) => ({ customStencils: s.customStencils.filter((st) => st.id !== id) })),
        renameStencil: (id, name) => {
          const trimmed = name.trim();
          if (trimmed === '') return;
          set((s) => ({
            customStencils: s.customStencils.map((st) => (st.id === id ? { ...st, name: trimmed } : st)),
          }));
        },
      }),
      {
        name: STENCILS_STORAGE_KEY,
        version: STENCILS_VERSION,
        storage: stencilStorage(backend),
        partialize: (s) => ({ customStencils: s.customStencils }),
        // Only the list is taken from storage, and only when it is well formed.
        merge: (persisted, current) => {
          const list = validStoredStencils(persisted);
          return list ? { ...current, customStencils: list } : current;
        },
      },
    ),
  );
}

export const useStencilStore = createStencilStore();
