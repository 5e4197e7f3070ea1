// Ruler arithmetic: unit conversion, tick steps, labels and the selection readout. Value 0
// lies on the trim's top-left corner, so the bleed reads negative.

export type RulerUnit = 'mm' | 'cm' | 'in' | 'px';

export const RULER_SIZE = 22;
const MIN_MAJOR_SPACING_PX = 44;

export function mmToRulerUnit(mm: number, unit: RulerUnit, dpi: number): number {
  switch (unit) {
    case 'cm':
      return mm / 10;
    case 'in':
      return mm / 25.4;
    case 'px':
      return (mm / 25.4) * dpi;
    default:
      return mm;
  }
}

const stepCandidates: Record<RulerUnit, readonly number[]> = {
  in: [0.1, 0.25, 0.5, 1, 2, 5, 10],
  cm: [0.5, 1, 2, 5, 10, 20, 50],
  mm: [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000],
  px: [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000],
};

export interface RulerStep {
  major: number;
  subdivisions: number;
}

export function pickRulerStep(pxPerUnit: number, unit: RulerUnit): RulerStep {
  const list = stepCandidates[unit] ?? stepCandidates.mm;
  for (const c of list) {
    if (c * pxPerUnit >= MIN_MAJOR_SPACING_PX) return { major: c, subdivisions: c === 0.25 ? 4 : 5 };
  }
  return { major: list[list.length - 1], subdivisions: 5 };
}

// Tick values are products of binary fractions (0.1 × 3 = 0.30000000000000004); anything this
// close to a grid value is that value.
const NOISE = 1e-9;

function isWhole(v: number): boolean {
  return Math.abs(v - Math.round(v)) < NOISE;
}

function fixed(v: number, digits: number): string {
  const s = v.toFixed(digits);
  return /^-0(\.0+)?$/.test(s) ? s.slice(1) : s;
}

/**
 * Tick label. Whole numbers print bare; cm and in otherwise with one decimal, or two where one
 * would misstate a quarter-inch tick (0.25 would read 0.3).
 */
export function formatRulerLabel(value: number, unit: RulerUnit): string {
  const v = Math.abs(value) < 0.000001 ? 0 : value;
  if (unit === 'px' || unit === 'mm') return fixed(Math.round(v), 0);
  if (isWhole(v)) return fixed(Math.round(v), 0);
  const one = Math.round(v * 10) / 10;
  if (Math.abs(one - v) < NOISE) return fixed(v, 1);
  return fixed(v, 2);
}

export function formatRulerReadout(value: number, unit: RulerUnit): string {
  switch (unit) {
    case 'px':
      return fixed(Math.round(value), 0);
    case 'in':
      return fixed(value, 2);
    default:
      return fixed(value, 1);
  }
}

export interface RulerTick {
  /** Position along the ruler, already on the half pixel for crisp 1 px lines. */
  pos: number;
  major: boolean;
  label: string | null;
}

/**
 * Ticks of one ruler: trimStart is where value 0 lies (stage px), scale the px per unit,
 * length the ruler's length. Positions outside 0..length are dropped.
 */
export function rulerTicks(trimStart: number, scale: number, length: number, unit: RulerUnit): RulerTick[] {
  const { major, subdivisions } = pickRulerStep(scale, unit);
  const minor = major / subdivisions;
  const first = Math.floor(-trimStart / scale / minor);
  const last = Math.ceil((length - trimStart) / scale / minor);
  const ticks: RulerTick[] = [];
  // A guard against a degenerate scale producing millions of ticks.
  if (!Number.isFinite(first) || !Number.isFinite(last) || last - first > 20000) return ticks;
  for (let k = first; k <= last; k++) {
    // k × major / subdivisions keeps major values exact (k a multiple of subdivisions).
    const v = (k * major) / subdivisions;
    const pos = Math.round(trimStart + v * scale) + 0.5;
    if (pos < 0 || pos > length) continue;
    const isMajor = k % subdivisions === 0;
    ticks.push({ pos, major: isMajor, label: isMajor ? formatRulerLabel(v, unit) : null });
  }
  return ticks;
}

export interface RulerGeometry {
  trimLeft: number;
  trimTop: number;
  trimW: number;
  trimH: number;
  sx: number;
  sy: number;
}

export function rulerGeometry(
  view: { pageX: number; pageY: number; pageW: number; pageH: number; bleedInset: number },
  page: { widthMm: number; heightMm: number; dpi: number },
  unit: RulerUnit,
): RulerGeometry {
  const trimLeft = view.pageX + view.bleedInset;
  const trimTop = view.pageY + view.bleedInset;
  const trimW = Math.max(1, view.pageW - 2 * view.bleedInset);
  const trimH = Math.max(1, view.pageH - 2 * view.bleedInset);
  const sx = trimW / Math.max(0.001, mmToRulerUnit(page.widthMm, unit, page.dpi));
  const sy = trimH / Math.max(0.001, mmToRulerUnit(page.heightMm, unit, page.dpi));
  return { trimLeft, trimTop, trimW, trimH, sx, sy };
}

export interface SelectionSpan {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

/** The selection's extent along both rulers, e.g. "X 12.0–95.5 · Y 20.3–60.0 mm". */
export function selectionReadout(
  sel: SelectionSpan,
  view: { pageX: number; pageY: number; pageW: number; pageH: number },
  g: RulerGeometry,
  unit: RulerUnit,
): string {
  const xs = view.pageX + sel.minX * view.pageW;
  const xe = view.pageX + sel.maxX * view.pageW;
  const ys = view.pageY + sel.minY * view.pageH;
  const ye = view.pageY + sel.maxY * view.pageH;
  const f = (v: number) => formatRulerReadout(v, unit);
  const a = f((xs - g.trimLeft) / g.sx);
  const b = f((xe - g.trimLeft) / g.sx);
  const c = f((ys - g.trimTop) / g.sy);
  const d = f((ye - g.trimTop) / g.sy);
  return `X ${a}–${b} · Y ${c}–${d} ${unit}`;
}
