// Values the toolbar derives from the document on every render.
import { topLevelGroupOf } from '../model/groups';
import type { Page } from '../model/records';

/** The selected panels of the active page (bubbles do not count). */
export function selectedPanels(page: Page | undefined, selectedIds: readonly string[]) {
  if (!page) return [];
  const ids = new Set(selectedIds);
  return page.panels.filter((p) => ids.has(p.id));
}

/** Distinct top-level items among the selected panels: an outermost group counts once. */
export function groupCount(page: Page | undefined, selectedIds: readonly string[]): number {
  if (!page) return 0;
  return new Set(selectedPanels(page, selectedIds).map((p) => topLevelGroupOf(page, p.id) ?? p.id)).size;
}

export function isUngroupable(page: Page | undefined, selectedIds: readonly string[]): boolean {
  if (!page) return false;
  return selectedPanels(page, selectedIds).some((p) => topLevelGroupOf(page, p.id) !== null);
}

/** The gutter field's typed value: a number that is not negative, else 0 (the store clamps to 20). */
export function typedGutter(text: string): number {
  const v = Number.parseFloat(text);
  return Number.isFinite(v) && v >= 0 ? v : 0;
}

export const gutterPresets = [0, 2, 4, 6, 8] as const;

export function isGutterPreset(value: number, current: number): boolean {
  return Math.abs(value - current) < 0.01;
}
