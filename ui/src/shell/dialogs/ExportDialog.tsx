import { useEffect, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { FileOutput, Folder, Lock, Stamp, Trash2, X } from 'lucide-react';
import { invoke, isCoreAvailable } from '../../bridge';
import { useDocumentStore } from '../../editor/store';
import { isSupportedImageFile } from '../../editor/images';
import { canvasToBytes } from '../../export/encode';
import { useExportDialogStore } from '../../export/exportDialogStore';
import {
  activePageIndex,
  boundLanguages,
  buildExportRequest,
  conflictPolicies,
  exportFormats,
  exportScaleRatio,
  largestExportWidth,
  pageSelectionModes,
  pdfModes,
  QUALITY_MAX,
  QUALITY_MIN,
  SLICE_HEIGHT_MAX,
  SLICE_HEIGHT_MIN,
  SLICE_HEIGHT_STEP,
  CUSTOM_WIDTH_MIN,
  scalePresets,
  selectedPageIndices,
  stampPresetToSave,
  type ConflictPolicy,
  type StampImage,
} from '../../export/exportOptions';
import { createExportRunner, type RunMessage } from '../../export/exportRun';
import { exportNamePreview, fileNameTokens } from '../../export/fileNames';
import { loadPagePictures, renderPageToCanvas } from '../../export/rasterise';
import { ModalShell, ResponsiveGrid } from '../../kit';
import { displayPageNumber } from '../../model/pageHelpers';
import { offerDownload } from '../../project/download';
import { useProjectStore } from '../../project/projectStore';
import { stampPositions, usePreferencesStore } from '../../settings/preferences';
import { useDialogStore } from '../dialogStore';
import { useEscapeKey } from './useEscapeKey';

const exportDialog = () => useExportDialogStore.getState();

// One runner for the window: its busy rule holds however often the dialog renders.
const runner = createExportRunner(
  {
    coreAvailable: isCoreAvailable,
    invoke,
    render: renderPageToCanvas,
    pictures: loadPagePictures,
    encode: canvasToBytes,
    download: (bytes, fileName) => offerDownload(bytes as Uint8Array<ArrayBuffer>, fileName),
    setLastExportDir: (dir) => void usePreferencesStore.getState().setLastExportDir(dir),
  },
  (patch) => exportDialog().updateRun(patch),
);

const closeDialog = () => {
  if (exportDialog().run.busy) return;
  useDialogStore.getState().setExportModalOpen(false);
};

/** Escape closes the dialog like the others; only while it shows, so the editor keeps the key otherwise. */
function CloseOnEscape() {
  useEscapeKey(closeDialog);
  return null;
}

const sectionTitleClass = 'mb-2 text-[0.6875rem] font-semibold uppercase tracking-wide text-bx-fg-3';
const fieldClass =
  'h-8 w-full rounded-md border border-bx-line-soft bg-bx-deep px-2 text-[0.8125rem] text-bx-fg-1 outline-none focus:border-amber-400';
const quietButtonClass =
  'h-8 rounded-md px-3 text-[0.8125rem] text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1 disabled:opacity-50';
const primaryButtonClass =
  'h-8 rounded-md bg-amber-500 px-4 text-[0.8125rem] font-medium text-black hover:bg-amber-400 disabled:opacity-50';

function Choice({
  active,
  onClick,
  testId,
  title,
  disabled,
  children,
  className = '',
}: {
  active: boolean;
  onClick: () => void;
  testId: string;
  title?: string;
  disabled?: boolean;
  children: ReactNode;
  className?: string;
}) {
  return (
    <button
      type="button"
      aria-pressed={active}
      title={title}
      disabled={disabled}
      onClick={onClick}
      data-testid={testId}
      className={`rounded-md border px-2.5 py-1.5 text-left text-[0.8125rem] transition-colors disabled:opacity-50 ${
        active
          ? 'border-amber-400/70 bg-amber-500/15 text-amber-200'
          : 'border-bx-line-soft text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1'
      } ${className}`}
    >
      {children}
    </button>
  );
}

function CheckRow({
  checked,
  onChange,
  testId,
  children,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  testId: string;
  children: ReactNode;
}) {
  return (
    <label className="flex cursor-pointer items-center gap-2 text-[0.8125rem] text-bx-fg-2">
      <input
        type="checkbox"
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
        className="accent-amber-500"
        data-testid={testId}
      />
      {children}
    </label>
  );
}

/**
 * A number entry that keeps what is being typed until Enter or leaving the field, then hands
 * the text over; the store decides what an unreadable entry stands for.
 */
function DraftNumber({
  value,
  onCommit,
  min,
  max,
  step,
  label,
  testId,
}: {
  value: number;
  onCommit: (typed: string) => void;
  min: number;
  max: number;
  step?: number;
  label: string;
  testId: string;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    onCommit(draft);
    setDraft(null);
  };
  return (
    <input
      type="number"
      min={min}
      max={max}
      step={step}
      aria-label={label}
      value={draft ?? String(value)}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit();
      }}
      className={`${fieldClass} w-28 font-mono`}
      data-testid={testId}
    />
  );
}

function Slider({
  label,
  value,
  min,
  max,
  step = 1,
  onChange,
  testId,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange: (value: number) => void;
  testId: string;
}) {
  return (
    <label className="block text-[0.75rem] text-bx-fg-2">
      <span className="mb-1 block">{label}</span>
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => onChange(Number(e.target.value))}
        className="w-full accent-amber-500"
        data-testid={testId}
      />
    </label>
  );
}

/** Reads a picked file as a data URL with its decoded size; rejects when it does not decode. */
function readStampFile(file: File): Promise<StampImage> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject(reader.error ?? new Error('file could not be read'));
    reader.onload = () => {
      const src = String(reader.result ?? '');
      const img = new Image();
      img.onload = () =>
        resolve({
          name: file.name,
          src,
          naturalWidth: img.naturalWidth || 200,
          naturalHeight: img.naturalHeight || 200,
        });
      img.onerror = () => reject(new Error('not a picture'));
      img.src = src;
    };
    reader.readAsDataURL(file);
  });
}

/** The page being rendered: shown for every page of a run, so it alone follows the store's progress. */
function RunProgress() {
  const { t } = useTranslation();
  const progress = useExportDialogStore((s) => s.run.progress);
  if (!progress) return null;
  return (
    <span className="shrink-0 text-[0.75rem] text-bx-fg-2" data-testid="export-progress">
      {t('export.progressRendering', progress)}
    </span>
  );
}

/** The high-resolution export: format, pages, names, languages and stamp, and the run. */
export function ExportDialog() {
  const { t } = useTranslation();
  const open = useDialogStore((s) => s.exportModalOpen);
  const pages = useDocumentStore((s) => s.pages);
  const activePageId = useDocumentStore((s) => s.activePageId);
  const projectName = useProjectStore((s) => s.projectName);
  const variantRoots = useProjectStore((s) => s.variantRoots);
  const activeLanguage = useProjectStore((s) => s.activeVariantLocale);
  const lastExportDir = usePreferencesStore((s) => s.lastExportDir);
  const stampPresets = usePreferencesStore((s) => s.exportStampPresets);
  const options = useExportDialogStore((s) => s.options);
  const checkedPageIds = useExportDialogStore((s) => s.checkedPageIds);
  const batchLanguages = useExportDialogStore((s) => s.batchLanguages);
  const noUpscaleNotice = useExportDialogStore((s) => s.noUpscaleNotice);
  // The run's fields one by one: a page's progress then re-renders its own line, not the dialog
  // with its list of every page.
  const busy = useExportDialogStore((s) => s.run.busy);
  const pending = useExportDialogStore((s) => s.run.pending);
  const runError = useExportDialogStore((s) => s.run.error);
  const success = useExportDialogStore((s) => s.run.success);
  const stampInput = useRef<HTMLInputElement>(null);

  // Each opening starts from every page checked, the preferred reading direction and a clean slate.
  useEffect(() => {
    if (!open) return;
    const prefs = usePreferencesStore.getState();
    const project = useProjectStore.getState();
    exportDialog().resetForOpening({
      pageIds: useDocumentStore.getState().pages.map((p) => p.id),
      readingDirection: prefs.readingDirection,
      boundLanguages: boundLanguages(project.variantRoots),
      activeLanguage: project.activeVariantLocale,
      defaultStampPreset: prefs.exportStampPresets.find((p) => p.id === prefs.defaultExportStampPresetId) ?? null,
    });
  }, [open]);

  if (!open) return null;

  const d = exportDialog();
  const set = d.setOptions;
  const bound = boundLanguages(variantRoots);
  const activeIndex = activePageIndex(pages, activePageId);
  const largest = largestExportWidth(pages[activeIndex], options);
  const ratio = exportScaleRatio(options, largest);
  const selected = selectedPageIndices(options, pages, activeIndex, checkedPageIds);
  const lockedPages = pages.flatMap((p, i) => (p.locked === true ? [{ page: p, index: i }] : []));
  const chipLabel = (index: number) => `P.${displayPageNumber(pages, index)} · ${pages[index].name}`;
  const preview = exportNamePreview({
    format: options.format,
    template: options.template,
    projectName,
    pdfMode: options.pdfMode,
    sliceFormat: options.sliceFormat,
    pages,
    selected,
    activeIndex,
    activeLang: activeLanguage,
  });
  const showQuality =
    options.format === 'jpg' ||
    options.format === 'pdf' ||
    (options.format === 'webtoon' && options.sliceFormat === 'jpg');

  const start = () => {
    const prefs = usePreferencesStore.getState();
    const doc = useDocumentStore.getState();
    const project = useProjectStore.getState();
    const state = exportDialog();
    void runner.run(
      buildExportRequest(state.options, {
        pages: doc.pages,
        activePageId: doc.activePageId,
        checkedPageIds: state.checkedPageIds,
        batchLanguages: state.batchLanguages,
        projectName: project.projectName,
        variantRoots: project.variantRoots,
        activeLanguage: project.activeVariantLocale,
        defaultBackground: doc.projectDefaultPageBackground,
        lastExportDir: prefs.lastExportDir,
      }),
    );
  };

  const resolveConflicts = (policy: ConflictPolicy) => {
    // The store's, not this render's: a click answers the conflicts that are pending now.
    const asked = exportDialog().run.pending;
    if (asked) void runner.run(asked.request, policy);
  };

  const pickStamp = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    const refused = { text: t('image.unsupportedFormatToast', { name: file.name }) };
    if (!isSupportedImageFile(file.name) && !isSupportedImageFile(file.type)) {
      d.showError(refused);
      return;
    }
    readStampFile(file).then(
      (image) => exportDialog().setOptions({ stampImage: image }),
      () => exportDialog().showError(refused),
    );
  };

  const savePreset = () => {
    const preset = stampPresetToSave(exportDialog().options, Date.now());
    if (!preset) return;
    usePreferencesStore.getState().saveExportStampPreset(preset);
    exportDialog().setOptions({ stampPresetId: preset.id, stampPresetName: preset.name });
  };

  const deletePreset = () => {
    usePreferencesStore.getState().deleteExportStampPreset(options.stampPresetId);
    set({ stampPresetId: '' });
  };

  const message = (m: RunMessage): string => {
    if ('text' in m) return m.text;
    switch (m.key) {
      case 'export.errorNoPages':
        return t('export.errorNoPages');
      case 'export.browserUnsupportedNotice':
        return t('export.browserUnsupportedNotice');
      case 'export.errorNameClash':
        return t('export.errorNameClash', m.values);
    }
  };

  return (
    <ModalShell size="xl" onBackdropClick={closeDialog}>
      <CloseOnEscape />
      <div className="flex shrink-0 items-center gap-3 border-b border-bx-line px-5 py-4">
        <FileOutput size={18} className="shrink-0 text-amber-300" aria-hidden />
        <h2 className="min-w-0 flex-1 text-[0.9375rem] font-semibold text-bx-fg-1">{t('export.title')}</h2>
        <button
          type="button"
          aria-label={t('prefs.close')}
          onClick={closeDialog}
          disabled={busy}
          className="flex h-7 w-7 items-center justify-center rounded-md text-bx-fg-3 hover:bg-bx-raised hover:text-bx-fg-1 disabled:opacity-50"
          data-testid="export-close"
        >
          <X size={16} />
        </button>
      </div>

      <div className="min-h-0 flex-1 space-y-5 overflow-y-auto px-5 py-4" data-testid="export-dialog">
        <ResponsiveGrid minColRem={8} gapClass="gap-2">
          {exportFormats.map((f) => (
            <Choice
              key={f}
              active={options.format === f}
              onClick={() => set({ format: f })}
              testId={`export-format-${f}`}
            >
              {t(`export.formats.${f}`)}
            </Choice>
          ))}
        </ResponsiveGrid>

        {options.format === 'pdf' && (
          <section className="space-y-3">
            <div className="grid grid-cols-2 gap-2">
              {pdfModes.map((m) => (
                <Choice
                  key={m}
                  active={options.pdfMode === m}
                  onClick={() => set({ pdfMode: m })}
                  testId={`export-pdf-mode-${m}`}
                >
                  <span className="block font-medium">{t(`export.pdfModes.${m}`)}</span>
                  <span className="block text-[0.75rem] text-bx-fg-3">
                    {m === 'digital' ? t('export.pdfModes.digitalDesc') : t('export.pdfModes.printDesc')}
                  </span>
                </Choice>
              ))}
            </div>
            {options.pdfMode === 'digital' ? (
              <div className="flex flex-wrap items-center gap-3">
                <span className="text-[0.8125rem] text-bx-fg-2">{t('export.readingDir')}</span>
                {(['rtl', 'ltr'] as const).map((dir) => (
                  <Choice
                    key={dir}
                    active={options.readingDirection === dir}
                    onClick={() => set({ readingDirection: dir })}
                    testId={`export-reading-${dir}`}
                  >
                    {dir.toUpperCase()}
                  </Choice>
                ))}
                <CheckRow
                  checked={options.twoPageSpread}
                  onChange={(v) => set({ twoPageSpread: v })}
                  testId="export-two-page-spread"
                >
                  {t('export.twoPageSpread')}
                </CheckRow>
              </div>
            ) : (
              <CheckRow checked={options.cropMarks} onChange={(v) => set({ cropMarks: v })} testId="export-crop-marks">
                {t('export.cropMarks')}
              </CheckRow>
            )}
          </section>
        )}

        {options.format === 'webtoon' && (
          <section className="flex flex-wrap items-center gap-4">
            <label className="flex items-center gap-2 text-[0.8125rem] text-bx-fg-2">
              {t('export.webtoonSliceHeight')} (px)
              <DraftNumber
                value={options.sliceHeight}
                onCommit={(typed) => exportDialog().typeSliceHeight(typed)}
                min={SLICE_HEIGHT_MIN}
                max={SLICE_HEIGHT_MAX}
                step={SLICE_HEIGHT_STEP}
                label={t('export.webtoonSliceHeight')}
                testId="export-slice-height"
              />
            </label>
            <span className="text-[0.8125rem] text-bx-fg-2">{t('export.sliceFormat')}</span>
            {(['jpg', 'png'] as const).map((f) => (
              <Choice
                key={f}
                active={options.sliceFormat === f}
                onClick={() => set({ sliceFormat: f })}
                testId={`export-slice-format-${f}`}
              >
                {f.toUpperCase()}
              </Choice>
            ))}
          </section>
        )}

        <section className="space-y-2">
          <h3 className={sectionTitleClass}>
            {t('export.scaleTitle')}{' '}
            <span className="font-mono normal-case text-bx-fg-2" data-testid="export-scale-readout">
              {Math.round(largest * ratio)}px (max {largest}px)
            </span>
          </h3>
          <div className="flex flex-wrap items-center gap-2">
            {scalePresets.map((p) => (
              <Choice
                key={p}
                active={options.scalePreset === p}
                onClick={() => exportDialog().chooseScalePreset(p, largest)}
                testId={`export-scale-${p}`}
              >
                {p === 'custom' ? t('export.customWidth') : `${p}%`}
              </Choice>
            ))}
            {options.scalePreset === 'custom' && (
              <span className="flex items-center gap-1.5 text-[0.8125rem] text-bx-fg-2">
                <DraftNumber
                  value={options.customWidth}
                  onCommit={(typed) => exportDialog().typeCustomWidth(typed, largest)}
                  min={CUSTOM_WIDTH_MIN}
                  max={largest}
                  label={t('export.customWidth')}
                  testId="export-custom-width"
                />
                px
              </span>
            )}
          </div>
          {noUpscaleNotice && (
            <p className="text-[0.75rem] text-amber-200" data-testid="export-no-upscale">
              {t('export.noUpscaleNotice')}
            </p>
          )}
          <div className="flex flex-wrap gap-x-5 gap-y-2 pt-1">
            {options.format === 'png' && (
              <CheckRow
                checked={options.transparentBackground}
                onChange={(v) => set({ transparentBackground: v })}
                testId="export-transparent-bg"
              >
                {t('export.transparentBg')}
              </CheckRow>
            )}
            {(options.format === 'png' || options.format === 'jpg') && (
              <CheckRow
                checked={options.includeBleed}
                onChange={(v) => set({ includeBleed: v })}
                testId="export-include-bleed"
              >
                {t('export.includeBleed')}
              </CheckRow>
            )}
            <CheckRow
              checked={options.includeHidden}
              onChange={(v) => set({ includeHidden: v })}
              testId="export-include-hidden"
            >
              {t('export.includeHidden')}
            </CheckRow>
          </div>
          {showQuality && (
            <Slider
              label={t('export.quality', { value: options.quality })}
              value={options.quality}
              min={QUALITY_MIN}
              max={QUALITY_MAX}
              onChange={(v) => set({ quality: v })}
              testId="export-quality"
            />
          )}
        </section>

        <section className="space-y-2">
          <h3 className={sectionTitleClass}>
            {t('export.pageRangeTitle')}{' '}
            <span className="normal-case text-bx-fg-2" data-testid="export-selected-count">
              {t('export.selectedPagesCount', { count: selected.length })}
            </span>
          </h3>
          <div className="flex flex-wrap gap-2">
            {pageSelectionModes.map((m) => (
              <Choice
                key={m}
                active={options.pageSelection === m}
                onClick={() => set({ pageSelection: m })}
                testId={`export-range-${m}`}
              >
                <span className="flex items-center gap-1">
                  {t(`export.rangeModes.${m}`)}
                  {m === 'locked' && (
                    <>
                      {` (${lockedPages.length})`}
                      <Lock size={12} aria-hidden />
                    </>
                  )}
                </span>
              </Choice>
            ))}
          </div>
          {options.pageSelection === 'custom' && (
            <input
              type="text"
              value={options.customRange}
              placeholder="1, 3-5"
              onChange={(e) => set({ customRange: e.target.value })}
              className={fieldClass}
              data-testid="export-custom-range"
            />
          )}
          {options.pageSelection === 'locked' &&
            (lockedPages.length === 0 ? (
              <p className="text-[0.75rem] text-bx-fg-3" data-testid="export-no-locked">
                {t('export.noLockedPagesNotice')}
              </p>
            ) : (
              <div className="flex flex-wrap gap-1.5">
                {lockedPages.map(({ page, index }) => (
                  <span
                    key={page.id}
                    className="rounded-md border border-bx-line-soft px-2 py-1 text-[0.75rem] text-bx-fg-2"
                    data-testid="export-locked-chip"
                  >
                    {chipLabel(index)}
                  </span>
                ))}
              </div>
            ))}
          {options.pageSelection === 'all' && pages.length > 1 && (
            <div className="flex max-h-32 flex-wrap gap-1.5 overflow-y-auto">
              {pages.map((page, index) => (
                <label
                  key={page.id}
                  className="flex cursor-pointer items-center gap-1.5 rounded-md border border-bx-line-soft px-2 py-1 text-[0.75rem] text-bx-fg-2"
                >
                  <input
                    type="checkbox"
                    checked={checkedPageIds.includes(page.id)}
                    onChange={() => exportDialog().togglePage(page.id)}
                    className="accent-amber-500"
                    data-testid="export-page-check"
                    data-page-id={page.id}
                  />
                  {chipLabel(index)}
                  {page.locked === true && <Lock size={11} aria-hidden />}
                </label>
              ))}
            </div>
          )}
        </section>

        <section className="space-y-2">
          <h3 className={sectionTitleClass}>
            {t('export.namingTitle')}{' '}
            <span className="font-mono normal-case text-bx-fg-2" data-testid="export-name-preview">
              {preview}
            </span>
          </h3>
          <input
            type="text"
            value={options.template}
            onChange={(e) => set({ template: e.target.value })}
            className={`${fieldClass} font-mono`}
            data-testid="export-template"
          />
          <div className="flex flex-wrap gap-1.5">
            {fileNameTokens.map((token) => (
              <button
                key={token}
                type="button"
                onClick={() => set({ template: exportDialog().options.template + token })}
                className="h-7 rounded-md border border-bx-line-soft px-2 font-mono text-[0.75rem] text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1"
                data-testid="export-token"
                data-token={token}
              >
                +{token}
              </button>
            ))}
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <span className="text-[0.8125rem] text-bx-fg-2">{t('export.conflictLabel')}</span>
            {conflictPolicies.map((p) => (
              <Choice
                key={p}
                active={options.policy === p}
                onClick={() => set({ policy: p })}
                testId={`export-policy-${p}`}
              >
                {t(`export.conflict.${p}`)}
              </Choice>
            ))}
          </div>
        </section>

        {bound.length > 0 && (
          <section className="space-y-2">
            <CheckRow
              checked={options.multiLangBatch}
              onChange={(v) => set({ multiLangBatch: v })}
              testId="export-multi-lang"
            >
              {t('export.multiLangBatch')}
            </CheckRow>
            {options.multiLangBatch && (
              <div className="flex flex-wrap gap-4 pl-6">
                {bound.map((code) => (
                  <CheckRow
                    key={code}
                    checked={batchLanguages.includes(code)}
                    onChange={() => exportDialog().toggleBatchLanguage(code)}
                    testId={`export-lang-${code}`}
                  >
                    {code.toUpperCase()}
                  </CheckRow>
                ))}
              </div>
            )}
          </section>
        )}

        <section className="space-y-3">
          <CheckRow checked={options.stampOn} onChange={(v) => set({ stampOn: v })} testId="export-stamp-on">
            <Stamp size={14} aria-hidden />
            {t('export.stamp.title')}
          </CheckRow>
          {options.stampOn && (
            <div className="space-y-3 rounded-md border border-bx-line-soft p-3">
              <div className="flex flex-wrap items-center gap-2">
                <select
                  value={options.stampPresetId}
                  onChange={(e) => {
                    const preset = stampPresets.find((p) => p.id === e.target.value);
                    if (preset) exportDialog().applyStampPreset(preset);
                    else set({ stampPresetId: '' });
                  }}
                  className={`${fieldClass} w-auto min-w-[12rem] flex-1`}
                  data-testid="export-stamp-preset"
                >
                  <option value="">{t('export.stamp.selectPreset')}</option>
                  {stampPresets.map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name} ({p.position})
                    </option>
                  ))}
                </select>
                <button
                  type="button"
                  onClick={() => {
                    if (stampInput.current) stampInput.current.value = '';
                    stampInput.current?.click();
                  }}
                  className={`${quietButtonClass} border border-bx-line-soft`}
                  data-testid="export-stamp-pick"
                >
                  {t('export.stamp.pickImage')}
                </button>
                <input
                  ref={stampInput}
                  type="file"
                  accept=".png,.webp,image/png,image/webp"
                  className="hidden"
                  onChange={pickStamp}
                  data-testid="export-stamp-file"
                />
                {options.stampPresetId !== '' && (
                  <button
                    type="button"
                    aria-label={t('toolbar.delete')}
                    title={t('toolbar.delete')}
                    onClick={deletePreset}
                    className="flex h-8 w-8 items-center justify-center rounded-md text-bx-fg-3 hover:bg-bx-raised hover:text-rose-300"
                    data-testid="export-stamp-delete"
                  >
                    <Trash2 size={15} />
                  </button>
                )}
              </div>
              <div className="flex flex-wrap items-start gap-5">
                <div>
                  <p className="mb-1 text-[0.75rem] text-bx-fg-2">{t('export.stamp.position')}</p>
                  <div className="grid w-[5.5rem] grid-cols-3 gap-1">
                    {stampPositions.map((pos) => (
                      <button
                        key={pos}
                        type="button"
                        title={pos}
                        aria-pressed={options.stampPosition === pos}
                        onClick={() => set({ stampPosition: pos })}
                        className={`h-6 rounded border ${
                          options.stampPosition === pos
                            ? 'border-amber-400 bg-amber-500/40'
                            : 'border-bx-line-soft hover:bg-bx-raised'
                        }`}
                        data-testid={`export-stamp-pos-${pos}`}
                      />
                    ))}
                  </div>
                </div>
                <div className="min-w-[12rem] flex-1 space-y-2">
                  <Slider
                    label={`${t('export.stamp.scale')} (${options.stampScalePct}%)`}
                    value={options.stampScalePct}
                    min={4}
                    max={40}
                    onChange={(v) => set({ stampScalePct: v })}
                    testId="export-stamp-scale"
                  />
                  <Slider
                    label={`${t('export.stamp.margin')} (${options.stampMarginPct}%)`}
                    value={options.stampMarginPct}
                    min={0}
                    max={15}
                    onChange={(v) => set({ stampMarginPct: v })}
                    testId="export-stamp-margin"
                  />
                  <Slider
                    label={`${t('export.stamp.opacity')} (${Math.round(options.stampOpacity * 100)}%)`}
                    value={options.stampOpacity}
                    min={0.1}
                    max={1}
                    step={0.05}
                    onChange={(v) => set({ stampOpacity: v })}
                    testId="export-stamp-opacity"
                  />
                </div>
              </div>
              {options.stampImage && (
                <div className="flex flex-wrap items-center gap-2">
                  <img
                    src={options.stampImage.src}
                    alt={options.stampImage.name}
                    className="h-10 w-10 rounded border border-bx-line-soft bg-bx-deep object-contain"
                    data-testid="export-stamp-thumb"
                  />
                  <input
                    type="text"
                    value={options.stampPresetName}
                    placeholder={t('export.stamp.presetNamePlaceholder')}
                    onChange={(e) => set({ stampPresetName: e.target.value })}
                    className={`${fieldClass} w-auto min-w-[10rem] flex-1`}
                    data-testid="export-stamp-name"
                  />
                  <button
                    type="button"
                    onClick={savePreset}
                    className={`${quietButtonClass} border border-bx-line-soft`}
                    data-testid="export-stamp-save"
                  >
                    {t('export.stamp.savePreset')}
                  </button>
                </div>
              )}
            </div>
          )}
        </section>

        {pending && (
          <section
            className="space-y-2 rounded-md border border-amber-400/50 bg-amber-500/10 px-3 py-2"
            data-testid="export-conflicts"
          >
            <p className="text-[0.8125rem] text-amber-200">
              {t('export.conflictPrompt', { count: pending.names.length })}
            </p>
            <div
              className="max-h-24 overflow-y-auto break-all font-mono text-[0.75rem] text-bx-fg-2"
              data-testid="export-conflict-names"
            >
              {pending.names.join(', ')}
            </div>
            <div className="flex flex-wrap gap-2">
              {(['overwrite', 'autoNumber', 'skip'] as const).map((p) => (
                <button
                  key={p}
                  type="button"
                  disabled={busy}
                  onClick={() => resolveConflicts(p)}
                  className={`${quietButtonClass} border border-bx-line-soft`}
                  data-testid={`export-resolve-${p}`}
                >
                  {t(`export.conflict.${p}`)}
                </button>
              ))}
            </div>
          </section>
        )}

        {runError && (
          <p
            role="alert"
            className="break-words rounded-md border border-rose-500/40 bg-rose-500/10 px-3 py-2 text-[0.8125rem] text-rose-200"
            data-testid="export-error"
          >
            {message(runError)}
          </p>
        )}
        {success && (
          <p
            role="status"
            className="rounded-md border border-emerald-500/40 bg-emerald-500/10 px-3 py-2 text-[0.8125rem] text-emerald-200"
            data-testid="export-success"
          >
            {t('export.doneToast', { count: success.count })}
          </p>
        )}
      </div>

      <div className="flex shrink-0 items-center gap-3 border-t border-bx-line px-5 py-3">
        <Folder size={14} className="shrink-0 text-bx-fg-3" aria-hidden />
        <span
          className="min-w-0 flex-1 truncate text-[0.75rem] text-bx-fg-3"
          title={lastExportDir ?? undefined}
          data-testid="export-folder"
        >
          {lastExportDir || t('export.pickFolderHint')}
        </span>
        <RunProgress />
        <button
          type="button"
          onClick={closeDialog}
          disabled={busy}
          className={quietButtonClass}
          data-testid="export-cancel"
        >
          {t('pageSetup.cancel')}
        </button>
        <button
          type="button"
          onClick={start}
          disabled={busy}
          aria-busy={busy}
          className={primaryButtonClass}
          data-testid="export-run"
        >
          {busy ? t('export.exporting') : t('export.runBtn')}
        </button>
      </div>
    </ModalShell>
  );
}
