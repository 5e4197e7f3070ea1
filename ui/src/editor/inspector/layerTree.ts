// The rows of the layers tree: top-level groups with their subtrees, then loose panels.
// Bubbles are never listed; a child id that is neither a group nor a panel is skipped.
import { groupLeafIds, isGroupLocked, isHiddenByGroup, isItemVisible } from '../../model/groups';
import type { Group, Page, Panel } from '../../model/records';
import { checkPanelBoundary } from '../printChecks';
import { hasMemo } from './inspectorRules';

export interface RowFlags {
  ownHidden: boolean;
  hiddenByParent: boolean;
  shown: boolean;
  ownLocked: boolean;
  lockedByParent: boolean;
}

export interface GroupRow extends RowFlags {
  kind: 'group';
  id: string;
  depth: number;
  group: Group;
  collapsed: boolean;
  /** Every leaf of the group is selected (and it has one). */
  highlighted: boolean;
}

export interface PanelRow extends RowFlags {
  kind: 'panel';
  id: string;
  depth: number;
  panel: Panel;
  selected: boolean;
  hasImage: boolean;
  hasMemo: boolean;
  /** The print-check triangle of a shown panel: orange for a gap, red for the others. */
  warning: 'gap' | 'other' | null;
}

export type LayerRow = GroupRow | PanelRow;

function flags(page: Page, item: { visible?: boolean; locked?: boolean }, parent: string | null): RowFlags {
  const ownHidden = item.visible === false;
  const hiddenByParent = isHiddenByGroup(page, parent);
  return {
    ownHidden,
    hiddenByParent,
    shown: !ownHidden && !hiddenByParent,
    ownLocked: item.locked === true,
    lockedByParent: isGroupLocked(page, parent),
  };
}

// Records are never changed in place, so a panel's report holds until the panel, its page's
// setup or the threshold changes; selection changes then cost no print checks.
const warnings = new WeakMap<Panel, { setup: Page; dpi: number; warning: PanelRow['warning'] }>();

function panelWarning(panel: Panel, page: Page, dpi: number): PanelRow['warning'] {
  const hit = warnings.get(panel);
  if (hit && hit.dpi === dpi && sameSetup(hit.setup, page)) return hit.warning;
  const report = checkPanelBoundary(panel, page, dpi);
  const warning = report.hasAnyWarning ? (report.hasGap ? 'gap' : 'other') : null;
  warnings.set(panel, { setup: page, dpi, warning });
  return warning;
}

function sameSetup(a: Page, b: Page): boolean {
  return (
    a === b ||
    (a.unit === b.unit &&
      a.widthMm === b.widthMm &&
      a.heightMm === b.heightMm &&
      a.bleedMm === b.bleedMm &&
      a.safeMarginMm === b.safeMarginMm &&
      a.dpi === b.dpi)
  );
}

export function layerRows(
  page: Page,
  selectedIds: readonly string[],
  collapsed: ReadonlySet<string>,
  dpiThreshold: number,
): LayerRow[] {
  const selected = new Set(selectedIds);
  const groups = new Map(page.groups.map((g) => [g.id, g]));
  const panels = new Map(page.panels.map((p) => [p.id, p]));
  const rows: LayerRow[] = [];
  const seen = new Set<string>();

  const panelRow = (panel: Panel, depth: number) => {
    const f = flags(page, panel, panel.groupId);
    const warning = f.shown ? panelWarning(panel, page, dpiThreshold) : null;
    rows.push({
      kind: 'panel',
      id: panel.id,
      depth,
      panel,
      ...f,
      selected: selected.has(panel.id),
      hasImage: !!panel.image,
      hasMemo: hasMemo(panel.memo),
      warning,
    });
  };

  const groupRow = (group: Group, depth: number) => {
    // Stored data may hold a cycle; a group is listed once.
    if (seen.has(group.id)) return;
    seen.add(group.id);
    const leaves = groupLeafIds(page, group.id);
    const isCollapsed = collapsed.has(group.id);
    rows.push({
      kind: 'group',
      id: group.id,
      depth,
      group,
      ...flags(page, group, group.parentGroupId),
      collapsed: isCollapsed,
      highlighted: leaves.length > 0 && leaves.every((id) => selected.has(id)),
    });
    if (isCollapsed) return;
    for (const child of group.childIds) {
      const g = groups.get(child);
      if (g) groupRow(g, depth + 1);
      else {
        const p = panels.get(child);
        if (p) panelRow(p, depth + 1);
      }
    }
  };

  for (const g of page.groups) if (g.parentGroupId === null) groupRow(g, 0);
  for (const p of page.panels) if (p.groupId === null) panelRow(p, 0);
  return rows;
}

/** The number of the page's panels that are not shown. */
export function hiddenPanelCount(page: Page): number {
  return page.panels.filter((p) => !isItemVisible(page, p.id)).length;
}

export function lockTipKey(row: RowFlags): string {
  if (row.ownLocked) return 'lock.unlockItem';
  if (row.lockedByParent) return 'lock.lockedByParent';
  return 'lock.lockItem';
}

export function visibilityTipKey(row: RowFlags): string {
  if (row.ownHidden) return 'panels.visibility.show';
  if (row.hiddenByParent) return 'panels.visibility.hiddenByParent';
  return 'panels.visibility.hide';
}

/** Left indent of a row in pixels. */
export function rowIndent(row: Pick<LayerRow, 'kind' | 'depth'>): number {
  return (row.kind === 'group' ? 4 : 8) + 12 * row.depth;
}

/** Two rows draw the same: every field equal, records by identity. */
export function sameRow(a: LayerRow, b: LayerRow): boolean {
  const keys = Object.keys(a) as (keyof LayerRow)[];
  return keys.length === Object.keys(b).length && keys.every((k) => a[k] === b[k]);
}
