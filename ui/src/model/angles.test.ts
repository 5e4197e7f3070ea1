import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { normalizeAngle } from './angles';
import { roundTo } from './rounding';

describe('normalizeAngle', () => {
  it.each([
    [180, -180],
    [-180, -180],
    [540.04, -180],
    [359.96, 0],
    [190, -170],
    [225, -135],
    [12.34, 12.3],
    [12.35, 12.4],
    [179.96, -180], // rounds to 180.0 first, which wraps
    [179.94, 179.9],
    [-179.96, -180],
    [-0.04, 0],
    [720, 0],
    [-540, -180],
    [0, 0],
  ])('%s -> %s', (input, expected) => {
    expect(normalizeAngle(input)).toBe(expected);
  });

  it('never gives -0', () => {
    expect(Object.is(normalizeAngle(-0.04), 0)).toBe(true);
    expect(Object.is(normalizeAngle(-360), 0)).toBe(true);
  });

  it('lands in [-180, 180) on the 0.1 grid, a whole number of turns from the rounded input', () => {
    fc.assert(
      fc.property(fc.double({ min: -1e5, max: 1e5, noNaN: true }), (a) => {
        const n = normalizeAngle(a);
        const turns = (roundTo(a, 1) - n) / 360;
        return (
          n >= -180 &&
          n < 180 &&
          Math.abs(n * 10 - Math.round(n * 10)) < 1e-9 &&
          Math.abs(turns - Math.round(turns)) < 1e-9
        );
      }),
    );
  });
});
