// What the inspector derives from the document on every render, and the rules of its
// typed fields. Plain functions so the view only draws and routes.
import { isItemLocked, isItemVisible, topLevelGroupOf } from '../../model/groups';
import { displayPageNumber, resolvePageBackground } from '../../model/pageHelpers';
import type { BackgroundImage, Group, Page, PageBackground, Panel } from '../../model/records';

export interface InspectorInput {
  pages: readonly Page[];
  activePageId: string;
  selectedIds: readonly string[];
  projectDefaultPageBackground: PageBackground;
}

export interface InspectorView {
  page: Page;
  position: number;
  displayNumber: number;
  background: PageBackground;
  hasOverride: boolean;
  /** Some page of the document carries its own number. */
  hasCustomNumbers: boolean;
  /** The selected panels in page order (bubbles never count). */
  selected: Panel[];
  /** The single selected panel, when exactly one is selected. */
  single: Panel | null;
  unitCount: number;
  groupCount: number;
  /** The one top-level group holding the whole selection, if any. */
  group: Group | null;
  nestedGroupCount: number;
  allVisible: boolean;
  allLocked: boolean;
  canGroup: boolean;
  canUngroup: boolean;
  showGutter: boolean;
}

export function activeInspectorPage(
  pages: readonly Page[],
  activePageId: string,
): { page: Page; position: number } | null {
  const index = pages.findIndex((p) => p.id === activePageId);
  const position = index < 0 ? 0 : index;
  const page = pages[position];
  return page ? { page, position } : null;
}

export function deriveInspector(input: InspectorInput): InspectorView | null {
  const found = activeInspectorPage(input.pages, input.activePageId);
  if (!found) return null;
  const { page, position } = found;
  const ids = new Set(input.selectedIds);
  const selected = page.panels.filter((p) => ids.has(p.id));
  const tops = selected.map((p) => topLevelGroupOf(page, p.id));
  const units = new Set(selected.map((p, i) => tops[i] ?? p.id));
  const groups = new Set(tops.filter((g): g is string => g !== null));
  const onlyUnit = units.size === 1 ? [...units][0] : null;
  const group = onlyUnit !== null && groups.has(onlyUnit) ? (page.groups.find((g) => g.id === onlyUnit) ?? null) : null;
  const groupIds = new Set(page.groups.map((g) => g.id));
  return {
    page,
    position,
    displayNumber: displayPageNumber(input.pages, position),
    background: resolvePageBackground(page, input.projectDefaultPageBackground),
    hasOverride: page.background != null,
    hasCustomNumbers: input.pages.some((p) => p.pageNumber != null),
    selected,
    single: selected.length === 1 ? selected[0] : null,
    unitCount: units.size,
    groupCount: groups.size,
    group,
    nestedGroupCount: group ? group.childIds.filter((c) => groupIds.has(c)).length : 0,
    allVisible: selected.length > 0 && selected.every((p) => isItemVisible(page, p.id)),
    allLocked: selected.length > 0 && selected.every((p) => isItemLocked(page, p.id)),
    canGroup: units.size >= 2,
    canUngroup: groups.size >= 1,
    showGutter: selected.length >= 2,
  };
}

export type VisibilityCommand = { kind: 'toggleGroup'; groupId: string } | { kind: 'setSelected'; visible: boolean };

/** The selection's visibility button: a hidden enclosing group is shown as a whole. */
export function visibilityCommand(view: Pick<InspectorView, 'group' | 'allVisible'>): VisibilityCommand {
  if (view.group && view.group.visible === false) return { kind: 'toggleGroup', groupId: view.group.id };
  return { kind: 'setSelected', visible: !view.allVisible };
}

/** A typed page number: a finite number of at least 1, else null (the field reverts). */
export function pageNumberEntry(text: string): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) && n >= 1 ? n : null;
}

/** A typed group name: the trimmed text when it is not empty and differs, else null (the field reverts). */
export function groupNameEntry(text: string, current: string): string | null {
  const name = text.trim();
  return name !== '' && name !== current ? name : null;
}

/** The background written by one control: a copy of the effective one with the change. */
export function backgroundWith(effective: PageBackground, change: Partial<PageBackground>): PageBackground {
  return { ...effective, ...change };
}

/** The background picture's opacity slider. */
export const BACKGROUND_OPACITY_SLIDER = { min: 0.05, max: 1, step: 0.05 } as const;

/** A picked or favourite picture as the background image, keeping the current fit and opacity. */
export function backgroundImageFrom(
  picture: Pick<BackgroundImage, 'src' | 'name' | 'naturalWidth' | 'naturalHeight'>,
  previous: BackgroundImage | null | undefined,
): BackgroundImage {
  return {
    src: picture.src,
    name: picture.name,
    naturalWidth: picture.naturalWidth,
    naturalHeight: picture.naturalHeight,
    fit: previous?.fit ?? 'cover',
    opacity: previous?.opacity ?? 1,
  };
}

export function sameColor(a: string | undefined | null, b: string | undefined | null): boolean {
  return !!a && !!b && a.toLowerCase() === b.toLowerCase();
}

/** Whether a memo has something in it. */
export function hasMemo(text: string | undefined | null): boolean {
  return !!text && text.trim() !== '';
}
