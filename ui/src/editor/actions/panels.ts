// Panel actions on the active page: creating panels, their geometry, style,
// memo and drawing order, uniform gutters, and applying a stencil. Translations
// and points are stored as given (stencil results are rounded where they are made).
import { normalizeAngle } from '../../model/angles';
import type { DocumentState } from '../documentState';
import { pointsBounds } from '../../model/geometry/bounds';
import { panelCenter, rotatedPanelBounds } from '../../model/geometry/frame';
import { isItemLocked, isItemVisible } from '../../model/groups';
import { makeId, nextIdStamp } from '../../model/ids';
import { pageSetupOf } from '../../model/presets';
import { DEFAULT_PANEL_STYLE, type Page, type Panel, type PanelStyle } from '../../model/records';
import { stencilToPanels } from '../stencils/convert';
import type { Stencil } from '../stencils/types';
import { fullHeightMm, fullWidthMm, pageAspect } from '../../model/units';
import { activePageOf, mapPanels } from './common';
import { recordPage, recordPages, sameNumbers, updatePanel } from './record';

export type GutterAxis = 'horizontal' | 'vertical';
export type StencilTarget = 'replace' | 'newPage';

const MIN_SCALED_SIZE = 0.02;
const GUTTER_EPSILON = 0.00001;

/** The active page when it exists and is not locked. */
function unlockedActivePage(state: DocumentState): Page | undefined {
  const page = activePageOf(state);
  return page && !page.locked ? page : undefined;
}

export function addPanel(state: DocumentState, points: number[]): DocumentState {
  const page = unlockedActivePage(state);
  if (!page) return state;
  const panel: Panel = {
    id: makeId('panel', nextIdStamp()),
    type: 'panel',
    name: `Zorv ${page.panels.length + 1}`,
    points: [...points],
    x: 0,
    y: 0,
    rotation: 0,
    ...DEFAULT_PANEL_STYLE,
    groupId: null,
  };
  return recordPage(
    state,
    page,
    { ...page, panels: [...page.panels, panel] },
    {
      selectedIds: [panel.id],
      patch: { activeTool: 'select', editingPanelId: null },
    },
  );
}

/** Replaces one unlocked panel's geometry; recorded whenever the panel exists. */
function replaceGeometry(state: DocumentState, panelId: string, fn: (panel: Panel) => Panel): DocumentState {
  const page = activePageOf(state);
  if (!page || !page.panels.some((p) => p.id === panelId) || isItemLocked(page, panelId)) return state;
  const panels = page.panels.map((p) => (p.id === panelId ? fn(p) : p));
  return recordPage(state, page, { ...page, panels });
}

export function resizePanelGeometry(
  state: DocumentState,
  panelId: string,
  points: number[],
  x: number,
  y: number,
): DocumentState {
  return replaceGeometry(state, panelId, (p) => ({ ...p, points: [...points], x, y }));
}

export function updatePanelPoints(state: DocumentState, panelId: string, points: number[]): DocumentState {
  return replaceGeometry(state, panelId, (p) => ({ ...p, points: [...points] }));
}

/**
 * Applies `fn` to the listed panels of an unlocked active page that are not
 * effectively locked; recorded when one of them changed.
 */
function editUnlocked(state: DocumentState, ids: readonly string[], fn: (panel: Panel) => Panel): DocumentState {
  const page = unlockedActivePage(state);
  if (!page || ids.length === 0) return state;
  const wanted = new Set(ids);
  const next = mapPanels(page, (p) => (wanted.has(p.id) && !isItemLocked(page, p.id) ? fn(p) : p));
  return recordPage(state, page, next);
}

export function movePanelsDelta(state: DocumentState, ids: readonly string[], dx: number, dy: number): DocumentState {
  if (dx === 0 && dy === 0) return state;
  return editUnlocked(state, ids, (p) => ({ ...p, x: p.x + dx, y: p.y + dy }));
}

function setRotation(panel: Panel, rotation: number): Panel {
  return panel.rotation === rotation ? panel : { ...panel, rotation };
}

export function updateSelectedPanelsTransform(state: DocumentState, patch: { rotation?: number }): DocumentState {
  if (patch.rotation === undefined) return state;
  const rotation = normalizeAngle(patch.rotation);
  return editUnlocked(state, state.selectedIds, (p) => setRotation(p, rotation));
}

export function rotateSelectedPanelsDelta(state: DocumentState, degrees: number): DocumentState {
  if (degrees === 0) return state;
  return editUnlocked(state, state.selectedIds, (p) => setRotation(p, normalizeAngle(p.rotation + degrees)));
}

/** The 90-degree commands; the same as the delta rotation. */
export function rotateSelectedBy(state: DocumentState, degrees: number): DocumentState {
  return rotateSelectedPanelsDelta(state, degrees);
}

export function resetSelectedRotation(state: DocumentState): DocumentState {
  return editUnlocked(state, state.selectedIds, (p) => setRotation(p, 0));
}

export function scaleSelectedPanels(state: DocumentState, factor: number): DocumentState {
  if (!Number.isFinite(factor) || factor <= 0) return state;
  return editUnlocked(state, state.selectedIds, (p) => {
    const b = pointsBounds(p.points);
    // A panel that would become smaller than the minimum is left as it is.
    if ((b.maxX - b.minX) * factor < MIN_SCALED_SIZE || (b.maxY - b.minY) * factor < MIN_SCALED_SIZE) return p;
    const { cx, cy } = panelCenter(p);
    const points = p.points.map((v, i) => (i % 2 === 0 ? cx + (v - cx) * factor : cy + (v - cy) * factor));
    return sameNumbers(points, p.points) ? p : { ...p, points };
  });
}

const STYLE_KEYS: readonly (keyof PanelStyle)[] = ['strokeWidth', 'strokeColor', 'fillColor'];

export function updateSelectedPanelsStyle(state: DocumentState, patch: Partial<PanelStyle>): DocumentState {
  const keys = STYLE_KEYS.filter((k) => patch[k] !== undefined);
  if (keys.length === 0) return state;
  return editUnlocked(state, state.selectedIds, (p) => {
    if (keys.every((k) => p[k] === patch[k])) return p;
    const next = { ...p };
    for (const k of keys) (next as Record<string, unknown>)[k] = patch[k];
    return next;
  });
}

export function setPanelMemo(state: DocumentState, panelId: string, text: string): DocumentState {
  const page = activePageOf(state);
  if (!page) return state;
  return recordPage(
    state,
    page,
    updatePanel(page, panelId, (p) => ((p.memo ?? '') === text ? p : { ...p, memo: text })),
  );
}

/** Spaces the selected panels one gutter apart along an axis, in the order of their edges. */
export function applyUniformGutter(state: DocumentState, axis: GutterAxis, gutterMm: number): DocumentState {
  const page = unlockedActivePage(state);
  if (!page || state.selectedIds.length < 2) return state;
  const selected = new Set(state.selectedIds);
  const panels = page.panels.filter(
    (p) => selected.has(p.id) && isItemVisible(page, p.id) && !isItemLocked(page, p.id),
  );
  if (panels.length < 2) return state;
  const horizontal = axis === 'horizontal';
  const g = gutterMm / (horizontal ? fullWidthMm(page) : fullHeightMm(page));
  const aspect = pageAspect(page);
  const boxes = panels.map((panel) => {
    const b = rotatedPanelBounds(panel, aspect);
    return horizontal ? { panel, start: b.minX, end: b.maxX } : { panel, start: b.minY, end: b.maxY };
  });
  boxes.sort((a, b) => a.start - b.start); // stable: equal edges keep drawing order
  const shifts = new Map<string, number>();
  let running = boxes[0].end;
  for (const box of boxes.slice(1)) {
    const target = running + g;
    const shift = target - box.start;
    if (Math.abs(shift) > GUTTER_EPSILON) shifts.set(box.panel.id, shift);
    running = target + (box.end - box.start);
  }
  if (shifts.size === 0) return state;
  const next = mapPanels(page, (p) => {
    const shift = shifts.get(p.id);
    if (shift === undefined) return p;
    return horizontal ? { ...p, x: p.x + shift } : { ...p, y: p.y + shift };
  });
  return recordPage(state, page, next);
}

export function applyStencil(
  state: DocumentState,
  stencil: Stencil,
  gutterMm: number,
  target: StencilTarget,
): DocumentState {
  const page = activePageOf(state);
  if (!page) return state;
  const ms = nextIdStamp();
  if (target === 'newPage') {
    // Appended after the last page whatever page is active; the page lock does not apply.
    const setup = pageSetupOf(page);
    const added: Page = {
      id: makeId('page', ms),
      name: `Page ${state.pages.length + 1}`,
      ...setup,
      panels: stencilToPanels(stencil, setup, gutterMm, ms),
      bubbles: [],
      groups: [],
    };
    return recordPages(state, [...state.pages, added], {
      selectedIds: [],
      activePageId: added.id,
      patch: { editingPanelId: null },
    });
  }
  if (page.locked) return state;
  const next: Page = { ...page, panels: stencilToPanels(stencil, page, gutterMm, ms), groups: [] };
  return recordPage(state, page, next, { selectedIds: [], patch: { editingPanelId: null } });
}

/** The selected panels moved to one end of the drawing order; recorded when the order changes. */
function reorder(state: DocumentState, toFront: boolean): DocumentState {
  const page = activePageOf(state);
  if (!page || state.selectedIds.length === 0) return state;
  const selected = new Set(state.selectedIds);
  const chosen = page.panels.filter((p) => selected.has(p.id));
  const others = page.panels.filter((p) => !selected.has(p.id));
  const panels = toFront ? [...others, ...chosen] : [...chosen, ...others];
  if (panels.every((p, i) => p === page.panels[i])) return state;
  return recordPage(state, page, { ...page, panels });
}

export function bringSelectedToFront(state: DocumentState): DocumentState {
  return reorder(state, true);
}

export function sendSelectedToBack(state: DocumentState): DocumentState {
  return reorder(state, false);
}
