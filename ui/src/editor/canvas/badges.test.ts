import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { PanelBoundaryReport } from '../printChecks';
import {
  CHIP_HEIGHT,
  PAGE_LABEL_INSET,
  PAGE_LABEL_MAX_HEIGHT,
  READOUT_TOP_REM,
  badgeRow,
  badgeTone,
  checkOutline,
  labelBandBottom,
  panelOutline,
  type BadgeKind,
} from './badges';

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

  it('places the row at the panel top-right corner, kept on the stage and below the corner labels', () => {
    const gap = { ...ok, hasGap: true };
    expect(badgeRow(gap, bounds, view, true)).toMatchObject({ right: 296, top: 110 });
    // At the default 16 px root size the readout's chip ends at 41.6 + 20, and 4 px follow.
    expect(badgeRow(gap, { minX: 0, minY: -1, maxX: 2, maxY: 0 }, view, true)).toMatchObject({
      right: 792,
      top: 65.6,
    });
    expect(badgeRow(gap, { minX: 0, minY: -1, maxX: 0.1, maxY: 0 }, view, true, 40)).toMatchObject({
      right: 136,
      top: 40,
    });
    expect(badgeRow(gap, { minX: -1, minY: 2, maxX: -0.5, maxY: 3 }, view, true)).toMatchObject({
      right: 40,
      top: 676,
    });
    expect(badgeRow({ ...ok, isLowDpi: true, effectiveDpi: 150 }, bounds, view, true)?.badges).toEqual([
      { kind: 'lowDpi', dpi: 150 },
    ]);
  });

  it.each([
    [4, 38], // the page label is the taller: 8 + 26 + 4
    [8, 44.8],
    [16, 65.6],
    [18.4, 71.84], // interface scale 115 %
    [24, 86.4], // 150 %
  ])('the corner labels end at %d px root size above y = %d', (rem, bottom) => {
    expect(labelBandBottom(rem)).toBeCloseTo(bottom, 9);
  });

  it('never lays a badge row over the page label or the selection readout', () => {
    const overlaps = (a: [number, number], b: [number, number]) => a[0] < b[1] && b[0] < a[1];
    fc.assert(
      fc.property(
        fc.record({
          rem: fc.double({ min: 12, max: 24, noNaN: true }),
          pageX: fc.double({ min: -2000, max: 1000, noNaN: true }),
          pageY: fc.double({ min: -2000, max: 1000, noNaN: true }),
          pageW: fc.double({ min: 50, max: 4000, noNaN: true }),
          minX: fc.double({ min: -0.2, max: 1.2, noNaN: true }),
          minY: fc.double({ min: -0.2, max: 1.2, noNaN: true }),
          stageWidth: fc.integer({ min: 240, max: 3000 }),
          stageHeight: fc.integer({ min: 200, max: 2000 }),
        }),
        (c) => {
          const v = { ...view, ...c, pageH: c.pageW * 1.4 };
          const b = { minX: c.minX, minY: c.minY, maxX: c.minX + 0.1, maxY: c.minY + 0.1 };
          const row = badgeRow({ ...ok, hasGap: true }, b, v, true, labelBandBottom(c.rem))!;
          const rowSpan: [number, number] = [row.top, row.top + 18];
          const label: [number, number] = [PAGE_LABEL_INSET, PAGE_LABEL_INSET + PAGE_LABEL_MAX_HEIGHT];
          const readoutTop = READOUT_TOP_REM * c.rem;
          expect(overlaps(rowSpan, label)).toBe(false);
          expect(overlaps(rowSpan, [readoutTop, readoutTop + CHIP_HEIGHT])).toBe(false);
          expect(row.top + 18).toBeLessThanOrEqual(c.stageHeight);
        },
      ),
    );
  });

  it.each<BadgeKind>(['gap', 'lowDpi', 'safe'])('the %s badge reads at 4.5:1 or better', (kind) => {
    const { backgroundColor, color } = badgeTone(kind);
    expect(contrast(color, backgroundColor)).toBeGreaterThanOrEqual(4.5);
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

/** WCAG contrast ratio of two #rrggbb colours. */
function contrast(a: string, b: string): number {
  const luminance = (hex: string) => {
    const [r, g, bl] = [1, 3, 5].map((i) => {
      const c = Number.parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}
