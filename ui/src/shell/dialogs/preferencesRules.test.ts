import { describe, expect, it } from 'vitest';
import { createPreferencesStore, type ExportStampPreset } from '../../settings/preferences';
import { presetShortcutMap, type KeyEventLike, type ShortcutMap } from '../../settings/shortcuts';
import { MemoryStorage, quotaExceeded } from '../../model/testing/memoryStorage';
import { BACKGROUND_OPACITY_SLIDER } from '../../editor/inspector/inspectorRules';
import {
  STAMP_MARGIN_SLIDER,
  STAMP_OPACITY_SLIDER,
  STAMP_SCALE_SLIDER,
  afterStampPresetDeleted,
  afterStampPresetSaved,
  buildStampPreset,
  captureKeyPress,
  idleRebind,
  initialStampEditor,
  isDpiThresholdOption,
  loadStampPreset,
  noUnsavedControls,
  noteControlWrite,
  noteRecordWrite,
  resolveConflict,
  sliderValue,
  stampPresetName,
  stampPresetSummary,
  startNewStampPreset,
  switchShortcutPreset,
  toggleCapture,
  typedPreferenceNumber,
  type RebindState,
  type StampEditor,
} from './preferencesRules';

describe('layout fields and sliders', () => {
  it.each([
    ['', 0],
    ['abc', 0],
    ['-', 0],
    ['25', 25],
    ['-3', -3],
    ['2.5', 2.5],
    ['4.', 4],
  ])('typed %j stores %s before the store clamps', (text, value) => {
    expect(typedPreferenceNumber(text)).toBe(value);
  });

  it.each([
    ['opacity on its grid', 0.8500000001, STAMP_OPACITY_SLIDER, 0.85],
    ['opacity below the minimum', 0.02, STAMP_OPACITY_SLIDER, 0.1],
    ['opacity between steps rounds to the nearer', 0.87, STAMP_OPACITY_SLIDER, 0.85],
    ['opacity above the maximum', 1.4, STAMP_OPACITY_SLIDER, 1],
    ['scale below 4', 1, STAMP_SCALE_SLIDER, 4],
    ['scale above 40', 55, STAMP_SCALE_SLIDER, 40],
    ['scale rounded to whole percent', 13.6, STAMP_SCALE_SLIDER, 14],
    ['margin at 0', 0, STAMP_MARGIN_SLIDER, 0],
    ['margin above 15', 20, STAMP_MARGIN_SLIDER, 15],
    ['background opacity at its minimum', 0.05, BACKGROUND_OPACITY_SLIDER, 0.05],
    ['background opacity on the grid from 0.05', 0.33, BACKGROUND_OPACITY_SLIDER, 0.35],
    ['a value that is no number', Number.NaN, STAMP_SCALE_SLIDER, 4],
  ])('%s', (_name, raw, limits, value) => {
    expect(sliderValue(raw, limits)).toBe(value);
  });

  it.each([
    [150, true],
    [300, true],
    [600, true],
    [72, false],
    [200, false],
  ])('threshold %s is an option: %s', (dpi, option) => {
    expect(isDpiThresholdOption(dpi)).toBe(option);
  });
});

type Store = ReturnType<ReturnType<typeof createPreferencesStore>['getState']>;

const image = { name: 'logo.final.png', src: 'data:image/png;base64,BB', naturalWidth: 200, naturalHeight: 100 };
const saved: ExportStampPreset = {
  id: 'stamp-5',
  name: 'Circle',
  imageName: 'circle.webp',
  src: 'data:image/webp;base64,CC',
  naturalWidth: 64,
  naturalHeight: 64,
  position: 'top-left',
  marginPct: 5,
  scalePct: 20,
  opacity: 0.5,
};

describe('stamp-preset editor', () => {
  it.each([
    ['a typed name, trimmed', '  Logo  ', 'x.png', 'Logo'],
    ['no name: the picture name without its last extension', '', 'logo.final.png', 'logo.final'],
    ['blank name and a picture named only ".png"', '   ', '.png', 'Stamp'],
    ['a picture name without an extension', '', 'badge', 'badge'],
  ])('%s', (_name, typed, imageName, name) => {
    expect(stampPresetName(typed, imageName)).toBe(name);
  });

  it('saves nothing without a picture', () => {
    expect(buildStampPreset(initialStampEditor(), 1)).toBeNull();
  });

  it('builds a new preset with an id from the clock and every field of the editor, in record order', () => {
    const editor: StampEditor = { ...initialStampEditor(), image, scalePct: 22, marginPct: 0, opacity: 0.3 };
    const preset = buildStampPreset(editor, 1700000000123)!;
    expect(Object.keys(preset)).toEqual([
      'id',
      'name',
      'imageName',
      'src',
      'naturalWidth',
      'naturalHeight',
      'position',
      'marginPct',
      'scalePct',
      'opacity',
    ]);
    expect(preset).toMatchObject({
      id: 'stamp-1700000000123',
      name: 'logo.final',
      imageName: 'logo.final.png',
      position: 'bottom-right',
      marginPct: 0,
      scalePct: 22,
      opacity: 0.3,
    });
  });

  it('saving again after a save updates the same preset; after "New Preset" it makes another', () => {
    let editor: StampEditor = { ...initialStampEditor(), image, name: 'First' };
    const first = buildStampPreset(editor, 100)!;
    editor = afterStampPresetSaved(editor, first);
    expect([editor.editingId, editor.name]).toEqual(['stamp-100', 'First']);
    const again = buildStampPreset({ ...editor, scalePct: 30 }, 200)!;
    expect([again.id, again.scalePct]).toEqual(['stamp-100', 30]);

    editor = startNewStampPreset({ ...editor, scalePct: 30 });
    expect(editor).toMatchObject({ editingId: '', name: '', image: null, scalePct: 30 });
    expect(buildStampPreset({ ...editor, image }, 300)!.id).toBe('stamp-300');
  });

  it('deleting the preset being edited, then saving, makes a new preset that keeps the typed name', () => {
    let editor = { ...loadStampPreset(saved), name: 'Typed' };
    editor = afterStampPresetDeleted(editor, 'stamp-5');
    expect(editor).toMatchObject({ editingId: '', name: 'Typed', image: { name: 'circle.webp' } });
    const preset = buildStampPreset(editor, 999)!;
    expect([preset.id, preset.name]).toEqual(['stamp-999', 'Typed']);
  });

  it('deleting another preset leaves the editor as it is', () => {
    const editor = loadStampPreset(saved);
    expect(afterStampPresetDeleted(editor, 'stamp-6')).toBe(editor);
  });

  it('loads every field of a preset, and a stored position it does not know as bottom-right', () => {
    expect(loadStampPreset(saved)).toEqual({
      editingId: 'stamp-5',
      name: 'Circle',
      image: { name: 'circle.webp', src: saved.src, naturalWidth: 64, naturalHeight: 64 },
      position: 'top-left',
      scalePct: 20,
      marginPct: 5,
      opacity: 0.5,
    });
    expect(loadStampPreset({ ...saved, position: 'somewhere' as never }).position).toBe('bottom-right');
  });

  it.each([
    [{ position: 'bottom-right', scalePct: 14, opacity: 0.85 }, 'bottom-right · 14% · 85%'],
    [{ position: 'center', scalePct: 4, opacity: 0.1 }, 'center · 4% · 10%'],
    [{ position: 'top-left', scalePct: 40, opacity: 0.555 }, 'top-left · 40% · 56%'],
  ] as const)('summarises %o as %s', (preset, text) => {
    expect(stampPresetSummary(preset)).toBe(text);
  });
});

const key = (k: string, mods: Partial<KeyEventLike> = {}): KeyEventLike => ({
  key: k,
  code: k.length === 1 ? `Key${k.toUpperCase()}` : k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe('rebinding capture', () => {
  const map: ShortcutMap = presetShortcutMap('default');
  const capturing = (action: RebindState['capturing']): RebindState => ({ capturing: action, conflict: null });

  it.each<[string, RebindState['capturing'], KeyEventLike, boolean, RebindState, Array<[string, string]>]>([
    ['Escape ends the capture and keeps the binding', 'edit.group', key('Escape'), false, idleRebind, []],
    ['Shift alone keeps waiting', 'edit.group', key('Shift', { shiftKey: true }), false, capturing('edit.group'), []],
    ['Tab keeps waiting', 'edit.group', key('Tab'), false, capturing('edit.group'), []],
    ['a free combination binds at once', 'edit.group', key('F9'), false, idleRebind, [['edit.group', 'F9']]],
    [
      'Ctrl+Shift+Q elsewhere is Mod+Shift+Q',
      'edit.group',
      key('Q', { ctrlKey: true, shiftKey: true }),
      false,
      idleRebind,
      [['edit.group', 'Mod+Shift+Q']],
    ],
    [
      'the action’s own binding is no conflict',
      'edit.group',
      key('g', { ctrlKey: true }),
      false,
      idleRebind,
      [['edit.group', 'Mod+G']],
    ],
    [
      'Mod+Shift+G, bound to ungroup, is a conflict and nothing changes yet',
      'edit.group',
      key('G', { ctrlKey: true, shiftKey: true }),
      false,
      {
        capturing: null,
        conflict: { targetAction: 'edit.group', conflictAction: 'edit.ungroup', combo: 'Mod+Shift+G' },
      },
      [],
    ],
    [
      'B conflicts with the hidden bubble tool',
      'view.fitPage',
      key('b'),
      false,
      { capturing: null, conflict: { targetAction: 'view.fitPage', conflictAction: 'tool.bubble', combo: 'B' } },
      [],
    ],
    [
      'on an Apple platform Command makes Mod',
      'edit.group',
      key('u', { metaKey: true }),
      true,
      idleRebind,
      [['edit.group', 'Mod+U']],
    ],
    [
      'the undo combination captured for redo names undo',
      'edit.redo',
      key('z', { ctrlKey: true }),
      false,
      { capturing: null, conflict: { targetAction: 'edit.redo', conflictAction: 'edit.undo', combo: 'Mod+Z' } },
      [],
    ],
  ])('%s', (_name, action, event, apple, state, steps) => {
    expect(captureKeyPress(capturing(action), event, map, apple)).toEqual({ state, steps });
  });

  it('does nothing when no action is being captured', () => {
    expect(captureKeyPress(idleRebind, key('F9'), map, false)).toEqual({ state: idleRebind, steps: [] });
  });

  const conflict = { targetAction: 'edit.group', conflictAction: 'edit.ungroup', combo: 'Mod+Shift+G' } as const;

  it.each([
    [
      'overwrite unbinds the other action first, then binds the target',
      'overwrite',
      [
        ['edit.ungroup', ''],
        ['edit.group', 'Mod+Shift+G'],
      ],
    ],
    ['cancel changes nothing', 'cancel', []],
  ] as const)('%s', (_name, choice, steps) => {
    expect(resolveConflict({ capturing: null, conflict }, choice)).toEqual({ state: idleRebind, steps });
  });

  it('overwriting through the store leaves ungroup unbound and group on the combination', () => {
    const store = createPreferencesStore({ storage: () => new MemoryStorage(), changeLanguage: () => {} });
    for (const [action, combo] of resolveConflict({ capturing: null, conflict }, 'overwrite').steps) {
      store.getState().setShortcut(action, combo);
    }
    expect([store.getState().shortcuts['edit.ungroup'], store.getState().shortcuts['edit.group']]).toEqual([
      '',
      'Mod+Shift+G',
    ]);
  });

  it.each<[string, RebindState, string, RebindState]>([
    ['a click starts capturing', idleRebind, 'edit.group', capturing('edit.group')],
    ['a second click on the same action ends it', capturing('edit.group'), 'edit.group', idleRebind],
    ['a click on another action moves the capture', capturing('edit.group'), 'edit.undo', capturing('edit.undo')],
    ['a click drops a pending conflict', { capturing: null, conflict }, 'edit.undo', capturing('edit.undo')],
  ])('%s', (_name, state, action, next) => {
    expect(toggleCapture(state, action as never)).toEqual(next);
  });

  it.each<[string, RebindState, string, RebindState, string | null]>([
    ['another preset drops the conflict', { capturing: null, conflict }, 'csp', idleRebind, 'csp'],
    ['another preset ends a capture', capturing('edit.undo'), 'photoshop', idleRebind, 'photoshop'],
    ['an unknown value picks nothing', { capturing: null, conflict }, 'vim', { capturing: null, conflict }, null],
  ])('%s', (_name, state, value, next, preset) => {
    expect(switchShortcutPreset(state, value)).toEqual({ state: next, preset });
  });

  it('choosing a preset replaces every custom binding without a question', () => {
    const store = createPreferencesStore({ storage: () => new MemoryStorage(), changeLanguage: () => {} });
    store.getState().setShortcut('edit.undo', 'F2');
    store.getState().setShortcut('tool.select', '');
    const { preset } = switchShortcutPreset(idleRebind, 'photoshop');
    store.getState().applyShortcutPreset(preset!);
    expect(store.getState().shortcuts).toEqual(presetShortcutMap('photoshop'));
  });
});

describe('changes storage refused', () => {
  const refused = { saved: false, error: quotaExceeded() } as const;
  const ok = { saved: true } as const;

  it.each<[string, string[], string, typeof ok | typeof refused, string[]]>([
    ['a refused write marks its control', [], 'theme', refused, ['theme']],
    ['a second refusal of the same control keeps one mark', ['theme'], 'theme', refused, ['theme']],
    ['another control is marked beside it', ['theme'], 'uiScale', refused, ['theme', 'uiScale']],
    ['a stored change marks nothing', [], 'theme', ok, []],
  ])('%s', (_name, before, control, result, after) => {
    expect([...noteControlWrite(new Set(before), control, result)]).toEqual(after);
  });

  it.each<[string, string[], typeof ok | typeof refused, string[]]>([
    ['a write that goes through clears every mark', ['theme', 'uiScale'], ok, []],
    ['a refused write keeps the marks', ['theme'], refused, ['theme']],
  ])('%s', (_name, before, result, after) => {
    expect([...noteRecordWrite(new Set(before), result)]).toEqual(after);
  });

  it('follows a real store: refused changes stay in force and marked until a write goes through', () => {
    const storage = new MemoryStorage();
    const store = createPreferencesStore({ storage: () => storage, changeLanguage: () => {} });
    let unsaved = noUnsavedControls;
    store.onWrite((result) => (unsaved = noteRecordWrite(unsaved, result)));
    const change = (control: string, act: (s: Store) => ReturnType<Store['setTheme']>) => {
      const result = act(store.getState());
      unsaved = noteControlWrite(unsaved, control, result);
    };

    storage.refuse = quotaExceeded();
    change('theme', (s) => s.setTheme('light-paper'));
    change('uiScale', (s) => s.setUiScale(130));
    expect([...unsaved]).toEqual(['theme', 'uiScale']);
    expect([store.getState().theme, store.getState().uiScale]).toEqual(['light-paper', 130]);
    expect(storage.items.size).toBe(0);

    storage.refuse = null;
    change('smartSnap', (s) => s.setSmartSnap(false));
    expect([...unsaved]).toEqual([]);
    expect(JSON.parse(storage.items.values().next().value!).state).toMatchObject({
      theme: 'light-paper',
      uiScale: 130,
      smartSnap: false,
    });
  });
});
