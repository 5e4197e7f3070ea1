// Which large dialogs and windows are open, and the action waiting behind the
// unsaved-changes dialog. The shell opens the features' dialogs from these.
import { create } from 'zustand';

export type SaveModalMode = 'save' | 'archive' | 'open';
export type UnsavedAction = 'new' | 'open' | 'close';

export interface DialogData {
  readerOpen: boolean;
  exportModalOpen: boolean;
  livePreviewOpen: boolean;
  saveModalMode: SaveModalMode | null;
  newProjectModalOpen: boolean;
  unsavedAction: UnsavedAction | null;
}

export interface DialogActions {
  setReaderOpen: (open: boolean) => void;
  setExportModalOpen: (open: boolean) => void;
  setLivePreviewOpen: (open: boolean) => void;
  setSaveModalMode: (mode: SaveModalMode | null) => void;
  setNewProjectModalOpen: (open: boolean) => void;
  setUnsavedAction: (action: UnsavedAction | null) => void;
}

export type DialogStore = DialogData & DialogActions;

export function initialDialogData(): DialogData {
  return {
    readerOpen: false,
    exportModalOpen: false,
    livePreviewOpen: false,
    saveModalMode: null,
    newProjectModalOpen: false,
    unsavedAction: null,
  };
}

export const useDialogStore = create<DialogStore>()((set) => ({
  ...initialDialogData(),
  setReaderOpen: (readerOpen) => set({ readerOpen }),
  setExportModalOpen: (exportModalOpen) => set({ exportModalOpen }),
  setLivePreviewOpen: (livePreviewOpen) => set({ livePreviewOpen }),
  setSaveModalMode: (saveModalMode) => set({ saveModalMode }),
  setNewProjectModalOpen: (newProjectModalOpen) => set({ newProjectModalOpen }),
  setUnsavedAction: (unsavedAction) => set({ unsavedAction }),
}));
