import { panelWorldPointsMm } from '../../model/geometry/frame';
import { getSafeArea } from '../../model/geometry/snap';
import { isItemVisible } from '../../model/groups';
import { makeId } from '../../model/ids';
import type { Page, Panel } from '../../model/records';
import { clamp, roundTo } from '../../model/rounding';
import { fullHeightMm, fullWidthMm, type PageSetup } from '../../model/units';
import { buildBuiltInStencils } from './builtIn';
import type { Stencil, StencilPanel } from './types';

// Gaps of a rebuilt built-in never exceed 12 % of the safe area.
const MAX_BUILT_IN_GAP = 0.12;

/** The stencil's panels mapped into the page's safe area, as new panels. */
export function stencilToPanels(stencil: Stencil, page: PageSetup, gutterMm: number, ms: number): Panel[] {
  const area = getSafeArea(page);
  const W = fullWidthMm(page);
  const H = fullHeightMm(page);
  let source = stencil;
  if (stencil.builtIn) {
    // Rebuilt so the gaps on paper equal the gutter, whatever the page size.
    const hg = clamp(gutterMm / (W * area.w), 0, MAX_BUILT_IN_GAP);
    const vg = clamp(gutterMm / (H * area.h), 0, MAX_BUILT_IN_GAP);
    source = buildBuiltInStencils(hg, vg).find((s) => s.id === stencil.id) ?? stencil;
  }
  return source.panels.map((sp, i) => {
    const points: number[] = [];
    for (let k = 0; k + 1 < sp.points.length; k += 2) {
      points.push(roundTo(area.x + sp.points[k] * area.w, 5), roundTo(area.y + sp.points[k + 1] * area.h, 5));
    }
    return {
      id: makeId('panel', ms, i),
      type: 'panel',
      name: `Zorv ${i + 1}`,
      points,
      x: 0,
      y: 0,
      rotation: sp.rotation,
      strokeWidth: sp.strokeWidth,
      strokeColor: sp.strokeColor,
      fillColor: sp.fillColor,
      groupId: null,
    };
  });
}

/**
 * A stencil of the page's visible panels, with rotation and translation baked
 * into safe-area fractions; null when no panel is visible.
 */
export function stencilFromPage(name: string, page: Page, ms: number): Stencil | null {
  const visible = page.panels.filter((p) => isItemVisible(page, p.id));
  if (visible.length === 0) return null;
  const area = getSafeArea(page);
  const W = fullWidthMm(page);
  const H = fullHeightMm(page);
  const panels: StencilPanel[] = visible.map((panel) => {
    const points: number[] = [];
    for (const v of panelWorldPointsMm(panel, W, H)) {
      points.push(roundTo((v.x / W - area.x) / area.w, 5), roundTo((v.y / H - area.y) / area.h, 5));
    }
    return {
      points,
      rotation: 0,
      strokeWidth: panel.strokeWidth,
      strokeColor: panel.strokeColor,
      fillColor: panel.fillColor,
    };
  });
  const trimmed = name.trim();
  return {
    id: makeId('stencil', ms),
    name: trimmed === '' ? `Template ${ms}` : trimmed,
    builtIn: false,
    createdAt: ms,
    panels,
  };
}
