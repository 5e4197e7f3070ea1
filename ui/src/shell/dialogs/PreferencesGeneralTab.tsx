// The preferences dialog's "general" and "assets" tabs.
import { useTranslation } from 'react-i18next';
import { FolderOpen } from 'lucide-react';
import { invoke } from '../../bridge';
import { ResponsiveGrid } from '../../kit';
import { pagePresets } from '../../model/presets';
import { usePreferencesStore, type ReadingDirection } from '../../settings/preferences';
import { uiLanguages } from '../../settings/languages';
import { themeTextKeys } from '../texts';
import { themeOptions, uiScaleOptions } from './preferencesRules';
import {
  CheckRow,
  OptionButton,
  RadioRow,
  Section,
  UnsavedNotice,
  selectClass,
  smallButtonClass,
  usePreferenceWrites,
} from './PreferencesParts';

const prefs = () => usePreferencesStore.getState();
const directions: readonly ReadingDirection[] = ['rtl', 'ltr'];

export function GeneralTab() {
  const { t } = useTranslation();
  const { note } = usePreferenceWrites();
  const locale = usePreferencesStore((s) => s.locale);
  const defaultPreset = usePreferencesStore((s) => s.defaultPreset);
  const readingDirection = usePreferencesStore((s) => s.readingDirection);
  const defaultProjectDir = usePreferencesStore((s) => s.defaultProjectDir);
  const uiScale = usePreferencesStore((s) => s.uiScale);
  const theme = usePreferencesStore((s) => s.theme);
  const largeTooltips = usePreferencesStore((s) => s.largeTooltips);

  const chooseFolder = async () => {
    // A cancelled panel, a failed call or no core at all: nothing changes and nothing shows.
    let dir: unknown = null;
    try {
      dir = await invoke<string | null>('pick_asset_folder');
    } catch {
      return;
    }
    if (typeof dir === 'string' && dir !== '') note('defaultProjectDir', prefs().setDefaultProjectDir(dir));
  };

  return (
    <div className="space-y-5">
      <Section title={t('prefs.general.language')} hint={t('prefs.general.languageHint')}>
        <ResponsiveGrid minColRem={8} gapClass="gap-2">
          {uiLanguages.map((language) => (
            <OptionButton
              key={language.code}
              selected={locale === language.code}
              onClick={() => note('locale', prefs().setLocale(language.code))}
              testId={`prefs-language-${language.code}`}
            >
              {language.label}
            </OptionButton>
          ))}
        </ResponsiveGrid>
        <UnsavedNotice control="locale" />
      </Section>

      <Section title={t('prefs.general.defaultPreset')}>
        <select
          value={defaultPreset}
          onChange={(e) => note('defaultPreset', prefs().setDefaultPreset(e.target.value))}
          aria-label={t('prefs.general.defaultPreset')}
          className={selectClass}
          data-testid="prefs-default-preset"
        >
          {pagePresets
            .filter((preset) => preset.id !== 'custom')
            .map((preset) => (
              <option key={preset.id} value={preset.id}>
                {t(`pageSetup.presets.${preset.id}`)}
              </option>
            ))}
        </select>
        <UnsavedNotice control="defaultPreset" />
      </Section>

      <Section title={t('prefs.general.readingDirection')}>
        <ResponsiveGrid minColRem={12} gapClass="gap-2">
          {directions.map((direction) => (
            <OptionButton
              key={direction}
              selected={readingDirection === direction}
              onClick={() => note('readingDirection', prefs().setReadingDirection(direction))}
              testId={`prefs-direction-${direction}`}
            >
              {t(`prefs.general.${direction}`)}
            </OptionButton>
          ))}
        </ResponsiveGrid>
        <UnsavedNotice control="readingDirection" />
      </Section>

      <Section title={t('prefs.general.defaultProjectDir')} hint={t('prefs.general.defaultProjectDirHint')}>
        <div className="flex items-center gap-2">
          <div
            title={defaultProjectDir ?? undefined}
            className={`h-8 min-w-0 flex-1 truncate rounded-md border border-bx-line-soft bg-bx-deep px-2 text-[0.75rem] leading-7 ${
              defaultProjectDir ? 'font-mono text-bx-fg-1' : 'italic text-bx-fg-3'
            }`}
            data-testid="prefs-project-dir"
          >
            {defaultProjectDir ?? t('prefs.general.defaultProjectDirUnset')}
          </div>
          <button
            type="button"
            onClick={() => void chooseFolder()}
            className={smallButtonClass}
            data-testid="prefs-choose-folder"
          >
            <FolderOpen size={13} aria-hidden />
            {t('prefs.general.chooseFolder')}
          </button>
          {defaultProjectDir && (
            <button
              type="button"
              onClick={() => note('defaultProjectDir', prefs().setDefaultProjectDir(null))}
              className={smallButtonClass}
              data-testid="prefs-clear-folder"
            >
              {t('prefs.general.clearFolder')}
            </button>
          )}
        </div>
        <UnsavedNotice control="defaultProjectDir" />
      </Section>

      <Section title={t('prefs.appearance.title')}>
        <div>
          <span className="mb-1 block text-[0.75rem] text-bx-fg-2">{t('prefs.appearance.uiScale')}</span>
          <ResponsiveGrid minColRem={6} gapClass="gap-2">
            {uiScaleOptions.map((scale) => (
              <OptionButton
                key={scale}
                selected={uiScale === scale}
                onClick={() => note('uiScale', prefs().setUiScale(scale))}
                className="justify-center font-mono"
                testId={`prefs-scale-${scale}`}
              >
                {scale}%
              </OptionButton>
            ))}
          </ResponsiveGrid>
          <UnsavedNotice control="uiScale" />
        </div>
        <div>
          <span className="mb-1 block text-[0.75rem] text-bx-fg-2">{t('prefs.appearance.theme')}</span>
          <ResponsiveGrid minColRem={11} gapClass="gap-2">
            {themeOptions.map(({ theme: option, dot }) => (
              <OptionButton
                key={option}
                selected={theme === option}
                onClick={() => note('theme', prefs().setTheme(option))}
                testId={`prefs-theme-${option}`}
              >
                <span
                  className="h-3.5 w-3.5 shrink-0 rounded-full border border-bx-line-soft"
                  style={{ background: dot }}
                  aria-hidden
                />
                <span className="min-w-0">{t(themeTextKeys[option])}</span>
              </OptionButton>
            ))}
          </ResponsiveGrid>
          <UnsavedNotice control="theme" />
        </div>
        <CheckRow
          checked={largeTooltips}
          onChange={(on) => note('largeTooltips', prefs().setLargeTooltips(on))}
          label={t('prefs.appearance.largeTooltips')}
          hint={t('prefs.appearance.largeTooltipsHint')}
          testId="prefs-large-tooltips"
        />
        <UnsavedNotice control="largeTooltips" />
      </Section>
    </div>
  );
}

export function AssetsTab() {
  const { t } = useTranslation();
  const { note } = usePreferenceWrites();
  const syncMode = usePreferencesStore((s) => s.syncMode);
  const externalDropAction = usePreferencesStore((s) => s.externalDropAction);
  return (
    <div className="space-y-5">
      <Section title={t('prefs.assets.syncMode')}>
        <div className="space-y-1.5" role="radiogroup" aria-label={t('prefs.assets.syncMode')}>
          <RadioRow
            name="prefs-sync-mode"
            checked={syncMode === 'auto'}
            onSelect={() => note('syncMode', prefs().setSyncMode('auto'))}
            label={t('prefs.assets.syncAuto')}
            testId="prefs-sync-auto"
          />
          <RadioRow
            name="prefs-sync-mode"
            checked={syncMode === 'notify'}
            onSelect={() => note('syncMode', prefs().setSyncMode('notify'))}
            label={t('prefs.assets.syncNotify')}
            testId="prefs-sync-notify"
          />
        </div>
        <UnsavedNotice control="syncMode" />
      </Section>
      <Section title={t('prefs.assets.externalDrop')}>
        <div className="space-y-1.5" role="radiogroup" aria-label={t('prefs.assets.externalDrop')}>
          <RadioRow
            name="prefs-external-drop"
            checked={externalDropAction === 'copy'}
            onSelect={() => note('externalDropAction', prefs().setExternalDropAction('copy'))}
            label={t('prefs.assets.dropCopy')}
            testId="prefs-drop-copy"
          />
          <RadioRow
            name="prefs-external-drop"
            checked={externalDropAction === 'link'}
            onSelect={() => note('externalDropAction', prefs().setExternalDropAction('link'))}
            label={t('prefs.assets.dropLink')}
            testId="prefs-drop-link"
          />
        </div>
        <UnsavedNotice control="externalDropAction" />
      </Section>
    </div>
  );
}
