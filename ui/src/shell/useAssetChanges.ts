// The shell's half of asset changes: the listener of the folder watcher's events and the
// reload-all that the toolbar button and its shortcut ask for.
import { useEffect } from 'react';
import { isCoreAvailable, listen } from '../bridge';
import { appAssetDeps } from '../asset-library/assetDeps';
import { createAssetChangeHandler, reloadAllUpdatedAssets } from '../asset-library/assetReloads';
import { listenShellEvents } from './shellEvents';
import { i18n } from './texts';

export const ASSET_CHANGED_EVENT = 'brindlex://asset-changed';

const lookup = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);

/**
 * While the shell is mounted: change events reach the asset list (a burst in one update per
 * frame), and `brindlex:reload-all` reloads every marked asset. The texts and the reload mode
 * are read when an event is handled, so neither needs the listener to be made again.
 */
export function useAssetChanges(showToast: (text: string) => void): void {
  useEffect(() => {
    const handler = createAssetChangeHandler(appAssetDeps(showToast, lookup));
    let unlisten: (() => void) | null = null;
    let gone = false;
    if (isCoreAvailable()) {
      listen(ASSET_CHANGED_EVENT, (e) => handler.push(e.payload))
        .then((off) => (gone ? off() : (unlisten = off)))
        .catch(() => undefined);
    }
    return () => {
      gone = true;
      unlisten?.();
      handler.dispose();
    };
  }, [showToast]);

  useEffect(
    () =>
      listenShellEvents(window, {
        reloadAll: () => void reloadAllUpdatedAssets(appAssetDeps(showToast, lookup)),
      }),
    [showToast],
  );
}
