import { useTranslation } from 'react-i18next';
import { LivePreviewIcon } from '../kit';
import { usePreferencesStore } from '../settings/preferences';
import { formatShortcutLabel } from '../settings/shortcuts';
import { useDialogStore } from './dialogStore';
import { toggleLivePreview } from './useLivePreviewSync';

/** The toolbar's live-preview button, green while the preview is open. */
export function LivePreviewToggle() {
  const { t } = useTranslation();
  const open = useDialogStore((s) => s.livePreviewOpen);
  const binding = usePreferencesStore((s) => s.shortcuts['view.toggleLivePreview']);
  return (
    <button
      type="button"
      title={`${t('livePreview.toggleBtn')} (${formatShortcutLabel(binding)})`}
      aria-pressed={open}
      onClick={toggleLivePreview}
      data-testid="live-preview-toggle"
      className={`flex h-7 shrink-0 items-center gap-1.5 rounded-md px-2 text-[0.75rem] font-medium transition-colors ${
        open
          ? 'bg-emerald-500/20 text-emerald-300 ring-1 ring-emerald-400/50'
          : 'text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1'
      }`}
    >
      <LivePreviewIcon size={15} />
      <span className="bx-toolbar-label-secondary">{t('livePreview.shortLabel')}</span>
    </button>
  );
}
