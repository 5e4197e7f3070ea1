// The layers tree's right-click menu as data: entries, their enable rules and the one
// command each runs. The view maps icons and texts and calls the named store action.
import { groupLeafIds, isItemLocked, isItemVisible } from '../../model/groups';
import type { Page } from '../../model/records';
import type { ShortcutAction } from '../../settings/shortcuts';
import { sampleImages } from '../sampleImages';
import type { DocumentStore } from '../store';
import { deriveInspector } from './inspectorRules';

export type LayerMenuTarget = { kind: 'panel' | 'group'; id: string };

/** A store action by name with its arguments, or the inspector's panel-image picker. */
export type LayerCommand =
  | { [K in keyof DocumentStore]: { action: K; args: unknown[] } }[keyof DocumentStore]
  | { picker: 'panel-image'; panelId: string };

export type LayerMenuEntry =
  | { type: 'separator'; id: string }
  | {
      type: 'item';
      id: string;
      label: string;
      /** A bound action whose combination is shown, or a fixed combination. */
      shortcut?: { binding: ShortcutAction } | { fixed: string };
      disabled: boolean;
      danger: boolean;
      command: LayerCommand;
    };

const act = <K extends keyof DocumentStore>(action: K, ...args: unknown[]): LayerCommand =>
  ({ action, args }) as LayerCommand;

function item(
  id: string,
  label: string,
  command: LayerCommand,
  extra: { shortcut?: { binding: ShortcutAction } | { fixed: string }; disabled?: boolean; danger?: boolean } = {},
): LayerMenuEntry {
  return {
    type: 'item',
    id,
    label,
    command,
    disabled: !!extra.disabled,
    danger: !!extra.danger,
    shortcut: extra.shortcut,
  };
}

const sep = (id: string): LayerMenuEntry => ({ type: 'separator', id });

/**
 * The menu for a row of the active page, given the selection the right-click left behind.
 * An unknown target gives no entries.
 */
export function layerMenuEntries(
  page: Page,
  selectedIds: readonly string[],
  target: LayerMenuTarget,
): LayerMenuEntry[] {
  const entries: LayerMenuEntry[] = [];
  const id = target.id;
  let ownVisible: boolean;
  let lockLabel: string;
  if (target.kind === 'panel') {
    const panel = page.panels.find((p) => p.id === id);
    if (!panel) return [];
    entries.push(
      item('import-image', 'contextMenu.importImage', { picker: 'panel-image', panelId: id }),
      item('sample-image', 'contextMenu.loadSampleImage', act('setPanelImage', id, sampleImages[0])),
    );
    if (panel.image) {
      entries.push(
        item('auto-cover', 'contextMenu.autoCoverImage', act('autoCoverPanelImage', id)),
        item('rotate-img-cw', 'contextMenu.rotateImageCW', act('rotatePanelImageBy', id, 90)),
        item('rotate-img-ccw', 'contextMenu.rotateImageCCW', act('rotatePanelImageBy', id, -90)),
        item('flip-img-h', 'contextMenu.flipImageH', act('flipPanelImage', id, 'x')),
        item('flip-img-v', 'contextMenu.flipImageV', act('flipPanelImage', id, 'y')),
        item('reset-img', 'contextMenu.resetImage', act('resetPanelImageTransform', id)),
        item('clear-img', 'contextMenu.clearImage', act('clearPanelImage', id)),
      );
    }
    entries.push(
      sep('sep-img-vert'),
      item('edit-vertices', 'contextMenu.editVertices', act('setEditingPanelId', id), {
        disabled: !isItemVisible(page, id),
      }),
    );
    ownVisible = panel.visible !== false;
    // Follows the effective lock, as the canvas shows it (see the report on this choice).
    lockLabel = isItemLocked(page, id) ? 'lock.unlockItem' : 'lock.lockItem';
  } else {
    const group = page.groups.find((g) => g.id === id);
    if (!group) return [];
    ownVisible = group.visible !== false;
    lockLabel = group.locked === true ? 'lock.unlockItem' : 'lock.lockItem';
  }
  const panel = target.kind === 'panel';
  const view = deriveInspector({
    pages: [page],
    activePageId: page.id,
    selectedIds,
    projectDefaultPageBackground: { color: '#ffffff', image: null },
  });
  entries.push(
    item(
      'toggle-vis',
      ownVisible ? 'contextMenu.hide' : 'contextMenu.show',
      panel ? act('togglePanelVisibility', id) : act('toggleGroupVisibility', id),
    ),
    item('toggle-lock', lockLabel, panel ? act('togglePanelLock', id) : act('toggleGroupLock', id), {
      disabled: !!page.locked,
    }),
    sep('sep-dup'),
    item('duplicate', 'contextMenu.duplicate', act('duplicateSelected'), { shortcut: { binding: 'edit.duplicate' } }),
    item('copy', 'contextMenu.copy', act('copySelected'), { shortcut: { fixed: 'Mod+C' } }),
    sep('sep-rot'),
    item('rotate-cw', 'contextMenu.rotateCW', act('rotateSelectedBy', 90), {
      shortcut: { binding: 'edit.rotateCW90' },
    }),
    item('rotate-ccw', 'contextMenu.rotateCCW', act('rotateSelectedBy', -90), {
      shortcut: { binding: 'edit.rotateCCW90' },
    }),
    item('reset-rot', 'contextMenu.resetRotation', act('resetSelectedRotation')),
    sep('sep-z'),
    item('bring-front', 'contextMenu.bringToFront', act('bringSelectedToFront'), {
      shortcut: { binding: 'edit.bringToFront' },
    }),
    item('send-back', 'contextMenu.sendToBack', act('sendSelectedToBack'), {
      shortcut: { binding: 'edit.sendToBack' },
    }),
    sep('sep-grp'),
    item('group', 'contextMenu.group', act('groupSelected'), {
      shortcut: { binding: 'edit.group' },
      disabled: !view?.canGroup,
    }),
    item('ungroup', 'contextMenu.ungroup', act('ungroupSelected'), {
      shortcut: { binding: 'edit.ungroup' },
      disabled: !view?.canUngroup,
    }),
    sep('sep-del'),
    item('delete', 'contextMenu.delete', act('deleteSelected'), { shortcut: { binding: 'edit.delete' }, danger: true }),
  );
  return entries;
}

/**
 * The selection call a right-click makes before the menu opens, or null when the row is
 * already (wholly) selected.
 */
export function rightClickSelection(
  page: Page,
  selectedIds: readonly string[],
  target: LayerMenuTarget,
): LayerCommand | null {
  const selected = new Set(selectedIds);
  if (target.kind === 'panel') return selected.has(target.id) ? null : act('selectExact', target.id, false);
  const leaves = groupLeafIds(page, target.id);
  return leaves.length > 0 && leaves.every((l) => selected.has(l)) ? null : act('selectGroup', target.id, false);
}

/** Runs a store command on the store's actions. */
export function runStoreCommand(store: DocumentStore, command: Extract<LayerCommand, { action: string }>): void {
  (store[command.action] as (...args: unknown[]) => unknown)(...command.args);
}
