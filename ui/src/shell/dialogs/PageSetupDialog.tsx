import { useTranslation } from 'react-i18next';
import { useDocumentStore } from '../../editor/store';
import { pageSetupOf } from '../../model/presets';
import type { Page } from '../../model/records';
import { DialogFrame } from './DialogFrame';
import { PageSetupFields } from './PageSetupFields';
import { activePageOf, type PageSetupForm } from './pageSetupForm';
import { useFormValues } from './useFormValues';

export interface PageSetupDialogProps {
  open: boolean;
  onClose: () => void;
}

/** Changes the size of the active page, or of every page and the project default. */
export function PageSetupDialog({ open, onClose }: PageSetupDialogProps) {
  const page = useDocumentStore((s) => activePageOf(s.pages, s.activePageId));
  const pageCount = useDocumentStore((s) => s.pages.length);
  if (!open || !page) return null;
  // A new key fills the form afresh when the active page or its size changes while open.
  return (
    <PageSetupForm
      key={`${page.id}|${JSON.stringify(pageSetupOf(page))}`}
      page={page}
      multiPage={pageCount > 1}
      onClose={onClose}
    />
  );
}

interface PageSetupValues {
  form: PageSetupForm;
  applyToAll: boolean;
}

function PageSetupForm({ page, multiPage, onClose }: { page: Page; multiPage: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const [values, update, read] = useFormValues<PageSetupValues>(() => ({
    form: pageSetupOf(page),
    applyToAll: false,
  }));

  const submit = () => {
    const { form, applyToAll } = read();
    useDocumentStore.getState().updatePageSetup(page.id, pageSetupOf(form), applyToAll && multiPage);
    onClose();
  };

  return (
    <DialogFrame
      title={t('pageSetup.title')}
      closeLabel={t('prefs.close')}
      cancelLabel={t('pageSetup.cancel')}
      submitLabel={t('pageSetup.apply')}
      onSubmit={submit}
      onCancel={onClose}
      testId="page-setup-dialog"
    >
      <PageSetupFields
        form={values.form}
        update={(change) => update((v) => ({ ...v, form: change(v.form) }))}
        orientationTooltips
      />
      {multiPage && (
        <label className="mt-3 flex items-center gap-2 text-[0.8125rem] text-bx-fg-2">
          <input
            type="checkbox"
            checked={values.applyToAll}
            onChange={(e) => {
              const applyToAll = e.target.checked;
              update((v) => ({ ...v, applyToAll }));
            }}
            data-testid="page-setup-apply-all"
          />
          {t('pageSetup.applyToAll')}
        </label>
      )}
    </DialogFrame>
  );
}
