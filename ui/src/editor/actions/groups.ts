// Grouping, visibility and lock actions on the active page. Each records one
// undo step only when something changed.
import type { DocumentState } from '../documentState';
import {
  groupChain,
  groupLeafIds,
  isItemLocked,
  isItemVisible,
  nextGroupName,
  topLevelGroupOf,
} from '../../model/groups';
import { nextIdStamp } from '../../model/ids';
import type { Group, Page, Panel } from '../../model/records';
import { activePageOf, mapPanels, replacePage, sameIdsOr } from './common';
import { pushHistory } from './history';

interface Edit {
  page: Page;
  selectedIds?: string[];
  endEditing?: boolean;
}

/** Records the edited active page (when it changed) with the selection and the end of vertex editing. */
function commit(state: DocumentState, before: Page, edit: Edit): DocumentState {
  if (edit.page === before) return state;
  const selectedIds = edit.selectedIds ? sameIdsOr(state.selectedIds, edit.selectedIds) : state.selectedIds;
  return {
    ...state,
    ...pushHistory(state, replacePage(state.pages, edit.page), selectedIds),
    editingPanelId: edit.endEditing ? null : state.editingPanelId,
  };
}

function mapGroups(page: Page, fn: (group: Group) => Group): Page {
  let changed = false;
  const groups = page.groups.map((g) => {
    const next = fn(g);
    if (next !== g) changed = true;
    return next;
  });
  return changed ? { ...page, groups } : page;
}

function mapBubbles(page: Page, fn: (bubble: Page['bubbles'][number]) => Page['bubbles'][number]): Page {
  let changed = false;
  const bubbles = page.bubbles.map((b) => {
    const next = fn(b);
    if (next !== b) changed = true;
    return next;
  });
  return changed ? { ...page, bubbles } : page;
}

const visibleOnly = (page: Page, ids: readonly string[]) => ids.filter((id) => isItemVisible(page, id));

export function groupSelected(state: DocumentState): DocumentState {
  const page = activePageOf(state);
  if (!page || state.selectedIds.length < 2) return state;
  const members: string[] = [];
  for (const id of state.selectedIds) {
    const top = topLevelGroupOf(page, id) ?? id;
    if (!members.includes(top)) members.push(top);
  }
  if (members.length < 2) return state;
  const id = `group-${nextIdStamp()}`;
  const memberSet = new Set(members);
  const group: Group = { id, name: nextGroupName(page.groups), childIds: members, parentGroupId: null };
  let next = mapGroups(page, (g) => (memberSet.has(g.id) ? { ...g, parentGroupId: id } : g));
  next = mapPanels(next, (p) => (memberSet.has(p.id) ? { ...p, groupId: id } : p));
  next = mapBubbles(next, (b) => (memberSet.has(b.id) ? { ...b, groupId: id } : b));
  next = { ...next, groups: [...next.groups, group] };
  return commit(state, page, { page: next, endEditing: true });
}

export function ungroupSelected(state: DocumentState): DocumentState {
  const page = activePageOf(state);
  if (!page || state.selectedIds.length === 0) return state;
  const tops = new Set<string>();
  for (const id of state.selectedIds) {
    const top = topLevelGroupOf(page, id);
    if (top) tops.add(top);
  }
  if (tops.size === 0) return state;
  let next = mapGroups(page, (g) => (g.parentGroupId && tops.has(g.parentGroupId) ? { ...g, parentGroupId: null } : g));
  next = mapPanels(next, (p) => (p.groupId && tops.has(p.groupId) ? { ...p, groupId: null } : p));
  next = mapBubbles(next, (b) => (b.groupId && tops.has(b.groupId) ? { ...b, groupId: null } : b));
  if (next.groups.some((g) => tops.has(g.id))) next = { ...next, groups: next.groups.filter((g) => !tops.has(g.id)) };
  return commit(state, page, { page: next });
}

export function renameGroup(state: DocumentState, groupId: string, name: string): DocumentState {
  const page = activePageOf(state);
  const trimmed = name.trim();
  if (!page || trimmed === '') return state;
  const next = mapGroups(page, (g) => (g.id === groupId && g.name !== trimmed ? { ...g, name: trimmed } : g));
  return commit(state, page, { page: next });
}

export function togglePanelVisibility(state: DocumentState, panelId: string): DocumentState {
  const page = activePageOf(state);
  if (!page || !page.panels.some((p) => p.id === panelId)) return state;
  const next = mapPanels(page, (p) => (p.id === panelId ? { ...p, visible: p.visible === false } : p));
  const hidden = !isItemVisible(next, panelId);
  return commit(state, page, {
    page: next,
    selectedIds: hidden ? state.selectedIds.filter((id) => id !== panelId) : undefined,
    endEditing: hidden && state.editingPanelId === panelId,
  });
}

export function toggleGroupVisibility(state: DocumentState, groupId: string): DocumentState {
  const page = activePageOf(state);
  if (!page || !page.groups.some((g) => g.id === groupId)) return state;
  const next = mapGroups(page, (g) => (g.id === groupId ? { ...g, visible: g.visible === false } : g));
  const hiddenLeaves = new Set(groupLeafIds(next, groupId).filter((id) => !isItemVisible(next, id)));
  return commit(state, page, {
    page: next,
    selectedIds: state.selectedIds.filter((id) => !hiddenLeaves.has(id)),
    endEditing: state.editingPanelId !== null && hiddenLeaves.has(state.editingPanelId),
  });
}

/** After hiding: the selection keeps what is still visible and editing ends on a hidden panel. */
function afterHiding(state: DocumentState, next: Page): Omit<Edit, 'page'> {
  return {
    selectedIds: visibleOnly(next, state.selectedIds),
    endEditing: state.editingPanelId !== null && !isItemVisible(next, state.editingPanelId),
  };
}

export function setSelectedVisibility(state: DocumentState, visible: boolean): DocumentState {
  const page = activePageOf(state);
  if (!page || state.selectedIds.length === 0) return state;
  const selected = new Set(state.selectedIds);
  const next = mapPanels(page, (p) =>
    selected.has(p.id) && (p.visible !== false) !== visible ? { ...p, visible } : p,
  );
  return commit(state, page, { page: next, ...(visible ? {} : afterHiding(state, next)) });
}

export function toggleSelectedVisibility(state: DocumentState): DocumentState {
  const page = activePageOf(state);
  if (!page || state.selectedIds.length === 0) return state;
  const selected = new Set(state.selectedIds);
  const panels = page.panels.filter((p) => selected.has(p.id));
  if (!panels.some((p) => isItemVisible(page, p.id))) {
    const shownGroups = new Set<string>();
    for (const p of panels) {
      for (const g of groupChain(page, p.groupId)) if (g.visible === false) shownGroups.add(g.id);
    }
    let next = mapPanels(page, (p) => (selected.has(p.id) && p.visible === false ? { ...p, visible: true } : p));
    next = mapGroups(next, (g) => (shownGroups.has(g.id) ? { ...g, visible: true } : g));
    return commit(state, page, { page: next });
  }
  const next = mapPanels(page, (p) => (selected.has(p.id) && p.visible !== false ? { ...p, visible: false } : p));
  return commit(state, page, { page: next, ...afterHiding(state, next) });
}

export function unhideAllOnActivePage(state: DocumentState): DocumentState {
  const page = activePageOf(state);
  if (!page) return state;
  let next = mapPanels(page, (p) => (p.visible === false ? { ...p, visible: true } : p));
  next = mapGroups(next, (g) => (g.visible === false ? { ...g, visible: true } : g));
  next = mapBubbles(next, (b) => (b.visible === false ? { ...b, visible: true } : b));
  return commit(state, page, { page: next });
}

export function togglePanelLock(state: DocumentState, panelId: string): DocumentState {
  const page = activePageOf(state);
  const panel = page?.panels.find((p) => p.id === panelId);
  if (!page || !panel) return state;
  const locked = panel.locked !== true;
  const next = mapPanels(page, (p) => (p.id === panelId ? { ...p, locked } : p));
  return commit(state, page, { page: next, endEditing: locked && state.editingPanelId === panelId });
}

export function toggleGroupLock(state: DocumentState, groupId: string): DocumentState {
  const page = activePageOf(state);
  if (!page || !page.groups.some((g) => g.id === groupId)) return state;
  const next = mapGroups(page, (g) => (g.id === groupId ? { ...g, locked: g.locked !== true } : g));
  return commit(state, page, { page: next, endEditing: true });
}

export function toggleSelectedLock(state: DocumentState): DocumentState {
  const page = activePageOf(state);
  if (!page || page.locked || state.selectedIds.length === 0) return state;
  const selected = new Set(state.selectedIds);
  const panels: Panel[] = page.panels.filter((p) => selected.has(p.id));
  if (panels.some((p) => !isItemLocked(page, p.id))) {
    const next = mapPanels(page, (p) => (selected.has(p.id) && p.locked !== true ? { ...p, locked: true } : p));
    return commit(state, page, { page: next, endEditing: true });
  }
  const unlockGroups = new Set<string>();
  for (const p of panels) {
    for (const g of groupChain(page, p.groupId)) if (g.locked === true) unlockGroups.add(g.id);
  }
  let next = mapPanels(page, (p) => (selected.has(p.id) && p.locked === true ? { ...p, locked: false } : p));
  next = mapGroups(next, (g) => (unlockGroups.has(g.id) ? { ...g, locked: false } : g));
  return commit(state, page, { page: next });
}
