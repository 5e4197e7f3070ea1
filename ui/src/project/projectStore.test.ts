import { describe, expect, it } from 'vitest';
import { page, panel, recoveryRecord } from '../model/testing/fixtures';
import { MemoryStorage, quotaExceeded } from '../model/testing/memoryStorage';
import {
  AUTO_RECOVERY_STORAGE_KEY,
  createProjectStore,
  PROTECTED_RECOVERY_MARKER_KEY,
  type ProjectData,
} from './projectStore';

const noCore = () => false;

const storeWith = (data: Partial<ProjectData> = {}, storage = new MemoryStorage()) => {
  const store = createProjectStore(() => storage, noCore);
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
  it('is written as JSON text under its key and read back', async () => {
    const { store, storage } = storeWith();
    await store.getState().writeAutoRecovery(recoveryRecord());
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBe(JSON.stringify(recoveryRecord()));
    expect(store.getState().lastRecoveryAt).toBe(1234);
    expect(await store.getState().readAutoRecovery()).toEqual(recoveryRecord());
    await store.getState().clearAutoRecovery();
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    expect(store.getState().lastRecoveryAt).toBeNull();
    expect(await store.getState().readAutoRecovery()).toBeNull();
  });

  it('a failed write removes the older record instead of leaving it to be offered as current', async () => {
    const { store, storage } = storeWith();
    await store.getState().writeAutoRecovery(recoveryRecord({ savedAt: 1 }));
    storage.refuse = quotaExceeded();
    await expect(store.getState().writeAutoRecovery(recoveryRecord({ savedAt: 2 }))).resolves.toBeUndefined();
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    expect(await store.getState().readAutoRecovery()).toBeNull();
    expect(store.getState().lastRecoveryAt).toBeNull();
  });

  it('without local storage nothing rejects', async () => {
    const store = createProjectStore(() => undefined, noCore);
    await expect(store.getState().writeAutoRecovery(recoveryRecord())).resolves.toBeUndefined();
    expect(await store.getState().readAutoRecovery()).toBeNull();
    await expect(store.getState().clearAutoRecovery()).resolves.toBeUndefined();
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
  ])('reads as none: %s', async (_name, text) => {
    const { store, storage } = storeWith();
    if (text !== null) storage.setItem(AUTO_RECOVERY_STORAGE_KEY, text);
    expect(await store.getState().readAutoRecovery()).toBeNull();
    // The same rules for the text the core answers.
    const core = fakeRecoveryCore();
    if (text !== null) core.files.set('snapshot', text);
    expect(await core.store.getState().readAutoRecovery()).toBeNull();
  });

  it('a record of an older form without the project defaults still reads', async () => {
    const { store, storage } = storeWith();
    const { defaultPageSetup: _s, defaultPageBackground: _b, ...older } = recoveryRecord();
    storage.setItem(AUTO_RECOVERY_STORAGE_KEY, JSON.stringify(older));
    expect(await store.getState().readAutoRecovery()).toEqual(older);
  });
});

describe('protected-project marker', () => {
  it('holds only the time, reads back, and goes with the snapshot', async () => {
    const { store, storage } = storeWith();
    await store.getState().writeAutoRecovery(recoveryRecord());
    await store.getState().writeProtectedRecoveryMarker(777);
    expect(JSON.parse(storage.getItem(PROTECTED_RECOVERY_MARKER_KEY)!)).toEqual({ protected: true, savedAt: 777 });
    expect(await store.getState().readProtectedRecoveryMarker()).toEqual({ protected: true, savedAt: 777 });
    await store.getState().clearAutoRecovery();
    expect([...storage.items.keys()]).toEqual([]);
    expect(await store.getState().readProtectedRecoveryMarker()).toBeNull();
  });

  it.each([
    ['text that is not JSON', '{'],
    ['no protected flag', '{"savedAt":1}'],
    ['a time that is not a number', '{"protected":true,"savedAt":"now"}'],
    ['a list', '[true]'],
  ])('reads as none: %s', async (_name, text) => {
    const { store, storage } = storeWith();
    storage.setItem(PROTECTED_RECOVERY_MARKER_KEY, text);
    expect(await store.getState().readProtectedRecoveryMarker()).toBeNull();
  });

  it('a full or missing storage rejects nothing', async () => {
    const { store, storage } = storeWith();
    storage.refuse = quotaExceeded();
    await expect(store.getState().writeProtectedRecoveryMarker(1)).resolves.toBeUndefined();
    storage.failReads = true;
    expect(await store.getState().readProtectedRecoveryMarker()).toBeNull();
    const none = createProjectStore(() => undefined, noCore);
    await expect(none.getState().writeProtectedRecoveryMarker(1)).resolves.toBeUndefined();
    expect(await none.getState().readProtectedRecoveryMarker()).toBeNull();
  });
});

/** A core holding the two recovery files in memory, and a store over it; `fail` names commands that are refused. */
function fakeRecoveryCore(storage = new MemoryStorage(), fail: Set<string> = new Set()) {
  const files = new Map<string, string>();
  const calls: string[] = [];
  const invoke = async (name: string, sent: Record<string, unknown> = {}) => {
    calls.push(name);
    if (fail.has(name)) throw 'Auto-recovery write failed: No space left on device';
    // As the core receives them: a text in parts arrives as one string.
    const args = JSON.parse(JSON.stringify(sent)) as { text?: string };
    switch (name) {
      case 'write_recovery_snapshot':
        return void files.set('snapshot', args.text as string);
      case 'write_recovery_marker':
        return void files.set('marker', args.text as string);
      case 'read_recovery_snapshot':
        return files.get('snapshot') ?? null;
      case 'read_recovery_marker':
        return files.get('marker') ?? null;
      case 'clear_recovery_snapshot':
        return void files.clear();
    }
    throw `unknown command ${name}`;
  };
  const store = createProjectStore(
    () => storage,
    () => true,
    invoke,
  );
  return { files, calls, storage, store };
}

describe('with the core the record is kept in its files', () => {
  it('writes, reads and clears through the commands, leaving local storage alone', async () => {
    const { files, storage, store } = fakeRecoveryCore();
    await store.getState().writeAutoRecovery(recoveryRecord());
    await store.getState().writeProtectedRecoveryMarker(777);
    expect(files.get('snapshot')).toBe(JSON.stringify(recoveryRecord()));
    expect(storage.writes).toBe(0);
    expect(store.getState().lastRecoveryAt).toBe(1234);
    expect(await store.getState().readAutoRecovery()).toEqual(recoveryRecord());
    expect(await store.getState().readProtectedRecoveryMarker()).toEqual({ protected: true, savedAt: 777 });
    await store.getState().clearAutoRecovery();
    expect(files.size).toBe(0);
    expect(await store.getState().readAutoRecovery()).toBeNull();
  });

  it('a record far over the local-storage quota is kept', async () => {
    const big = recoveryRecord({ projectName: 'x'.repeat(6 * 1024 * 1024) });
    const { store } = fakeRecoveryCore(Object.assign(new MemoryStorage(), { refuse: quotaExceeded() }));
    await store.getState().writeAutoRecovery(big);
    expect(store.getState().lastRecoveryAt).toBe(1234);
    expect((await store.getState().readAutoRecovery())?.projectName.length).toBe(6 * 1024 * 1024);
  });

  it('a failed write leaves no older snapshot and no time of one', async () => {
    const fail = new Set<string>();
    const { files, store } = fakeRecoveryCore(new MemoryStorage(), fail);
    await store.getState().writeAutoRecovery(recoveryRecord({ savedAt: 1 }));
    fail.add('write_recovery_snapshot');
    await expect(store.getState().writeAutoRecovery(recoveryRecord({ savedAt: 2 }))).resolves.toBeUndefined();
    expect(files.has('snapshot')).toBe(false);
    expect(store.getState().lastRecoveryAt).toBeNull();
  });

  it('a write still running when the record is cleared does not record its time', async () => {
    const { store } = fakeRecoveryCore();
    const writing = store.getState().writeAutoRecovery(recoveryRecord({ savedAt: 5 }));
    const clearing = store.getState().clearAutoRecovery();
    await Promise.all([writing, clearing]);
    expect(store.getState().lastRecoveryAt).toBeNull();
  });

  it('a record an older version left in local storage is taken over once', async () => {
    const old = new MemoryStorage({
      [AUTO_RECOVERY_STORAGE_KEY]: JSON.stringify(recoveryRecord()),
      [PROTECTED_RECOVERY_MARKER_KEY]: '{"protected":true,"savedAt":9}',
    });
    const { files, storage, store } = fakeRecoveryCore(old);
    expect(await store.getState().readAutoRecovery()).toEqual(recoveryRecord());
    expect(files.get('snapshot')).toBe(JSON.stringify(recoveryRecord()));
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    expect(await store.getState().readProtectedRecoveryMarker()).toEqual({ protected: true, savedAt: 9 });
    expect([...storage.items.keys()]).toEqual([]);
    // A file record wins over what local storage holds.
    storage.setItem(AUTO_RECOVERY_STORAGE_KEY, JSON.stringify(recoveryRecord({ projectName: 'stale' })));
    expect((await store.getState().readAutoRecovery())?.projectName).toBe(recoveryRecord().projectName);
    await store.getState().clearAutoRecovery();
    expect([...storage.items.keys()]).toEqual([]);
  });

  it('an older record whose file cannot be written stays in local storage for the next start', async () => {
    const old = new MemoryStorage({ [AUTO_RECOVERY_STORAGE_KEY]: JSON.stringify(recoveryRecord()) });
    const { store } = fakeRecoveryCore(old, new Set(['write_recovery_snapshot']));
    expect(await store.getState().readAutoRecovery()).toEqual(recoveryRecord());
    expect(old.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBe(JSON.stringify(recoveryRecord()));
  });

  it('a refused read or clear rejects nothing', async () => {
    const { store } = fakeRecoveryCore(
      new MemoryStorage(),
      new Set(['read_recovery_snapshot', 'read_recovery_marker', 'clear_recovery_snapshot']),
    );
    expect(await store.getState().readAutoRecovery()).toBeNull();
    expect(await store.getState().readProtectedRecoveryMarker()).toBeNull();
    await expect(store.getState().clearAutoRecovery()).resolves.toBeUndefined();
  });
});
