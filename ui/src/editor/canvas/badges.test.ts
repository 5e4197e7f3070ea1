import { describe, expect, it } from 'vitest';
import type { PanelBoundaryReport } from '../printChecks';
import { badgeRow, checkOutline, panelOutline } from './badges';

const ok: PanelBoundaryReport = {
  hasGap: false,
  effectiveDpi: null,
  thresholdDpi: 300,
  isLowDpi: false,
  safeZoneStatus: 'inside',
  hasAnyWarning: false,
};
const view = { pageX: 100, pageY: 50, pageW: 400, pageH: 560, stageWidth: 800, stageHeight: 700 };
const bounds = { minX: 0.2, minY: 0.1, maxX: 0.5, maxY: 0.4 };

describe('print-check marks', () => {
  it.each([
    ['no warning', ok, true, null],
    [
      'a gap wins over an overflow',
      { ...ok, hasGap: true, safeZoneStatus: 'overflow' },
      true,
      { stroke: '#f97316', strokeWidth: 2.4, dash: [6, 4] },
    ],
    [
      'overflow with guides',
      { ...ok, safeZoneStatus: 'overflow' },
      true,
      { stroke: '#fb7185', strokeWidth: 1.6, dash: [4, 4] },
    ],
    ['overflow without guides', { ...ok, safeZoneStatus: 'overflow' }, false, null],
    ['full bleed is fine', { ...ok, safeZoneStatus: 'bleed' }, true, null],
  ] as const)('outline: %s', (_n, report, guides, want) => {
    expect(checkOutline(report as PanelBoundaryReport, guides)).toEqual(want);
  });

  it.each([
    ['nothing to show', ok, true, null],
    [
      'all three, in order',
      { ...ok, hasGap: true, isLowDpi: true, effectiveDpi: 203, safeZoneStatus: 'overflow' },
      true,
      ['gap', 'lowDpi', 'safe'],
    ],
    ['low DPI without a figure shows nothing', { ...ok, isLowDpi: true, effectiveDpi: null }, true, null],
    ['overflow hidden with the guides', { ...ok, hasGap: true, safeZoneStatus: 'overflow' }, false, ['gap']],
  ] as const)('badges: %s', (_n, report, guides, kinds) => {
    const row = badgeRow(report as PanelBoundaryReport, bounds, view, guides);
    expect(row?.badges.map((b) => b.kind) ?? null).toEqual(kinds);
  });

  it('places the row at the panel top-right corner, kept on the stage', () => {
    const gap = { ...ok, hasGap: true };
    expect(badgeRow(gap, bounds, view, true)).toMatchObject({ right: 296, top: 110 });
    expect(badgeRow(gap, { minX: 0, minY: -1, maxX: 2, maxY: 0 }, view, true)).toMatchObject({ right: 792, top: 6 });
    expect(badgeRow(gap, { minX: -1, minY: 2, maxX: -0.5, maxY: 3 }, view, true)).toMatchObject({
      right: 40,
      top: 676,
    });
    expect(badgeRow({ ...ok, isLowDpi: true, effectiveDpi: 150 }, bounds, view, true)?.badges).toEqual([
      { kind: 'lowDpi', dpi: 150 },
    ]);
  });

  it.each([
    [2.5, false, false, { stroke: '#18181b', strokeWidth: 2.5 }],
    [2.5, true, false, { stroke: '#f59e0b', strokeWidth: 4 }],
    [0, true, false, { stroke: '#f59e0b', strokeWidth: 2 }],
    [0, false, true, { stroke: '#38bdf8', strokeWidth: 2 }],
    [0, false, false, { stroke: '#94a3b8', strokeWidth: 1, dash: [4, 4], opacity: 0.55 }],
  ])('body outline for width %d, selected %s, editing %s', (w, sel, edit, want) => {
    expect(panelOutline(w, '#18181b', sel, edit)).toEqual(want);
  });
});
