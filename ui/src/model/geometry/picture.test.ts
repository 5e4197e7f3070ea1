import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { DEFAULT_PAGE_SETUP } from '../presets';
import { panel, rect } from '../testing/fixtures';
import { computeCoverScale, coverBaseSize, framingForPlacement, panelSizeMm, placePicture } from './picture';

// A page whose full size is exactly 200 x 200 mm makes box sizes easy to read.
const square = { ...DEFAULT_PAGE_SETUP, widthMm: 200, heightMm: 200, bleedMm: 0 };
const box100 = panel('p', { points: rect(0.25, 0.25, 0.5, 0.5) }); // 100 x 100 mm

describe('cover base size and scale', () => {
  it('a 1600 x 1200 picture in a 100 mm square: base 133.33 x 100, scale 1, 1.415 at 45 degrees', () => {
    const base = coverBaseSize(100, 100, 1600, 1200);
    expect(base.baseWidthMm).toBeCloseTo(133.333, 3);
    expect(base.baseHeightMm).toBe(100);
    expect(computeCoverScale(box100, square, 1600, 1200)).toBe(1);
    expect(computeCoverScale(box100, square, 1600, 1200, 45)).toBe(1.415);
  });

  it.each([
    ['wide picture, tall box: height governs', 50, 100, 400, 100, 400, 100],
    ['tall picture, wide box: width governs', 100, 50, 100, 400, 100, 400],
    ['a 0 x 0 picture counts as 1 x 1', 80, 40, 0, 0, 80, 80],
  ])('%s', (_, w, h, nw, nh, bw, bh) => {
    const base = coverBaseSize(w, h, nw, nh);
    expect(base.baseWidthMm).toBeCloseTo(bw, 9);
    expect(base.baseHeightMm).toBeCloseTo(bh, 9);
  });

  it('a panel narrower than 1 mm still has a 1 mm box', () => {
    const thin = panel('p', { points: rect(0.5, 0.1, 0.001, 0.5) }); // 0.2 mm x 100 mm
    expect(panelSizeMm(thin, square)).toEqual({ widthMm: 1, heightMm: 100 });
  });

  it('keeps the scale within 8', () => {
    // A 190 x 10 mm panel and a 19:1 picture turned upright would need 19.
    const strip = panel('p', { points: rect(0.025, 0.5, 0.95, 0.05) });
    expect(computeCoverScale(strip, square, 1900, 100, 0)).toBe(1);
    expect(computeCoverScale(strip, square, 1900, 100, 90)).toBe(8);
  });

  it('a picture of the box proportions covers at exactly 1, without float noise', () => {
    fc.assert(
      fc.property(
        fc.integer({ min: 1, max: 80 }),
        fc.integer({ min: 1, max: 80 }),
        fc.integer({ min: 1, max: 80 }),
        fc.integer({ min: 1, max: 80 }),
        (x, y, w, h) => {
          const p = panel('p', { points: rect(x / 100, y / 100, w / 100, h / 100) });
          const size = panelSizeMm(p, DEFAULT_PAGE_SETUP);
          return computeCoverScale(p, DEFAULT_PAGE_SETUP, size.widthMm, size.heightMm) === 1;
        },
      ),
    );
  });

  it('the cover scale covers every vertex at its rotation and is on the 0.001 grid', () => {
    fc.assert(
      fc.property(
        fc
          .array(fc.double({ min: 0, max: 1, noNaN: true }), { minLength: 6, maxLength: 16 })
          .filter((a) => a.length % 2 === 0),
        fc.integer({ min: 1, max: 4000 }),
        fc.integer({ min: 1, max: 4000 }),
        fc.integer({ min: -1800, max: 1799 }).map((t) => t / 10),
        (points, nw, nh, rotation) => {
          const p = panel('p', { points });
          const s = computeCoverScale(p, DEFAULT_PAGE_SETUP, nw, nh, rotation);
          if (!(s >= 1 && s <= 8) || Math.abs(s * 1000 - Math.round(s * 1000)) > 1e-6) return false;
          if (s === 8) return true;
          const W = 188;
          const H = 263;
          const pl = placePicture(
            p,
            {
              offsetX: 0,
              offsetY: 0,
              scale: s,
              rotation,
              flipX: false,
              flipY: false,
              naturalWidth: nw,
              naturalHeight: nh,
            },
            DEFAULT_PAGE_SETUP,
            W,
            H,
          );
          const phi = (-rotation * Math.PI) / 180;
          for (let i = 0; i < points.length; i += 2) {
            const dx = points[i] * W - pl.centerX;
            const dy = points[i + 1] * H - pl.centerY;
            const tx = dx * Math.cos(phi) - dy * Math.sin(phi);
            const ty = dx * Math.sin(phi) + dy * Math.cos(phi);
            if (Math.abs(tx) > pl.width / 2 + 1e-6 || Math.abs(ty) > pl.height / 2 + 1e-6) return false;
          }
          return true;
        },
      ),
    );
  });
});

describe('placement rule', () => {
  const framing = { offsetX: 0.1, offsetY: -0.2, scale: 1.5, rotation: 30, flipX: true, flipY: false };

  it('sizes from the base size and scale, centres by the offsets in box units', () => {
    const pic = { ...framing, naturalWidth: 1600, naturalHeight: 1200 };
    // Drawn at 2 units per mm: the box is 200 x 200 units, base 133.33 x 100 mm.
    const pl = placePicture(box100, pic, square, 400, 400);
    expect(pl.width).toBeCloseTo((400 / 3) * 2 * 1.5, 9);
    expect(pl.height).toBeCloseTo(100 * 2 * 1.5, 9);
    expect(pl.centerX).toBeCloseTo(200 + 0.1 * 200, 9);
    expect(pl.centerY).toBeCloseTo(200 - 0.2 * 200, 9);
    expect([pl.rotation, pl.flipX, pl.flipY]).toEqual([30, true, false]);
  });

  it('offsets use a box of at least one drawing unit', () => {
    const thin = panel('p', { points: rect(0.5, 0.25, 0.001, 0.5) });
    const pl = placePicture(thin, { ...framing, naturalWidth: 10, naturalHeight: 10 }, square, 200, 200);
    expect(pl.centerX).toBeCloseTo(0.5005 * 200 + 0.1 * 1, 9);
  });

  it('framingForPlacement inverts placePicture for the same panel', () => {
    fc.assert(
      fc.property(
        fc.double({ min: -1, max: 1, noNaN: true }),
        fc.double({ min: -1, max: 1, noNaN: true }),
        fc.double({ min: 0.1, max: 8, noNaN: true }),
        fc.integer({ min: 1, max: 5000 }),
        fc.integer({ min: 1, max: 5000 }),
        (offsetX, offsetY, scale, nw, nh) => {
          const pic = {
            offsetX,
            offsetY,
            scale,
            rotation: 0,
            flipX: false,
            flipY: false,
            naturalWidth: nw,
            naturalHeight: nh,
          };
          const pl = placePicture(box100, pic, DEFAULT_PAGE_SETUP, 188, 263);
          const back = framingForPlacement(box100, pic, DEFAULT_PAGE_SETUP, pl);
          return (
            Math.abs(back.offsetX - offsetX) < 1e-9 &&
            Math.abs(back.offsetY - offsetY) < 1e-9 &&
            Math.abs(back.scale - scale) < 1e-9
          );
        },
      ),
    );
  });
});
