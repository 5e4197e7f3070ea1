import { describe, expect, it } from 'vitest';
import { buildAutoRecoveryRecord, restoreAutoRecovery } from './autoRecovery';
import { createInitialDocumentState } from './documentState';
import { pageSetupFromPreset } from '../model/presets';
import { useDocumentStore } from './store';
import { page, panel } from '../model/testing/fixtures';
import { MemoryStorage, quotaExceeded } from '../model/testing/memoryStorage';
import {
  AUTO_RECOVERY_STORAGE_KEY,
  createWorkspaceStore,
  initialWorkspaceData,
  type AssetEntry,
  type AutoRecoveryRecord,
  type WorkspaceData,
} from './workspaceStore';

const entry = (relPath: string, extra: Partial<AssetEntry> = {}): AssetEntry => ({
  relPath,
  absPath: `/assets/${relPath}`,
  name: relPath.split('/').pop()!,
  folder: relPath.includes('/') ? relPath.slice(0, relPath.lastIndexOf('/')) : '',
  mtimeMs: 1,
  sizeBytes: 10,
  thumbDataUrl: 'thumb',
  ...extra,
});

const storeWith = (data: Partial<WorkspaceData> = {}, storage = new MemoryStorage()) => {
  const store = createWorkspaceStore(() => storage);
  store.setState(data);
  return { store, storage };
};

describe('workspace fields', () => {
  it('starts with the initial values', () => {
    const { store } = storeWith();
    const { projectName, activeVariantLocale, securityLevel, assetFilter, lastRecoveryAt } = store.getState();
    expect({ projectName, activeVariantLocale, securityLevel, assetFilter, lastRecoveryAt }).toEqual({
      projectName: 'Untitled Manga',
      activeVariantLocale: 'zh-TW',
      securityLevel: 'l1',
      assetFilter: 'all',
      lastRecoveryAt: null,
    });
  });

  it('clearAssetRoot keeps the variant folders', () => {
    const { store } = storeWith({
      assetRootDir: '/a',
      variantRoots: { ja: '/ja' },
      assets: [entry('x.png')],
      assetFilter: 'used',
      assetSearch: 'x',
      updatedAssetPaths: ['x.png'],
      newAssetPaths: ['y.png'],
    });
    store.getState().clearAssetRoot();
    const s = store.getState();
    expect([s.assetRootDir, s.assets, s.assetFilter, s.assetSearch, s.updatedAssetPaths, s.newAssetPaths, s.variantRoots]).toEqual([
      null, [], 'all', '', [], [], { ja: '/ja' },
    ]);
  });

  it('setAssets normalises paths; addBrowserAssets merges by path and sorts', () => {
    const { store } = storeWith();
    store.getState().setAssets([entry('b\\c.png'), entry('./a.png')]);
    expect(store.getState().assets.map((a) => a.relPath)).toEqual(['b/c.png', 'a.png']);
    store.getState().addBrowserAssets([entry('b//c.png', { sizeBytes: 99 }), entry('aa.png')]);
    expect(store.getState().assets.map((a) => [a.relPath, a.sizeBytes])).toEqual([
      ['a.png', 10],
      ['aa.png', 10],
      ['b/c.png', 99],
    ]);
  });

  it('setVariantRoot adds or replaces one language', () => {
    const { store } = storeWith({ variantRoots: { ja: '/old' } });
    store.getState().setVariantRoot('ja', '/new');
    store.getState().setVariantRoot('en', '/en');
    expect(store.getState().variantRoots).toEqual({ ja: '/new', en: '/en' });
  });
});

describe('asset change events', () => {
  const base = () => ({ assets: [entry('chars/hero.png'), entry('z.png')], updatedAssetPaths: [], newAssetPaths: [] });
  it.each([
    {
      name: 'modified for a path not in the list adds it, marked as updated',
      event: ['modified', 'bg/sky.png', '/abs/sky.png', 5, 'data:t'] as const,
      paths: ['bg/sky.png', 'chars/hero.png', 'z.png'],
      updated: ['bg/sky.png'],
      fresh: [],
    },
    {
      name: 'created for a new path marks it as new',
      event: ['created', 'new.png', '/abs/new.png', 5, null] as const,
      paths: ['chars/hero.png', 'new.png', 'z.png'],
      updated: [],
      fresh: ['new.png'],
    },
    {
      name: 'created for a path already listed marks it as updated, not new',
      event: ['created', 'z.png', '/abs/z.png', 5, ''] as const,
      paths: ['chars/hero.png', 'z.png'],
      updated: ['z.png'],
      fresh: [],
    },
    {
      name: 'a path with backslashes matches the stored entry',
      event: ['modified', 'chars\\hero.png', '/abs', 9, 'data:new'] as const,
      paths: ['chars/hero.png', 'z.png'],
      updated: ['chars/hero.png'],
      fresh: [],
    },
  ])('$name', ({ event, paths, updated, fresh }) => {
    const { store } = storeWith(base());
    const [kind, relPath, absPath, mtimeMs, thumb] = event;
    store.getState().markAssetChanged(kind, relPath, absPath, mtimeMs, thumb);
    const s = store.getState();
    expect(s.assets.map((a) => a.relPath)).toEqual(paths);
    expect(s.updatedAssetPaths).toEqual(updated);
    expect(s.newAssetPaths).toEqual(fresh);
  });

  it('a new entry takes its name and folder from the path; an existing one keeps its thumbnail when none is given', () => {
    const { store } = storeWith(base());
    store.getState().markAssetChanged('modified', 'bg/deep/sky.png', '/abs/sky.png', 5, null);
    expect(store.getState().assets[0]).toEqual({
      relPath: 'bg/deep/sky.png',
      absPath: '/abs/sky.png',
      name: 'sky.png',
      folder: 'bg/deep',
      mtimeMs: 5,
      sizeBytes: 0,
      thumbDataUrl: '',
    });
    store.getState().markAssetChanged('modified', 'z.png', '/abs', 42, '');
    expect(store.getState().assets.find((a) => a.relPath === 'z.png')).toMatchObject({ mtimeMs: 42, thumbDataUrl: 'thumb' });
    store.getState().markAssetChanged('modified', 'z.png', '/abs', 43, 'data:t2');
    expect(store.getState().updatedAssetPaths).toEqual(['bg/deep/sky.png', 'z.png']);
  });

  it('removed drops the entry and both marks', () => {
    const { store } = storeWith({ ...base(), updatedAssetPaths: ['z.png'], newAssetPaths: ['z.png', 'q.png'] });
    store.getState().markAssetChanged('removed', './z.png', '', 0, null);
    const s = store.getState();
    expect([s.assets.map((a) => a.relPath), s.updatedAssetPaths, s.newAssetPaths]).toEqual([['chars/hero.png'], [], ['q.png']]);
  });

  it('clearAssetUpdated normalises the path; clearAllUpdatedAssets empties both lists', () => {
    const { store } = storeWith({ updatedAssetPaths: ['a/b.png', 'c.png'], newAssetPaths: ['a/b.png'] });
    store.getState().clearAssetUpdated('a\\b.png');
    expect([store.getState().updatedAssetPaths, store.getState().newAssetPaths]).toEqual([['c.png'], []]);
    store.getState().clearAllUpdatedAssets();
    expect(store.getState().updatedAssetPaths).toEqual([]);
  });
});

describe('auto-recovery record', () => {
  const record = (extra: Partial<AutoRecoveryRecord> = {}): AutoRecoveryRecord => ({
    projectName: 'Night Shift',
    savedAt: 1234,
    activePageId: 'p2',
    pages: [page('p1', [panel('a', [0.1, 0.1, 0.2, 0.2])]), page('p2')],
    assetRootDir: '/art',
    defaultPageSetup: pageSetupFromPreset('a5'),
    defaultPageBackground: { color: '#111111', image: null },
    ...extra,
  });

  it('is built from the stores with its keys in order', () => {
    const doc = { ...createInitialDocumentState(), projectDefaultPageSetup: pageSetupFromPreset('a4') };
    const built = buildAutoRecoveryRecord(doc, { ...initialWorkspaceData(), assetRootDir: '/x' }, 99);
    expect(Object.keys(built)).toEqual([
      'projectName',
      'savedAt',
      'activePageId',
      'pages',
      'assetRootDir',
      'defaultPageSetup',
      'defaultPageBackground',
    ]);
    expect(built).toMatchObject({ projectName: 'Untitled Manga', savedAt: 99, activePageId: 'page-1', assetRootDir: '/x', defaultPageSetup: pageSetupFromPreset('a4') });
  });

  it('is written as JSON text under its key and read back', () => {
    const { store, storage } = storeWith();
    store.getState().writeAutoRecovery(record());
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBe(JSON.stringify(record()));
    expect(store.getState().lastRecoveryAt).toBe(1234);
    expect(store.getState().readAutoRecovery()).toEqual(record());
    store.getState().clearAutoRecovery();
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    expect(store.getState().lastRecoveryAt).toBeNull();
    expect(store.getState().readAutoRecovery()).toBeNull();
  });

  it('a failed write removes the older record instead of leaving it to be offered as current', () => {
    const { store, storage } = storeWith();
    store.getState().writeAutoRecovery(record({ savedAt: 1 }));
    storage.refuse = quotaExceeded();
    expect(() => store.getState().writeAutoRecovery(record({ savedAt: 2 }))).not.toThrow();
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    expect(store.getState().readAutoRecovery()).toBeNull();
    expect(store.getState().lastRecoveryAt).toBeNull();
  });

  it('without local storage nothing throws', () => {
    const store = createWorkspaceStore(() => undefined);
    expect(() => store.getState().writeAutoRecovery(record())).not.toThrow();
    expect(store.getState().readAutoRecovery()).toBeNull();
    expect(() => store.getState().clearAutoRecovery()).not.toThrow();
  });

  it.each([
    ['nothing stored', null],
    ['text that is not JSON', '{"pages":['],
    ['a JSON text that is not an object', '[1]'],
    ['an empty page list', JSON.stringify(record({ pages: [] }))],
    ['pages that are not a list', JSON.stringify({ ...record(), pages: {} })],
    ['a page without panels', JSON.stringify({ ...record(), pages: [{ ...page('p1'), panels: undefined }] })],
    ['a panel with text points', JSON.stringify(record({ pages: [page('p1', [{ ...panel('a', [0, 0, 1, 1]), points: ['0', 0, 1, 1, 0, 1] as never }])] }))],
    ['a page without its size', JSON.stringify({ ...record(), pages: [{ ...page('p1'), widthMm: null }] })],
    ['a time that is not a number', JSON.stringify({ ...record(), savedAt: 'yesterday' })],
    ['an active page id that is not text', JSON.stringify({ ...record(), activePageId: 3 })],
    ['a malformed default page setup', JSON.stringify({ ...record(), defaultPageSetup: { dpi: 300 } })],
  ])('reads as none: %s', (_name, text) => {
    const { store, storage } = storeWith();
    if (text !== null) storage.setItem(AUTO_RECOVERY_STORAGE_KEY, text);
    expect(store.getState().readAutoRecovery()).toBeNull();
  });

  it('a record of an older form without the project defaults still reads', () => {
    const { store, storage } = storeWith();
    const { defaultPageSetup: _s, defaultPageBackground: _b, ...older } = record();
    storage.setItem(AUTO_RECOVERY_STORAGE_KEY, JSON.stringify(older));
    expect(store.getState().readAutoRecovery()).toEqual(older);
  });

  it('restoring loads pages, active page and project defaults, binds the folder and marks dirty', () => {
    const { store } = storeWith();
    useDocumentStore.getState().resetProjectPages();
    expect(restoreAutoRecovery(record(), useDocumentStore.getState(), store.getState())).toBe(true);
    const doc = useDocumentStore.getState();
    expect(doc.pages).toEqual(record().pages);
    expect(doc.activePageId).toBe('p2');
    expect(doc.projectDefaultPageSetup).toEqual(pageSetupFromPreset('a5'));
    expect(doc.projectDefaultPageBackground).toEqual({ color: '#111111', image: null });
    expect(doc.past).toEqual([]);
    expect([store.getState().assetRootDir, store.getState().isDirty]).toEqual(['/art', true]);
  });

  it('restoring a record with malformed pages changes nothing', () => {
    const { store } = storeWith();
    useDocumentStore.getState().resetProjectPages();
    const before = useDocumentStore.getState().pages;
    const bad = { ...record(), pages: [{ id: 'p1' }] } as unknown as AutoRecoveryRecord;
    expect(restoreAutoRecovery(bad, useDocumentStore.getState(), store.getState())).toBe(false);
    expect(useDocumentStore.getState().pages).toBe(before);
    expect(store.getState().isDirty).toBe(false);
  });
});
