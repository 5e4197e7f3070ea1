import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { normalizeAssetPath } from '../model/assetPaths';
import { useProjectStore } from '../project/projectStore';
import {
  applyAssetChange,
  applyAssetChangeBatch,
  createAssetStore,
  type AssetData,
  type AssetEntry,
} from './assetStore';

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

const storeWith = (data: Partial<AssetData> = {}) => {
  const store = createAssetStore();
  store.setState(data);
  return { store };
};

describe('asset fields', () => {
  it('starts with the initial values', () => {
    const { store } = storeWith();
    expect(store.getState().assetFilter).toBe('all');
  });

  it('clearAssetRoot keeps the variant folders', () => {
    useProjectStore.setState({ variantRoots: { ja: '/ja' } });
    const { store } = storeWith({
      assetRootDir: '/a',
      assets: [entry('x.png')],
      assetFilter: 'used',
      assetSearch: 'x',
      updatedAssetPaths: ['x.png'],
      newAssetPaths: ['y.png'],
    });
    store.getState().clearAssetRoot();
    const s = store.getState();
    expect([
      s.assetRootDir,
      s.assets,
      s.assetFilter,
      s.assetSearch,
      s.updatedAssetPaths,
      s.newAssetPaths,
      useProjectStore.getState().variantRoots,
    ]).toEqual([null, [], 'all', '', [], [], { ja: '/ja' }]);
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
    expect(store.getState().assets.find((a) => a.relPath === 'z.png')).toMatchObject({
      mtimeMs: 42,
      thumbDataUrl: 'thumb',
    });
    store.getState().markAssetChanged('modified', 'z.png', '/abs', 43, 'data:t2');
    expect(store.getState().updatedAssetPaths).toEqual(['bg/deep/sky.png', 'z.png']);
  });

  it('removed drops the entry and both marks', () => {
    const { store } = storeWith({ ...base(), updatedAssetPaths: ['z.png'], newAssetPaths: ['z.png', 'q.png'] });
    store.getState().markAssetChanged('removed', './z.png', '', 0, null);
    const s = store.getState();
    expect([s.assets.map((a) => a.relPath), s.updatedAssetPaths, s.newAssetPaths]).toEqual([
      ['chars/hero.png'],
      [],
      ['q.png'],
    ]);
  });

  it('clearAssetUpdated normalises the path; clearAllUpdatedAssets empties both lists', () => {
    const { store } = storeWith({ updatedAssetPaths: ['a/b.png', 'c.png'], newAssetPaths: ['a/b.png'] });
    store.getState().clearAssetUpdated('a\\b.png');
    expect([store.getState().updatedAssetPaths, store.getState().newAssetPaths]).toEqual([['c.png'], []]);
    store.getState().clearAllUpdatedAssets();
    expect(store.getState().updatedAssetPaths).toEqual([]);
  });
});

describe('bindings', () => {
  it('a native bind replaces the list and clears the marks under a new binding; its watcher arms it', () => {
    const { store } = storeWith({ assets: [entry('old.png')], updatedAssetPaths: ['old.png'], newAssetPaths: ['x'] });
    const id = store.getState().bindNativeFolder('/shots', [entry('b\\c.png')]);
    let s = store.getState();
    expect([s.assetRootDir, s.assets.map((a) => a.relPath), s.updatedAssetPaths, s.newAssetPaths]).toEqual([
      '/shots',
      ['b/c.png'],
      [],
      [],
    ]);
    expect(s.binding).toEqual({ id, rootDir: '/shots', source: 'native', watching: false });
    store.getState().setBindingWatching(id);
    expect(store.getState().binding?.watching).toBe(true);

    // A later bind or import is another binding; arming the old one then changes nothing.
    const next = store.getState().beginBrowserImport('Shots');
    s = store.getState();
    expect(next).not.toBe(id);
    expect([s.assetRootDir, s.assets.length, s.binding]).toEqual([
      'Shots',
      1,
      { id: next, rootDir: 'Shots', source: 'browser', watching: false },
    ]);
    store.getState().setBindingWatching(id);
    expect(store.getState().binding?.watching).toBe(false);
    store.getState().clearAssetRoot();
    expect(store.getState().binding).toBeNull();
  });
});

describe('a burst of change events', () => {
  const kinds = ['created', 'modified', 'removed'] as const;
  const pathArb = fc.constantFrom(
    'a.png',
    'b.png',
    'B.png',
    'sub/a.png',
    'sub\\b.png',
    './c.png',
    'é.png',
    'e\u0301.png',
  );
  const changeArb = fc.record({
    kind: fc.constantFrom(...kinds),
    relPath: pathArb,
    absPath: fc.constant('/abs'),
    mtimeMs: fc.integer({ min: 0, max: 9 }),
    thumbDataUrl: fc.constantFrom(null, '', 'data:t1', 'data:t2'),
  });
  const stateArb = fc
    .uniqueArray(fc.constantFrom('a.png', 'b.png', 'sub/a.png', 'c.png', 'é.png', 'z.png'), { maxLength: 5 })
    .chain((paths) =>
      fc.record({
        assets: fc.constant(paths.map((p) => entry(p))),
        updatedAssetPaths: fc.subarray<string>(paths),
        newAssetPaths: fc.subarray<string>([...paths, 'gone.png']),
      }),
    );

  it('ends as the events applied one by one would, and tells which paths were listed before each', () => {
    fc.assert(
      fc.property(stateArb, fc.array(changeArb, { maxLength: 12 }), (state, changes) => {
        let sequential = state;
        const known: boolean[] = [];
        for (const c of changes) {
          known.push(sequential.assets.some((a) => a.relPath === normalizeAssetPath(c.relPath)));
          sequential = applyAssetChange(sequential, c.kind, c.relPath, c.absPath, c.mtimeMs, c.thumbDataUrl);
        }
        const batch = applyAssetChangeBatch(state, changes);
        expect(batch.next).toEqual(sequential);
        expect(batch.known).toEqual(known);
      }),
      { numRuns: 500 },
    );
  });

  it('is one store update for a thousand events', () => {
    const { store } = storeWith({ assets: Array.from({ length: 2000 }, (_, i) => entry(`f${i}.png`)) });
    let updates = 0;
    store.subscribe(() => updates++);
    const changes = Array.from({ length: 1000 }, (_, i) => ({
      kind: i % 3 === 0 ? ('removed' as const) : i % 3 === 1 ? ('modified' as const) : ('created' as const),
      relPath: `f${i * 2}.png`,
      absPath: '/abs',
      mtimeMs: 5,
    }));
    store.getState().applyAssetChanges(changes);
    expect(updates).toBe(1);
    expect(store.getState().assets).toHaveLength(2000 - 334);
    expect(store.getState().updatedAssetPaths).toHaveLength(666);
  });

  it('changes nothing, and notifies nobody, when no event touches the list', () => {
    const { store } = storeWith({ assets: [entry('a.png')] });
    let updates = 0;
    store.subscribe(() => updates++);
    store.getState().applyAssetChanges([{ kind: 'removed', relPath: 'none.png', absPath: '/abs', mtimeMs: 0 }]);
    expect(updates).toBe(0);
  });

  it('clears the marks of several paths at once, normalised', () => {
    const { store } = storeWith({
      updatedAssetPaths: ['a/b.png', 'c.png', 'd.png'],
      newAssetPaths: ['c.png', 'e.png'],
    });
    store.getState().clearAssetMarks(['a\\b.png', './c.png']);
    expect([store.getState().updatedAssetPaths, store.getState().newAssetPaths]).toEqual([['d.png'], ['e.png']]);
  });
});
