// The preferences dialog's "layout" tab: layout defaults, and the project's default page
// background, which is document data (each change one undoable edit), not a preference.
import { useRef, useState, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { ImagePlus, Plus, X } from 'lucide-react';
import { ColorField, GestureSlider } from '../../editor/inspector/fields';
import { useDocumentStore } from '../../editor/store';
import { ResponsiveGrid } from '../../kit';
import { backgroundSwatches, isCurrentSwatch, type BackgroundFit, type PageBackground } from '../../model/records';
import { usePreferencesStore, type PreferencesWriteResult } from '../../settings/preferences';
import { altKeyLabel } from '../../settings/shortcuts';
import { gutterFieldText } from '../toolbarState';
import { readPictureFile } from './pictureFile';
import {
  BACKGROUND_OPACITY_SLIDER,
  DEFAULT_BLEED_FIELD,
  DEFAULT_GUTTER_FIELD,
  backgroundImageFrom,
  dpiThresholdOptions,
  isDpiThresholdOption,
  typedPreferenceNumber,
  wholePercent,
  type PictureFile,
  type RangeLimits,
} from './preferencesRules';
import {
  CheckRow,
  OptionButton,
  RadioRow,
  Section,
  UnsavedNotice,
  fieldLabelClass,
  selectClass,
  smallButtonClass,
  usePreferenceWrites,
} from './PreferencesParts';

const prefs = () => usePreferencesStore.getState();
const FITS: readonly BackgroundFit[] = ['cover', 'contain', 'tile'];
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
  const swatches = usePreferencesStore((s) => s.savedColorSwatches);
  const favourites = usePreferencesStore((s) => s.favoriteBackgroundImages);
  const fileInput = useRef<HTMLInputElement>(null);
  const image = background.image;

  // Always from the store's current background, so a change never undoes one made meanwhile.
  const write = (change: Partial<PageBackground>) => {
    const doc = useDocumentStore.getState();
    doc.setProjectDefaultPageBackground({ ...doc.projectDefaultPageBackground, ...change });
  };
  const setPicture = (picture: PictureFile) =>
    write({ image: backgroundImageFrom(picture, useDocumentStore.getState().projectDefaultPageBackground.image) });

  const onFile = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    const picture = await readPictureFile(file, 1000);
    if (!picture) return;
    setPicture(picture);
    note('favoriteBackgroundImages', prefs().addFavoriteBackgroundImage(picture));
  };
  const noteSwatches = (result: PreferencesWriteResult) => note('savedColorSwatches', result);

  return (
    <Section
      title={t('prefs.layout.defaultBgTitle')}
      hint={t('prefs.layout.defaultBgHint')}
      testId="prefs-default-background"
    >
      <div className="flex flex-wrap items-center gap-2">
        {backgroundSwatches.map((swatch) => (
          <button
            key={swatch.key}
            type="button"
            title={t(`pageBg.presets.${swatch.key}`)}
            aria-label={t(`pageBg.presets.${swatch.key}`)}
            aria-pressed={isCurrentSwatch(swatch, background.color)}
            onClick={() => write({ color: swatch.hex })}
            className={`h-7 w-7 rounded-md border ${
              isCurrentSwatch(swatch, background.color) ? 'ring-2 ring-amber-400' : 'border-bx-line-soft'
            }`}
            style={{ background: swatch.hex }}
            data-testid={`prefs-bg-swatch-${swatch.key}`}
          />
        ))}
        <ColorField
          value={background.color}
          title={t('pageBg.customColor')}
          onCommit={(color) => write({ color })}
          testId="prefs-bg-color"
        />
        <button
          type="button"
          title={t('pageBg.saveSwatch')}
          aria-label={t('pageBg.saveSwatch')}
          onClick={() => noteSwatches(prefs().addColorSwatch(background.color))}
          className={smallButtonClass}
          data-testid="prefs-bg-save-swatch"
        >
          <Plus size={13} aria-hidden />
        </button>
      </div>
      {swatches.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5 text-[0.75rem]">
          <span className="text-bx-fg-3">{t('pageBg.savedSwatches')}</span>
          {swatches.map((hex) => (
            <span key={hex} className="group relative">
              <button
                type="button"
                title={hex}
                aria-label={hex}
                onClick={() => write({ color: hex })}
                className={`block h-5 w-5 rounded border ${
                  hex.toLowerCase() === background.color.toLowerCase() ? 'ring-2 ring-amber-400' : 'border-bx-line-soft'
                }`}
                style={{ background: hex }}
                data-testid={`prefs-saved-swatch-${hex}`}
              />
              <button
                type="button"
                aria-label={`× ${hex}`}
                onClick={() => noteSwatches(prefs().removeColorSwatch(hex))}
                className="absolute -top-1.5 -right-1.5 hidden h-3.5 w-3.5 items-center justify-center rounded-full bg-bx-surface text-bx-fg-2 shadow group-hover:flex"
                data-testid={`prefs-remove-swatch-${hex}`}
              >
                <X size={9} aria-hidden />
              </button>
            </span>
          ))}
        </div>
      )}
      <UnsavedNotice control="savedColorSwatches" />

      <div className="space-y-2 rounded-md border border-bx-line-soft p-2.5">
        <div className="flex flex-wrap items-center gap-2 text-[0.75rem]">
          <span className="text-bx-fg-2">{t('pageBg.bgImage')}</span>
          <button
            type="button"
            onClick={() => fileInput.current?.click()}
            className={smallButtonClass}
            data-testid="prefs-bg-pick-image"
          >
            <ImagePlus size={13} aria-hidden />
            {t('pageBg.pickImage')}
          </button>
          {image && (
            <button
              type="button"
              onClick={() => write({ image: null })}
              className={smallButtonClass}
              data-testid="prefs-bg-clear-image"
            >
              {t('pageBg.clearImage')}
            </button>
          )}
          <input
            ref={fileInput}
            type="file"
            accept={BACKGROUND_IMAGE_ACCEPT}
            className="hidden"
            onClick={(e) => {
              // Emptied first, so that choosing the same file again is a change.
              e.currentTarget.value = '';
            }}
            onChange={(e) => void onFile(e)}
            data-testid="prefs-bg-file"
          />
        </div>
        {image && (
          <>
            <ResponsiveGrid minColRem={6} gapClass="gap-1.5">
              {FITS.map((fit) => (
                <OptionButton
                  key={fit}
                  selected={image.fit === fit}
                  onClick={() => write({ image: { ...image, fit } })}
                  className="justify-center"
                  testId={`prefs-bg-fit-${fit}`}
                >
                  {t(`pageBg.fit.${fit}`)}
                </OptionButton>
              ))}
            </ResponsiveGrid>
            <label className="block text-[0.75rem]">
              <span className="flex justify-between text-bx-fg-3">
                <span>{t('pageBg.opacity')}</span>
                <span className="font-mono" data-testid="prefs-bg-opacity-value">
                  {wholePercent(image.opacity ?? 1)}%
                </span>
              </span>
              <GestureSlider
                value={image.opacity ?? 1}
                min={BACKGROUND_OPACITY_SLIDER.min}
                max={BACKGROUND_OPACITY_SLIDER.max}
                step={BACKGROUND_OPACITY_SLIDER.step}
                label={t('pageBg.opacity')}
                onCommit={(opacity) => write({ image: { ...image, opacity } })}
                testId="prefs-bg-opacity"
              />
            </label>
          </>
        )}
        {favourites.length > 0 && (
          <div className="flex flex-wrap gap-1.5">
            {favourites.map((favourite) => (
              <span key={favourite.id} className="group relative">
                <button
                  type="button"
                  title={favourite.name}
                  aria-label={favourite.name}
                  onClick={() => setPicture(favourite)}
                  className="block h-9 w-9 overflow-hidden rounded border border-bx-line-soft"
                  data-testid="prefs-bg-favourite"
                >
                  <img src={favourite.src} alt="" className="h-full w-full object-cover" />
                </button>
                <button
                  type="button"
                  aria-label={`× ${favourite.name}`}
                  onClick={() => note('favoriteBackgroundImages', prefs().removeFavoriteBackgroundImage(favourite.id))}
                  className="absolute -top-1.5 -right-1.5 hidden h-3.5 w-3.5 items-center justify-center rounded-full bg-bx-surface text-bx-fg-2 shadow group-hover:flex"
                  data-testid="prefs-bg-remove-favourite"
                >
                  <X size={9} aria-hidden />
                </button>
              </span>
            ))}
          </div>
        )}
        <UnsavedNotice control="favoriteBackgroundImages" />
      </div>

      <button
        type="button"
        onClick={() => {
          const doc = useDocumentStore.getState();
          const activeId = doc.pages.some((p) => p.id === doc.activePageId) ? doc.activePageId : doc.pages[0]?.id;
          if (activeId) doc.setPageBackground(activeId, doc.projectDefaultPageBackground, true);
        }}
        className={smallButtonClass}
        data-testid="prefs-bg-apply-all"
      >
        {t('pageBg.applyToAll')}
      </button>
    </Section>
  );
}
