import { describe, expect, it } from 'vitest';
import { bindAssetFolder, unbindAssetFolder } from './assetOperations';
import { createAssetChangeHandler, reloadAllUpdatedAssets, reloadAsset, reloadMarkedAssets } from './assetReloads';
import { fakeDeps, folderEntry, full, pageOf, type Handler } from './testing/fakeDeps';

const change = (kind: string, relPath: string, extra: Record<string, unknown> = {}) => ({
  kind,
  relPath,
  absPath: `/root/${relPath}`,
  mtimeMs: 9,
  thumbDataUrl: kind === 'removed' ? null : `data:new/${relPath}`,
  ...extra,
});

/** A folder bound as the bind button would, watched, with `listed` in its list. */
async function watched(listed: string[], options: Parameters<typeof fakeDeps>[0] = {}) {
  const handlers: Record<string, Handler> = {
    scan_asset_folder: () => listed.map((p) => folderEntry(p)),
    start_asset_watcher: () => null,
    stop_asset_watcher: () => null,
    ...options.handlers,
  };
  const f = fakeDeps({ ...options, handlers });
  await bindAssetFolder(f.deps, '/root');
  const runs: (() => void)[] = [];
  const handler = createAssetChangeHandler(f.deps, (run) => {
    runs.push(run);
    return () => {};
  });
  /** Hands the events over as one frame's worth. */
  const deliver = async (...payloads: unknown[]) => {
    for (const p of payloads) handler.push(p);
    runs.shift()?.();
    await f.settle();
  };
  return { ...f, deliver };
}

const paths = (f: { assets: { getState(): { assets: { relPath: string }[] } } }) =>
  f.assets.getState().assets.map((a) => a.relPath);

describe('change events', () => {
  const pages = [pageOf('p1', ['used.png', 'ch01/both.png']), pageOf('p2', ['ch01/both.png'])];

  it('reach the list in one update per frame, however many there are', async () => {
    const f = await watched(['a.png']);
    let updates = 0;
    f.assets.subscribe(() => updates++);
    const burst = Array.from({ length: 1000 }, (_, i) => change('created', `new/${String(i).padStart(4, '0')}.png`));
    await f.deliver(...burst);
    expect(updates).toBe(1);
    expect(paths(f)).toHaveLength(1001);
    expect(f.assets.getState().newAssetPaths).toHaveLength(1000);
  });

  it('warn when a picture that panels show is removed; the panels keep it', async () => {
    const f = await watched(['used.png', 'unused.png'], { pages });
    await f.deliver(change('removed', 'unused.png'));
    expect(f.notices).toEqual([]);
    await f.deliver(change('removed', 'used.png'));
    expect(f.notices).toEqual(['assets.removedUsedToast {"name":"used.png"}']);
    expect(paths(f)).toEqual([]);
    expect(f.docCalls).toEqual([]);
  });

  it('in auto mode put a changed picture into every panel that shows it, with one notice', async () => {
    const f = await watched(['ch01/both.png'], {
      pages,
      handlers: { read_asset_full: ({ absPath }) => full(absPath as string) },
    });
    f.setReloadCount(2);
    await f.deliver(change('modified', 'ch01\\both.png', { absPath: '/root/ch01/both.png' }));
    expect(f.called('read_asset_full')).toEqual([{ absPath: '/root/ch01/both.png' }]);
    expect(f.docCalls).toEqual([
      ['reloadPanelsByAssetPath', 'ch01/both.png', 'data:image/png;base64,/root/ch01/both.png', 40, 30],
    ]);
    expect(f.assets.getState().updatedAssetPaths).toEqual([]);
    expect(f.notices).toEqual(['project.autoReloadToast {"count":2}']);
  });

  it('in auto mode name a changed picture that cannot be read; its mark stays', async () => {
    const f = await watched(['used.png'], {
      pages,
      handlers: { read_asset_full: () => Promise.reject('Failed reading asset: busy') },
    });
    await f.deliver(change('modified', 'used.png'));
    expect(f.docCalls).toEqual([]);
    expect(f.assets.getState().updatedAssetPaths).toEqual(['used.png']);
    expect(f.notices).toEqual(['assets.autoReloadFailedToast {"name":"used.png"}']);
  });

  it.each([
    ['auto', 'unused.png', 'modified', [], []],
    ['notify', 'used.png', 'modified', ['used.png'], []],
    ['auto', 'fresh.png', 'created', [], ['fresh.png']],
  ] as const)('in %s mode a %s %s is not read (marks %j, new %j)', async (mode, path, kind, updated, fresh) => {
    const f = await watched(['used.png', 'unused.png'], {
      pages,
      syncMode: mode,
      handlers: { read_asset_full: () => full('') },
    });
    await f.deliver(change(kind, path));
    expect(f.called('read_asset_full')).toEqual([]);
    expect([f.assets.getState().updatedAssetPaths, f.assets.getState().newAssetPaths]).toEqual([updated, fresh]);
    expect(f.notices).toEqual([]);
  });

  it.each([
    ['after an unbind', (f: Awaited<ReturnType<typeof watched>>) => unbindAssetFolder(f.deps)],
    [
      'after another folder was bound',
      (f: Awaited<ReturnType<typeof watched>>) =>
        f.assets.getState().bindNativeFolder('/other', [folderEntry('used.png')]),
    ],
    [
      'after a browser import',
      (f: Awaited<ReturnType<typeof watched>>) => f.assets.getState().beginBrowserImport('Shots'),
    ],
  ])('change nothing %s', async (_name, meanwhile) => {
    const f = await watched(['used.png'], { pages });
    await meanwhile(f);
    const before = f.assets.getState();
    await f.deliver(change('removed', 'used.png'), change('created', 'late.png'), change('modified', 'used.png'));
    expect(f.assets.getState().assets).toBe(before.assets);
    expect([f.assets.getState().updatedAssetPaths, f.assets.getState().newAssetPaths]).toEqual([
      before.updatedAssetPaths,
      before.newAssetPaths,
    ]);
    expect([f.notices, f.called('read_asset_full')]).toEqual([[], []]);
  });

  it('drop an automatic read that answers after the folder was replaced', async () => {
    const f = await watched(['used.png'], { pages });
    await f.deliver(change('modified', 'used.png'));
    f.assets.getState().bindNativeFolder('/other', [folderEntry('used.png')]);
    f.pending.find((p) => p.name === 'read_asset_full')!.resolve(full('late'));
    await f.settle();
    expect([f.docCalls, f.notices]).toEqual([[], []]);
  });

  it('keep the newer picture when two reads of one file answer out of order', async () => {
    const f = await watched(['used.png'], { pages });
    await f.deliver(change('modified', 'used.png'));
    await f.deliver(change('modified', 'used.png'));
    const [older, newer] = f.pending.filter((p) => p.name === 'read_asset_full');
    newer.resolve(full('newer'));
    await f.settle();
    older.resolve(full('older'));
    await f.settle();
    expect(f.docCalls).toEqual([['reloadPanelsByAssetPath', 'used.png', 'data:image/png;base64,newer', 40, 30]]);
  });

  it('leave out payloads that are not change events', async () => {
    const f = await watched(['a.png']);
    await f.deliver(null, 'created', { kind: 'moved', relPath: 'x.png', absPath: '/x' }, change('created', 'b.png'));
    expect(paths(f)).toEqual(['a.png', 'b.png']);
  });
});

describe('reloading by hand', () => {
  const pages = [pageOf('p1', ['a.png', 'b.png'])];
  const readable =
    (...names: string[]): Handler =>
    ({ absPath }) =>
      names.some((n) => absPath === `/root/${n}`)
        ? full(absPath as string)
        : Promise.reject('Failed reading asset: gone');

  it('one tile: the new picture into its panels and the marks cleared; no notice', async () => {
    const f = fakeDeps({ pages, handlers: { read_asset_full: readable('a.png') } });
    f.assets.setState({ assets: [folderEntry('a.png')], updatedAssetPaths: ['a.png'], newAssetPaths: ['a.png'] });
    await reloadAsset(f.deps, folderEntry('a.png'));
    expect(f.docCalls).toEqual([['reloadPanelsByAssetPath', 'a.png', 'data:image/png;base64,/root/a.png', 40, 30]]);
    expect([f.assets.getState().updatedAssetPaths, f.assets.getState().newAssetPaths, f.notices]).toEqual([[], [], []]);
  });

  it('one tile that cannot be read: the mark goes, the file is named, the panels keep their picture', async () => {
    const f = fakeDeps({ pages, handlers: { read_asset_full: readable() } });
    f.assets.setState({ assets: [folderEntry('a.png')], updatedAssetPaths: ['a.png'] });
    await reloadAsset(f.deps, folderEntry('a.png'));
    expect([f.docCalls, f.assets.getState().updatedAssetPaths]).toEqual([[], []]);
    expect(f.notices).toEqual(['assets.reloadFailedToast {"name":"a.png"}']);
  });

  it('the panel button: each marked folder file in turn, every failure named, then all marks cleared', async () => {
    const f = fakeDeps({ pages, handlers: { read_asset_full: readable('b.png') } });
    f.assets.setState({
      assets: [
        folderEntry('a.png'),
        folderEntry('b.png'),
        folderEntry('c.png'),
        folderEntry('web.png', { absPath: 'data:x' }),
      ],
      updatedAssetPaths: ['c.png', 'web.png', 'gone.png', 'b.png', 'a.png'],
      newAssetPaths: ['n.png'],
    });
    await reloadMarkedAssets(f.deps);
    expect(f.called('read_asset_full').map((a) => a.absPath)).toEqual(['/root/c.png', '/root/b.png', '/root/a.png']);
    expect(f.notices).toEqual([
      'assets.reloadFailedToast {"name":"c.png"}',
      'assets.reloadFailedToast {"name":"a.png"}',
    ]);
    expect(f.docCalls).toHaveLength(1);
    expect([f.assets.getState().updatedAssetPaths, f.assets.getState().newAssetPaths]).toEqual([[], []]);
  });

  it.each([
    ['nothing marked', [], [], []],
    ['all readable', ['a.png', 'b.png'], ['a.png', 'b.png'], ['project.autoReloadToast {"count":2}']],
    ['one of two readable', ['a.png', 'b.png'], ['b.png'], ['assets.reloadPartialToast {"count":1,"name":"a.png"}']],
    ['none readable', ['a.png', 'b.png'], [], ['assets.reloadFailedToast {"name":"a.png"}']],
  ])('reload-all with %s: one notice at most', async (_name, marked, readableFiles, notices) => {
    const f = fakeDeps({ pages, handlers: { read_asset_full: readable(...readableFiles) } });
    f.assets.setState({
      assets: [folderEntry('a.png'), folderEntry('b.png')],
      updatedAssetPaths: marked,
      newAssetPaths: ['n.png'],
    });
    await reloadAllUpdatedAssets(f.deps);
    expect(f.notices).toEqual(notices);
    expect(f.called('read_asset_full')).toHaveLength(marked.length);
    expect([f.assets.getState().updatedAssetPaths, f.assets.getState().newAssetPaths]).toEqual([[], []]);
  });

  it('reload-all that the folder changed under stops without a word', async () => {
    const f = fakeDeps({ pages });
    f.assets.setState({ assets: [folderEntry('a.png'), folderEntry('b.png')], updatedAssetPaths: ['a.png', 'b.png'] });
    const running = reloadAllUpdatedAssets(f.deps);
    await f.settle();
    f.assets.getState().clearAssetRoot();
    f.pending[0].resolve(full('a'));
    await running;
    expect([f.docCalls, f.notices, f.called('read_asset_full')]).toEqual([[], [], [{ absPath: '/root/a.png' }]]);
  });
});
