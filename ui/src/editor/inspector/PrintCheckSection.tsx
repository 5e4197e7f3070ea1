// The single selected panel's print checks.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { Check, ShieldCheck } from 'lucide-react';
import type { Page, Panel } from '../../model/records';
import { usePreferencesStore } from '../../settings/preferences';
import { checkPanelBoundary } from '../printChecks';
import { useDocumentStore } from '../store';
import { printCheckLines } from './imageFields';

export const PrintCheckSection = memo(PrintCheckSectionView);

function PrintCheckSectionView({ panel, page }: { panel: Panel; page: Page }) {
  const { t } = useTranslation();
  const dpi = usePreferencesStore((s) => s.dpiWarningThreshold);
  const lines = printCheckLines(checkPanelBoundary(panel, page, dpi));
  const ready = lines.some((l) => l.kind === 'ready');
  return (
    <div className="space-y-1.5 border-b border-bx-line px-3 py-2 text-[0.75rem]" data-testid="print-check-section">
      <div className="flex items-center gap-1.5 font-medium text-amber-300">
        <ShieldCheck size={13} />
        <span className="flex-1">{t('boundary.sectionTitle')}</span>
        {ready && (
          <span
            className="flex items-center gap-0.5 rounded bg-emerald-500/15 px-1.5 text-[0.625rem] text-emerald-300"
            data-testid="print-ready"
          >
            <Check size={10} />
            {t('boundary.printReady')}
          </span>
        )}
      </div>
      {lines.map((line) => {
        switch (line.kind) {
          case 'gap':
            return (
              <div
                key="gap"
                className="space-y-1 rounded border border-orange-500/40 bg-orange-500/10 px-2 py-1 text-amber-200"
                data-testid="print-gap"
              >
                <div>{t('boundary.gapWarning')}</div>
                <button
                  type="button"
                  className="w-full rounded bg-amber-500/25 px-2 py-0.5 text-amber-200"
                  onClick={() => useDocumentStore.getState().autoCoverPanelImage(panel.id)}
                  data-testid="print-gap-auto-cover"
                >
                  {t('image.autoCover')}
                </button>
              </div>
            );
          case 'lowDpi':
            return (
              <div
                key="dpi"
                className="rounded border border-red-500/40 bg-red-500/10 px-2 py-1 text-rose-300"
                data-testid="print-low-dpi"
              >
                {t('boundary.lowDpiWarning', { dpi: line.dpi, threshold: line.threshold })}
              </div>
            );
          case 'overflow':
            return (
              <div
                key="overflow"
                className="rounded border border-amber-500/40 bg-amber-500/10 px-2 py-1 text-amber-200"
                data-testid="print-overflow"
              >
                {t('boundary.safeOverflowWarning')}
              </div>
            );
          case 'bleed':
            return (
              <div key="bleed" className="text-sky-300" data-testid="print-bleed">
                {t('boundary.safeBleedOk')}
              </div>
            );
          default:
            return null;
        }
      })}
    </div>
  );
}
