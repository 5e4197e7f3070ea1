import { rectPoints } from '../../model/geometry/bounds';
import { DEFAULT_PANEL_STYLE } from '../../model/records';
import { deepFreeze } from '../../model/freeze';
import type { Stencil, StencilPanel } from './types';

export const DEFAULT_STENCIL_HGAP = 0.022;
export const DEFAULT_STENCIL_VGAP = 0.016;

export function makeStencilPanel(points: number[]): StencilPanel {
  return { points, rotation: 0, ...DEFAULT_PANEL_STYLE };
}

function builtIn(id: string, name: string, panels: number[][]): Stencil {
  return { id, name, builtIn: true, createdAt: 0, panels: panels.map(makeStencilPanel) };
}

/**
 * The built-in layouts with the given gaps (fractions of the safe area's width
 * and height), so that applying one can rebuild it for the preferred gutter.
 */
export function buildBuiltInStencils(hg = DEFAULT_STENCIL_HGAP, vg = DEFAULT_STENCIL_VGAP): Stencil[] {
  const R = rectPoints;
  const r3 = (1 - 2 * vg) / 3;
  const r4 = (1 - 3 * vg) / 4;
  const cw = (1 - hg) / 2;
  const ch = (1 - vg) / 2;
  const row2 = r3 + vg;
  const row3 = 2 * (r3 + vg);
  const span = 1 - hg;
  return [
    builtIn('builtin-1-full', 'Single Full Page', [R(0, 0, 1, 1)]),
    builtIn(
      'builtin-4zorv',
      '4-Zorv Vertical',
      [0, 1, 2, 3].map((k) => R(0, k * (r4 + vg), 1, r4)),
    ),
    builtIn('builtin-3-tier', '3-Tier Classic', [
      R(0, 0, 1, r3),
      R(0, row2, span * 0.55, r3),
      R(span * 0.55 + hg, row2, span * 0.45, r3),
      R(0, row3, 1, r3),
    ]),
    builtIn('builtin-5-manga', '5-Panel Manga', [
      R(0, 0, span * 0.45, r3),
      R(span * 0.45 + hg, 0, span * 0.55, r3),
      R(0, row2, 1, r3),
      R(0, row3, span * 0.6, r3),
      R(span * 0.6 + hg, row3, span * 0.4, r3),
    ]),
    builtIn('builtin-2x2-grid', '2x2 Grid', [
      R(0, 0, cw, ch),
      R(cw + hg, 0, cw, ch),
      R(0, ch + vg, cw, ch),
      R(cw + hg, ch + vg, cw, ch),
    ]),
    builtIn('builtin-action-slash', 'Action Slash', [
      [0, 0, 1, 0, 1, 0.3, 0, 0.38],
      [0, 0.38 + vg, 0.54 - hg / 2, 0.34 + vg, 0.44 - hg / 2, 1, 0, 1],
      [0.54 + hg / 2, 0.34 + vg, 1, 0.3 + vg, 1, 1, 0.44 + hg / 2, 1],
    ]),
  ];
}

/** The built-ins at the default gaps, as the library lists them. */
export const builtInStencils: readonly Stencil[] = deepFreeze(buildBuiltInStencils());

/** Text key of a built-in's label. */
export function builtInStencilLabelKey(id: string): string {
  return `stencils.names.${id}`;
}
