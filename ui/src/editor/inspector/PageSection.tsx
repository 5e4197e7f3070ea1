// The inspector's page parts: header (name, number, lock), background and memo.
import { memo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronDown, ChevronRight, Lock, LockOpen, NotebookPen, Palette, RefreshCw } from 'lucide-react';
import { formatDateTimeLong, formatDateTimeShort } from '../../model/pageHelpers';
import { formatShortcutLabel } from '../../settings/shortcuts';
import { usePreferencesStore } from '../../settings/preferences';
import { useDocumentStore } from '../store';
import { BackgroundEditor } from './BackgroundEditor';
import { CommitTextField, MemoArea } from './fields';
import { backgroundWith, hasMemo, pageNumberEntry, type InspectorView } from './inspectorRules';

export function SectionHeader({
  open,
  onToggle,
  icon,
  title,
  extra,
  right,
  testId,
}: {
  open: boolean;
  onToggle: () => void;
  icon: ReactNode;
  title: string;
  extra?: ReactNode;
  right?: ReactNode;
  testId?: string;
}) {
  return (
    <button
      type="button"
      aria-expanded={open}
      onClick={onToggle}
      className="flex w-full items-center gap-1.5 px-3 py-1.5 text-left text-[0.75rem] font-medium text-bx-fg-2 hover:bg-bx-raised"
      data-testid={testId}
    >
      {open ? <ChevronDown size={13} /> : <ChevronRight size={13} />}
      {icon}
      <span>{title}</span>
      {extra}
      <span className="ml-auto">{right}</span>
    </button>
  );
}

export const PageHeader = memo(PageHeaderView, (a, b) => samePageParts(a.view, b.view));

// Selection changes leave the page parts as they are; only page fields redraw them.
function samePageParts(a: InspectorView, b: InspectorView): boolean {
  return (
    a.page === b.page &&
    a.displayNumber === b.displayNumber &&
    a.hasCustomNumbers === b.hasCustomNumbers &&
    a.background === b.background &&
    a.hasOverride === b.hasOverride
  );
}

function PageHeaderView({ view }: { view: InspectorView }) {
  const { t } = useTranslation();
  const shortcuts = usePreferencesStore((s) => s.shortcuts);
  const doc = useDocumentStore.getState();
  const { page } = view;
  const lockLabel = formatShortcutLabel(shortcuts['page.toggleLock']);
  return (
    <div className="space-y-1.5 border-b border-bx-line px-3 py-2" data-testid="inspector-page-header">
      <div className="flex items-center gap-1.5">
        <CommitTextField
          key={page.id}
          value={page.name}
          placeholder={t('pageMeta.namePlaceholder')}
          onCommit={(text) => doc.renamePage(page.id, text)}
          className="flex-1"
          testId="page-name"
        />
        <span className="text-[0.75rem] text-bx-fg-3">P.</span>
        <span title={t('pageMeta.pageNumberHint')} className="w-12">
          <PageNumberField key={page.id} value={view.displayNumber} onCommit={(n) => doc.setPageNumber(page.id, n)} />
        </span>
        {view.hasCustomNumbers && (
          <button
            type="button"
            title={t('pageMeta.resetNumbers')}
            aria-label={t('pageMeta.resetNumbers')}
            onClick={() => useDocumentStore.getState().resetPageNumbers()}
            className="rounded p-1 text-bx-fg-3 hover:bg-bx-raised hover:text-bx-fg-1"
            data-testid="reset-page-numbers"
          >
            <RefreshCw size={13} />
          </button>
        )}
      </div>
      <div className="flex items-center gap-2">
        <button
          type="button"
          title={`${t(page.locked ? 'lock.unlockPageBtn' : 'lock.lockPageBtn')} (${lockLabel})`}
          onClick={() => useDocumentStore.getState().togglePageLock(page.id)}
          aria-pressed={!!page.locked}
          className={`flex items-center gap-1 rounded px-2 py-0.5 text-[0.75rem] ${
            page.locked ? 'bg-amber-500/20 text-amber-300' : 'text-bx-fg-3 hover:bg-bx-raised'
          }`}
          data-testid="page-lock"
        >
          {page.locked ? <Lock size={13} /> : <LockOpen size={13} />}
          {t(page.locked ? 'lock.pageLocked' : 'lock.lockPageBtn')}
        </button>
        {page.locked && page.lockedAt ? (
          <span
            className="text-[0.6875rem] text-bx-fg-3"
            title={`${t('lock.pageLockedAt')} ${formatDateTimeLong(page.lockedAt)}`}
            data-testid="page-locked-at"
          >
            {formatDateTimeShort(page.lockedAt)}
          </span>
        ) : null}
      </div>
    </div>
  );
}

/** The page-number field: a valid number goes to the store, anything else reverts. */
function PageNumberField({ value, onCommit }: { value: number; onCommit: (n: number) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = (text: string | null) => {
    setDraft(null);
    if (text === null) return;
    const n = pageNumberEntry(text);
    if (n !== null && n !== value) onCommit(n);
  };
  return (
    <input
      type="text"
      inputMode="numeric"
      aria-label="P."
      value={draft ?? String(value)}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={(e) => commit(e.currentTarget.value === String(value) ? null : e.currentTarget.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.currentTarget.blur();
      }}
      className="w-full rounded border border-bx-line bg-bx-deep px-1.5 py-0.5 text-[0.8125rem] text-bx-fg-1 outline-none focus:border-amber-400"
      data-testid="page-number"
    />
  );
}

// The picker opener only reaches refs, so an older one is as good as a new one.
export const BackgroundSection = memo(BackgroundSectionView, (a, b) => samePageParts(a.view, b.view));

function BackgroundSectionView({ view, onPickImage }: { view: InspectorView; onPickImage: () => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const { page, background } = view;
  return (
    <div className="border-b border-bx-line" data-testid="inspector-background">
      <SectionHeader
        open={open}
        onToggle={() => setOpen(!open)}
        icon={<Palette size={13} />}
        title={t('pageBg.title')}
        extra={
          <span className="h-3 w-3 rounded-sm border border-bx-line-soft" style={{ background: background.color }} />
        }
        right={
          <span
            className={`rounded px-1.5 text-[0.625rem] ${view.hasOverride ? 'bg-amber-500/20 text-amber-300' : 'bg-bx-raised text-bx-fg-3'}`}
            data-testid="background-badge"
          >
            {t(view.hasOverride ? 'pageBg.pageOverride' : 'pageBg.projectDefault')}
          </span>
        }
        testId="background-toggle"
      />
      {open && (
        <div className="px-3 pb-2">
          <BackgroundEditor
            background={background}
            onChange={(change) =>
              useDocumentStore.getState().setPageBackground(page.id, backgroundWith(background, change))
            }
            onPickImage={onPickImage}
            onApplyToAll={() => useDocumentStore.getState().setPageBackground(page.id, background, true)}
            onReset={
              view.hasOverride ? () => useDocumentStore.getState().resetPageBackgroundToDefault(page.id) : undefined
            }
            layout="panel"
            testIdPrefix="bg"
          />
        </div>
      )}
    </div>
  );
}

export const MemoSection = memo(
  MemoSectionView,
  (a, b) => a.title === b.title && a.text === b.text && a.testId === b.testId,
);

// The commit callback is rebuilt every render but always names the same page or panel (the
// section is keyed by it), so comparing it would only defeat the memo.
function MemoSectionView({
  title,
  text,
  onCommit,
  testId,
}: {
  title: string;
  text: string;
  onCommit: (text: string) => void;
  testId: string;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <div className="border-b border-bx-line" data-testid={testId}>
      <SectionHeader
        open={open}
        onToggle={() => setOpen(!open)}
        icon={<NotebookPen size={13} />}
        title={title}
        extra={hasMemo(text) ? <span className="h-1.5 w-1.5 rounded-full bg-amber-400" data-testid="memo-dot" /> : null}
        right={<span className="text-[0.625rem] text-bx-fg-4">{t('memo.notExportedHint')}</span>}
      />
      {open && (
        <div className="px-3 pb-2">
          <MemoArea value={text} placeholder={t('memo.placeholder')} onCommit={onCommit} testId={`${testId}-text`} />
        </div>
      )}
    </div>
  );
}
