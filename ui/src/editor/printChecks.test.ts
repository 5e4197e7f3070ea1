import { describe, expect, it } from 'vitest';
import { pageSetupFromPreset } from '../model/presets';
import { checkPanelBoundary, classifySafeZone, computeEffectiveImageDpi, detectPanelImageGap } from './printChecks';
import { image, panel } from '../model/testing/fixtures';
import type { PageSetup } from '../model/units';

// The default page: 188 mm x 263 mm with the bleed, safe frame 15 mm in from the outer edge.
const b5: PageSetup = pageSetupFromPreset('b5');
const square = (img = {}, extra = {}) => panel('P', [0.3, 0.3, 100 / 188, 100 / 263], { image: image(img), ...extra });

describe('effective DPI', () => {
  it.each([
    {
      name: '1600 x 1200 covering 100 x 100 mm at scale 1',
      setup: b5,
      img: { scale: 1 },
      dpi: 305,
      threshold: 300,
      low: false,
    },
    { name: 'the same at scale 1.5', setup: b5, img: { scale: 1.5 }, dpi: 203, threshold: 300, low: true },
    {
      name: 'rotation does not enter',
      setup: b5,
      img: { scale: 1, rotation: 45 },
      dpi: 305,
      threshold: 300,
      low: false,
    },
    {
      name: 'a webtoon page is judged against its own 72 dpi',
      setup: pageSetupFromPreset('webtoon_800'),
      img: { scale: 1 },
      dpi: 89,
      threshold: 72,
      low: false,
    },
    {
      name: 'a millimetre page keeps the preferred threshold',
      setup: { ...b5, dpi: 72 },
      img: { scale: 1.5 },
      dpi: 203,
      threshold: 300,
      low: true,
    },
  ])('$name', ({ setup, img, dpi, threshold, low }) => {
    const result = computeEffectiveImageDpi(square(img), setup, 300);
    if (dpi !== undefined) expect(result.effectiveDpi).toBe(dpi);
    expect(result.thresholdDpi).toBe(threshold);
    expect(result.isLowDpi).toBe(low);
  });

  it('a panel without a picture has no DPI', () => {
    expect(computeEffectiveImageDpi(panel('P', [0.1, 0.1, 0.2, 0.2]), b5, 300)).toEqual({
      effectiveDpi: null,
      thresholdDpi: 300,
      isLowDpi: false,
    });
  });
});

describe('gaps', () => {
  it.each([
    { name: 'a centred cover picture', img: {}, gap: false },
    { name: 'moved so the top corners are 0.2 mm outside', img: { offsetY: 0.002 }, gap: false },
    { name: 'moved so the top corners are 0.3 mm outside', img: { offsetY: 0.003 }, gap: true },
    { name: 'moved sideways within the wider picture', img: { offsetX: 0.16 }, gap: false },
    { name: 'turned 45 degrees at scale 1', img: { rotation: 45 }, gap: true },
    { name: 'turned 45 degrees at its cover scale', img: { rotation: 45, scale: 1.415 }, gap: false },
    { name: 'flips do not matter', img: { flipX: true, flipY: true }, gap: false },
    { name: 'scaled below cover', img: { scale: 0.99 }, gap: true },
  ])('$name: gap $gap', ({ img, gap }) => {
    expect(detectPanelImageGap(square(img), b5)).toBe(gap);
  });

  it('a panel without a picture has no gap', () => {
    expect(detectPanelImageGap(panel('P', [0.1, 0.1, 0.2, 0.2]), b5)).toBe(false);
  });

  it('the panel placement on the page does not change the verdict', () => {
    expect(detectPanelImageGap(square({}, { rotation: 30, x: 0.1 }), b5)).toBe(false);
  });
});

describe('safe zone', () => {
  const noBleed = { ...b5, bleedMm: 0 };
  it.each([
    { name: 'inside the safe frame', setup: b5, box: [0.2, 0.2, 0.5, 0.5], status: 'inside' },
    { name: 'from the left page edge into the middle', setup: b5, box: [0, 0.2, 0.5, 0.5], status: 'bleed' },
    { name: 'starting 5 mm from the left edge', setup: b5, box: [5 / 188, 0.2, 0.5, 0.5], status: 'overflow' },
    { name: 'full bleed on a page without bleed', setup: noBleed, box: [0, 0.2, 0.5, 0.5], status: 'overflow' },
    { name: 'running off every edge', setup: b5, box: [-0.1, -0.1, 1.2, 1.2], status: 'bleed' },
    {
      name: 'one side at the edge, another crossing short of it',
      setup: b5,
      box: [0, 0.05, 0.5, 0.5],
      status: 'overflow',
    },
    {
      name: 'within the tolerance of the safe line',
      setup: b5,
      box: [15 / 188 - 0.0019, 0.2, 0.5, 0.5],
      status: 'inside',
    },
    {
      name: 'a page whose safe margin is 0',
      setup: { ...b5, safeMarginMm: 0 },
      box: [0.001, 0.2, 0.5, 0.5],
      status: 'inside',
    },
  ] as const)('$name: $status', ({ setup, box, status }) => {
    expect(classifySafeZone(panel('P', [...box]), setup)).toBe(status);
  });

  it('uses the turned outline of a rotated panel', () => {
    const p = panel('P', [0.45, 0.15, 0.1, 0.65]);
    expect(classifySafeZone(p, b5)).toBe('inside');
    expect(classifySafeZone({ ...p, rotation: 90 }, b5)).toBe('overflow');
  });
});

describe('the whole report', () => {
  it('a panel without a picture still reports its safe zone', () => {
    expect(checkPanelBoundary(panel('P', [5 / 188, 0.2, 0.5, 0.5]), b5, 300)).toEqual({
      hasGap: false,
      effectiveDpi: null,
      thresholdDpi: 300,
      isLowDpi: false,
      safeZoneStatus: 'overflow',
      hasAnyWarning: true,
    });
  });

  it.each([
    { name: 'print ready', img: {}, warn: false },
    { name: 'low DPI', img: { scale: 1.5 }, warn: true },
    { name: 'a gap', img: { offsetY: 0.01 }, warn: true },
  ])('$name', ({ img, warn }) => {
    expect(checkPanelBoundary(square(img), b5, 300).hasAnyWarning).toBe(warn);
  });

  it('a full-bleed panel is no warning', () => {
    const report = checkPanelBoundary(
      panel('P', [0, 0, 1, 1], { image: image({ naturalWidth: 4000, naturalHeight: 6000, scale: 1 }) }),
      b5,
      300,
    );
    expect(report).toMatchObject({ safeZoneStatus: 'bleed', hasGap: false, isLowDpi: false, hasAnyWarning: false });
  });
});
