// The export dialog's state: its choices, which pages and languages are checked, the
// no-upscale notice and what the current run shows. It lives as long as the window, so the
// choices keep their values from one opening to the next; nothing here is saved.
import { create } from 'zustand';
import type { ExportStampPreset, ReadingDirection } from '../settings/preferences';
import {
  DEFAULT_CUSTOM_WIDTH,
  customWidthFromInput,
  defaultExportOptions,
  sliceHeightFromInput,
  toggleLanguage,
  withStampPreset,
  type ExportOptions,
  type ScalePreset,
} from './exportOptions';
import { idleRunState, type RunState } from './exportRun';

export interface ExportDialogData {
  options: ExportOptions;
  checkedPageIds: string[];
  /** Checked batch languages, in the order they were checked. */
  batchLanguages: string[];
  noUpscaleNotice: boolean;
  run: RunState;
}

export interface OpeningInputs {
  pageIds: string[];
  readingDirection: ReadingDirection;
  boundLanguages: string[];
  activeLanguage: string;
  /** The default stamp preset, when it names a saved one. */
  defaultStampPreset: ExportStampPreset | null;
}

export interface ExportDialogActions {
  /** A choice changed; a conflict prompt about the earlier choices goes away. */
  setOptions: (patch: Partial<ExportOptions>) => void;
  /** Called as the dialog opens; does nothing while a run is going. */
  resetForOpening: (inputs: OpeningInputs) => void;
  togglePage: (pageId: string) => void;
  toggleBatchLanguage: (code: string) => void;
  chooseScalePreset: (preset: ScalePreset, largestWidth: number) => void;
  typeCustomWidth: (typed: string, largestWidth: number) => void;
  typeSliceHeight: (typed: string) => void;
  applyStampPreset: (preset: ExportStampPreset) => void;
  updateRun: (patch: Partial<RunState>) => void;
  /** Shows an error of the dialog's own (a refused stamp file) outside a run. */
  showError: (error: RunState['error']) => void;
}

export type ExportDialogStore = ExportDialogData & ExportDialogActions;

export function initialExportDialogData(): ExportDialogData {
  return {
    options: defaultExportOptions(),
    checkedPageIds: [],
    batchLanguages: [],
    noUpscaleNotice: false,
    run: idleRunState(),
  };
}

// The conflict prompt speaks of the run as it was asked for; any later change of choices drops it.
const withoutPending = (run: RunState): RunState => (run.pending ? { ...run, pending: null } : run);

export function createExportDialogStore() {
  return create<ExportDialogStore>()((set, get) => {
    const setOptions = (patch: Partial<ExportOptions>, extra: Partial<ExportDialogData> = {}) =>
      set((s) => ({ ...extra, options: { ...s.options, ...patch }, run: withoutPending(s.run) }));
    return {
      ...initialExportDialogData(),
      setOptions: (patch) => setOptions(patch),
      resetForOpening: (inputs) => {
        if (get().run.busy) return;
        set((s) => ({
          options: {
            ...(inputs.defaultStampPreset ? withStampPreset(s.options, inputs.defaultStampPreset) : s.options),
            readingDirection: inputs.readingDirection,
          },
          checkedPageIds: [...inputs.pageIds],
          batchLanguages: inputs.boundLanguages.length > 0 ? [...inputs.boundLanguages] : [inputs.activeLanguage],
          noUpscaleNotice: false,
          run: idleRunState(),
        }));
      },
      togglePage: (pageId) =>
        set((s) => ({
          checkedPageIds: s.checkedPageIds.includes(pageId)
            ? s.checkedPageIds.filter((id) => id !== pageId)
            : [...s.checkedPageIds, pageId],
          run: withoutPending(s.run),
        })),
      toggleBatchLanguage: (code) =>
        set((s) => ({
          batchLanguages: toggleLanguage(s.batchLanguages, code),
          run: withoutPending(s.run),
        })),
      chooseScalePreset: (preset, largestWidth) =>
        setOptions(
          preset === 'custom'
            ? {
                scalePreset: preset,
                customWidth: Math.min(DEFAULT_CUSTOM_WIDTH, Math.max(1, Math.round(largestWidth))),
              }
            : { scalePreset: preset },
          { noUpscaleNotice: false },
        ),
      typeCustomWidth: (typed, largestWidth) => {
        const { width, notice } = customWidthFromInput(typed, largestWidth);
        setOptions({ customWidth: width }, { noUpscaleNotice: notice });
      },
      typeSliceHeight: (typed) => setOptions({ sliceHeight: sliceHeightFromInput(typed) }),
      applyStampPreset: (preset) =>
        set((s) => ({ options: withStampPreset(s.options, preset), run: withoutPending(s.run) })),
      updateRun: (patch) => set((s) => ({ run: { ...s.run, ...patch } })),
      showError: (error) => set((s) => ({ run: { ...s.run, error, success: null } })),
    };
  });
}

export const useExportDialogStore = createExportDialogStore();
