import { describe, expect, it, vi } from 'vitest';
import {
  assignAssetToPanel,
  bindAssetFolder,
  bindDroppedPaths,
  bindVariantFolder,
  bindVariantFromInput,
  chooseAssetFolder,
  jumpToFirstUse,
  readBrowserAssetFolder,
  selectVariantLocale,
  unbindAssetFolder,
} from './assetOperations';
import type { PickedFile } from './browserImport';
import { fakeDeps, folderEntry, full, pageOf } from './testing/fakeDeps';

const scanOf = (root: string, paths: string[]) => paths.map((p) => folderEntry(p, { absPath: `${root}/${p}` }));

describe('binding a folder', () => {
  it('lists the scan, clears the marks and watches the folder', async () => {
    const f = fakeDeps({
      handlers: { scan_asset_folder: () => scanOf('/shots', ['a.png', 'ch01/b.png']), start_asset_watcher: () => null },
    });
    f.assets.setState({ updatedAssetPaths: ['x.png'], newAssetPaths: ['y.png'] });
    const busy: boolean[] = [];
    expect(await bindAssetFolder(f.deps, '/shots', (on) => busy.push(on))).toBe(true);
    const s = f.assets.getState();
    expect([s.assetRootDir, s.assets.map((a) => a.relPath), s.updatedAssetPaths, s.newAssetPaths]).toEqual([
      '/shots',
      ['a.png', 'ch01/b.png'],
      [],
      [],
    ]);
    expect(s.binding).toMatchObject({ rootDir: '/shots', source: 'native', watching: true });
    expect(f.called('scan_asset_folder')).toEqual([{ rootDir: '/shots' }]);
    expect(f.called('start_asset_watcher')).toEqual([{ rootDir: '/shots' }]);
    expect(busy).toEqual([true, false]);
  });

  it('keeps the list without live updates when the watcher does not start', async () => {
    const f = fakeDeps({
      handlers: {
        scan_asset_folder: () => scanOf('/shots', ['a.png']),
        start_asset_watcher: () => Promise.reject('Failed watching directory: denied'),
      },
    });
    expect(await bindAssetFolder(f.deps, '/shots')).toBe(true);
    expect(f.assets.getState().assets).toHaveLength(1);
    expect(f.assets.getState().binding?.watching).toBe(false);
  });

  it.each([
    ['an error', () => Promise.reject('Selected path is not a directory')],
    ['an answer that is no list', () => ({ not: 'a list' })],
  ])('a scan answering %s changes nothing and rejects', async (_name, scan) => {
    const f = fakeDeps({ handlers: { scan_asset_folder: scan } });
    f.assets.getState().bindNativeFolder('/old', [folderEntry('keep.png')]);
    f.assets.setState({ updatedAssetPaths: ['keep.png'] });
    const busy: boolean[] = [];
    await expect(bindAssetFolder(f.deps, 'Shots', (on) => busy.push(on))).rejects.toBeDefined();
    const s = f.assets.getState();
    expect([s.assetRootDir, s.assets.map((a) => a.relPath), s.updatedAssetPaths]).toEqual([
      '/old',
      ['keep.png'],
      ['keep.png'],
    ]);
    expect(f.called('start_asset_watcher')).toEqual([]);
    expect(busy).toEqual([true, false]);
  });

  it.each([
    ['an unbind', (f: ReturnType<typeof fakeDeps>) => unbindAssetFolder(f.deps)],
    ['a new project clearing the list', (f: ReturnType<typeof fakeDeps>) => f.assets.getState().clearAssetRoot()],
    ['a browser import', (f: ReturnType<typeof fakeDeps>) => f.assets.getState().beginBrowserImport('Local Folder')],
  ])('a scan that answers after %s changes nothing', async (_name, meanwhile) => {
    const f = fakeDeps({ handlers: { stop_asset_watcher: () => null } });
    const bound = bindAssetFolder(f.deps, '/late');
    await f.settle();
    await meanwhile(f);
    const before = f.assets.getState();
    f.pending.find((p) => p.name === 'scan_asset_folder')!.resolve(scanOf('/late', ['late.png']));
    expect(await bound).toBe(false);
    expect(f.assets.getState().assets).toBe(before.assets);
    expect(f.assets.getState().assetRootDir).toBe(before.assetRootDir);
    expect(f.called('start_asset_watcher')).toEqual([]);
  });

  it('the later of two binds wins, whichever scan answers first', async () => {
    const f = fakeDeps({ handlers: { start_asset_watcher: () => null } });
    const first = bindAssetFolder(f.deps, '/first');
    const second = bindAssetFolder(f.deps, '/second');
    await f.settle();
    const [scanFirst, scanSecond] = f.pending;
    scanSecond.resolve(scanOf('/second', ['two.png']));
    expect(await second).toBe(true);
    scanFirst.resolve(scanOf('/first', ['one.png']));
    expect(await first).toBe(false);
    expect(f.assets.getState().assets.map((a) => a.relPath)).toEqual(['two.png']);
    expect(f.called('start_asset_watcher')).toEqual([{ rootDir: '/second' }]);
  });

  it('unbinding stops the watcher, then empties the list and the marks; variant folders stay', async () => {
    const f = fakeDeps({ handlers: { stop_asset_watcher: () => Promise.reject('no core') } });
    f.project.variantRoots = { ja: '/ja' };
    f.assets.getState().bindNativeFolder('/shots', [folderEntry('a.png')]);
    f.assets.setState({ updatedAssetPaths: ['a.png'], assetSearch: 'a' });
    await unbindAssetFolder(f.deps);
    const s = f.assets.getState();
    expect([s.assetRootDir, s.assets, s.updatedAssetPaths, s.assetSearch, s.binding]).toEqual([null, [], [], '', null]);
    expect(f.called('stop_asset_watcher')).toHaveLength(1);
    expect(f.project.variantRoots).toEqual({ ja: '/ja' });
  });
});

describe('the bind button', () => {
  it.each([
    ['binds the chosen folder', () => '/shots', () => scanOf('/shots', ['a.png']), true, false],
    ['opens the folder input when the panel is cancelled', () => null, () => [], false, true],
    [
      'opens the folder input without the core',
      () => Promise.reject('Brindlex core is not available'),
      () => [],
      false,
      true,
    ],
    [
      'opens the folder input when the chosen folder does not scan',
      () => '/locked',
      () => Promise.reject('Selected path is not a directory'),
      false,
      true,
    ],
  ])('%s', async (_name, pick, scan, bound, opened) => {
    const f = fakeDeps({
      handlers: { pick_asset_folder: pick, scan_asset_folder: scan, start_asset_watcher: () => null },
    });
    const openInput = vi.fn();
    expect(await chooseAssetFolder(f.deps, openInput)).toBe(bound);
    expect(openInput).toHaveBeenCalledTimes(opened ? 1 : 0);
    expect(f.assets.getState().assetRootDir).toBe(bound ? '/shots' : null);
  });
});

describe('dropping onto the panel', () => {
  it('binds the folder of the first path the core resolves and looks at no further one', async () => {
    const resolved: Record<string, unknown> = { '/d/notes.txt': null, '/d/x/photo.png': '/d/x', '/d/y': '/d/y' };
    const f = fakeDeps({
      handlers: {
        resolve_asset_folder_path: ({ rawPath }) =>
          rawPath === '/d/broken' ? Promise.reject('boom') : resolved[rawPath as string],
        scan_asset_folder: ({ rootDir }) => scanOf(rootDir as string, ['photo.png']),
        start_asset_watcher: () => null,
      },
    });
    expect(await bindDroppedPaths(f.deps, ['/d/notes.txt', '/d/broken', '/d/x/photo.png', '/d/y'])).toBe(true);
    expect(f.called('resolve_asset_folder_path').map((a) => a.rawPath)).toEqual([
      '/d/notes.txt',
      '/d/broken',
      '/d/x/photo.png',
    ]);
    expect(f.assets.getState().assetRootDir).toBe('/d/x');
  });

  it('binds nothing when no path resolves', async () => {
    const f = fakeDeps({ handlers: { resolve_asset_folder_path: () => null } });
    expect(await bindDroppedPaths(f.deps, ['/d/notes.txt'])).toBe(false);
    expect(f.called('scan_asset_folder')).toEqual([]);
  });
});

describe('a browser import', () => {
  const picked = (path: string): PickedFile => ({
    name: path.split('/').pop()!,
    webkitRelativePath: path,
    lastModified: 3,
    size: 4,
  });
  const steps = {
    read: async (file: PickedFile) => `data:image/png;base64,${file.name}`,
    measure: async () => ({ naturalWidth: 8, naturalHeight: 6 }),
  };

  it('names the root at once and merges the pictures into the list, keeping marks and entries', async () => {
    const f = fakeDeps();
    f.assets.getState().bindNativeFolder('/shots', [folderEntry('z.png')]);
    f.assets.setState({ updatedAssetPaths: ['z.png'] });
    const done = readBrowserAssetFolder(
      f.deps,
      [picked('Shots/b.png'), picked('Shots/a.png'), picked('Shots/x.txt')],
      steps,
    );
    expect(f.assets.getState().assetRootDir).toBe('Shots');
    await done;
    const s = f.assets.getState();
    expect(s.assets.map((a) => a.relPath)).toEqual(['a.png', 'b.png', 'z.png']);
    expect(s.updatedAssetPaths).toEqual(['z.png']);
    expect(s.binding).toMatchObject({ source: 'browser', rootDir: 'Shots' });
  });

  it('does nothing without a picture, and adds nothing when the list was cleared while reading', async () => {
    const f = fakeDeps();
    await readBrowserAssetFolder(f.deps, [picked('Shots/x.txt')], steps);
    expect(f.assets.getState().assetRootDir).toBeNull();

    let release = () => {};
    const gate = new Promise<void>((r) => (release = r));
    const done = readBrowserAssetFolder(f.deps, [picked('Shots/a.png')], {
      ...steps,
      read: async (file) => {
        await gate;
        return steps.read(file);
      },
    });
    f.assets.getState().clearAssetRoot();
    release();
    await done;
    expect(f.assets.getState().assets).toEqual([]);
  });
});

describe('placing an asset', () => {
  const pages = [pageOf('p1', ['old.png', null, null])];

  it('puts a browser entry in as it is, with its size, and clears its marks', async () => {
    const f = fakeDeps({ pages });
    f.assets.setState({ updatedAssetPaths: ['a.png'], newAssetPaths: ['a.png'] });
    const asset = folderEntry('a.png', { absPath: 'data:image/png;base64,AA', naturalWidth: 64, naturalHeight: 48 });
    await assignAssetToPanel(f.deps, asset);
    expect(f.docCalls).toEqual([
      [
        'setPanelImage',
        'p1-1',
        { src: 'data:image/png;base64,AA', name: 'a.png', naturalWidth: 64, naturalHeight: 48, assetRelPath: 'a.png' },
      ],
    ]);
    expect(f.called('read_asset_full')).toEqual([]);
    expect([f.assets.getState().updatedAssetPaths, f.assets.getState().newAssetPaths]).toEqual([[], []]);
  });

  it('reads a folder entry in full and fills the selected panel', async () => {
    const f = fakeDeps({ pages, handlers: { read_asset_full: ({ absPath }) => full(absPath as string) } });
    f.documents.selectedIds = ['p1-0'];
    f.assets.setState({ updatedAssetPaths: ['ch01/a.png'] });
    await assignAssetToPanel(f.deps, folderEntry('ch01/a.png'));
    expect(f.called('read_asset_full')).toEqual([{ absPath: '/root/ch01/a.png' }]);
    expect(f.docCalls).toEqual([
      [
        'setPanelImage',
        'p1-0',
        {
          src: 'data:image/png;base64,/root/ch01/a.png',
          name: 'a.png',
          naturalWidth: 40,
          naturalHeight: 30,
          assetRelPath: 'ch01/a.png',
        },
      ],
    ]);
    expect(f.assets.getState().updatedAssetPaths).toEqual([]);
    expect(f.notices).toEqual([]);
  });

  it('leaves the panel as it is and names the file when the read fails; the thumbnail is not placed', async () => {
    const f = fakeDeps({ pages, handlers: { read_asset_full: () => Promise.reject('Failed reading asset: gone') } });
    f.assets.setState({ updatedAssetPaths: ['ch01/a.png'] });
    await assignAssetToPanel(f.deps, folderEntry('ch01/a.png'));
    expect(f.docCalls).toEqual([]);
    expect(f.notices).toEqual(['assets.placeFailedToast {"name":"a.png"}']);
    expect(f.assets.getState().updatedAssetPaths).toEqual(['ch01/a.png']);
  });

  it('drops a read that answers after the folder was replaced', async () => {
    const f = fakeDeps({ pages });
    const placing = assignAssetToPanel(f.deps, folderEntry('a.png'));
    await f.settle();
    f.assets.getState().bindNativeFolder('/other', [folderEntry('a.png')]);
    f.pending[0].resolve(full('/root/a.png'));
    await placing;
    expect([f.docCalls, f.notices]).toEqual([[], []]);
  });

  it('reads nothing for a page without panels', async () => {
    const f = fakeDeps({ pages: [pageOf('empty', [])] });
    await assignAssetToPanel(f.deps, folderEntry('a.png'));
    expect(f.calls).toEqual([]);
  });

  it('jumps to the first use', () => {
    const f = fakeDeps();
    jumpToFirstUse(f.deps, [
      { pageId: 'p2', pageIndex: 1, panelId: 'k', panelIndex: 0, label: 'P2-1' },
      { pageId: 'p3', pageIndex: 2, panelId: 'm', panelIndex: 0, label: 'P3-1' },
    ]);
    jumpToFirstUse(f.deps, []);
    expect(f.docCalls).toEqual([['jumpToPanel', 'p2', 'k']]);
  });
});

describe('language variants', () => {
  const pages = [pageOf('p1', ['ch01/a.png', 'b.png', null]), pageOf('p2', ['ch01/a.png'])];

  it('binds a variant folder from the folder panel, or the variant input with its language', async () => {
    const f = fakeDeps({ handlers: { pick_asset_folder: () => '/ja' } });
    await bindVariantFolder(f.deps, 'ja', () => {});
    expect([f.project.variantRoots, f.project.isDirty]).toEqual([{ ja: '/ja' }, true]);

    const g = fakeDeps({ handlers: { pick_asset_folder: () => null } });
    const opened: string[] = [];
    await bindVariantFolder(g.deps, 'en', (locale) => opened.push(locale));
    expect([opened, g.project.variantRoots]).toEqual([['en'], {}]);
    bindVariantFromInput(g.deps, 'en', [{ name: 'a.png', webkitRelativePath: 'EN/a.png', lastModified: 0, size: 1 }]);
    bindVariantFromInput(g.deps, 'ja', []);
    expect([g.project.variantRoots, g.project.isDirty]).toEqual([{ en: 'EN' }, true]);
  });

  it('switches the language alone when it has no folder', async () => {
    const f = fakeDeps({ pages });
    await selectVariantLocale(f.deps, 'en');
    expect([f.project.activeVariantLocale, f.calls, f.docCalls]).toEqual(['en', [], []]);
  });

  it('reads only the files that panels show, one by one, and swaps them in together', async () => {
    const f = fakeDeps({
      pages,
      handlers: {
        scan_asset_folder: () => scanOf('/ja', ['b.png', 'unused.png', 'ch01/a.png', 'ch01/other.png']),
        read_asset_full: ({ absPath }) => full(absPath as string),
      },
    });
    f.project.variantRoots = { ja: '/ja' };
    await selectVariantLocale(f.deps, 'ja');
    expect(f.called('read_asset_full').map((a) => a.absPath)).toEqual(['/ja/b.png', '/ja/ch01/a.png']);
    expect(f.docCalls).toEqual([
      [
        'applyVariantAssets',
        {
          'b.png': { src: 'data:image/png;base64,/ja/b.png', naturalWidth: 40, naturalHeight: 30 },
          'ch01/a.png': { src: 'data:image/png;base64,/ja/ch01/a.png', naturalWidth: 40, naturalHeight: 30 },
        },
      ],
    ]);
    expect(f.project.isDirty).toBe(false);
  });

  it('abandons the switch and names the file when one read fails; every panel keeps its picture', async () => {
    const f = fakeDeps({
      pages,
      handlers: {
        scan_asset_folder: () => scanOf('/ja', ['b.png', 'ch01/a.png']),
        read_asset_full: ({ absPath }) =>
          absPath === '/ja/b.png' ? Promise.reject('Failed reading asset: x') : full(''),
      },
    });
    f.project.variantRoots = { ja: '/ja' };
    await selectVariantLocale(f.deps, 'ja');
    expect(f.docCalls).toEqual([]);
    expect(f.notices).toEqual(['assets.variantReadFailedToast {"name":"b.png"}']);
    expect(f.project.activeVariantLocale).toBe('ja');
  });

  it('changes no picture when the folder does not scan', async () => {
    const f = fakeDeps({
      pages,
      handlers: { scan_asset_folder: () => Promise.reject('Selected path is not a directory') },
    });
    f.project.variantRoots = { ja: 'ja folder' };
    await selectVariantLocale(f.deps, 'ja');
    expect([f.docCalls, f.notices, f.project.activeVariantLocale]).toEqual([[], [], 'ja']);
  });

  it('an older switch still reading gives way to a newer one', async () => {
    const f = fakeDeps({
      pages,
      handlers: { scan_asset_folder: ({ rootDir }) => scanOf(rootDir as string, ['b.png']) },
    });
    f.project.variantRoots = { ja: '/ja', en: '/en' };
    const older = selectVariantLocale(f.deps, 'ja');
    await f.settle();
    const newer = selectVariantLocale(f.deps, 'en');
    await f.settle();
    f.pending.find((p) => p.args.absPath === '/en/b.png')!.resolve(full('en'));
    await newer;
    f.pending.find((p) => p.args.absPath === '/ja/b.png')!.resolve(full('ja'));
    await older;
    expect(f.docCalls).toEqual([
      ['applyVariantAssets', { 'b.png': { src: 'data:image/png;base64,en', naturalWidth: 40, naturalHeight: 30 } }],
    ]);
    expect(f.project.activeVariantLocale).toBe('en');
  });
});
