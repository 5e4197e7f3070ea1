// Canvas cursors: drawn SVG cursors for the knife and each panel shape, and the choice of
// cursor from the tool and pan state.

export type PanelShapeName = 'rect' | 'triangle' | 'parallelogram' | 'trapezoid' | 'hexagon' | 'circle';
export type CanvasTool = 'select' | 'panel' | 'knife' | 'bubble';

const DARK = '#0f172a';

export function makeSvgCursor(fragment: string, hotX: number, hotY: number, fallback = 'crosshair'): string {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="28" height="28" viewBox="0 0 28 28">${fragment}</svg>`;
  return `url("data:image/svg+xml;utf8,${encodeURIComponent(svg)}") ${hotX} ${hotY}, ${fallback}`;
}

// Each shape twice: a wide dark outline under a thinner light stroke, readable on any page.
const knifeFragment = (() => {
  const rings = '<circle cx="8" cy="20" r="3.4"/><circle cx="19" cy="20" r="3.4"/>';
  const blades = '<path d="M9.8 17.2L20 5M17.2 17.2L7 5"/>';
  return (
    `<g fill="none" stroke-linecap="round" stroke-linejoin="round">` +
    `<g stroke="${DARK}" stroke-width="3.4">${rings}${blades}</g>` +
    `<g stroke="#fb7185" stroke-width="1.8">${rings}</g>` +
    `<g stroke="#ffffff" stroke-width="1.8">${blades}</g>` +
    `</g>`
  );
})();

export const knifeCursor = makeSvgCursor(knifeFragment, 5, 4);

const shapePictures: Record<PanelShapeName, string> = {
  rect: '<rect x="14" y="14" width="11" height="9" rx="1"/>',
  triangle: '<polygon points="19.5,13.5 25.5,24 13.5,24"/>',
  parallelogram: '<polygon points="16,14 26,14 23,23 13,23"/>',
  trapezoid: '<polygon points="16,14 23,14 26,23 13,23"/>',
  hexagon: '<polygon points="19.5,13 25,16 25,21.5 19.5,24.5 14,21.5 14,16"/>',
  circle: '<circle cx="19.5" cy="19.5" r="5.5"/>',
};

function shapeCursor(shape: PanelShapeName): string {
  const cross = '<path d="M7 2L7 12M2 7L12 7"/>';
  const pic = shapePictures[shape];
  const fragment =
    `<g fill="none" stroke-linecap="round">` +
    `<g stroke="${DARK}" stroke-width="3.2">${cross}</g>` +
    `<g stroke="#ffffff" stroke-width="1.6">${cross}</g>` +
    `</g>` +
    `<g stroke-linejoin="round">` +
    `<g fill="rgba(245,158,11,0.28)" stroke="${DARK}" stroke-width="2.6">${pic}</g>` +
    `<g fill="none" stroke="#fbbf24" stroke-width="1.4">${pic}</g>` +
    `</g>`;
  return makeSvgCursor(fragment, 7, 7);
}

export const panelShapeCursors: Record<PanelShapeName, string> = {
  rect: shapeCursor('rect'),
  triangle: shapeCursor('triangle'),
  parallelogram: shapeCursor('parallelogram'),
  trapezoid: shapeCursor('trapezoid'),
  hexagon: shapeCursor('hexagon'),
  circle: shapeCursor('circle'),
};

export interface CursorInput {
  panDrag: boolean;
  isSpacePressed: boolean;
  brushActive: boolean;
  activeTool: CanvasTool;
  panelShape: PanelShapeName;
}

export function pickCanvasCursor(s: CursorInput): string {
  if (s.panDrag) return 'grabbing';
  if (s.isSpacePressed) return 'grab';
  if (s.brushActive) return 'none';
  if (s.activeTool === 'knife') return knifeCursor;
  if (s.activeTool === 'panel') return panelShapeCursors[s.panelShape] ?? panelShapeCursors.rect;
  return 'default';
}
