// The page background editor: colour swatches, a colour field, saved swatches, and the
// background picture with its fit, opacity and favourites. The inspector edits a page's
// background with it, the preferences dialog the project default; each says how a change
// is written and which buttons end the editor.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ImagePlus, Plus, X } from 'lucide-react';
import { ResponsiveGrid } from '../../kit';
import { backgroundSwatches, isCurrentSwatch, type BackgroundFit, type PageBackground } from '../../model/records';
import { usePreferencesStore, type PreferencesWriteResult } from '../../settings/preferences';
import { ColorField, GestureSlider } from './fields';
import { BACKGROUND_OPACITY_SLIDER, backgroundImageFrom, sameColor } from './inspectorRules';

/** The preferences the editor writes besides the background. */
export type BackgroundPreference = 'savedColorSwatches' | 'favoriteBackgroundImages';

export interface BackgroundEditorProps {
  background: PageBackground;
  /** Writes the background with this one part changed. */
  onChange: (change: Partial<PageBackground>) => void;
  onPickImage: () => void;
  onApplyToAll: () => void;
  /** "Reset to Default", shown only when given. */
  onReset?: () => void;
  /** The narrow side panel, or the roomier dialog. */
  layout: 'panel' | 'dialog';
  /** Starts every control's test id. */
  testIdPrefix: string;
  /** Told how each write of a preference went. */
  onPreferenceWrite?: (control: BackgroundPreference, result: PreferencesWriteResult) => void;
  /** Shown below the controls of a preference (e.g. that storage refused it). */
  preferenceNotice?: (control: BackgroundPreference) => ReactNode;
}

const FITS: readonly BackgroundFit[] = ['cover', 'contain', 'tile'];

const dialogButton =
  'inline-flex h-7 shrink-0 items-center gap-1.5 rounded-md border border-bx-line-soft bg-bx-raised px-2.5 text-[0.75rem] text-bx-fg-2 hover:text-bx-fg-1 disabled:opacity-50';
const removeBadge =
  'absolute hidden items-center justify-center rounded-full bg-bx-surface text-bx-fg-2 group-hover:flex';

// The side panel keeps every target small; the dialog has room for larger ones.
const looks = {
  panel: {
    swatchRow: 'flex items-center gap-1.5',
    swatch: 'h-5 w-5 rounded',
    saveSwatch: 'rounded p-1 text-bx-fg-3 hover:bg-bx-raised',
    savedRow: 'flex flex-wrap items-center gap-1',
    savedSwatch: 'h-4 w-4 rounded',
    remove: `${removeBadge} -right-1 -top-1 h-3 w-3`,
    removeIcon: 8,
    imageBox: 'space-y-2',
    imageRow: 'flex items-center gap-1.5',
    imageLabel: 'text-bx-fg-3',
    pick: 'rounded bg-bx-raised px-2 py-0.5 hover:text-bx-fg-1',
    pickIcon: false,
    clear: 'rounded px-2 py-0.5 text-rose-300 hover:bg-bx-raised',
    fit: 'flex-1 rounded px-1 py-0.5',
    fitOn: 'bg-amber-500/25 text-amber-200',
    fitOff: 'bg-bx-raised text-bx-fg-3',
    opacityValue: '',
    favourites: 'flex flex-wrap gap-1',
    favourite: 'h-6 w-6',
    action: 'flex-1 rounded bg-bx-raised px-2 py-1 hover:text-bx-fg-1',
  },
  dialog: {
    swatchRow: 'flex flex-wrap items-center gap-2',
    swatch: 'h-7 w-7 rounded-md',
    saveSwatch: dialogButton,
    savedRow: 'flex flex-wrap items-center gap-1.5',
    savedSwatch: 'block h-5 w-5 rounded',
    remove: `${removeBadge} -top-1.5 -right-1.5 h-3.5 w-3.5 shadow`,
    removeIcon: 9,
    imageBox: 'space-y-2 rounded-md border border-bx-line-soft p-2.5',
    imageRow: 'flex flex-wrap items-center gap-2',
    imageLabel: 'text-bx-fg-2',
    pick: dialogButton,
    pickIcon: true,
    clear: dialogButton,
    fit: 'flex min-h-8 items-center justify-center gap-2 rounded-md border px-2.5 py-1.5 text-left leading-snug transition-colors',
    fitOn: 'border-amber-400/70 bg-amber-500/15 text-amber-200',
    fitOff: 'border-bx-line-soft bg-bx-deep text-bx-fg-2 hover:border-bx-fg-4 hover:text-bx-fg-1',
    opacityValue: 'font-mono',
    favourites: 'flex flex-wrap gap-1.5',
    favourite: 'block h-9 w-9',
    action: dialogButton,
  },
} as const;

const prefs = () => usePreferencesStore.getState();
const ringed = (on: boolean) => (on ? 'ring-2 ring-amber-400' : 'border-bx-line-soft');

export function BackgroundEditor({
  background,
  onChange,
  onPickImage,
  onApplyToAll,
  onReset,
  layout,
  testIdPrefix: id,
  onPreferenceWrite,
  preferenceNotice,
}: BackgroundEditorProps) {
  const { t } = useTranslation();
  const swatches = usePreferencesStore((s) => s.savedColorSwatches);
  const favourites = usePreferencesStore((s) => s.favoriteBackgroundImages);
  const look = looks[layout];
  const wrote = (control: BackgroundPreference, result: PreferencesWriteResult) => onPreferenceWrite?.(control, result);
  const { image } = background;

  const fitButtons = image
    ? FITS.map((fit) => (
        <button
          key={fit}
          type="button"
          aria-pressed={image.fit === fit}
          onClick={() => onChange({ image: { ...image, fit } })}
          className={`${look.fit} ${image.fit === fit ? look.fitOn : look.fitOff}`}
          data-testid={`${id}-fit-${fit}`}
        >
          {t(`pageBg.fit.${fit}`)}
        </button>
      ))
    : null;

  return (
    <div className="space-y-2 text-[0.75rem]">
      <div className={look.swatchRow}>
        {backgroundSwatches.map((swatch) => (
          <button
            key={swatch.key}
            type="button"
            title={t(`pageBg.presets.${swatch.key}`)}
            aria-label={t(`pageBg.presets.${swatch.key}`)}
            aria-pressed={isCurrentSwatch(swatch, background.color)}
            onClick={() => onChange({ color: swatch.hex })}
            className={`${look.swatch} border ${ringed(isCurrentSwatch(swatch, background.color))}`}
            style={{ background: swatch.hex }}
            data-testid={`${id}-swatch-${swatch.key}`}
          />
        ))}
        <ColorField
          value={background.color}
          title={t('pageBg.customColor')}
          onCommit={(color) => onChange({ color })}
          testId={`${id}-color`}
        />
        <button
          type="button"
          title={t('pageBg.saveSwatch')}
          aria-label={t('pageBg.saveSwatch')}
          onClick={() => wrote('savedColorSwatches', prefs().addColorSwatch(background.color))}
          className={look.saveSwatch}
          data-testid={`${id}-save-swatch`}
        >
          <Plus size={13} aria-hidden />
        </button>
      </div>
      {swatches.length > 0 && (
        <div className={look.savedRow}>
          <span className="text-bx-fg-3">{t('pageBg.savedSwatches')}</span>
          {swatches.map((hex) => (
            <span key={hex} className="group relative">
              <button
                type="button"
                title={hex}
                aria-label={hex}
                onClick={() => onChange({ color: hex })}
                className={`${look.savedSwatch} border ${ringed(sameColor(hex, background.color))}`}
                style={{ background: hex }}
                data-testid={`${id}-saved-swatch-${hex}`}
              />
              <button
                type="button"
                aria-label={`× ${hex}`}
                onClick={() => wrote('savedColorSwatches', prefs().removeColorSwatch(hex))}
                className={look.remove}
                data-testid={`${id}-remove-swatch-${hex}`}
              >
                <X size={look.removeIcon} aria-hidden />
              </button>
            </span>
          ))}
        </div>
      )}
      {preferenceNotice?.('savedColorSwatches')}

      <div className={look.imageBox}>
        <div className={look.imageRow}>
          <span className={look.imageLabel}>{t('pageBg.bgImage')}</span>
          <button type="button" onClick={onPickImage} className={look.pick} data-testid={`${id}-pick-image`}>
            {look.pickIcon && <ImagePlus size={13} aria-hidden />}
            {t('pageBg.pickImage')}
          </button>
          {image && (
            <button
              type="button"
              onClick={() => onChange({ image: null })}
              className={look.clear}
              data-testid={`${id}-clear-image`}
            >
              {t('pageBg.clearImage')}
            </button>
          )}
        </div>
        {image && (
          <>
            {layout === 'dialog' ? (
              <ResponsiveGrid minColRem={6} gapClass="gap-1.5">
                {fitButtons}
              </ResponsiveGrid>
            ) : (
              <div className="flex gap-1">{fitButtons}</div>
            )}
            <label className="block">
              <span className="flex justify-between text-bx-fg-3">
                <span>{t('pageBg.opacity')}</span>
                <span className={look.opacityValue} data-testid={`${id}-opacity-value`}>
                  {Math.round((image.opacity ?? 1) * 100)}%
                </span>
              </span>
              <GestureSlider
                value={image.opacity ?? 1}
                min={BACKGROUND_OPACITY_SLIDER.min}
                max={BACKGROUND_OPACITY_SLIDER.max}
                step={BACKGROUND_OPACITY_SLIDER.step}
                label={t('pageBg.opacity')}
                onCommit={(opacity) => onChange({ image: { ...image, opacity } })}
                testId={`${id}-opacity`}
              />
            </label>
          </>
        )}
        {favourites.length > 0 && (
          <div className={look.favourites}>
            {favourites.map((favourite) => (
              <span key={favourite.id} className="group relative">
                <button
                  type="button"
                  title={favourite.name}
                  aria-label={favourite.name}
                  onClick={() => onChange({ image: backgroundImageFrom(favourite, image) })}
                  className={`${look.favourite} overflow-hidden rounded border border-bx-line-soft`}
                  data-testid={`${id}-favourite`}
                >
                  <img src={favourite.src} alt="" className="h-full w-full object-cover" />
                </button>
                <button
                  type="button"
                  aria-label={`× ${favourite.name}`}
                  onClick={() => wrote('favoriteBackgroundImages', prefs().removeFavoriteBackgroundImage(favourite.id))}
                  className={look.remove}
                  data-testid={`${id}-remove-favourite`}
                >
                  <X size={look.removeIcon} aria-hidden />
                </button>
              </span>
            ))}
          </div>
        )}
        {preferenceNotice?.('favoriteBackgroundImages')}
      </div>

      <div className="flex gap-1.5">
        <button type="button" onClick={onApplyToAll} className={look.action} data-testid={`${id}-apply-all`}>
          {t('pageBg.applyToAll')}
        </button>
        {onReset && (
          <button type="button" onClick={onReset} className={look.action} data-testid={`${id}-reset`}>
            {t('pageBg.resetDefault')}
          </button>
        )}
      </div>
    </div>
  );
}
