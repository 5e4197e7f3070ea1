// The operations' dependencies as the running page has them: the real stores and the bridge.
import { invoke } from '../bridge';
import { useDocumentStore } from '../editor/store';
import { useProjectStore } from '../project/projectStore';
import { usePreferencesStore } from '../settings/preferences';
import type { AssetDeps, TextLookup } from './assetOperations';
import { useAssetStore } from './assetStore';

export const TOAST_EVENT = 'brindlex:toast';

/** Hands a text to the shell's toast, as views below the shell do. */
export function dispatchToast(text: string): void {
  window.dispatchEvent(new CustomEvent(TOAST_EVENT, { detail: text }));
}

export function appAssetDeps(notify: (text: string) => void, t: TextLookup): AssetDeps {
  return {
    invoke,
    assets: useAssetStore,
    documents: useDocumentStore,
    project: useProjectStore,
    preferences: usePreferencesStore,
    notify,
    t,
  };
}
