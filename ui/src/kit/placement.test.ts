import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { anchorPopoverAbove, menuPosition, tooltipFontPx, tooltipPosition } from './placement';

describe('tooltipPosition', () => {
  it.each([
    // x, y, W, H -> left, top
    [100, 100, 1440, 900, 114, 118], // ordinary: right of and below the pointer
    [1400, 100, 1440, 900, 1088, 118], // near the right edge: held W - 340 - 12 from it
    [-50, 100, 1440, 900, 8, 118], // left of the window: never under 8
    [100, 840, 1440, 900, 114, 782], // near the bottom: flips above (y - 48 - 10)
    [100, 832, 1440, 900, 114, 850], // y + 68 == H exactly: still below
    [100, 833, 1440, 900, 114, 775], // y + 68 > H: above
    [100, 30, 1440, 60, 114, 8], // tiny window: above, clamped at 8
    [100, 100, 300, 900, 8, 118], // window narrower than the tooltip
  ])('pointer (%d, %d) in %dx%d -> (%d, %d)', (x, y, w, h, left, top) => {
    expect(tooltipPosition(x, y, w, h)).toEqual({ left, top });
  });
});

describe('tooltipFontPx', () => {
  it.each([
    [100, 13],
    [150, 20], // 19.5 rounds up
    [75, 10], // 9.75
    [125, 16], // 16.25
  ])('scale %d -> %d px', (scale, px) => expect(tooltipFontPx(scale)).toBe(px));
});

describe('menuPosition', () => {
  it.each([
    // x, y, w, h, W, H -> left, top
    [100, 100, 200, 300, 1440, 900, 100, 100],
    [1430, 890, 200, 300, 1440, 900, 1232, 592], // bottom-right corner: up and to the left
    [1300, 100, 200, 300, 1440, 900, 1232, 100],
    [4, 3, 200, 300, 1440, 900, 4, 3], // left of / above 8 px: not moved
    [500, 500, 2000, 2000, 1440, 900, 8, 8], // bigger than the window: pinned at 8
  ])('(%d,%d) menu %dx%d in %dx%d -> (%d,%d)', (x, y, w, h, W, H, left, top) => {
    expect(menuPosition(x, y, w, h, W, H)).toEqual({ left, top });
  });

  it('a menu that fits stays wholly 8 px inside the right and bottom edges', () => {
    fc.assert(
      fc.property(
        fc.integer({ min: 8, max: 3000 }),
        fc.integer({ min: 8, max: 3000 }),
        fc.integer({ min: 1, max: 600 }),
        fc.integer({ min: 1, max: 600 }),
        fc.integer({ min: 640, max: 3000 }),
        fc.integer({ min: 640, max: 3000 }),
        (x, y, w, h, W, H) => {
          const p = menuPosition(x, y, w, h, W, H);
          expect(p.left).toBeLessThanOrEqual(x);
          expect(p.top).toBeLessThanOrEqual(y);
          expect(p.left + w).toBeLessThanOrEqual(Math.max(W - 8, w + 8));
          expect(p.top + h).toBeLessThanOrEqual(Math.max(H - 8, h + 8));
          expect(p.left).toBeGreaterThanOrEqual(8);
          expect(p.top).toBeGreaterThanOrEqual(8);
        },
      ),
    );
  });
});

describe('anchorPopoverAbove', () => {
  it.each([
    // button (left, top) or none, width, window W x H -> left, bottom
    [null, 240, 1440, 900, 8, 44], // no button: lower left
    [{ left: 300, top: 860 }, 240, 1440, 900, 300, 46], // ordinary: lower edge 6 px above the button
    [{ left: 1300, top: 860 }, 240, 1440, 900, 1192, 46], // near the right edge: ends 8 px inside
    [{ left: 1192, top: 860 }, 240, 1440, 900, 1192, 46], // exactly at the limit: unchanged
    [{ left: 2, top: 860 }, 240, 1440, 900, 8, 46], // left of 8 px: held at 8
    [{ left: 100, top: 200 }, 240, 200, 900, 8, 706], // window narrower than the popover: 8
    [{ left: 100, top: 950 }, 240, 1440, 900, 100, 8], // button below the window: held 8 px up
  ])('button %o width %d in %dx%d -> (%d, %d)', (button, width, w, h, left, bottom) => {
    expect(anchorPopoverAbove(button, width, w, h)).toEqual({ left, bottom });
  });
});
