// Editor-mode and view actions. None of them is recorded.
import type { DocumentState, EditorTool } from '../documentState';
import type { PanelShape } from '../../model/geometry/shapes';
import { clamp, roundTo } from '../../model/rounding';
import { sameIdsOr, withPatch } from './common';

export function setActiveTool(state: DocumentState, tool: EditorTool): DocumentState {
  return withPatch(state, { activeTool: tool, editingPanelId: null, popoutBrushMode: false });
}

export function setPanelShape(state: DocumentState, shape: PanelShape): DocumentState {
  return withPatch(state, { panelShape: shape });
}

export function setEditingPanelId(state: DocumentState, id: string | null): DocumentState {
  if (id === null) return withPatch(state, { editingPanelId: null });
  return withPatch(state, {
    editingPanelId: id,
    imageFramingMode: false,
    popoutBrushMode: false,
    selectedIds: sameIdsOr(state.selectedIds, [id]),
  });
}

export function setImageFramingMode(state: DocumentState, on: boolean): DocumentState {
  if (!on) return withPatch(state, { imageFramingMode: false });
  return withPatch(state, { imageFramingMode: true, editingPanelId: null, popoutBrushMode: false });
}

export function setPopoutBrushMode(state: DocumentState, on: boolean): DocumentState {
  if (!on) return withPatch(state, { popoutBrushMode: false });
  return withPatch(state, {
    popoutBrushMode: true,
    editingPanelId: null,
    imageFramingMode: false,
    activeTool: 'select',
  });
}

export function setPopoutBrushSizeNorm(state: DocumentState, size: number): DocumentState {
  return withPatch(state, { popoutBrushSizeNorm: clamp(size, 0.01, 0.12) });
}

export function setPopoutBrushEraser(state: DocumentState, on: boolean): DocumentState {
  return withPatch(state, { popoutBrushEraser: on });
}

const ZOOM_MIN = 0.25;
const ZOOM_MAX = 4;
const ZOOM_STEP = 0.15;

export function setViewport(state: DocumentState, zoom: number, panX: number, panY: number): DocumentState {
  return withPatch(state, { zoom: clamp(roundTo(zoom, 3), ZOOM_MIN, ZOOM_MAX), panX, panY });
}

export function setPan(state: DocumentState, panX: number, panY: number): DocumentState {
  return withPatch(state, { panX, panY });
}

export function setCursorNorm(state: DocumentState, point: { x: number; y: number } | null): DocumentState {
  const cur = state.cursorNorm;
  if (point && cur && point.x === cur.x && point.y === cur.y) return state;
  return withPatch(state, { cursorNorm: point ? { x: point.x, y: point.y } : null });
}

export function zoomIn(state: DocumentState): DocumentState {
  return withPatch(state, { zoom: Math.min(ZOOM_MAX, roundTo(state.zoom + ZOOM_STEP, 2)) });
}

export function zoomOut(state: DocumentState): DocumentState {
  return withPatch(state, { zoom: Math.max(ZOOM_MIN, roundTo(state.zoom - ZOOM_STEP, 2)) });
}

export function resetZoom(state: DocumentState): DocumentState {
  return withPatch(state, { zoom: 1, panX: 0, panY: 0 });
}
