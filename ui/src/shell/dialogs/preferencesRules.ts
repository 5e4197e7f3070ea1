// The rules behind the preferences dialog's controls: their limits, what a typed or dragged
// value becomes, the stamp-preset editor, the rebinding capture with its conflict rule, and
// which controls still hold a change that storage refused. Pure; the views call these.
import {
  stampPositions,
  type ExportStampPreset,
  type PreferencesTab,
  type PreferencesWriteResult,
  type StampPosition,
  type UiTheme,
} from '../../settings/preferences';
import {
  comboFromKeyEvent,
  isShortcutPresetKey,
  overwriteConflictSteps,
  planRebinding,
  type KeyEventLike,
  type ShortcutAction,
  type ShortcutCombo,
  type ShortcutConflict,
  type ShortcutMap,
  type ShortcutPresetKey,
} from '../../settings/shortcuts';

export const preferencesTabs: readonly PreferencesTab[] = [
  'general',
  'layout',
  'assets',
  'export',
  'shortcuts',
  'about',
];

export interface RangeLimits {
  min: number;
  max: number;
  step: number;
}

export const DEFAULT_GUTTER_FIELD: RangeLimits = { min: 0, max: 20, step: 0.5 };
export const DEFAULT_BLEED_FIELD: RangeLimits = { min: 0, max: 10, step: 1 };
export const STAMP_SCALE_SLIDER: RangeLimits = { min: 4, max: 40, step: 1 };
export const STAMP_MARGIN_SLIDER: RangeLimits = { min: 0, max: 15, step: 1 };
export const STAMP_OPACITY_SLIDER: RangeLimits = { min: 0.1, max: 1, step: 0.05 };

export const uiScaleOptions = [100, 115, 130, 150] as const;

export const themeOptions: ReadonlyArray<{ theme: UiTheme; dot: string }> = [
  { theme: 'dark', dot: '#14171d' },
  { theme: 'warm-gray', dot: '#24211d' },
  { theme: 'high-contrast', dot: '#000000' },
  { theme: 'light-paper', dot: '#f4f1ea' },
];

/** The threshold options; their texts are the same in every language. */
export const dpiThresholdOptions: ReadonlyArray<{ dpi: number; label: string }> = [
  { dpi: 150, label: '150 DPI (Web / Digital)' },
  { dpi: 300, label: '300 DPI (Color Print Standard)' },
  { dpi: 600, label: '600 DPI (Monochrome Manga)' },
];

/** Whether the stored threshold is one of the options; another value stays until one is picked. */
export function isDpiThresholdOption(dpi: number): boolean {
  return dpiThresholdOptions.some((option) => option.dpi === dpi);
}

/** A layout field's entry: the typed number, or 0 when the field holds none; the store clamps. */
export function typedPreferenceNumber(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : 0;
}

/** A slider's raw value on its grid of steps from the minimum, inside its limits. */
export function sliderValue(raw: number, { min, max, step }: RangeLimits): number {
  if (!Number.isFinite(raw)) return min;
  const stepped = min + Math.round((raw - min) / step) * step;
  // Rounded to the step's decimals, so 0.1 + 15 × 0.05 reads 0.85 and not 0.8500000000000001.
  const decimals = (String(step).split('.')[1] ?? '').length + (String(min).split('.')[1] ?? '').length;
  return Math.max(min, Math.min(max, Number(stepped.toFixed(decimals))));
}

/** A fraction shown as a whole percent. */
export const wholePercent = (fraction: number) => Math.round(fraction * 100);

// ---------------------------------------------------------------------------------------
// Pictures chosen in the dialog

export interface PictureFile {
  name: string;
  src: string;
  naturalWidth: number;
  naturalHeight: number;
}

// ---------------------------------------------------------------------------------------
// Stamp-preset editor

export interface StampEditor {
  /** The preset loaded into the editor, or empty for a new one. */
  editingId: string;
  name: string;
  image: PictureFile | null;
  position: StampPosition;
  scalePct: number;
  marginPct: number;
  opacity: number;
}

export function initialStampEditor(): StampEditor {
  return { editingId: '', name: '', image: null, position: 'bottom-right', scalePct: 14, marginPct: 3, opacity: 0.85 };
}

export function loadStampPreset(preset: ExportStampPreset): StampEditor {
  return {
    editingId: preset.id,
    name: preset.name,
    image: {
      name: preset.imageName,
      src: preset.src,
      naturalWidth: preset.naturalWidth,
      naturalHeight: preset.naturalHeight,
    },
    position: stampPositions.includes(preset.position) ? preset.position : 'bottom-right',
    scalePct: preset.scalePct,
    marginPct: preset.marginPct,
    opacity: preset.opacity,
  };
}

/** "New Preset": the next save makes another preset; the placement sliders stay. */
export function startNewStampPreset(editor: StampEditor): StampEditor {
  return { ...editor, editingId: '', name: '', image: null };
}

/** After a preset is deleted: the editor forgets it was editing that one, and keeps its fields. */
export function afterStampPresetDeleted(editor: StampEditor, id: string): StampEditor {
  return editor.editingId === id ? { ...editor, editingId: '' } : editor;
}

/** The name a saved preset gets: the typed name, else the picture's name without its extension, else "Stamp". */
export function stampPresetName(typed: string, imageName: string): string {
  const name = typed.trim();
  if (name) return name;
  const dot = imageName.lastIndexOf('.');
  const base = (dot >= 0 ? imageName.slice(0, dot) : imageName).trim();
  return base || 'Stamp';
}

/** The preset "Save Preset" stores, or null without a stamp picture. */
export function buildStampPreset(editor: StampEditor, now: number): ExportStampPreset | null {
  const { image } = editor;
  if (!image) return null;
  return {
    id: editor.editingId || `stamp-${now}`,
    name: stampPresetName(editor.name, image.name),
    imageName: image.name,
    src: image.src,
    naturalWidth: image.naturalWidth,
    naturalHeight: image.naturalHeight,
    position: editor.position,
    marginPct: editor.marginPct,
    scalePct: editor.scalePct,
    opacity: editor.opacity,
  };
}

/** After saving, the editor edits the saved preset, so saving again updates it. */
export function afterStampPresetSaved(editor: StampEditor, preset: ExportStampPreset): StampEditor {
  return { ...editor, editingId: preset.id, name: preset.name };
}

/** The second line of a preset's row: position · scale% · opacity%. */
export function stampPresetSummary(preset: Pick<ExportStampPreset, 'position' | 'scalePct' | 'opacity'>): string {
  return `${preset.position} · ${preset.scalePct}% · ${wholePercent(preset.opacity)}%`;
}

// ---------------------------------------------------------------------------------------
// Rebinding

export interface RebindState {
  /** The action whose new combination is awaited. */
  capturing: ShortcutAction | null;
  conflict: ShortcutConflict | null;
}

export const idleRebind: RebindState = Object.freeze({ capturing: null, conflict: null });

/** `setShortcut` calls to make, in order. */
export type BindingSteps = Array<[ShortcutAction, ShortcutCombo]>;

export interface RebindStep {
  state: RebindState;
  steps: BindingSteps;
}

/** A click on an action's button: drops a pending conflict; starts capturing, or ends it for that action. */
export function toggleCapture(state: RebindState, action: ShortcutAction): RebindState {
  return { capturing: state.capturing === action ? null : action, conflict: null };
}

/**
 * One key press while capturing (the caller consumes every press). Escape ends the capture
 * and changes nothing; a lone modifier or Tab keeps waiting; any other combination goes
 * through the rebinding rule: bound at once, or held as the pending conflict.
 */
export function captureKeyPress(state: RebindState, event: KeyEventLike, map: ShortcutMap, apple: boolean): RebindStep {
  const action = state.capturing;
  if (action === null) return { state, steps: [] };
  if (event.key === 'Escape') return { state: { ...state, capturing: null }, steps: [] };
  const combo = comboFromKeyEvent(event, apple);
  if (combo === null) return { state, steps: [] };
  const outcome = planRebinding(map, action, combo);
  if (outcome.kind === 'conflict') return { state: { capturing: null, conflict: outcome.conflict }, steps: [] };
  return { state: idleRebind, steps: [[outcome.action, outcome.combo]] };
}

/** "Overwrite" unbinds the other action and binds the target; "Cancel" changes nothing. */
export function resolveConflict(state: RebindState, choice: 'overwrite' | 'cancel'): RebindStep {
  const { conflict } = state;
  const next = { ...state, conflict: null };
  if (!conflict || choice === 'cancel') return { state: next, steps: [] };
  return { state: next, steps: overwriteConflictSteps(conflict) };
}

/**
 * Choosing a preset replaces every binding, so a pending conflict or a capture started
 * against the old table no longer means anything. An unknown value picks nothing.
 */
export function switchShortcutPreset(
  state: RebindState,
  value: string,
): { state: RebindState; preset: ShortcutPresetKey | null } {
  if (!isShortcutPresetKey(value)) return { state, preset: null };
  return { state: idleRebind, preset: value };
}

// ---------------------------------------------------------------------------------------
// Changes storage refused

/** The controls whose last change is in force but not stored. */
export type UnsavedControls = ReadonlySet<string>;

export const noUnsavedControls: UnsavedControls = new Set();

/** After a control's own change: marked when its write was refused. */
export function noteControlWrite(
  unsaved: UnsavedControls,
  control: string,
  result: PreferencesWriteResult,
): UnsavedControls {
  if (result.saved || unsaved.has(control)) return unsaved;
  return new Set([...unsaved, control]);
}

/** After any write of the record: one that went through stored every change held so far. */
export function noteRecordWrite(unsaved: UnsavedControls, result: PreferencesWriteResult): UnsavedControls {
  return result.saved && unsaved.size > 0 ? noUnsavedControls : unsaved;
}
