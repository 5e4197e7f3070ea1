import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import {
  formatRulerLabel,
  formatRulerReadout,
  mmToRulerUnit,
  pickRulerStep,
  rulerGeometry,
  rulerTicks,
  selectionReadout,
  type RulerUnit,
} from './rulers';

describe('mmToRulerUnit', () => {
  it.each([
    [25.4, 'mm', 300, 25.4],
    [25.4, 'cm', 300, 2.54],
    [25.4, 'in', 300, 1],
    [25.4, 'px', 300, 300],
    [182, 'px', 300, (182 / 25.4) * 300], // not rounded
  ] as const)('%d mm in %s at %d dpi', (mm, unit, dpi, want) => {
    expect(mmToRulerUnit(mm, unit, dpi)).toBeCloseTo(want, 9);
  });
});

describe('pickRulerStep', () => {
  it.each([
    // px per unit, unit -> major, subdivisions
    [44, 'mm', 1, 5],
    [43.9, 'mm', 2, 5],
    [3, 'mm', 20, 5],
    [0.01, 'mm', 1000, 5], // nothing reaches 44 px: the last candidate
    [440, 'in', 0.1, 5],
    [200, 'in', 0.25, 4], // the quarter inch divides into 4
    [100, 'in', 0.5, 5],
    [100, 'cm', 0.5, 5],
    [30, 'cm', 2, 5],
    [0.2, 'px', 500, 5],
  ] as const)('%d px/%s -> %d / %d', (ppu, unit, major, subdivisions) => {
    expect(pickRulerStep(ppu, unit)).toEqual({ major, subdivisions });
  });

  it('the major step grows as a B5 page is fitted into a narrower stage', () => {
    const majors = [8008, 4004, 1820, 728, 182, 36.4, 1].map((trimPx) => pickRulerStep(trimPx / 182, 'mm').major);
    expect(majors).toEqual([1, 2, 5, 20, 50, 500, 1000]);
    for (let i = 1; i < majors.length; i++) expect(majors[i]).toBeGreaterThanOrEqual(majors[i - 1]);
  });

  it('the chosen major spacing is at least 44 px unless no candidate reaches it', () => {
    fc.assert(
      fc.property(
        fc.double({ min: 0.001, max: 5000, noNaN: true }),
        fc.constantFrom<RulerUnit>('mm', 'cm', 'in', 'px'),
        (ppu, unit) => {
          const { major } = pickRulerStep(ppu, unit);
          const last = { mm: 1000, px: 1000, cm: 50, in: 10 }[unit];
          expect(major * ppu >= 44 || major === last).toBe(true);
        },
      ),
    );
  });
});

describe('formatRulerLabel', () => {
  it.each([
    [-0.0000004, 'mm', '0'],
    [-0.0000004, 'cm', '0'],
    [2.5, 'cm', '2.5'],
    [3, 'cm', '3'],
    [12.6, 'mm', '13'],
    [-3, 'mm', '-3'],
    [-0.4, 'mm', '0'], // never "-0"
    [0.1 * 3, 'in', '0.3'], // 0.30000000000000004
    [0.1 * 10, 'in', '1'], // 1.0000000000000002
    [0.25, 'in', '0.25'],
    [0.75, 'in', '0.75'],
    [-0.5, 'in', '-0.5'],
    [2149.6, 'px', '2150'],
  ] as const)('%d %s -> %s', (v, unit, text) => expect(formatRulerLabel(v, unit)).toBe(text));

  it('labels of every tick grid are free of floating-point noise', () => {
    fc.assert(
      fc.property(
        fc.integer({ min: -500, max: 500 }),
        fc.constantFrom(0.1, 0.25, 0.5, 1, 2, 5, 10),
        fc.constantFrom<RulerUnit>('cm', 'in'),
        (k, major, unit) => {
          const label = formatRulerLabel(k * major, unit);
          expect(label).toMatch(/^-?\d+(\.\d{1,2})?$/);
          expect(Number(label)).toBeCloseTo(k * major, 9);
        },
      ),
    );
  });
});

describe('formatRulerReadout', () => {
  it.each([
    [12.04, 'mm', '12.0'],
    [95.55, 'cm', '95.5'], // toFixed's own rounding of the binary value
    [3.7008, 'in', '3.70'],
    [2149.6, 'px', '2150'],
    [-0.02, 'mm', '0.0'],
  ] as const)('%d %s -> %s', (v, unit, text) => expect(formatRulerReadout(v, unit)).toBe(text));
});

describe('rulerTicks', () => {
  const b5 = { widthMm: 182, heightMm: 257, dpi: 300 };

  it('reads 0 to about 2150 px along a 182 mm trim at 300 dpi', () => {
    const view = { pageX: 40, pageY: 40, pageW: 500, pageH: 700, bleedInset: (500 * 3) / 188 };
    const g = rulerGeometry(view, b5, 'px');
    expect(g.trimW / g.sx).toBeCloseTo(2149.6, 1);
    const ticks = rulerTicks(g.trimLeft, g.sx, 800, 'px');
    const labels = ticks.filter((t) => t.major).map((t) => Number(t.label));
    expect(labels).toContain(0);
    expect(labels).toContain(2000);
    expect(Math.min(...labels)).toBeLessThan(0); // the bleed and the margin left of it
  });

  it('places value 0 on the trim edge and every tick on a half pixel inside the ruler', () => {
    const ticks = rulerTicks(103.3, 2.75, 600, 'mm');
    const zero = ticks.find((t) => t.label === '0');
    expect(zero?.pos).toBe(103.5);
    for (const t of ticks) {
      expect(t.pos % 1).toBe(0.5);
      expect(t.pos).toBeGreaterThanOrEqual(0);
      expect(t.pos).toBeLessThanOrEqual(600);
    }
  });

  it('marks every subdivisions-th tick major, with a label', () => {
    const ticks = rulerTicks(0, 200, 1000, 'in'); // 0.25 in steps, 4 subdivisions
    const majors = ticks.filter((t) => t.major);
    expect(majors.slice(0, 5).map((t) => t.label)).toEqual(['0', '0.25', '0.5', '0.75', '1']);
    expect(ticks.filter((t) => !t.major).every((t) => t.label === null)).toBe(true);
    expect(ticks[4].pos - ticks[0].pos).toBe(50); // one quarter inch at 200 px per inch
  });
});

describe('selectionReadout', () => {
  it('reads the selection from the trim corner in the ruler unit', () => {
    // Full page 188 mm drawn 188 px wide: one px per mm, trim 3 px in.
    const view = { pageX: 10, pageY: 20, pageW: 188, pageH: 263, bleedInset: 3 };
    const g = rulerGeometry(view, { widthMm: 182, heightMm: 257, dpi: 300 }, 'mm');
    const text = selectionReadout(
      { minX: 15 / 188, maxX: 98.5 / 188, minY: 23.3 / 263, maxY: 63 / 263 },
      view,
      g,
      'mm',
    );
    expect(text).toBe('X 12.0–95.5 · Y 20.3–60.0 mm');
  });
});
