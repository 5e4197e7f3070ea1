import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { buildAssetUsageIndex, findAssetUses, type AssetUsageIndex, type AssetUse } from '../model/assetPaths';
import type { AssetEntry, AssetFilter } from './assetStore';
import { folderEntry } from './testing/fakeDeps';
import {
  ALL_FOLDERS,
  assetListView,
  effectiveFolderChip,
  folderChips,
  showsUsageSummary,
  usageChip,
  usageLookup,
} from './assetView';

const entry = (relPath: string): AssetEntry => folderEntry(relPath, { thumbDataUrl: '' });

const use = (pageIndex: number, panelIndex: number): AssetUse => ({
  pageId: `p${pageIndex}`,
  pageIndex,
  panelId: `k${pageIndex}-${panelIndex}`,
  panelIndex,
  label: `P${pageIndex + 1}-${panelIndex + 1}`,
});

describe('filter counts and the shown list', () => {
  const paths = [
    'a.png',
    'ch01/Page_CH01.png',
    'ch01/b.png',
    'ch01/sub/c.png',
    'ch02/d.png',
    '背景/夕焼け.png',
    '角色/主角.png',
    'Café/menu.png',
  ];
  const assets = paths.map(entry);
  const lowerPaths = paths.map((p) => p.toLowerCase());
  // Used: ch01/b.png (twice) and the Chinese hero; updated: ch01/sub/c.png and 夕焼け.
  const uses = paths.map((p) =>
    p === 'ch01/b.png' ? [use(0, 0), use(0, 1)] : p === '角色/主角.png' ? [use(1, 0)] : [],
  );
  const updatedPaths = new Set(['ch01/sub/c.png', '背景/夕焼け.png']);
  const view = (folderChip: string, search: string, filter: AssetFilter) =>
    assetListView({ assets, uses, lowerPaths, folderChip, search, filter, updatedPaths });
  const shownPaths = (r: { shown: number[] }) => r.shown.map((i) => paths[i]);

  it.each([
    {
      name: 'everything',
      chip: ALL_FOLDERS,
      search: '',
      counts: { all: 8, unused: 6, used: 2, updated: 2 },
    },
    {
      name: 'search in any case, trimmed',
      chip: ALL_FOLDERS,
      search: '  CH01 ',
      counts: { all: 3, unused: 2, used: 1, updated: 1 },
    },
    {
      name: 'a chip shows only its own folder, not its subfolders',
      chip: 'ch01',
      search: '',
      counts: { all: 2, unused: 1, used: 1, updated: 0 },
    },
    {
      name: 'chip and search together',
      chip: 'ch01',
      search: 'page',
      counts: { all: 1, unused: 1, used: 0, updated: 0 },
    },
    { name: 'a Japanese name', chip: ALL_FOLDERS, search: '夕焼', counts: { all: 1, unused: 1, used: 0, updated: 1 } },
    { name: 'a Chinese folder', chip: ALL_FOLDERS, search: '角色', counts: { all: 1, unused: 0, used: 1, updated: 0 } },
    {
      name: 'a decomposed accent finds the composed name',
      chip: ALL_FOLDERS,
      search: 'cafe\u0301',
      counts: { all: 1, unused: 1, used: 0, updated: 0 },
    },
    { name: 'nothing matches', chip: ALL_FOLDERS, search: 'zzz', counts: { all: 0, unused: 0, used: 0, updated: 0 } },
  ])('$name', ({ chip, search, counts }) => {
    // The counts follow the chip and the search, never the tab.
    for (const filter of ['all', 'unused', 'used', 'updated'] as const) {
      expect(view(chip, search, filter).counts).toEqual(counts);
    }
    expect(view(chip, search, 'all').shown).toHaveLength(counts.all);
  });

  it.each([
    ['all', paths],
    ['used', ['ch01/b.png', '角色/主角.png']],
    ['unused', ['a.png', 'ch01/Page_CH01.png', 'ch01/sub/c.png', 'ch02/d.png', '背景/夕焼け.png', 'Café/menu.png']],
    ['updated', ['ch01/sub/c.png', '背景/夕焼け.png']],
  ] as const)('the %s tab shows its entries in list order', (filter, expected) => {
    expect(shownPaths(view(ALL_FOLDERS, '', filter))).toEqual(expected);
  });
});

describe('folder chips', () => {
  it('lists distinct non-empty folders in UTF-16 code-unit order', () => {
    const assets = ['z/1.png', 'B/1.png', 'a/1.png', 'top.png', 'a/2.png', '漫画/1.png', 'あ/1.png', 'a/b/1.png'].map(
      entry,
    );
    expect(folderChips(assets)).toEqual(['B', 'a', 'a/b', 'z', 'あ', '漫画']);
  });

  it.each([
    [ALL_FOLDERS, ['ch01'], ALL_FOLDERS],
    ['ch01', ['ch01', 'ch02'], 'ch01'],
    // Its last picture went: the chip is gone, so all folders show again.
    ['ch01', ['ch02'], ALL_FOLDERS],
    ['ch01', [], ALL_FOLDERS],
  ])('chosen %s among %j shows %s', (chosen, folders, expected) => {
    expect(effectiveFolderChip(chosen, folders)).toBe(expected);
  });
});

describe('usage chips and the summary', () => {
  it.each([
    [[], null],
    [[use(0, 1)], { label: 'P1-2', title: 'P1-2' }],
    [[use(0, 1), use(2, 0), use(3, 3)], { label: 'P1-2 ×3', title: 'P1-2, P3-1, P4-4' }],
  ])('%j', (uses, expected) => {
    expect(usageChip(uses)).toEqual(expected);
  });

  it.each([
    [3, 2, 1, true],
    [3, 2, 2, false], // every picture is one listed asset
    [3, 0, 0, false], // no panel has a picture
    [0, 2, 0, false], // no assets listed
  ])('assets %i, imaged panels %i, used assets %i: shown %s', (assets, imaged, used, shown) => {
    expect(showsUsageSummary(assets, imaged, used)).toBe(shown);
  });
});

describe('usageLookup answers as findAssetUses does', () => {
  const pageWith = (id: string, pictures: ({ assetRelPath?: string; name: string } | null)[]) => ({
    id,
    panels: pictures.map((p, i) => ({
      id: `${id}-k${i}`,
      image: p ? { src: 's', naturalWidth: 1, naturalHeight: 1, ...p } : null,
    })),
  });

  it.each([
    [
      'the exact key first, then the others in index order',
      { relPath: 'sub/x.png', name: 'x.png' },
      ['b-k0', 'a-k0', 'a-k1', 'b-k1'],
    ],
    ['bare names match in any folder', { relPath: 'deep/X.PNG', name: 'X.PNG' }, ['a-k1', 'b-k1']],
    ['a key with a folder is never matched by name', { relPath: 'other/x.png', name: 'x.png' }, ['a-k1', 'b-k1']],
    ['nothing', { relPath: 'none.png', name: 'none.png' }, []],
  ])('%s', (_name, asset, panels) => {
    const pages = [
      pageWith('a', [{ assetRelPath: 'SUB/X.png', name: 'x.png' }, { name: 'x.png' }]),
      pageWith('b', [{ assetRelPath: 'sub/x.png', name: 'x.png' }, { name: 'X.png' }]),
    ];
    const index = buildAssetUsageIndex(pages as never);
    const got = usageLookup(index)(asset).map((u) => u.panelId);
    expect(got).toEqual(panels);
    expect(got).toEqual(findAssetUses(index, asset).map((u) => u.panelId));
  });

  it('matches findAssetUses on random indexes', () => {
    const key = fc.constantFrom('a.png', 'A.PNG', 'x/a.png', 'X/A.png', 'b.png', 'x/b.png', 'c.png');
    const useArb = fc.record({ page: fc.integer({ min: 0, max: 3 }), panel: fc.integer({ min: 0, max: 3 }) });
    fc.assert(
      fc.property(fc.array(fc.tuple(key, useArb), { maxLength: 12 }), key, key, (adds, relPath, name) => {
        const index: AssetUsageIndex = new Map();
        for (const [k, u] of adds) {
          const list = index.get(k) ?? [];
          if (!list.some((x) => x.pageIndex === u.page && x.panelIndex === u.panel)) list.push(use(u.page, u.panel));
          index.set(k, list);
        }
        expect(usageLookup(index)({ relPath, name })).toEqual(findAssetUses(index, { relPath, name }));
      }),
    );
  });
});
