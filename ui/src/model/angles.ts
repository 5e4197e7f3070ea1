import { roundTo } from './rounding';

/**
 * An angle in [-180, 180), on a 0.1-degree grid. Rounding comes before the
 * wrap so that 179.96 becomes -180, never 180; -0 comes out as 0.
 */
export function normalizeAngle(degrees: number): number {
  const rounded = roundTo(degrees, 1);
  const wrapped = roundTo(((((rounded + 180) % 360) + 360) % 360) - 180, 1);
  return wrapped === 0 ? 0 : wrapped;
}
