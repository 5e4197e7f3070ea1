// The preferences dialog's "layout" tab: layout defaults, and the project's default page
// background, which is document data (each change one undoable edit), not a preference.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { BackgroundEditor } from '../../editor/inspector/BackgroundEditor';
import { backgroundImageFrom } from '../../editor/inspector/inspectorRules';
import { useDocumentStore } from '../../editor/store';
import type { PageBackground } from '../../model/records';
import { usePreferencesStore } from '../../settings/preferences';
import { altKeyLabel } from '../../settings/shortcuts';
import { gutterFieldText } from '../toolbarState';
import {
  DEFAULT_BLEED_FIELD,
  DEFAULT_GUTTER_FIELD,
  dpiThresholdOptions,
  isDpiThresholdOption,
  typedPreferenceNumber,
  type PictureFile,
  type RangeLimits,
} from './preferencesRules';
import {
  CheckRow,
  PictureFileInput,
  RadioRow,
  Section,
  UnsavedNotice,
  fieldLabelClass,
  selectClass,
  usePreferenceWrites,
} from './PreferencesParts';

const prefs = () => usePreferencesStore.getState();
export const BACKGROUND_IMAGE_ACCEPT = '.png,.jpg,.jpeg,.webp,.bmp,image/png,image/jpeg,image/webp,image/bmp';

/**
 * A millimetre default: every keystroke stores the typed number (0 for none; the store
 * clamps), while the field keeps an unfinished entry as typed.
 */
function MillimetreField({
  label,
  stored,
  limits,
  onValue,
  testId,
}: {
  label: string;
  stored: number;
  limits: RangeLimits;
  onValue: (mm: number) => void;
  testId: string;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <label className="block min-w-0">
      <span className={fieldLabelClass}>{label}</span>
      <input
        type="number"
        min={limits.min}
        max={limits.max}
        step={limits.step}
        value={gutterFieldText(draft, stored)}
        onChange={(e) => {
          setDraft(e.target.value);
          onValue(typedPreferenceNumber(e.target.value));
        }}
        onBlur={() => setDraft(null)}
        className="bx-number-field h-8 w-full rounded-md border border-bx-line-soft bg-bx-deep px-2 text-right font-mono text-[0.8125rem] text-bx-fg-1 outline-none focus:border-amber-400"
        data-testid={testId}
      />
    </label>
  );
}

export function LayoutTab() {
  const { t } = useTranslation();
  const { note } = usePreferenceWrites();
  const gutter = usePreferencesStore((s) => s.defaultGutterMm);
  const bleed = usePreferencesStore((s) => s.defaultBleedMm);
  const dpi = usePreferencesStore((s) => s.dpiWarningThreshold);
  const smartSnap = usePreferencesStore((s) => s.smartSnap);
  const showGuides = usePreferencesStore((s) => s.showGuides);
  const proportional = usePreferencesStore((s) => s.proportionalCornerScale);

  return (
    <div className="space-y-5">
      <div>
        <div className="grid grid-cols-2 gap-3">
          <MillimetreField
            label={t('prefs.layout.defaultGutter')}
            stored={gutter}
            limits={DEFAULT_GUTTER_FIELD}
            onValue={(mm) => note('defaultGutterMm', prefs().setDefaultGutterMm(mm))}
            testId="prefs-default-gutter"
          />
          <MillimetreField
            label={t('prefs.layout.defaultBleed')}
            stored={bleed}
            limits={DEFAULT_BLEED_FIELD}
            onValue={(mm) => note('defaultBleedMm', prefs().setDefaultBleedMm(mm))}
            testId="prefs-default-bleed"
          />
        </div>
        <UnsavedNotice control="defaultGutterMm" />
        <UnsavedNotice control="defaultBleedMm" />
      </div>

      <Section title={t('prefs.layout.dpiThreshold')}>
        <select
          // A stored value that is none of the options stays in force, shown as it is, until one is picked.
          value={String(dpi)}
          onChange={(e) => note('dpiWarningThreshold', prefs().setDpiWarningThreshold(Number(e.target.value)))}
          aria-label={t('prefs.layout.dpiThreshold')}
          className={selectClass}
          data-testid="prefs-dpi-threshold"
        >
          {!isDpiThresholdOption(dpi) && (
            <option value={String(dpi)} disabled>
              {`${dpi} DPI`}
            </option>
          )}
          {dpiThresholdOptions.map((option) => (
            <option key={option.dpi} value={String(option.dpi)}>
              {option.label}
            </option>
          ))}
        </select>
        <UnsavedNotice control="dpiWarningThreshold" />
      </Section>

      <div className="space-y-2">
        <CheckRow
          checked={smartSnap}
          onChange={(on) => note('smartSnap', prefs().setSmartSnap(on))}
          label={t('prefs.layout.smartSnap')}
          testId="prefs-smart-snap"
        />
        <UnsavedNotice control="smartSnap" />
        <CheckRow
          checked={showGuides}
          onChange={(on) => note('showGuides', prefs().setShowGuides(on))}
          label={t('prefs.layout.showGuides')}
          testId="prefs-show-guides"
        />
        <UnsavedNotice control="showGuides" />
      </div>

      <Section title={t('prefs.layout.cornerScaleMode')}>
        <div className="space-y-1.5" role="radiogroup" aria-label={t('prefs.layout.cornerScaleMode')}>
          <RadioRow
            name="prefs-corner-scale"
            checked={!proportional}
            onSelect={() => note('proportionalCornerScale', prefs().setProportionalCornerScale(false))}
            label={t('prefs.layout.cornerScaleFree', { alt: altKeyLabel })}
            testId="prefs-corner-free"
          />
          <RadioRow
            name="prefs-corner-scale"
            checked={proportional}
            onSelect={() => note('proportionalCornerScale', prefs().setProportionalCornerScale(true))}
            label={t('prefs.layout.cornerScaleProportional', { alt: altKeyLabel })}
            testId="prefs-corner-proportional"
          />
        </div>
        <UnsavedNotice control="proportionalCornerScale" />
      </Section>

      <DefaultBackgroundSection />
    </div>
  );
}

function DefaultBackgroundSection() {
  const { t } = useTranslation();
  const { note } = usePreferenceWrites();
  const background = useDocumentStore((s) => s.projectDefaultPageBackground);
  const fileInput = useRef<HTMLInputElement>(null);

  // Always from the store's current background, so a change never undoes one made meanwhile.
  const write = (change: Partial<PageBackground>) => {
    const doc = useDocumentStore.getState();
    doc.setProjectDefaultPageBackground({ ...doc.projectDefaultPageBackground, ...change });
  };

  const setPicture = (picture: PictureFile) => {
    write({ image: backgroundImageFrom(picture, useDocumentStore.getState().projectDefaultPageBackground.image) });
    note('favoriteBackgroundImages', prefs().addFavoriteBackgroundImage(picture));
  };

  const applyToAll = () => {
    const doc = useDocumentStore.getState();
    const activeId = doc.pages.some((p) => p.id === doc.activePageId) ? doc.activePageId : doc.pages[0]?.id;
    if (activeId) doc.setPageBackground(activeId, doc.projectDefaultPageBackground, true);
  };

  return (
    <Section
      title={t('prefs.layout.defaultBgTitle')}
      hint={t('prefs.layout.defaultBgHint')}
      testId="prefs-default-background"
    >
      <PictureFileInput
        inputRef={fileInput}
        accept={BACKGROUND_IMAGE_ACCEPT}
        fallbackSize={1000}
        onPicture={setPicture}
        testId="prefs-bg-file"
      />
      <BackgroundEditor
        background={background}
        onChange={write}
        onPickImage={() => fileInput.current?.click()}
        onApplyToAll={applyToAll}
        layout="dialog"
        testIdPrefix="prefs-bg"
        onPreferenceWrite={note}
        preferenceNotice={(control) => <UnsavedNotice control={control} />}
      />
    </Section>
  );
}
