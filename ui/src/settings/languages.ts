/** The interface languages, in the order of every language selection. */
export const uiLanguages = [
  { code: 'ja', label: '日本語' },
  { code: 'zh-TW', label: '繁體中文' },
  { code: 'en', label: 'English' },
] as const;

export type UiLanguage = (typeof uiLanguages)[number]['code'];

export function isUiLanguage(value: unknown): value is UiLanguage {
  return uiLanguages.some((language) => language.code === value);
}
