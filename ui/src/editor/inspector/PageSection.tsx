// The inspector's page parts: header (name, number, lock), background and memo.
import { memo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronDown, ChevronRight, Lock, LockOpen, NotebookPen, Palette, Plus, RefreshCw, X } from 'lucide-react';
import { formatDateTimeLong, formatDateTimeShort } from '../../model/pageHelpers';
import { backgroundSwatches, type BackgroundFit } from '../../model/records';
import { formatShortcutLabel } from '../../settings/shortcuts';
import { usePreferencesStore } from '../../settings/preferences';
import { useDocumentStore } from '../store';
import { ColorField, CommitTextField, GestureSlider, MemoArea } from './fields';
import { backgroundWith, hasMemo, pageNumberEntry, sameColor, type InspectorView } from './inspectorRules';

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

const FITS: readonly BackgroundFit[] = ['cover', 'contain', 'tile'];

// The picker opener only reaches refs, so an older one is as good as a new one.
export const BackgroundSection = memo(BackgroundSectionView, (a, b) => samePageParts(a.view, b.view));

function BackgroundSectionView({ view, onPickImage }: { view: InspectorView; onPickImage: () => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const swatches = usePreferencesStore((s) => s.savedColorSwatches);
  const favourites = usePreferencesStore((s) => s.favoriteBackgroundImages);
  const { page, background } = view;
  const write = (change: Parameters<typeof backgroundWith>[1]) =>
    useDocumentStore.getState().setPageBackground(page.id, backgroundWith(background, change));
  const image = background.image;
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
        <div className="space-y-2 px-3 pb-2 text-[0.75rem]">
          <div className="flex items-center gap-1.5">
            {backgroundSwatches.map((s) => (
              <button
                key={s.key}
                type="button"
                title={t(`pageBg.presets.${s.key}`)}
                aria-label={t(`pageBg.presets.${s.key}`)}
                onClick={() => write({ color: s.hex })}
                className={`h-5 w-5 rounded border ${sameColor(s.hex, background.color) ? 'ring-2 ring-amber-400' : 'border-bx-line-soft'}`}
                style={{ background: s.hex }}
                data-testid={`bg-swatch-${s.key}`}
              />
            ))}
            <ColorField
              value={background.color}
              title={t('pageBg.customColor')}
              onCommit={(color) => write({ color })}
              testId="bg-color"
            />
            <button
              type="button"
              title={t('pageBg.saveSwatch')}
              aria-label={t('pageBg.saveSwatch')}
              onClick={() => usePreferencesStore.getState().addColorSwatch(background.color)}
              className="rounded p-1 text-bx-fg-3 hover:bg-bx-raised"
              data-testid="bg-save-swatch"
            >
              <Plus size={13} />
            </button>
          </div>
          {swatches.length > 0 && (
            <div className="flex flex-wrap items-center gap-1">
              <span className="text-bx-fg-3">{t('pageBg.savedSwatches')}</span>
              {swatches.map((hex) => (
                <span key={hex} className="group relative">
                  <button
                    type="button"
                    title={hex}
                    aria-label={hex}
                    onClick={() => write({ color: hex })}
                    className={`h-4 w-4 rounded border ${sameColor(hex, background.color) ? 'ring-2 ring-amber-400' : 'border-bx-line-soft'}`}
                    style={{ background: hex }}
                  />
                  <button
                    type="button"
                    aria-label={`× ${hex}`}
                    onClick={() => usePreferencesStore.getState().removeColorSwatch(hex)}
                    className="absolute -right-1 -top-1 hidden h-3 w-3 items-center justify-center rounded-full bg-bx-surface text-bx-fg-2 group-hover:flex"
                  >
                    <X size={8} />
                  </button>
                </span>
              ))}
            </div>
          )}
          <div className="flex items-center gap-1.5">
            <span className="text-bx-fg-3">{t('pageBg.bgImage')}</span>
            <button
              type="button"
              onClick={onPickImage}
              className="rounded bg-bx-raised px-2 py-0.5 hover:text-bx-fg-1"
              data-testid="bg-pick-image"
            >
              {t('pageBg.pickImage')}
            </button>
            {image && (
              <button
                type="button"
                onClick={() => write({ image: null })}
                className="rounded px-2 py-0.5 text-rose-300 hover:bg-bx-raised"
                data-testid="bg-clear-image"
              >
                {t('pageBg.clearImage')}
              </button>
            )}
          </div>
          {image && (
            <>
              <div className="flex gap-1">
                {FITS.map((fit) => (
                  <button
                    key={fit}
                    type="button"
                    aria-pressed={image.fit === fit}
                    onClick={() => write({ image: { ...image, fit } })}
                    className={`flex-1 rounded px-1 py-0.5 ${image.fit === fit ? 'bg-amber-500/25 text-amber-200' : 'bg-bx-raised text-bx-fg-3'}`}
                  >
                    {t(`pageBg.fit.${fit}`)}
                  </button>
                ))}
              </div>
              <label className="block">
                <span className="flex justify-between text-bx-fg-3">
                  <span>{t('pageBg.opacity')}</span>
                  <span>{Math.round((image.opacity ?? 1) * 100)}%</span>
                </span>
                <GestureSlider
                  value={image.opacity ?? 1}
                  min={0.05}
                  max={1}
                  step={0.05}
                  label={t('pageBg.opacity')}
                  onCommit={(opacity) => write({ image: { ...image, opacity } })}
                  testId="bg-opacity"
                />
              </label>
            </>
          )}
          {favourites.length > 0 && (
            <div className="flex flex-wrap gap-1">
              {favourites.map((f) => (
                <span key={f.id} className="group relative">
                  <button
                    type="button"
                    title={f.name}
                    aria-label={f.name}
                    onClick={() =>
                      write({
                        image: {
                          src: f.src,
                          name: f.name,
                          naturalWidth: f.naturalWidth,
                          naturalHeight: f.naturalHeight,
                          fit: image?.fit ?? 'cover',
                          opacity: image?.opacity ?? 1,
                        },
                      })
                    }
                    className="h-6 w-6 overflow-hidden rounded border border-bx-line-soft"
                  >
                    <img src={f.src} alt="" className="h-full w-full object-cover" />
                  </button>
                  <button
                    type="button"
                    aria-label={`× ${f.name}`}
                    onClick={() => usePreferencesStore.getState().removeFavoriteBackgroundImage(f.id)}
                    className="absolute -right-1 -top-1 hidden h-3 w-3 items-center justify-center rounded-full bg-bx-surface text-bx-fg-2 group-hover:flex"
                  >
                    <X size={8} />
                  </button>
                </span>
              ))}
            </div>
          )}
          <div className="flex gap-1.5">
            <button
              type="button"
              onClick={() => useDocumentStore.getState().setPageBackground(page.id, background, true)}
              className="flex-1 rounded bg-bx-raised px-2 py-1 hover:text-bx-fg-1"
              data-testid="bg-apply-all"
            >
              {t('pageBg.applyToAll')}
            </button>
            {view.hasOverride && (
              <button
                type="button"
                onClick={() => useDocumentStore.getState().resetPageBackgroundToDefault(page.id)}
                className="flex-1 rounded bg-bx-raised px-2 py-1 hover:text-bx-fg-1"
                data-testid="bg-reset"
              >
                {t('pageBg.resetDefault')}
              </button>
            )}
          </div>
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
