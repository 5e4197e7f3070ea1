// Page actions: moving between pages, adding, duplicating, deleting, size,
// name, number, memo, lock and backgrounds. None tests the page lock: a locked
// page can still be resized, renamed, renumbered, given a background,
// duplicated and deleted.
import type { DocumentState } from '../documentState';
import { makeId, nextIdStamp } from '../../model/ids';
import { displayPageNumber } from '../../model/pageHelpers';
import { pageSetupFromPreset, pageSetupOf } from '../../model/presets';
import { deepClone, type Bubble, type Group, type Page, type PageBackground, type Panel } from '../../model/records';
import type { PageSetup } from '../../model/units';
import { withPatch } from './common';
import { recordPages } from './record';

export type PageInsertPosition = 'before' | 'after' | 'end';

const SETUP_KEYS: readonly (keyof PageSetup)[] = [
  'preset',
  'unit',
  'widthMm',
  'heightMm',
  'bleedMm',
  'safeMarginMm',
  'dpi',
];

const pageIndexOf = (state: DocumentState, pageId: string) => state.pages.findIndex((p) => p.id === pageId);

/** The view and selection resets of going to another page. */
function goTo(state: DocumentState, pageId: string): DocumentState {
  return withPatch(state, { activePageId: pageId, selectedIds: [], editingPanelId: null, panX: 0, panY: 0 });
}

export function setActivePage(state: DocumentState, pageId: string): DocumentState {
  if (state.activePageId === pageId || pageIndexOf(state, pageId) < 0) return state;
  return goTo(state, pageId);
}

export function goToPrevPage(state: DocumentState): DocumentState {
  const i = pageIndexOf(state, state.activePageId);
  if (i <= 0) return state;
  return goTo(state, state.pages[i - 1].id);
}

export function goToNextPage(state: DocumentState): DocumentState {
  const i = pageIndexOf(state, state.activePageId);
  if (i < 0 || i >= state.pages.length - 1) return state;
  return goTo(state, state.pages[i + 1].id);
}

/**
 * Every page carries an explicit number afterwards: the page at `index` gets
 * `number`, lower numbers that do not collide stay, and every other page moves
 * up past the numbers already taken.
 */
export function renumberPages(pages: readonly Page[], index: number, number: number): Page[] {
  const shown = pages.map((_, i) => displayPageNumber(pages, i));
  shown[index] = number;
  const taken = new Set<number>([number]);
  const fixed = new Set<number>([index]);
  shown.forEach((n, i) => {
    if (i !== index && !taken.has(n) && n < number) {
      taken.add(n);
      fixed.add(i);
    }
  });
  shown.forEach((n, i) => {
    if (fixed.has(i)) return;
    let v = n;
    while (taken.has(v)) v += 1;
    shown[i] = v;
    taken.add(v);
  });
  return pages.map((p, i) => (p.pageNumber === shown[i] ? p : { ...p, pageNumber: shown[i] }));
}

const hasAnyPageNumber = (pages: readonly Page[]) => pages.some((p) => p.pageNumber !== undefined);

const DEFAULT_PAGE_NAME = /^Page [0-9]+$/;

/** Pages still named by their position ("Page" and a number) follow their new positions. */
function renameByPosition(pages: Page[]): Page[] {
  return pages.map((p, i) => {
    if (!DEFAULT_PAGE_NAME.test(p.name)) return p;
    const name = `Page ${i + 1}`;
    return p.name === name ? p : { ...p, name };
  });
}

export function addPage(
  state: DocumentState,
  presetId?: string | null,
  position: PageInsertPosition = 'end',
): DocumentState {
  const active = Math.max(0, pageIndexOf(state, state.activePageId));
  const setup = presetId != null ? pageSetupFromPreset(presetId) : pageSetupOf(state.projectDefaultPageSetup);
  const at = position === 'before' ? active : position === 'after' ? active + 1 : state.pages.length;
  const page: Page = {
    id: makeId('page', nextIdStamp()),
    name: `Page ${at + 1}`,
    ...setup,
    panels: [],
    bubbles: [],
    groups: [],
  };
  let pages = [...state.pages.slice(0, at), page, ...state.pages.slice(at)];
  pages = renameByPosition(pages);
  if (hasAnyPageNumber(state.pages)) {
    const before = at > 0 ? displayPageNumber(state.pages, at - 1) : 0;
    pages = renumberPages(pages, at, before + 1);
  }
  return recordPages(state, pages, {
    selectedIds: [],
    activePageId: page.id,
    patch: { editingPanelId: null, panX: 0, panY: 0 },
  });
}

/** A copy of a page with new ids throughout; groups come out unlocked. */
function copyPage(source: Page, ms: number): Page {
  const groupIds = new Map<string, string>();
  source.groups.forEach((g, i) => groupIds.set(g.id, makeId('group', ms, i)));
  const newIds = new Map<string, string>(groupIds);
  source.panels.forEach((p, i) => {
    if (!newIds.has(p.id)) newIds.set(p.id, makeId('panel', ms, i));
  });
  source.bubbles.forEach((b, i) => {
    if (!newIds.has(b.id)) newIds.set(b.id, makeId('bubble', ms, i));
  });
  const regroup = (groupId: string | null) => (groupId && groupIds.get(groupId)) || null;
  const panels: Panel[] = source.panels.map((p, i) => ({
    ...deepClone(p),
    id: makeId('panel', ms, i),
    groupId: regroup(p.groupId),
  }));
  const bubbles: Bubble[] = source.bubbles.map((b, i) => ({
    ...deepClone(b),
    id: makeId('bubble', ms, i),
    groupId: regroup(b.groupId),
  }));
  const groups: Group[] = source.groups.map((g, i) => {
    const group: Group = {
      id: makeId('group', ms, i),
      name: g.name,
      parentGroupId: regroup(g.parentGroupId),
      childIds: g.childIds.map((id) => newIds.get(id) ?? id),
    };
    if (g.visible !== undefined) group.visible = g.visible;
    return group;
  });
  const { panels: _panels, bubbles: _bubbles, groups: _groups, ...rest } = source;
  return {
    ...deepClone(rest),
    id: makeId('page', ms),
    name: `${source.name} Copy`,
    locked: false,
    lockedAt: null,
    panels,
    bubbles,
    groups,
  };
}

export function duplicatePage(state: DocumentState, pageId: string): DocumentState {
  const index = pageIndexOf(state, pageId);
  if (index < 0) return state;
  const copy = copyPage(state.pages[index], nextIdStamp());
  let pages = [...state.pages.slice(0, index + 1), copy, ...state.pages.slice(index + 1)];
  if (hasAnyPageNumber(pages)) {
    pages = renumberPages(pages, index + 1, displayPageNumber(state.pages, index) + 1);
  }
  return recordPages(state, pages, { selectedIds: [], activePageId: copy.id, patch: { editingPanelId: null } });
}

export function deletePage(state: DocumentState, pageId: string): DocumentState {
  const index = pageIndexOf(state, pageId);
  if (state.pages.length <= 1 || index < 0) return state;
  const pages = state.pages.filter((_, i) => i !== index);
  const activePageId = state.activePageId === pageId ? pages[Math.min(index, pages.length - 1)].id : state.activePageId;
  return recordPages(state, pages, { selectedIds: [], activePageId, patch: { editingPanelId: null } });
}

/** Only the page-setup fields the caller gave, so nothing else can ride along into a page. */
function setupFields(setup: Partial<PageSetup>): Partial<PageSetup> {
  const out: Partial<PageSetup> = {};
  for (const key of SETUP_KEYS) {
    if (setup[key] !== undefined) (out as Record<string, unknown>)[key] = setup[key];
  }
  return out;
}

export function updatePageSetup(
  state: DocumentState,
  pageId: string,
  setup: Partial<PageSetup>,
  applyToAll = false,
): DocumentState {
  const fields = setupFields(setup);
  // Content is in page fractions, so it stretches with the page; nothing else changes.
  const pages = state.pages.map((p) => (applyToAll || p.id === pageId ? { ...p, ...fields } : p));
  const next = recordPages(state, pages);
  return applyToAll ? { ...next, projectDefaultPageSetup: { ...state.projectDefaultPageSetup, ...fields } } : next;
}

export function setProjectDefaultPageSetup(state: DocumentState, setup: PageSetup): DocumentState {
  return { ...state, projectDefaultPageSetup: pageSetupOf(setup) };
}

export function setPageBackground(
  state: DocumentState,
  pageId: string,
  background: PageBackground,
  applyToAll = false,
): DocumentState {
  if (applyToAll) {
    // Every page then shows the project default.
    const pages = state.pages.map((p) => (p.background != null ? { ...p, background: null } : p));
    return recordPages(state, pages, { background: deepClone(background) });
  }
  const index = pageIndexOf(state, pageId);
  if (index < 0) return state;
  const pages = state.pages.slice();
  pages[index] = { ...pages[index], background: deepClone(background) };
  return recordPages(state, pages);
}

export function resetPageBackgroundToDefault(state: DocumentState, pageId: string): DocumentState {
  const index = pageIndexOf(state, pageId);
  if (index < 0 || state.pages[index].background == null) return state;
  const pages = state.pages.slice();
  pages[index] = { ...pages[index], background: null };
  return recordPages(state, pages);
}

export function setProjectDefaultPageBackground(state: DocumentState, background: PageBackground): DocumentState {
  return recordPages(state, state.pages, { background: deepClone(background) });
}

function updatePage(state: DocumentState, pageId: string, fn: (page: Page) => Page): DocumentState {
  const index = pageIndexOf(state, pageId);
  if (index < 0) return state;
  const next = fn(state.pages[index]);
  if (next === state.pages[index]) return state;
  const pages = state.pages.slice();
  pages[index] = next;
  return recordPages(state, pages);
}

export function renamePage(state: DocumentState, pageId: string, name: string): DocumentState {
  const trimmed = name.trim();
  if (trimmed === '') return state;
  return updatePage(state, pageId, (p) => (p.name === trimmed ? p : { ...p, name: trimmed }));
}

export function setPageNumber(state: DocumentState, pageId: string, number: number): DocumentState {
  const index = pageIndexOf(state, pageId);
  if (!Number.isFinite(number) || index < 0) return state;
  const k = Math.max(1, Math.floor(number));
  if (displayPageNumber(state.pages, index) === k) return state;
  return recordPages(state, renumberPages(state.pages, index, k));
}

export function resetPageNumbers(state: DocumentState): DocumentState {
  if (!hasAnyPageNumber(state.pages)) return state;
  const pages = state.pages.map((p) => {
    if (p.pageNumber === undefined) return p;
    const { pageNumber: _removed, ...rest } = p;
    return rest;
  });
  return recordPages(state, pages);
}

export function setPageMemo(state: DocumentState, pageId: string, text: string): DocumentState {
  return updatePage(state, pageId, (p) => ((p.memo ?? '') === text ? p : { ...p, memo: text }));
}

export function togglePageLock(state: DocumentState, pageId: string): DocumentState {
  const index = pageIndexOf(state, pageId);
  if (index < 0) return state;
  const locked = state.pages[index].locked !== true;
  const pages = state.pages.slice();
  pages[index] = { ...pages[index], locked, lockedAt: locked ? Date.now() : null };
  return recordPages(state, pages, locked ? { patch: { editingPanelId: null, popoutBrushMode: false } } : {});
}
