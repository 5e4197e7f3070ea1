// The preferences dialog's "about" tab: what the core says it is, or the page's own name and
// version when there is no core to ask.
import { useTranslation } from 'react-i18next';

/** The part of `get_app_info`'s answer this view shows. */
export interface AppIdentity {
  name: string;
  version: string;
}

export const FALLBACK_APP_NAME = 'Brindlex';
export const FALLBACK_APP_VERSION = '0.1.0';

export function AboutTab({ appInfo }: { appInfo: AppIdentity | null }) {
  const { t } = useTranslation();
  const name = appInfo?.name || FALLBACK_APP_NAME;
  const version = appInfo ? appInfo.version : FALLBACK_APP_VERSION;
  const card = 'rounded-lg border border-bx-line-soft bg-bx-deep p-4';
  return (
    <div className="space-y-3" data-testid="prefs-about">
      <div className={`${card} flex items-center gap-4`}>
        <span
          className="flex h-14 w-14 shrink-0 items-center justify-center rounded-xl bg-amber-500 text-[1.75rem] font-bold text-black shadow"
          aria-hidden
        >
          枠
        </span>
        <div className="min-w-0">
          <div className="flex flex-wrap items-baseline gap-2">
            <span className="text-[1.125rem] font-semibold text-bx-fg-1" data-testid="prefs-about-name">
              {name}
            </span>
            <span
              className="rounded bg-bx-raised px-1.5 py-0.5 font-mono text-[0.6875rem] text-bx-fg-2"
              data-testid="prefs-about-version"
            >
              v{version}
            </span>
          </div>
          <p className="mt-1 text-[0.75rem] leading-snug text-bx-fg-3">{t('prefs.about.tagline')}</p>
        </div>
      </div>
      <p className={`${card} text-[0.75rem] leading-relaxed text-bx-fg-2`}>{t('prefs.about.offlinePromise')}</p>
      <div className={card}>
        <h3 className="mb-1.5 text-[0.8125rem] font-semibold text-bx-fg-1">{t('prefs.about.disclaimerTitle')}</h3>
        <p className="text-[0.75rem] leading-relaxed text-bx-fg-3">{t('prefs.about.disclaimerBody')}</p>
      </div>
    </div>
  );
}
