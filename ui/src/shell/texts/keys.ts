// Text keys that views build at run time from a record value: the key is a group prefix
// followed by one of the values the group lists. Kept as data so every one of them can be
// checked against the dictionaries.
import {
  shortcutActions,
  shortcutGroupKeys,
  shortcutPresetKeys,
  type ShortcutAction,
  type ShortcutGroupKey,
} from '../../settings/shortcuts';
import type { UiTheme } from '../../settings/preferences';

export const recordValueTextKeys = {
  'toolbar.shapes.': ['rect', 'triangle', 'parallelogram', 'trapezoid', 'hexagon', 'circle'],
  'pageSetup.presets.': [
    'b4',
    'b5',
    'a5',
    'a4',
    'us_comic',
    'webtoon_800',
    'webtoon_1600',
    'screen_720p',
    'screen_1080p',
    'screen_2k',
    'screen_4k',
    'ig_4_5',
    'ig_1_1',
    'x_4zorv',
    'custom',
  ],
  'pageSetup.categories.': ['manga', 'western', 'webtoon', 'screen', 'social', 'custom'],
  'stencils.names.': [
    'builtin-1-full',
    'builtin-4zorv',
    'builtin-3-tier',
    'builtin-5-manga',
    'builtin-2x2-grid',
    'builtin-action-slash',
  ],
  'prefs.shortcuts.actions.': shortcutActions,
  'prefs.shortcuts.groups.': shortcutGroupKeys,
  'prefs.shortcuts.presets.': shortcutPresetKeys,
  'prefs.tabs.': ['general', 'layout', 'assets', 'export', 'shortcuts', 'about'],
  'prefs.general.': ['rtl', 'ltr'],
  'prefs.appearance.themes.': ['dark', 'warmGray', 'highContrast', 'lightPaper'],
  'assets.filters.': ['all', 'unused', 'used', 'updated'],
  'pageBg.presets.': ['white', 'warmPaper', 'lightGray', 'flashbackBlack', 'nightNavy'],
  'pageBg.fit.': ['cover', 'contain', 'tile'],
  'export.formats.': ['png', 'jpg', 'pdf', 'webtoon'],
  'export.pdfModes.': ['digital', 'print'],
  'export.rangeModes.': ['all', 'current', 'locked', 'custom'],
  'export.conflict.': ['ask', 'overwrite', 'autoNumber', 'skip'],
} as const satisfies Record<string, readonly string[]>;

export type RecordValueKeyPrefix = keyof typeof recordValueTextKeys;

export function recordTextKey<P extends RecordValueKeyPrefix>(
  prefix: P,
  value: (typeof recordValueTextKeys)[P][number],
): string {
  return prefix + value;
}

/** Theme values are kebab-case; their label keys are camelCase. */
export const themeTextKeys: Record<UiTheme, string> = {
  dark: 'prefs.appearance.themes.dark',
  'warm-gray': 'prefs.appearance.themes.warmGray',
  'high-contrast': 'prefs.appearance.themes.highContrast',
  'light-paper': 'prefs.appearance.themes.lightPaper',
};

/** The display name of a shortcut action. */
export function shortcutActionTextKey(action: ShortcutAction): string {
  return recordTextKey('prefs.shortcuts.actions.', action);
}

export function shortcutGroupTextKey(group: ShortcutGroupKey): string {
  return recordTextKey('prefs.shortcuts.groups.', group);
}
