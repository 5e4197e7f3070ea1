import { useTranslation } from 'react-i18next';
import { TriangleAlert } from 'lucide-react';
import { getCurrentWindow } from '../../bridge';
import { ModalShell } from '../../kit';
import { useProjectStore } from '../../project/projectStore';
import { useDialogStore, type UnsavedAction } from '../dialogStore';
import { useEscapeKey } from './useEscapeKey';

const cancel = () => useDialogStore.getState().setUnsavedAction(null);

/** Drops the changes, then does what was waiting behind the question. */
export function discardAndContinue(action: UnsavedAction): void {
  const dialogs = useDialogStore.getState();
  const project = useProjectStore.getState();
  dialogs.setUnsavedAction(null);
  project.setDirty(false);
  const cleared = project.clearAutoRecovery();
  if (action === 'new') dialogs.setNewProjectModalOpen(true);
  else if (action === 'open') dialogs.setSaveModalMode('open');
  // The window goes only once the record is gone: it must not be offered at the next start.
  else
    void cleared.then(() =>
      getCurrentWindow()
        .destroy()
        .catch(() => window.close()),
    );
}

// The waiting action is dropped: after saving, the user repeats it.
const save = () => {
  const dialogs = useDialogStore.getState();
  dialogs.setUnsavedAction(null);
  dialogs.setSaveModalMode('save');
};

/** Asked before a new project, an open or closing the window replaces unsaved work. */
export function UnsavedChangesDialog() {
  const action = useDialogStore((s) => s.unsavedAction);
  if (!action) return null;
  return <UnsavedChangesPanel action={action} />;
}

function UnsavedChangesPanel({ action }: { action: UnsavedAction }) {
  const { t } = useTranslation();

  useEscapeKey(cancel);

  const button = 'h-8 rounded-md px-3 text-[0.8125rem]';
  return (
    <ModalShell size="sm" onBackdropClick={cancel} zIndexClass="z-50">
      <div className="px-5 py-4" data-testid="unsaved-dialog">
        <h2 className="flex items-center gap-2 text-[0.9375rem] font-semibold text-bx-fg-1">
          <TriangleAlert size={18} className="shrink-0 text-amber-400" aria-hidden />
          {t('project.unsavedTitle')}
        </h2>
        <p className="mt-2 text-[0.8125rem] text-bx-fg-2">{t('project.unsavedBody')}</p>
      </div>
      <div className="flex justify-end gap-2 border-t border-bx-line px-5 py-3">
        <button
          type="button"
          autoFocus
          onClick={cancel}
          className={`${button} text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1`}
          data-testid="unsaved-cancel"
        >
          {t('pageSetup.cancel')}
        </button>
        <button
          type="button"
          onClick={() => discardAndContinue(action)}
          className={`${button} text-rose-300 hover:bg-rose-500/15`}
          data-testid="unsaved-discard"
        >
          {t('project.discardBtn')}
        </button>
        <button
          type="button"
          onClick={save}
          className={`${button} bg-amber-500 px-4 font-medium text-black hover:bg-amber-400`}
          data-testid="unsaved-save"
        >
          {t('project.saveBtn')}
        </button>
      </div>
    </ModalShell>
  );
}
