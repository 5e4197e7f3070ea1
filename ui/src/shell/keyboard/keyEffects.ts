// What the resolved key commands do to the stores. Each bound action has its effect here, or
// null while the view it would open is not part of the program yet.
import { useDocumentStore } from '../../editor/store';
import { usePreferencesStore } from '../../settings/preferences';
import { shortcutActions, type ShortcutAction } from '../../settings/shortcuts';
import { useDialogStore } from '../dialogStore';
import { dispatchShellEvent, SHELL_EVENTS } from '../shellEvents';
import { nudgeToNorm, type KeyCommand } from './keymap';

const doc = () => useDocumentStore.getState();
const prefs = () => usePreferencesStore.getState();

export const shortcutEffects: Readonly<Record<ShortcutAction, (() => void) | null>> = {
  'tool.select': () => doc().setActiveTool('select'),
  'tool.panel': () => doc().setActiveTool('panel'),
  'tool.knife': () => doc().setActiveTool('knife'),
  // Bubbles are data only; the key is taken so it never reaches anything else.
  'tool.bubble': () => {},
  'edit.undo': () => doc().undo(),
  'edit.redo': () => doc().redo(),
  'edit.group': () => doc().groupSelected(),
  'edit.ungroup': () => doc().ungroupSelected(),
  'edit.duplicate': () => doc().duplicateSelected(),
  'edit.delete': () => doc().deleteSelected(),
  'edit.toggleHide': () => doc().toggleSelectedVisibility(),
  'edit.unhideAll': () => doc().unhideAllOnActivePage(),
  'edit.toggleLock': () => doc().toggleSelectedLock(),
  'edit.bringToFront': () => doc().bringSelectedToFront(),
  'edit.sendToBack': () => doc().sendSelectedToBack(),
  'edit.rotateCW90': () => doc().rotateSelectedBy(90),
  'edit.rotateCCW90': () => doc().rotateSelectedBy(-90),
  'view.zoomIn': () => doc().zoomIn(),
  'view.zoomOut': () => doc().zoomOut(),
  'view.fitPage': () => doc().resetZoom(),
  'view.toggleGuides': () => prefs().toggleGuides(),
  'view.toggleRulers': () => prefs().toggleRulers(),
  'view.fullscreenReader': () => useDialogStore.getState().setReaderOpen(true),
  'view.toggleLivePreview': () => dispatchShellEvent(SHELL_EVENTS.toggleLivePreview),
  'page.prev': () => doc().goToPrevPage(),
  'page.next': () => doc().goToNextPage(),
  'page.insertAfter': () => doc().addPage(null, 'after'),
  'page.insertBefore': () => doc().addPage(null, 'before'),
  'page.toggleLock': () => doc().togglePageLock(doc().activePageId),
  'sync.reloadAll': () => dispatchShellEvent(SHELL_EVENTS.reloadAll),
  'file.save': () => dispatchShellEvent(SHELL_EVENTS.saveProject),
  'file.saveAs': () => dispatchShellEvent(SHELL_EVENTS.saveProjectAs),
  'file.export': () => useDialogStore.getState().setExportModalOpen(true),
  'app.preferences': () => prefs().setPreferencesOpen(!prefs().preferencesOpen),
};

/** Bound actions that do nothing yet, because what they open is still missing. */
export const unwiredShortcutActions: readonly ShortcutAction[] = shortcutActions.filter(
  (action) => shortcutEffects[action] === null,
);

export function performKeyCommand(command: KeyCommand): void {
  const d = doc();
  switch (command.type) {
    case 'shortcut':
      shortcutEffects[command.action]?.();
      return;
    case 'closePreferences':
      prefs().setPreferencesOpen(false);
      return;
    case 'endPopoutBrush':
      d.setPopoutBrushMode(false);
      return;
    case 'endVertexEditing':
      d.setEditingPanelId(null);
      return;
    case 'clearSelection':
      d.clearSelection();
      return;
    case 'delete':
      d.deleteSelected();
      return;
    case 'nudge': {
      const page = d.pages.find((p) => p.id === d.activePageId);
      if (!page) return;
      const { dx, dy } = nudgeToNorm(page, command.dxPx, command.dyPx);
      d.movePanelsDelta(d.selectedIds, dx, dy);
      return;
    }
    case 'rotate':
      d.rotateSelectedPanelsDelta(command.degrees);
      return;
    case 'scale':
      d.scaleSelectedPanels(command.factor);
      return;
    case 'selectAll':
      d.selectAllVisible();
      return;
    case 'copy':
      d.copySelected();
      return;
    case 'paste':
      d.pasteClipboard();
      return;
  }
}
