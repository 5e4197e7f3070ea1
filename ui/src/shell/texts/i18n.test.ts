import { afterEach, describe, expect, it } from 'vitest';
import { usePreferencesStore } from '../../settings/preferences';
import { i18n, t, changeLanguage } from './i18n';

afterEach(() => changeLanguage('zh-TW'));

describe('text lookup', () => {
  it('starts in Traditional Chinese whatever was stored', () => {
    expect(i18n.language).toBe('zh-TW');
    expect(t('prefs.title')).toBe('偏好設定');
  });

  it('switches language at once, without reloading', () => {
    changeLanguage('en');
    expect(t('prefs.title')).toBe('Preferences');
    changeLanguage('ja');
    expect(t('prefs.title')).toBe('環境設定');
  });

  it("switches language when the page's preferences set the locale", () => {
    usePreferencesStore.getState().setLocale('ja');
    expect(i18n.language).toBe('ja');
  });

  it('falls back to English, then to the key itself', () => {
    i18n.addResource('en', 'translation', 'zzTest.onlyEnglish', 'English only');
    expect(t('zzTest.onlyEnglish')).toBe('English only');
    expect(t('pageSetup.presets.no_such_preset')).toBe('pageSetup.presets.no_such_preset');
    for (const member of ['constructor', 'toString', '__proto__', 'hasOwnProperty']) {
      expect(t(`toolbar.shapes.${member}`)).toBe(`toolbar.shapes.${member}`);
    }
    expect(t('stencils.names.a:b')).toBe('stencils.names.a:b');
  });

  it.each([
    ['markup', '<b>page</b> & "co"'],
    ['a placeholder', '{{count}} files'],
    ['a nested lookup', '$t(app.name)'],
  ])('inserts a value containing %s exactly as given', (_case, name) => {
    changeLanguage('en');
    expect(t('project.savedToast', { name })).toBe(`Saved: ${name}`);
  });

  it('writes numbers in plain decimal and keeps one text for every count', () => {
    changeLanguage('en');
    expect(t('export.progressRendering', { current: 3, total: 12 })).toBe('Rendering 3 / 12...');
    expect(t('export.doneToast', { count: 1 })).toBe('Export complete! Wrote 1 file(s).');
    expect(t('export.doneToast', { count: 2 })).toBe('Export complete! Wrote 2 file(s).');
    expect(t('boundary.lowDpiWarning', { dpi: 187.5, threshold: 300 })).toBe(
      'Effective resolution is 187.5 DPI (below 300 DPI threshold).',
    );
  });

  it('quotes the names in the texts that carry them', () => {
    changeLanguage('en');
    expect(t('prefs.shortcuts.conflictMessage', { combo: 'Ctrl+Z', action: 'Undo' })).toBe(
      '"Ctrl+Z" is already assigned to "Undo". Overwrite it?',
    );
    expect(t('assets.reloadFailedToast', { name: 'a.png' })).toBe(
      'Asset "a.png" could not be found (renamed or removed). Rescan the folder or place the renamed image.',
    );
  });
});
