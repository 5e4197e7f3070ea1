import { describe, expect, it } from 'vitest';
import { image, page, panel } from '../../model/testing/fixtures';
import { checkPanelBoundary, type PanelBoundaryReport } from '../printChecks';
import {
  brushSizeReadout,
  cutoutFieldSpecs,
  framingFieldValue,
  framingPatch,
  imageFieldSpecs,
  printCheckLines,
  scaleSliderValue,
} from './imageFields';
import { numericEntry } from './numericField';

const spec = (key: string, list = imageFieldSpecs) => list.find((s) => s.key === key)!;

describe('framing fields', () => {
  it.each([
    ['scale', { scale: 6 }, 600],
    ['scale', { scale: 1.234 }, 123],
    ['offsetX', { offsetX: -0.256 }, -26],
    ['offsetY', { offsetY: 0.5 }, 50],
    ['rotation', { rotation: -90 }, -90],
  ])('%s of %j shows %d', (key, fields, shown) => expect(framingFieldValue(spec(key), image(fields))).toBe(shown));

  it.each([
    // field, typed text → patch (null: the field reverts)
    ['scale', '50', { scale: 0.5 }],
    ['scale', '', { scale: 1 }],
    ['offsetX', '', { offsetX: 0 }],
    ['offsetY', '-120', { offsetY: -1.2 }],
    ['rotation', '270', { rotation: 270 }],
    ['rotation', '', { rotation: 0 }],
    ['scale', 'x', null],
    ['rotation', '-', null],
  ])('%s typed %j writes %j', (key, text, patch) => {
    const s = spec(key);
    const entry = numericEntry(text, s.fallback);
    expect(entry === null ? null : framingPatch(s, entry)).toEqual(patch);
  });

  it('the cut-out fields have their own ranges', () => {
    expect(cutoutFieldSpecs.map((s) => [s.key, s.min, s.max, s.step])).toEqual([
      ['scale', 10, 400, 5],
      ['rotation', -180, 180, 1],
      ['offsetX', -200, 200, 1],
      ['offsetY', -200, 200, 1],
    ]);
    expect(framingPatch(spec('offsetX', cutoutFieldSpecs), 25)).toEqual({ offsetX: 0.25 });
  });

  it.each([
    [6, 400],
    [1.234, 123],
    [0.1, 10],
  ])('scale slider at %d shows %d', (scale, shown) => expect(scaleSliderValue(scale)).toBe(shown));

  it('brush radius shows one decimal', () => {
    expect(brushSizeReadout(0.035)).toBe('3.5%');
    expect(brushSizeReadout(0.1)).toBe('10.0%');
  });
});

describe('print-check lines', () => {
  const report = (fields: Partial<PanelBoundaryReport>): PanelBoundaryReport => {
    const base = {
      hasGap: false,
      effectiveDpi: null,
      thresholdDpi: 300,
      isLowDpi: false,
      safeZoneStatus: 'inside' as const,
      ...fields,
    };
    return { ...base, hasAnyWarning: base.hasGap || base.isLowDpi || base.safeZoneStatus === 'overflow' };
  };
  it.each([
    [{}, ['ready']],
    [{ safeZoneStatus: 'bleed' as const }, ['ready', 'bleed']],
    [{ hasGap: true, safeZoneStatus: 'bleed' as const }, ['gap', 'bleed']],
    [{ effectiveDpi: 120, isLowDpi: true }, ['lowDpi']],
    [{ safeZoneStatus: 'overflow' as const, hasGap: true }, ['gap', 'overflow']],
  ])('%j', (fields, kinds) => expect(printCheckLines(report(fields)).map((l) => l.kind)).toEqual(kinds));

  it('passes the measured and wanted resolution on', () => {
    expect(printCheckLines(report({ effectiveDpi: 150, isLowDpi: true, thresholdDpi: 350 }))).toEqual([
      { kind: 'lowDpi', dpi: 150, threshold: 350 },
    ]);
  });

  it('a panel without an image never shows a resolution line', () => {
    const pg = page('p');
    const lines = printCheckLines(checkPanelBoundary(panel('a', [0.2, 0.2, 0.3, 0.3]), pg, 600));
    expect(lines.map((l) => l.kind)).toEqual(['ready']);
  });
});
