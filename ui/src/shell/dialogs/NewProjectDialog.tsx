import { useTranslation } from 'react-i18next';
import { invoke } from '../../bridge';
import { useAssetStore } from '../../asset-library/assetStore';
import { useDocumentStore } from '../../editor/store';
import { DEFAULT_PROJECT_NAME, useProjectStore } from '../../project/projectStore';
import { usePreferencesStore } from '../../settings/preferences';
import { useDialogStore } from '../dialogStore';
import { DialogFrame } from './DialogFrame';
import { NumberField } from './NumberField';
import { PageSetupFields } from './PageSetupFields';
import {
  newProjectFill,
  newProjectName,
  pageCountSpin,
  submitNewProject,
  typedPageCount,
  type PageSetupForm,
} from './pageSetupForm';
import { useFormValues } from './useFormValues';

interface NewProjectValues {
  form: PageSetupForm;
  name: string;
  pageCount: number;
}

const close = () => useDialogStore.getState().setNewProjectModalOpen(false);

/** Starts a new project; open while the workspace flag says so. */
export function NewProjectDialog() {
  const open = useDialogStore((s) => s.newProjectModalOpen);
  const defaultPreset = usePreferencesStore((s) => s.defaultPreset);
  const defaultBleedMm = usePreferencesStore((s) => s.defaultBleedMm);
  if (!open) return null;
  // A new key fills the form afresh when the defaults change while it is open.
  return (
    <NewProjectForm
      key={`${defaultPreset}|${defaultBleedMm}`}
      defaultPreset={defaultPreset}
      defaultBleedMm={defaultBleedMm}
    />
  );
}

function NewProjectForm({ defaultPreset, defaultBleedMm }: { defaultPreset: string; defaultBleedMm: number }) {
  const { t } = useTranslation();
  const [values, update, read] = useFormValues<NewProjectValues>(() => ({
    form: newProjectFill(defaultPreset, defaultBleedMm),
    name: '',
    pageCount: 1,
  }));

  const submit = () => {
    const { form, name, pageCount } = read();
    const doc = useDocumentStore.getState();
    const project = useProjectStore.getState();
    submitNewProject(
      { setup: form, pageCount, projectName: newProjectName(name, DEFAULT_PROJECT_NAME) },
      {
        resetProjectPages: (setup, count) => doc.resetProjectPages(setup, count),
        stopAssetWatcher: () => invoke('stop_asset_watcher'),
        clearAssetRoot: () => useAssetStore.getState().clearAssetRoot(),
        setProjectMeta: (patch) => project.setProjectMeta(patch),
        setDirty: (dirty) => project.setDirty(dirty),
        clearAutoRecovery: () => project.clearAutoRecovery(),
        close,
      },
    );
  };

  return (
    <DialogFrame
      title={t('newProjectModal.title')}
      subtitle={t('newProjectModal.subtitle')}
      closeLabel={t('prefs.close')}
      cancelLabel={t('newProjectModal.cancelBtn')}
      submitLabel={t('newProjectModal.createBtn')}
      onSubmit={submit}
      onCancel={close}
      testId="new-project-dialog"
    >
      <div className="mb-3 grid grid-cols-[1fr_8rem] gap-3">
        <label className="block">
          <span className="mb-1 block text-[0.6875rem] font-medium uppercase tracking-wide text-bx-fg-3">
            {t('newProjectModal.projectName')}
          </span>
          <input
            type="text"
            autoFocus
            value={values.name}
            placeholder={t('project.untitled')}
            onChange={(e) => {
              const name = e.target.value;
              update((v) => ({ ...v, name }));
            }}
            className="h-8 w-full rounded-md border border-bx-line-soft bg-bx-deep px-2 text-[0.8125rem] text-bx-fg-1 outline-none focus:border-amber-400"
            data-testid="new-project-name"
          />
        </label>
        <label className="block">
          <span className="mb-1 block text-[0.6875rem] font-medium uppercase tracking-wide text-bx-fg-3">
            {t('newProjectModal.initialPages')}
          </span>
          <NumberField
            label={t('newProjectModal.initialPages')}
            text={String(values.pageCount)}
            spin={pageCountSpin}
            onCommit={(n) => update((v) => ({ ...v, pageCount: typedPageCount(n) }))}
            testId="new-project-pages"
          />
        </label>
      </div>
      <PageSetupFields form={values.form} update={(change) => update((v) => ({ ...v, form: change(v.form) }))} />
      <p className="mt-2 text-[0.75rem] text-bx-fg-3">{t('newProjectModal.defaultHint')}</p>
    </DialogFrame>
  );
}
