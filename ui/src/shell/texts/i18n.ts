// The page's one translation instance, set up when the script loads so that the first
// render already has texts.
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { enTranslation } from './en';
import { jaTranslation } from './ja';
import { zhTWTranslation } from './zhTW';
import type { UiLanguage } from '../../settings/languages';
import { setLanguageSwitch } from '../../settings/preferences';

/** Every page starts in Traditional Chinese; the shell then switches to the preference. */
export const INITIAL_LANGUAGE: UiLanguage = 'zh-TW';
export const FALLBACK_LANGUAGE: UiLanguage = 'en';

export const i18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources: {
    ja: { translation: jaTranslation },
    'zh-TW': { translation: zhTWTranslation },
    en: { translation: enTranslation },
  },
  lng: INITIAL_LANGUAGE,
  fallbackLng: FALLBACK_LANGUAGE,
  load: 'currentOnly',
  // Keys are dotted paths only; a colon in a record value must not pick a namespace.
  nsSeparator: false,
  // Dictionaries are nested groups only. The flat-key search this turns off would also find
  // inherited object members, so a record value such as "constructor" would look up a
  // function instead of falling back to the key.
  ignoreJSONStructure: false,
  initAsync: false,
  // Views render texts as plain text, never as markup, so nothing needs escaping.
  interpolation: { escapeValue: false },
  react: { useSuspense: false },
  // The program keeps its console to itself.
  showSupportNotice: false,
});

/** The text of a key in the current language (then English, then the key itself). */
export function t(key: string, variables?: Record<string, string | number>): string {
  return i18n.t(key, variables ?? {}) as string;
}

export function changeLanguage(language: UiLanguage): void {
  void i18n.changeLanguage(language);
}

// The preferences store switches the language through this when the locale is set.
setLanguageSwitch(changeLanguage);
