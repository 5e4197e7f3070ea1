// What the shell does around unsaved work: quick save on its event, the
// title with its unsaved mark, the guards against leaving or closing over
// unsaved changes, and the auto-recovery timer while the project is dirty.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { getCurrentWindow, invoke, isCoreAvailable, type UnlistenFn } from '../bridge';
import { AUTO_RECOVERY_INTERVAL_MS, autoRecoveryTick } from '../project/autoRecovery';
import { useProjectStore } from '../project/projectStore';
import { quickSave } from '../project/quickSave';
import { useDialogStore } from './dialogStore';
import { windowTitle } from './displayName';
import { listenShellEvents } from './shellEvents';

/** Quick save, then the toast naming the file, or the save dialog. */
export async function runQuickSave(showToast: (text: string) => void, savedText: (name: string) => string) {
  const outcome = await quickSave();
  if (outcome.kind === 'dialog') useDialogStore.getState().setSaveModalMode('save');
  else showToast(savedText(outcome.name));
}

export function useProjectGuards(displayName: string, showToast: (text: string) => void): void {
  const { t } = useTranslation();
  const isDirty = useProjectStore((s) => s.isDirty);

  useEffect(
    () =>
      listenShellEvents(window, {
        saveProject: () => void runQuickSave(showToast, (name) => t('project.savedToast', { name })),
      }),
    [showToast, t],
  );

  useEffect(() => {
    const title = windowTitle(displayName, isDirty);
    document.title = title;
    // The permission tables may refuse the page this; the page title above is what counts.
    invoke('plugin:window|set_title', { label: getCurrentWindow().label, value: title }).catch(() => {});
  }, [displayName, isDirty]);

  // Both guards read the store when their event comes; they are registered
  // afresh on each change of the mark or the name.
  useEffect(() => {
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      if (!useProjectStore.getState().isDirty) return;
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    let unlisten: UnlistenFn | null = null;
    let removed = false;
    if (isCoreAvailable()) {
      getCurrentWindow()
        .onCloseRequested((e) => {
          // A clean project lets the request through and the window closes.
          if (!useProjectStore.getState().isDirty) return;
          e.preventDefault();
          useDialogStore.getState().setUnsavedAction('close');
        })
        .then(
          (off) => {
            if (removed) off();
            else unlisten = off;
          },
          // Without the close listener the page still has its before-unload guard.
          () => {},
        );
    }
    return () => {
      removed = true;
      window.removeEventListener('beforeunload', onBeforeUnload);
      unlisten?.();
    };
  }, [isDirty, displayName]);

  useEffect(() => {
    if (!isDirty) return;
    const id = setInterval(() => void autoRecoveryTick(), AUTO_RECOVERY_INTERVAL_MS);
    return () => clearInterval(id);
  }, [isDirty]);
}
