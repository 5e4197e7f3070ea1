import { describe, expect, it } from 'vitest';
import { page, panel, recoveryRecord } from '../model/testing/fixtures';
import { MemoryStorage, quotaExceeded } from '../model/testing/memoryStorage';
import {
  AUTO_RECOVERY_STORAGE_KEY,
  createProjectStore,
  PROTECTED_RECOVERY_MARKER_KEY,
  type ProjectData,
} from './projectStore';

const storeWith = (data: Partial<ProjectData> = {}, storage = new MemoryStorage()) => {
  const store = createProjectStore(() => storage);
  store.setState(data);
  return { store, storage };
};

describe('project fields', () => {
  it('starts with the initial values', () => {
    const { store } = storeWith();
    const { projectName, activeVariantLocale, securityLevel, lastRecoveryAt } = store.getState();
    expect({ projectName, activeVariantLocale, securityLevel, lastRecoveryAt }).toEqual({
      projectName: 'Untitled Manga',
      activeVariantLocale: 'zh-TW',
      securityLevel: 'l1',
      lastRecoveryAt: null,
    });
  });

  it('setVariantRoot adds or replaces one language', () => {
    const { store } = storeWith({ variantRoots: { ja: '/old' } });
    store.getState().setVariantRoot('ja', '/new');
    store.getState().setVariantRoot('en', '/en');
    expect(store.getState().variantRoots).toEqual({ ja: '/new', en: '/en' });
  });
});

describe('clean after a save', () => {
  it('a save marks the project clean only when nothing changed while it ran', () => {
    const { store } = storeWith();
    store.getState().setDirty(true);
    const before = store.getState().revision;
    expect(store.getState().markSavedAt(before)).toBe(true);
    expect(store.getState().isDirty).toBe(false);

    store.getState().setDirty(true);
    const started = store.getState().revision;
    store.getState().setDirty(true); // an edit while the save is written
    expect(store.getState().markSavedAt(started)).toBe(false);
    expect(store.getState().isDirty).toBe(true);
  });
});

describe('auto-recovery record', () => {
  it('is written as JSON text under its key and read back', () => {
    const { store, storage } = storeWith();
    store.getState().writeAutoRecovery(recoveryRecord());
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBe(JSON.stringify(recoveryRecord()));
    expect(store.getState().lastRecoveryAt).toBe(1234);
    expect(store.getState().readAutoRecovery()).toEqual(recoveryRecord());
    store.getState().clearAutoRecovery();
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    expect(store.getState().lastRecoveryAt).toBeNull();
    expect(store.getState().readAutoRecovery()).toBeNull();
  });

  it('a failed write removes the older record instead of leaving it to be offered as current', () => {
    const { store, storage } = storeWith();
    store.getState().writeAutoRecovery(recoveryRecord({ savedAt: 1 }));
    storage.refuse = quotaExceeded();
    expect(() => store.getState().writeAutoRecovery(recoveryRecord({ savedAt: 2 }))).not.toThrow();
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    expect(store.getState().readAutoRecovery()).toBeNull();
    expect(store.getState().lastRecoveryAt).toBeNull();
  });

  it('without local storage nothing throws', () => {
    const store = createProjectStore(() => undefined);
    expect(() => store.getState().writeAutoRecovery(recoveryRecord())).not.toThrow();
    expect(store.getState().readAutoRecovery()).toBeNull();
    expect(() => store.getState().clearAutoRecovery()).not.toThrow();
  });

  it.each([
    ['nothing stored', null],
    ['text that is not JSON', '{"pages":['],
    ['a JSON text that is not an object', '[1]'],
    ['an empty page list', JSON.stringify(recoveryRecord({ pages: [] }))],
    ['pages that are not a list', JSON.stringify({ ...recoveryRecord(), pages: {} })],
    ['a page without panels', JSON.stringify({ ...recoveryRecord(), pages: [{ ...page('p1'), panels: undefined }] })],
    [
      'a panel with text points',
      JSON.stringify(
        recoveryRecord({
          pages: [page('p1', [{ ...panel('a', [0, 0, 1, 1]), points: ['0', 0, 1, 1, 0, 1] as never }])],
        }),
      ),
    ],
    ['a page without its size', JSON.stringify({ ...recoveryRecord(), pages: [{ ...page('p1'), widthMm: null }] })],
    ['a time that is not a number', JSON.stringify({ ...recoveryRecord(), savedAt: 'yesterday' })],
    ['an active page id that is not text', JSON.stringify({ ...recoveryRecord(), activePageId: 3 })],
    ['a malformed default page setup', JSON.stringify({ ...recoveryRecord(), defaultPageSetup: { dpi: 300 } })],
  ])('reads as none: %s', (_name, text) => {
    const { store, storage } = storeWith();
    if (text !== null) storage.setItem(AUTO_RECOVERY_STORAGE_KEY, text);
    expect(store.getState().readAutoRecovery()).toBeNull();
  });

  it('a record of an older form without the project defaults still reads', () => {
    const { store, storage } = storeWith();
    const { defaultPageSetup: _s, defaultPageBackground: _b, ...older } = recoveryRecord();
    storage.setItem(AUTO_RECOVERY_STORAGE_KEY, JSON.stringify(older));
    expect(store.getState().readAutoRecovery()).toEqual(older);
  });
});

describe('protected-project marker', () => {
  it('holds only the time, reads back, and goes with the snapshot', () => {
    const { store, storage } = storeWith();
    store.getState().writeAutoRecovery(recoveryRecord());
    store.getState().writeProtectedRecoveryMarker(777);
    expect(JSON.parse(storage.getItem(PROTECTED_RECOVERY_MARKER_KEY)!)).toEqual({ protected: true, savedAt: 777 });
    expect(store.getState().readProtectedRecoveryMarker()).toEqual({ protected: true, savedAt: 777 });
    store.getState().clearAutoRecovery();
    expect([...storage.items.keys()]).toEqual([]);
    expect(store.getState().readProtectedRecoveryMarker()).toBeNull();
  });

  it.each([
    ['text that is not JSON', '{'],
    ['no protected flag', '{"savedAt":1}'],
    ['a time that is not a number', '{"protected":true,"savedAt":"now"}'],
    ['a list', '[true]'],
  ])('reads as none: %s', (_name, text) => {
    const { store, storage } = storeWith();
    storage.setItem(PROTECTED_RECOVERY_MARKER_KEY, text);
    expect(store.getState().readProtectedRecoveryMarker()).toBeNull();
  });

  it('a full or missing storage throws nothing', () => {
    const { store, storage } = storeWith();
    storage.refuse = quotaExceeded();
    expect(() => store.getState().writeProtectedRecoveryMarker(1)).not.toThrow();
    storage.failReads = true;
    expect(store.getState().readProtectedRecoveryMarker()).toBeNull();
    const none = createProjectStore(() => undefined);
    expect(() => none.getState().writeProtectedRecoveryMarker(1)).not.toThrow();
    expect(none.getState().readProtectedRecoveryMarker()).toBeNull();
  });
});
