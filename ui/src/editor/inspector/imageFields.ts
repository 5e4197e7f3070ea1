// The image and cut-out framing fields: stored fractions show as whole percentages, and a
// committed entry becomes one framing patch for the store (which clamps and rounds).
import type { PictureFraming } from '../../model/records';
import type { PanelBoundaryReport } from '../printChecks';

export type FramingKey = 'scale' | 'offsetX' | 'offsetY' | 'rotation';

export interface FramingFieldSpec {
  key: FramingKey;
  label: string;
  min: number;
  max: number;
  step: number;
  /** Shown as a whole percentage of the stored fraction. */
  percent: boolean;
  /** What an empty entry writes, in the field's own units. */
  fallback: number;
}

export const imageFieldSpecs: readonly FramingFieldSpec[] = [
  { key: 'scale', label: 'image.scale', min: 10, max: 800, step: 5, percent: true, fallback: 100 },
  { key: 'offsetX', label: 'image.offsetX', min: -300, max: 300, step: 1, percent: true, fallback: 0 },
  { key: 'offsetY', label: 'image.offsetY', min: -300, max: 300, step: 1, percent: true, fallback: 0 },
  { key: 'rotation', label: 'image.rotation', min: -180, max: 180, step: 1, percent: false, fallback: 0 },
];

export const cutoutFieldSpecs: readonly FramingFieldSpec[] = [
  { key: 'scale', label: 'popout.cutoutScale', min: 10, max: 400, step: 5, percent: true, fallback: 100 },
  { key: 'rotation', label: 'popout.cutoutRotation', min: -180, max: 180, step: 1, percent: false, fallback: 0 },
  { key: 'offsetX', label: 'popout.cutoutOffsetX', min: -200, max: 200, step: 1, percent: true, fallback: 0 },
  { key: 'offsetY', label: 'popout.cutoutOffsetY', min: -200, max: 200, step: 1, percent: true, fallback: 0 },
];

/** The number a framing field shows for a picture. */
export function framingFieldValue(spec: FramingFieldSpec, picture: PictureFraming): number {
  const v = picture[spec.key];
  return spec.percent ? Math.round(v * 100) : v;
}

/** The patch written for a committed entry in the field's units. */
export function framingPatch(spec: FramingFieldSpec, entry: number): Partial<PictureFraming> {
  return { [spec.key]: spec.percent ? entry / 100 : entry };
}

/** The image scale slider ends at 400 % even when the picture is larger. */
export function scaleSliderValue(scale: number): number {
  return Math.min(400, Math.round(scale * 100));
}

/** The brush radius read-out: the stored size in percent with one decimal. */
export function brushSizeReadout(sizeNorm: number): string {
  return `${(sizeNorm * 100).toFixed(1)}%`;
}

export type PrintCheckLine =
  | { kind: 'ready' }
  | { kind: 'gap' }
  | { kind: 'lowDpi'; dpi: number; threshold: number }
  | { kind: 'overflow' }
  | { kind: 'bleed' };

/** The lines of the print-check section for one panel's report, in the order they are shown. */
export function printCheckLines(report: PanelBoundaryReport): PrintCheckLine[] {
  const lines: PrintCheckLine[] = [];
  if (!report.hasAnyWarning) lines.push({ kind: 'ready' });
  if (report.hasGap) lines.push({ kind: 'gap' });
  if (report.isLowDpi && report.effectiveDpi !== null)
    lines.push({ kind: 'lowDpi', dpi: report.effectiveDpi, threshold: report.thresholdDpi });
  if (report.safeZoneStatus === 'overflow') lines.push({ kind: 'overflow' });
  if (report.safeZoneStatus === 'bleed') lines.push({ kind: 'bleed' });
  return lines;
}
