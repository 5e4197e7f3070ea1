// The canvas context menu as data: which entries a right click offers for a panel or for empty
// canvas, which of them are disabled, and the one call each makes. The view only translates
// the labels, draws the icons and runs the calls.
import { isItemLocked, isItemVisible, topLevelGroupOf } from '../../model/groups';
import type { Page, PanelClipboard } from '../../model/records';
import { formatShortcutLabel, type ShortcutAction, type ShortcutMap } from '../../settings/shortcuts';
import type { DocumentStore } from '../store';
import { sampleImages } from '../sampleImages';
import type { PressTarget } from './gestures';

export type CanvasMenuTarget = 'panel' | 'canvas';

export interface CanvasMenuState {
  x: number;
  y: number;
  target: CanvasMenuTarget;
  panelId: string | null;
}

type DocActionName =
  | 'setPanelImage'
  | 'autoCoverPanelImage'
  | 'rotatePanelImageBy'
  | 'flipPanelImage'
  | 'resetPanelImageTransform'
  | 'clearPanelImage'
  | 'setEditingPanelId'
  | 'duplicateSelected'
  | 'copySelected'
  | 'pasteClipboard'
  | 'rotateSelectedBy'
  | 'resetSelectedRotation'
  | 'bringSelectedToFront'
  | 'sendSelectedToBack'
  | 'groupSelected'
  | 'ungroupSelected'
  | 'setSelectedVisibility'
  | 'toggleSelectedLock'
  | 'deleteSelected'
  | 'selectAllVisible'
  | 'resetZoom';

/** One call an entry makes: a document-store action, a preference toggle or the image picker. */
export type CanvasMenuCall =
  | { [K in DocActionName]: { kind: 'doc'; name: K; args: Parameters<DocumentStore[K]> } }[DocActionName]
  | { kind: 'prefs'; name: 'toggleGuides' | 'toggleRulers' }
  | { kind: 'pickImage'; panelId: string };

export type CanvasMenuIcon =
  | 'import'
  | 'sample'
  | 'autoCover'
  | 'rotateCw'
  | 'rotateCcw'
  | 'flipH'
  | 'flipV'
  | 'resetImage'
  | 'clearImage'
  | 'vertices'
  | 'duplicate'
  | 'copy'
  | 'paste'
  | 'front'
  | 'back'
  | 'group'
  | 'ungroup'
  | 'hide'
  | 'lock'
  | 'unlock'
  | 'delete'
  | 'selectAll'
  | 'fitPage'
  | 'guides'
  | 'rulers';

export type CanvasMenuEntry =
  | { type: 'separator'; id: string }
  | {
      type: 'item';
      id: string;
      labelKey: string;
      icon: CanvasMenuIcon | null;
      shortcut?: string;
      disabled: boolean;
      danger: boolean;
      call: CanvasMenuCall;
    };

export interface CanvasMenuInput {
  target: CanvasMenuTarget;
  page: Page;
  selectedIds: readonly string[];
  clipboard: PanelClipboard | null;
  shortcuts: ShortcutMap;
  /** Apple key names in the shortcut labels. */
  apple?: boolean;
}

const doc = <K extends DocActionName>(name: K, ...args: Parameters<DocumentStore[K]>): CanvasMenuCall =>
  ({ kind: 'doc', name, args }) as CanvasMenuCall;

/**
 * Where a right click on the stage opens the menu: on a panel (unless it is being
 * vertex-edited, where the click belongs to its vertices), on empty canvas, never on a handle.
 */
export function menuTargetOf(
  pressed: PressTarget,
  panelId: string | null,
  editingPanelId: string | null,
): { target: CanvasMenuTarget; panelId: string | null } | null {
  if (pressed === 'handle') return null;
  if (pressed === 'panel') {
    if (!panelId || panelId === editingPanelId) return null;
    return { target: 'panel', panelId };
  }
  return { target: 'canvas', panelId: null };
}

export function buildCanvasMenu(input: CanvasMenuInput): CanvasMenuEntry[] {
  const { page, apple } = input;
  const bound = (action: ShortcutAction) => formatShortcutLabel(input.shortcuts[action], apple);
  const fixed = (combo: string) => formatShortcutLabel(combo, apple);
  const item = (
    id: string,
    labelKey: string,
    icon: CanvasMenuIcon | null,
    call: CanvasMenuCall,
    extra: { shortcut?: string; disabled?: boolean; danger?: boolean } = {},
  ): CanvasMenuEntry => ({
    type: 'item',
    id,
    labelKey,
    icon,
    call,
    shortcut: extra.shortcut,
    disabled: extra.disabled ?? false,
    danger: extra.danger ?? false,
  });
  const sep = (id: string): CanvasMenuEntry => ({ type: 'separator', id });
  const pasteDisabled = !input.clipboard || input.clipboard.panels.length === 0;
  const paste = item('paste', 'contextMenu.paste', 'paste', doc('pasteClipboard'), {
    shortcut: fixed('Mod+V'),
    disabled: pasteDisabled,
  });

  if (input.target === 'canvas') {
    const anyVisible = page.panels.some((p) => isItemVisible(page, p.id));
    return [
      paste,
      item('select-all', 'contextMenu.selectAll', 'selectAll', doc('selectAllVisible'), {
        shortcut: fixed('Mod+A'),
        disabled: !anyVisible,
      }),
      sep('sep-view'),
      item('fit-page', 'contextMenu.fitPage', 'fitPage', doc('resetZoom'), { shortcut: bound('view.fitPage') }),
      item(
        'toggle-guides',
        'contextMenu.toggleGuides',
        'guides',
        { kind: 'prefs', name: 'toggleGuides' },
        { shortcut: bound('view.toggleGuides') },
      ),
      item(
        'toggle-rulers',
        'contextMenu.toggleRulers',
        'rulers',
        { kind: 'prefs', name: 'toggleRulers' },
        { shortcut: bound('view.toggleRulers') },
      ),
    ];
  }

  const selected = page.panels.filter((p) => input.selectedIds.includes(p.id) && isItemVisible(page, p.id));
  const entries: CanvasMenuEntry[] = [];
  if (selected.length === 1) {
    const panel = selected[0];
    const id = panel.id;
    const noImage = !panel.image;
    entries.push(
      item('import-image', 'contextMenu.importImage', 'import', { kind: 'pickImage', panelId: id }),
      item('sample-image', 'contextMenu.loadSampleImage', 'sample', doc('setPanelImage', id, sampleImages[0])),
    );
    if (!noImage) {
      entries.push(
        item('auto-cover', 'contextMenu.autoCoverImage', 'autoCover', doc('autoCoverPanelImage', id)),
        item('rotate-img-cw', 'contextMenu.rotateImageCW', 'rotateCw', doc('rotatePanelImageBy', id, 90)),
        item('rotate-img-ccw', 'contextMenu.rotateImageCCW', 'rotateCcw', doc('rotatePanelImageBy', id, -90)),
        item('flip-img-h', 'contextMenu.flipImageH', 'flipH', doc('flipPanelImage', id, 'x')),
        item('flip-img-v', 'contextMenu.flipImageV', 'flipV', doc('flipPanelImage', id, 'y')),
        item('reset-img', 'contextMenu.resetImage', 'resetImage', doc('resetPanelImageTransform', id)),
        item('clear-img', 'contextMenu.clearImage', 'clearImage', doc('clearPanelImage', id)),
      );
    }
    entries.push(
      sep('sep-img-edit'),
      item('edit-vertices', 'contextMenu.editVertices', 'vertices', doc('setEditingPanelId', id)),
      sep('sep-edit'),
    );
  }

  const pageLocked = Boolean(page.locked);
  const anyLocked = selected.some((p) => isItemLocked(page, p.id));
  const allLocked = selected.length > 0 && selected.every((p) => isItemLocked(page, p.id));
  const topLevel = new Set(selected.map((p) => topLevelGroupOf(page, p.id) ?? p.id));
  const anyGrouped = selected.some((p) => Boolean(p.groupId));

  entries.push(
    item('duplicate', 'contextMenu.duplicate', 'duplicate', doc('duplicateSelected'), {
      shortcut: bound('edit.duplicate'),
    }),
    item('copy', 'contextMenu.copy', 'copy', doc('copySelected'), { shortcut: fixed('Mod+C') }),
    paste,
    sep('sep-rot'),
    item('rotate-cw', 'contextMenu.rotateCW', 'rotateCw', doc('rotateSelectedBy', 90), {
      shortcut: bound('edit.rotateCW90'),
    }),
    item('rotate-ccw', 'contextMenu.rotateCCW', 'rotateCcw', doc('rotateSelectedBy', -90), {
      shortcut: bound('edit.rotateCCW90'),
    }),
    item('reset-rot', 'contextMenu.resetRotation', null, doc('resetSelectedRotation')),
    sep('sep-z'),
    item('bring-front', 'contextMenu.bringToFront', 'front', doc('bringSelectedToFront'), {
      shortcut: bound('edit.bringToFront'),
    }),
    item('send-back', 'contextMenu.sendToBack', 'back', doc('sendSelectedToBack'), {
      shortcut: bound('edit.sendToBack'),
    }),
    sep('sep-grp'),
    item('group', 'contextMenu.group', 'group', doc('groupSelected'), {
      shortcut: bound('edit.group'),
      disabled: topLevel.size < 2,
    }),
    item('ungroup', 'contextMenu.ungroup', 'ungroup', doc('ungroupSelected'), {
      shortcut: bound('edit.ungroup'),
      disabled: !anyGrouped,
    }),
    item('hide', 'contextMenu.hide', 'hide', doc('setSelectedVisibility', false), { shortcut: fixed('Mod+H') }),
    item(
      'toggle-lock',
      allLocked ? 'lock.unlockSelected' : 'lock.lockSelected',
      allLocked ? 'unlock' : 'lock',
      doc('toggleSelectedLock'),
      { shortcut: bound('edit.toggleLock'), disabled: pageLocked },
    ),
    sep('sep-del'),
    item('delete', 'contextMenu.delete', 'delete', doc('deleteSelected'), {
      shortcut: bound('edit.delete'),
      disabled: pageLocked || anyLocked,
      danger: true,
    }),
  );
  return entries;
}
