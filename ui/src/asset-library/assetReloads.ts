// Reloading changed assets: one tile, the panel's marked files, the shell's reload-all, and
// the handling of the folder watcher's change events. Panel pictures keep their framing.
import { normalizeAssetPath } from '../model/assetPaths';
import { bindingTakesChanges, changeFollowUps, createBatcher, fileNameOf, type Scheduler } from './assetChanges';
import { epochOf, readFull, type AssetDeps } from './assetOperations';
import type { AssetEntry, AssetStore } from './assetStore';
import { parseAssetChange } from './nativeAnswers';
import { isDataUrl, pictureKeys } from './panelPictures';

/**
 * A tile's reload: the file again into every panel that shows it. A failed read clears the
 * mark as well and names the file; the panels keep their picture.
 */
export async function reloadAsset(deps: AssetDeps, asset: AssetEntry): Promise<void> {
  const epoch = epochOf(deps);
  const full = await readFull(deps, asset.absPath);
  if (epochOf(deps) !== epoch) return;
  if (full) {
    deps.documents
      .getState()
      .reloadPanelsByAssetPath(asset.relPath, full.dataUrl, full.naturalWidth, full.naturalHeight);
    deps.assets.getState().clearAssetUpdated(asset.relPath);
  } else {
    deps.assets.getState().clearAssetUpdated(asset.relPath);
    deps.notify(deps.t('assets.reloadFailedToast', { name: asset.name }));
  }
}

/** The marked entries as the batch reloads see them at their start: folder files only. */
function markedFolderEntries(state: AssetStore): AssetEntry[] {
  const byPath = new Map(state.assets.map((a) => [a.relPath, a]));
  const out: AssetEntry[] = [];
  for (const path of state.updatedAssetPaths) {
    const entry = byPath.get(path);
    if (entry && !isDataUrl(entry.absPath)) out.push(entry);
  }
  return out;
}

/** The panel's reload button: every marked file, one after another, each failure named. */
export async function reloadMarkedAssets(deps: AssetDeps): Promise<void> {
  const start = deps.assets.getState();
  for (const entry of markedFolderEntries(start)) {
    if (epochOf(deps) !== start.epoch) return;
    await reloadAsset(deps, entry);
  }
  if (epochOf(deps) === start.epoch) deps.assets.getState().clearAllUpdatedAssets();
}

/**
 * The shell's reload-all: every marked file, one after another, then one notice: how many
 * panel pictures were replaced, naming the first file that could not be read as well.
 */
export async function reloadAllUpdatedAssets(deps: AssetDeps): Promise<void> {
  const start = deps.assets.getState();
  let total = 0;
  let failed: string | null = null;
  for (const entry of markedFolderEntries(start)) {
    const full = await readFull(deps, entry.absPath);
    if (epochOf(deps) !== start.epoch) return;
    if (full) {
      total += deps.documents
        .getState()
        .reloadPanelsByAssetPath(entry.relPath, full.dataUrl, full.naturalWidth, full.naturalHeight);
    } else {
      failed ??= entry.name;
    }
  }
  deps.assets.getState().clearAllUpdatedAssets();
  if (total > 0 && failed !== null) deps.notify(deps.t('assets.reloadPartialToast', { count: total, name: failed }));
  else if (total > 0) deps.notify(deps.t('project.autoReloadToast', { count: total }));
  else if (failed !== null) deps.notify(deps.t('assets.reloadFailedToast', { name: failed }));
}

/**
 * The shell's handler of `brindlex://asset-changed`. Events are collected and applied once
 * per frame, so a burst reaches the list in one update. Events for a folder that is no longer
 * bound (or whose watcher this page did not start) change nothing.
 */
export function createAssetChangeHandler(deps: AssetDeps, schedule?: Scheduler) {
  // Per path, the latest automatic read; an older one answering later is dropped.
  const readSeq = new Map<string, number>();

  const autoReload = async (epoch: number, key: string, absPath: string) => {
    const seq = (readSeq.get(key) ?? 0) + 1;
    readSeq.set(key, seq);
    const full = await readFull(deps, absPath);
    if (readSeq.get(key) !== seq) return;
    readSeq.delete(key);
    if (epochOf(deps) !== epoch) return;
    if (!full) {
      // The mark stays, so the file can be reloaded by hand.
      deps.notify(deps.t('assets.autoReloadFailedToast', { name: fileNameOf(key) }));
      return;
    }
    const count = deps.documents
      .getState()
      .reloadPanelsByAssetPath(key, full.dataUrl, full.naturalWidth, full.naturalHeight);
    deps.assets.getState().clearAssetUpdated(key);
    if (count > 0) deps.notify(deps.t('project.autoReloadToast', { count }));
  };

  const flush = (payloads: unknown[]) => {
    const binding = deps.assets.getState().binding;
    if (!bindingTakesChanges(binding)) return;
    const changes = payloads.map(parseAssetChange).filter((c) => c !== null);
    if (changes.length === 0) return;
    const known = deps.assets.getState().applyAssetChanges(changes);
    const used = pictureKeys(deps.documents.getState().pages);
    const follow = changeFollowUps(changes, known, deps.preferences.getState().syncMode, used);
    if (follow.settled.length > 0) deps.assets.getState().clearAssetMarks(follow.settled);
    if (follow.removedUsedName !== null) {
      deps.notify(deps.t('assets.removedUsedToast', { name: follow.removedUsedName }));
    }
    const epoch = deps.assets.getState().epoch;
    for (const change of follow.reloads) void autoReload(epoch, normalizeAssetPath(change.relPath), change.absPath);
  };

  const batcher = createBatcher<unknown>(flush, schedule);
  return { push: batcher.push, dispose: batcher.dispose };
}
