// Walks over a page's group tree. A group lists its members in `childIds` and
// each member names its group (`groupId`, `parentGroupId`). Every walk keeps
// the ids it has visited, so cyclic stored data ends a walk instead of hanging it.
import { deepClone, type Bubble, type Group, type Page, type Panel, type PanelClipboard } from './records';

type GroupPage = Pick<Page, 'panels' | 'bubbles' | 'groups' | 'locked'>;

function findGroup(page: Pick<Page, 'groups'>, id: string): Group | undefined {
  return page.groups.find((g) => g.id === id);
}

function findItem(page: Pick<Page, 'panels' | 'bubbles'>, id: string): Panel | Bubble | undefined {
  return page.panels.find((p) => p.id === id) ?? page.bubbles.find((b) => b.id === id);
}

/** A group and the groups above it, innermost first; stops at a missing id or a repeat. */
export function groupChain(page: Pick<Page, 'groups'>, groupId: string | null | undefined): Group[] {
  const chain: Group[] = [];
  const seen = new Set<string>();
  let id = groupId ?? null;
  while (id && !seen.has(id)) {
    seen.add(id);
    const group = findGroup(page, id);
    if (!group) break;
    chain.push(group);
    id = group.parentGroupId;
  }
  return chain;
}

/** The outermost group enclosing a panel or bubble (a missing group's id as it is), or null. */
export function topLevelGroupOf(page: Pick<Page, 'panels' | 'bubbles' | 'groups'>, itemId: string): string | null {
  const item = findItem(page, itemId);
  let current: string = item?.groupId ?? '';
  if (!current) return null;
  const seen = new Set<string>([current]);
  for (;;) {
    const parent: string | null | undefined = findGroup(page, current)?.parentGroupId;
    if (!parent || seen.has(parent)) return current;
    seen.add(parent);
    current = parent;
  }
}

/** The panels and bubbles inside a group, nested groups expanded depth first in place. */
export function groupLeafIds(page: Pick<Page, 'groups'>, groupId: string): string[] {
  const leaves: string[] = [];
  const seen = new Set<string>();
  const expand = (id: string) => {
    seen.add(id);
    const group = findGroup(page, id);
    if (!group) return;
    for (const child of group.childIds) {
      if (findGroup(page, child)) {
        if (!seen.has(child)) expand(child);
      } else {
        leaves.push(child);
      }
    }
  };
  if (findGroup(page, groupId)) expand(groupId);
  return leaves;
}

export function isGroupChainVisible(page: Pick<Page, 'groups'>, groupId: string | null | undefined): boolean {
  return groupChain(page, groupId).every((g) => g.visible !== false);
}

export function isHiddenByGroup(page: Pick<Page, 'groups'>, groupId: string | null | undefined): boolean {
  return !!groupId && !isGroupChainVisible(page, groupId);
}

/** Visible when its own flag is not false and no enclosing group is hidden; unknown ids are visible. */
export function isItemVisible(page: Pick<Page, 'panels' | 'bubbles' | 'groups'>, itemId: string): boolean {
  const item = findItem(page, itemId);
  if (!item) return true;
  if (item.visible === false) return false;
  return item.groupId ? isGroupChainVisible(page, item.groupId) : true;
}

function pageLocked(page: Pick<Page, 'locked'>): boolean {
  return !!page.locked;
}

export function isGroupChainLocked(page: GroupPage, groupId: string | null | undefined): boolean {
  return pageLocked(page) || groupChain(page, groupId).some((g) => g.locked === true);
}

export function isGroupLocked(page: GroupPage, groupId: string | null | undefined): boolean {
  return pageLocked(page) || (!!groupId && isGroupChainLocked(page, groupId));
}

/** Locked by the page, by its own flag (only the boolean true) or by an enclosing group. */
export function isItemLocked(page: GroupPage, itemId: string): boolean {
  if (pageLocked(page)) return true;
  const item = findItem(page, itemId);
  if (!item) return false;
  if (item.locked === true) return true;
  return item.groupId ? isGroupChainLocked(page, item.groupId) : false;
}

/** A click on one member selects every leaf of its outermost group. */
export function expandSelection(page: Pick<Page, 'panels' | 'bubbles' | 'groups'>, itemId: string): string[] {
  const top = topLevelGroupOf(page, itemId);
  if (!top) return [itemId];
  const leaves = groupLeafIds(page, top);
  return leaves.length > 0 ? leaves : [itemId];
}

const GROUP_NAME = /^group\s+(\d+)$/i;

export function nextGroupName(groups: readonly Pick<Group, 'name'>[]): string {
  let k = 0;
  for (const g of groups) {
    const m = GROUP_NAME.exec(g.name.trim());
    if (m) k = Math.max(k, Number(m[1]));
  }
  return `Group ${Math.max(k + 1, groups.length + 1)}`;
}

/**
 * Drops dangling child ids and dissolves groups left with fewer than two
 * children into their parents, until a round changes nothing. Returns a new
 * page (the same one when nothing changed); untouched records are shared.
 */
export function cleanUpGroups<P extends Pick<Page, 'panels' | 'bubbles' | 'groups'>>(page: P): P {
  let panels = page.panels;
  let bubbles = page.bubbles;
  let groups = page.groups;
  for (;;) {
    let changed = false;
    const ids = new Set<string>();
    for (const r of [...panels, ...bubbles, ...groups]) ids.add(r.id);
    let next = groups.map((g) => {
      const kept = g.childIds.filter((id) => ids.has(id));
      if (kept.length === g.childIds.length) return g;
      changed = true;
      return { ...g, childIds: kept };
    });

    const dissolve = next.filter((g) => g.childIds.length < 2).map((g) => g.id);
    if (dissolve.length > 0) {
      changed = true;
      const groupAt = indexById(next);
      const panelAt = indexById(panels);
      const bubbleAt = indexById(bubbles);
      next = next.slice();
      panels = panels.slice();
      bubbles = bubbles.slice();
      for (const gid of dissolve) {
        // The current version: an earlier dissolution of this round may have changed it.
        const group = next[groupAt.get(gid)!];
        const parent = group.parentGroupId;
        for (const child of group.childIds) {
          const gi = groupAt.get(child);
          if (gi !== undefined) {
            next[gi] = { ...next[gi], parentGroupId: parent };
            continue;
          }
          const pi = panelAt.get(child);
          if (pi !== undefined) panels[pi] = { ...panels[pi], groupId: parent };
          const bi = bubbleAt.get(child);
          if (bi !== undefined) bubbles[bi] = { ...bubbles[bi], groupId: parent };
        }
        const pgi = parent ? groupAt.get(parent) : undefined;
        if (pgi !== undefined) {
          const pg = next[pgi];
          next[pgi] = { ...pg, childIds: [...pg.childIds.filter((id) => id !== gid), ...group.childIds] };
        }
      }
      const removed = new Set(dissolve);
      next = next.filter((g) => !removed.has(g.id));
    }
    if (!changed) break;
    groups = next;
  }
  if (panels === page.panels && bubbles === page.bubbles && groups === page.groups) return page;
  return { ...page, panels, bubbles, groups };
}

function indexById(list: readonly { id: string }[]): Map<string, number> {
  const map = new Map<string, number>();
  list.forEach((r, i) => {
    if (!map.has(r.id)) map.set(r.id, i);
  });
  return map;
}

/** The selected panels (not bubbles) and the groups copied whole, for the copy buffer. */
export function copySelection(page: Pick<Page, 'panels' | 'groups'>, ids: readonly string[]): PanelClipboard {
  const selected = new Set(ids);
  const whole = new Set<string>();
  for (const g of page.groups) {
    const leaves = groupLeafIds(page, g.id);
    if (leaves.length > 0 && leaves.every((id) => selected.has(id))) whole.add(g.id);
  }
  // Deep copies: the buffer outlives the page, and nothing done to one may reach the other.
  const panels = page.panels
    .filter((p) => selected.has(p.id))
    .map((p) => ({ ...deepClone(p), groupId: p.groupId && whole.has(p.groupId) ? p.groupId : null }));
  const groups = page.groups
    .filter((g) => whole.has(g.id))
    .map((g) => ({
      ...deepClone(g),
      parentGroupId: g.parentGroupId && whole.has(g.parentGroupId) ? g.parentGroupId : null,
      childIds: g.childIds.filter((id) => whole.has(id) || selected.has(id)),
    }));
  return { panels, groups };
}

/** The copy buffer with new ids (`group-ms-i`, `panel-ms-i`), moved by (dx, dy). */
export function reidentifyCopy(
  clipboard: PanelClipboard,
  stamp: number,
  dx: number,
  dy: number,
  addCopySuffix = false,
): PanelClipboard {
  const newIds = new Map<string, string>();
  const groupIds = new Map<string, string>();
  clipboard.groups.forEach((g, i) => {
    const id = `group-${stamp}-${i}`;
    groupIds.set(g.id, id);
    newIds.set(g.id, id);
  });
  const panelIds = new Map<string, string>();
  clipboard.panels.forEach((p, i) => {
    const id = `panel-${stamp}-${i}`;
    panelIds.set(p.id, id);
    if (!newIds.has(p.id)) newIds.set(p.id, id);
  });
  // Each paste of one buffer gets records of its own.
  const panels = clipboard.panels.map((p, i) => ({
    ...deepClone(p),
    id: `panel-${stamp}-${i}`,
    name: addCopySuffix ? `${p.name} Copy` : p.name,
    x: p.x + dx,
    y: p.y + dy,
    groupId: (p.groupId && groupIds.get(p.groupId)) || null,
  }));
  const groups = clipboard.groups.map((g, i) => ({
    ...deepClone(g),
    id: `group-${stamp}-${i}`,
    parentGroupId: (g.parentGroupId && groupIds.get(g.parentGroupId)) || null,
    childIds: g.childIds.map((id) => newIds.get(id) ?? id),
  }));
  return { panels, groups };
}
