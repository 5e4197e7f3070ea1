// The preferences dialog's "export" tab: the stamp presets the export dialog also uses, and
// an editor for them. The editor's fields belong to the dialog and outlive its closing.
import { useRef, type Dispatch, type SetStateAction } from 'react';
import { useTranslation } from 'react-i18next';
import { ImagePlus, Stamp, Trash2 } from 'lucide-react';
import { usePreferencesStore, stampPositions } from '../../settings/preferences';
import {
  STAMP_MARGIN_SLIDER,
  STAMP_OPACITY_SLIDER,
  STAMP_SCALE_SLIDER,
  afterStampPresetDeleted,
  afterStampPresetSaved,
  buildStampPreset,
  loadStampPreset,
  sliderValue,
  stampPresetSummary,
  startNewStampPreset,
  wholePercent,
  type RangeLimits,
  type StampEditor,
} from './preferencesRules';
import { PictureFileInput, Section, UnsavedNotice, smallButtonClass, usePreferenceWrites } from './PreferencesParts';

const prefs = () => usePreferencesStore.getState();
export const STAMP_IMAGE_ACCEPT = '.png,.webp,image/png,image/webp';

function StampSlider({
  label,
  shown,
  value,
  limits,
  onValue,
  testId,
}: {
  label: string;
  shown: number;
  value: number;
  limits: RangeLimits;
  onValue: (value: number) => void;
  testId: string;
}) {
  return (
    <label className="block text-[0.75rem]">
      <span className="text-bx-fg-3">
        {label} <span className="font-mono text-bx-fg-2">({shown}%)</span>
      </span>
      <input
        type="range"
        min={limits.min}
        max={limits.max}
        step={limits.step}
        value={value}
        onChange={(e) => onValue(sliderValue(Number(e.target.value), limits))}
        className="w-full accent-amber-400"
        aria-label={label}
        data-testid={testId}
      />
    </label>
  );
}

export function StampTab({
  editor,
  setEditor,
}: {
  editor: StampEditor;
  setEditor: Dispatch<SetStateAction<StampEditor>>;
}) {
  const { t } = useTranslation();
  const { note } = usePreferenceWrites();
  const presets = usePreferencesStore((s) => s.exportStampPresets);
  const defaultId = usePreferencesStore((s) => s.defaultExportStampPresetId);
  const fileInput = useRef<HTMLInputElement>(null);
  const list = Array.isArray(presets) ? presets : [];

  const save = () => {
    const preset = buildStampPreset(editor, Date.now());
    if (!preset) return;
    note('exportStampPresets', prefs().saveExportStampPreset(preset));
    setEditor(afterStampPresetSaved(editor, preset));
  };

  return (
    <div className="space-y-4">
      <Section
        title={
          <span className="flex items-center gap-1.5">
            <Stamp size={14} aria-hidden />
            {t('prefs.export.stampTitle')}
          </span>
        }
        hint={t('prefs.export.stampHint')}
      >
        {list.length === 0 ? (
          <p className="rounded-md border border-dashed border-bx-line-soft px-3 py-3 text-[0.75rem] text-bx-fg-3">
            {t('prefs.export.noPresets')}
          </p>
        ) : (
          <ul className="space-y-1.5" data-testid="prefs-stamp-list">
            {list.map((preset) => {
              const editing = preset.id === editor.editingId;
              const isDefault = preset.id === defaultId;
              return (
                <li
                  key={preset.id}
                  className={`flex items-center gap-2 rounded-md border p-1.5 ${
                    editing ? 'border-amber-400/70 bg-amber-500/10' : 'border-bx-line-soft bg-bx-deep'
                  }`}
                  data-testid="prefs-stamp-row"
                  data-editing={editing || undefined}
                >
                  <button
                    type="button"
                    onClick={() => setEditor(loadStampPreset(preset))}
                    className="flex min-w-0 flex-1 items-center gap-2 text-left"
                    data-testid="prefs-stamp-load"
                  >
                    <img
                      src={preset.src}
                      alt=""
                      className="h-9 w-9 shrink-0 rounded border border-bx-line-soft bg-bx-raised object-contain"
                    />
                    <span className="min-w-0">
                      <span className="block truncate text-[0.75rem] text-bx-fg-1" title={preset.name}>
                        {preset.name}
                      </span>
                      <span className="block truncate font-mono text-[0.6875rem] text-bx-fg-3">
                        {stampPresetSummary(preset)}
                      </span>
                    </span>
                  </button>
                  <button
                    type="button"
                    aria-pressed={isDefault}
                    onClick={() =>
                      note('exportStampPresets', prefs().setDefaultExportStampPresetId(isDefault ? null : preset.id))
                    }
                    className={`h-7 shrink-0 rounded-md px-2 text-[0.6875rem] ${
                      isDefault
                        ? 'bg-amber-500/25 text-amber-200 ring-1 ring-amber-400/60'
                        : 'border border-bx-line-soft text-bx-fg-2 hover:text-bx-fg-1'
                    }`}
                    data-testid="prefs-stamp-default"
                  >
                    {t(isDefault ? 'prefs.export.isDefault' : 'prefs.export.setDefault')}
                  </button>
                  <button
                    type="button"
                    aria-label={t('toolbar.delete')}
                    onClick={() => {
                      note('exportStampPresets', prefs().deleteExportStampPreset(preset.id));
                      setEditor((current) => afterStampPresetDeleted(current, preset.id));
                    }}
                    className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-bx-fg-3 hover:bg-bx-raised hover:text-rose-300"
                    data-testid="prefs-stamp-delete"
                  >
                    <Trash2 size={14} aria-hidden />
                  </button>
                </li>
              );
            })}
          </ul>
        )}
        <UnsavedNotice control="exportStampPresets" />
      </Section>

      <div className="space-y-3 rounded-md border border-bx-line-soft p-3" data-testid="prefs-stamp-editor">
        <div className="flex flex-wrap items-center gap-2">
          <button
            type="button"
            onClick={() => fileInput.current?.click()}
            className={smallButtonClass}
            data-testid="prefs-stamp-pick"
          >
            <ImagePlus size={13} aria-hidden />
            {t('export.stamp.pickImage')}
          </button>
          {editor.editingId !== '' && (
            <button
              type="button"
              onClick={() => setEditor(startNewStampPreset(editor))}
              className={smallButtonClass}
              data-testid="prefs-stamp-new"
            >
              {t('prefs.export.newPreset')}
            </button>
          )}
          <PictureFileInput
            inputRef={fileInput}
            accept={STAMP_IMAGE_ACCEPT}
            fallbackSize={200}
            // The editor may have changed while the picture was read; only the image is replaced.
            onPicture={(picture) => setEditor((current) => ({ ...current, image: picture }))}
            testId="prefs-stamp-file"
          />
        </div>

        <div className="flex flex-wrap gap-4">
          <div>
            <span className="mb-1 block text-[0.75rem] text-bx-fg-3">{t('export.stamp.position')}</span>
            <div className="grid w-max grid-cols-3 gap-1" role="group" aria-label={t('export.stamp.position')}>
              {stampPositions.map((position) => (
                <button
                  key={position}
                  type="button"
                  title={position}
                  aria-label={position}
                  aria-pressed={editor.position === position}
                  onClick={() => setEditor({ ...editor, position })}
                  className={`h-6 w-6 rounded border ${
                    editor.position === position
                      ? 'border-amber-400 bg-amber-500/60'
                      : 'border-bx-line-soft bg-bx-deep hover:bg-bx-raised'
                  }`}
                  data-testid={`prefs-stamp-position-${position}`}
                />
              ))}
            </div>
          </div>
          <div className="min-w-[12rem] flex-1 space-y-1.5">
            <StampSlider
              label={t('export.stamp.scale')}
              shown={editor.scalePct}
              value={editor.scalePct}
              limits={STAMP_SCALE_SLIDER}
              onValue={(scalePct) => setEditor({ ...editor, scalePct })}
              testId="prefs-stamp-scale"
            />
            <StampSlider
              label={t('export.stamp.margin')}
              shown={editor.marginPct}
              value={editor.marginPct}
              limits={STAMP_MARGIN_SLIDER}
              onValue={(marginPct) => setEditor({ ...editor, marginPct })}
              testId="prefs-stamp-margin"
            />
            <StampSlider
              label={t('export.stamp.opacity')}
              shown={wholePercent(editor.opacity)}
              value={editor.opacity}
              limits={STAMP_OPACITY_SLIDER}
              onValue={(opacity) => setEditor({ ...editor, opacity })}
              testId="prefs-stamp-opacity"
            />
          </div>
        </div>

        {editor.image && (
          <div className="flex items-center gap-2">
            <img
              src={editor.image.src}
              alt=""
              className="h-10 w-10 shrink-0 rounded border border-bx-line-soft bg-bx-raised object-contain"
              data-testid="prefs-stamp-image"
            />
            <input
              type="text"
              value={editor.name}
              placeholder={t('export.stamp.presetNamePlaceholder')}
              aria-label={t('export.stamp.presetNamePlaceholder')}
              onChange={(e) => setEditor({ ...editor, name: e.target.value })}
              className="h-8 min-w-0 flex-1 rounded-md border border-bx-line-soft bg-bx-deep px-2 text-[0.8125rem] text-bx-fg-1 outline-none focus:border-amber-400"
              data-testid="prefs-stamp-name"
            />
            <button
              type="button"
              onClick={save}
              className="h-8 shrink-0 rounded-md bg-amber-500 px-3 text-[0.75rem] font-medium text-black hover:bg-amber-400"
              data-testid="prefs-stamp-save"
            >
              {t('export.stamp.savePreset')}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
