export { i18n, t, changeLanguage, INITIAL_LANGUAGE, FALLBACK_LANGUAGE } from './i18n';
export { uiLanguages, isUiLanguage, type UiLanguage } from '../../settings/languages';
export { enTranslation, type Dictionary } from './en';
export { jaTranslation } from './ja';
export { zhTWTranslation } from './zhTW';
export { recordValueTextKeys, recordTextKey, themeTextKeys, shortcutActionTextKey, shortcutGroupTextKey } from './keys';
