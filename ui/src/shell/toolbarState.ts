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

/**
 * What the gutter field shows while `draft` (its raw value, null when not being edited) is
 * typed and `stored` is the gutter. A draft that reads as the stored gutter stays as typed
 * ("4.0", "2."), and so does an unfinished one (a number field reports "-" or "1e" as empty),
 * so the next key extends it; a draft the store turned into another value (a negative entry
 * into 0, 25 into 20) shows what was stored.
 */
export function gutterFieldText(draft: string | null, stored: number): string {
  if (draft === null) return String(stored);
  if (draft.trim() === '') return draft;
  const typed = Number(draft);
  return typed === stored ? draft : String(stored);
}

export const gutterPresets = [0, 2, 4, 6, 8] as const;

export function isGutterPreset(value: number, current: number): boolean {
  return Math.abs(value - current) < 0.01;
}
