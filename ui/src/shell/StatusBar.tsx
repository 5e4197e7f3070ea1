import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { CircleCheck, Lock, StickyNote, TriangleAlert } from 'lucide-react';
import { useDocumentStore } from '../editor/store';
import { formatDateTimeLong, formatDateTimeShort } from '../model/pageHelpers';
import { useProjectStore } from '../project/projectStore';
import { usePreferencesStore } from '../settings/preferences';
import {
  activePagePosition,
  cursorText,
  hasMemo,
  pageCounts,
  pageSizeText,
  shownLockedCount,
  variantChipText,
  zoomText,
} from './statusBarTexts';

const Sep = ({ className = '' }: { className?: string }) => (
  <span className={`text-bx-fg-4 ${className}`} aria-hidden>
    |
  </span>
);

/** The main window's footer: a read-only summary of the active page, the pointer, the view and the save state. */
export function StatusBar() {
  const { t } = useTranslation();
  const pages = useDocumentStore((s) => s.pages);
  const activePageId = useDocumentStore((s) => s.activePageId);
  const zoom = useDocumentStore((s) => s.zoom);
  const cursorNorm = useDocumentStore((s) => s.cursorNorm);
  const rulerUnit = usePreferencesStore((s) => s.rulerUnit);
  const dpiWarningThreshold = usePreferencesStore((s) => s.dpiWarningThreshold);
  const isDirty = useProjectStore((s) => s.isDirty);
  const activeVariantLocale = useProjectStore((s) => s.activeVariantLocale);
  const variantRoots = useProjectStore((s) => s.variantRoots);

  const position = activePagePosition(pages, activePageId);
  const page = position?.page;
  // The pointer re-renders the bar on every move; the print checks only run when the page changes.
  const counts = useMemo(() => (page ? pageCounts(page, dpiWarningThreshold) : null), [page, dpiWarningThreshold]);
  if (!position || !page || !counts) return null;

  const lockedAt = page.lockedAt ?? null;
  const lockShort = formatDateTimeShort(lockedAt);
  const lockTip = lockShort ? `${t('lock.pageLockedAt')} ${formatDateTimeLong(lockedAt)}` : t('lock.pageLocked');
  const lockedCount = shownLockedCount(page, counts);
  const cursor = cursorText(page, cursorNorm, rulerUnit);
  const variant = variantChipText(variantRoots, activeVariantLocale);

  return (
    <footer
      className="flex h-[1.5rem] shrink-0 items-center gap-3 border-t border-bx-line bg-bx-bar px-2 text-[0.6875rem] leading-none text-bx-fg-3"
      data-testid="status-bar"
    >
      <div className="flex min-w-0 flex-1 items-center gap-2 overflow-hidden whitespace-nowrap">
        <span className="flex min-w-0 items-center font-mono" data-testid="status-position">
          <span className="shrink-0">{position.text} · </span>
          <span className="min-w-0 truncate font-sans text-bx-fg-2">{page.name}</span>
        </span>
        {page.locked && (
          <span
            className="flex shrink-0 items-center gap-1 rounded bg-rose-500/15 px-1.5 py-0.5 text-rose-300"
            title={lockTip}
            data-testid="status-page-lock"
          >
            <Lock size={11} aria-hidden />
            <span className={lockShort ? 'font-mono' : ''}>{lockShort || t('lock.pageLocked')}</span>
          </span>
        )}
        {hasMemo(page) && (
          <StickyNote
            size={12}
            className="shrink-0 text-amber-300"
            aria-label={t('memo.pageTitle')}
            role="img"
            data-testid="status-memo"
          />
        )}
        <span className="hidden shrink-0 items-center gap-2 sm:flex" data-testid="status-size">
          <Sep />
          <span className="font-mono">
            {pageSizeText(page)} · {page.dpi} DPI
          </span>
        </span>
        <span className="hidden shrink-0 items-center gap-2 md:flex" data-testid="status-counts">
          <Sep />
          <span>{t('statusBar.panels', { count: counts.panels })}</span>
          <span>{t('statusBar.imaged', { count: counts.imaged, total: counts.panels })}</span>
          {counts.hidden > 0 && (
            <span className="text-bx-fg-4" data-testid="status-hidden">
              {t('statusBar.hidden', { count: counts.hidden })}
            </span>
          )}
          {lockedCount !== null && (
            <span className="flex items-center gap-0.5" data-testid="status-locked">
              <Lock size={10} aria-hidden />
              {lockedCount}
            </span>
          )}
        </span>
        <Sep className="hidden sm:inline" />
        {counts.warnings === 0 ? (
          <span className="flex shrink-0 items-center gap-1 text-emerald-300" data-testid="status-preflight">
            <CircleCheck size={11} aria-hidden />
            {t('statusBar.preflightOk')}
          </span>
        ) : (
          <span className="flex shrink-0 items-center gap-1 text-amber-300" data-testid="status-preflight">
            <TriangleAlert size={11} aria-hidden />
            {t('statusBar.preflightWarn', { count: counts.warnings })}
          </span>
        )}
      </div>
      <div className="flex shrink-0 items-center gap-3 whitespace-nowrap">
        <span className="hidden min-w-[7.8125rem] justify-end font-mono lg:flex" data-testid="status-cursor">
          {t('statusBar.cursor')} {cursor ?? '—'}
        </span>
        <span className="font-mono" data-testid="status-zoom">
          {zoomText(zoom)}
        </span>
        {variant && (
          <span className="rounded bg-bx-raised px-1.5 py-0.5 font-mono text-bx-fg-2" data-testid="status-variant">
            {variant}
          </span>
        )}
        {isDirty ? (
          <span className="text-amber-300" data-testid="status-save">
            ● {t('statusBar.unsaved')}
          </span>
        ) : (
          <span className="text-emerald-300" data-testid="status-save">
            {t('statusBar.saved')}
          </span>
        )}
      </div>
    </footer>
  );
}
