// Decimal rounding that works on the number's shortest decimal form, so that
// 1.005 rounds to 1.01 and 12.35 to 12.4 instead of falling victim to binary
// representation (1.005 * 100 === 100.49999999999999).

function shiftDecimal(value: number, places: number): number {
  const [mantissa, exponent] = String(value).split('e');
  return Number(`${mantissa}e${(exponent ? Number(exponent) : 0) + places}`);
}

/** Rounds to `decimals` places, halves towards positive infinity. */
export function roundTo(value: number, decimals: number): number {
  if (!Number.isFinite(value)) return value;
  const rounded = shiftDecimal(Math.round(shiftDecimal(value, decimals)), -decimals);
  return rounded === 0 ? 0 : rounded;
}

/**
 * Rounds up to a multiple of 10^-decimals. Float noise far below the step
 * (1.0000000000000002) is dropped first so it does not push a value up a step.
 */
export function ceilTo(value: number, decimals: number): number {
  if (!Number.isFinite(value)) return value;
  const shifted = roundTo(shiftDecimal(value, decimals), 6);
  const result = shiftDecimal(Math.ceil(shifted), -decimals);
  return result === 0 ? 0 : result;
}

export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}
