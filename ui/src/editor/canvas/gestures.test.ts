import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import type { Panel } from '../../model/records';
import { panel as boxPanel } from '../../model/testing/fixtures';
import type { PageSetup } from '../../model/units';
import {
  dragCommit,
  dragDelta,
  dragStarted,
  dragTargets,
  knifeAngleDeg,
  knifeEnd,
  knifePreview,
  marqueeOutcome,
  panelBoxLargeEnough,
  panelPressAction,
  routePress,
  routeWheel,
  type Modifiers,
  type PressInput,
} from './gestures';
import { computeView } from './viewGeometry';

const page: PageSetup = {
  preset: 'b5',
  unit: 'mm',
  widthMm: 182,
  heightMm: 257,
  bleedMm: 3,
  safeMarginMm: 12,
  dpi: 300,
};
const none: Modifiers = { shift: false, ctrl: false, meta: false, alt: false };

const panel = (id: string, x: number, y: number, w: number, h: number, extra: Partial<Panel> = {}): Panel =>
  boxPanel(id, [x, y, w, h], extra);

describe('routePress', () => {
  const base: PressInput = {
    button: 0,
    spaceHeld: false,
    panning: false,
    tool: 'select',
    target: 'empty',
    pageLocked: false,
    brushTarget: false,
  };
  it.each([
    [{}, 'marquee'],
    [{ button: 1 }, 'pan'],
    [{ button: 1, tool: 'knife', target: 'panel' }, 'pan'],
    [{ spaceHeld: true, target: 'panel' }, 'pan'], // Space pans even over a panel
    [{ panning: true }, 'none'],
    [{ button: 2 }, 'none'],
    [{ target: 'handle', tool: 'knife' }, 'handle'],
    [{ tool: 'knife', target: 'panel' }, 'knife'], // the knife starts over panels too
    [{ tool: 'knife', pageLocked: true }, 'none'],
    [{ brushTarget: true, target: 'panel' }, 'brush'],
    [{ target: 'panel' }, 'panel'],
    [{ tool: 'panel', target: 'panel' }, 'none'], // the panel tool ignores existing panels
    [{ tool: 'panel' }, 'panel-box'],
    [{ tool: 'panel', pageLocked: true }, 'none'],
    [{ tool: 'bubble' }, 'none'],
  ] as const)('%o -> %s', (patch, want) => {
    expect(routePress({ ...base, ...(patch as Partial<PressInput>) })).toBe(want);
  });

  it.each([
    [false, none, 'select'],
    [true, none, 'keep'],
    [true, { ...none, shift: true }, 'toggle'],
    [false, { ...none, ctrl: true }, 'toggle'],
    [false, { ...none, meta: true }, 'toggle'],
    [false, { ...none, alt: true }, 'select'],
  ] as const)('press on a panel, selected=%s', (sel, m, want) => expect(panelPressAction(sel, m)).toBe(want));
});

describe('marqueeOutcome', () => {
  const view = computeView(1000, 800, page, 1, 0, 0);
  const sx = (nx: number) => view.pageX + nx * view.pageW;
  const sy = (ny: number) => view.pageY + ny * view.pageH;
  const a = panel('a', 0.1, 0.1, 0.2, 0.2);
  const b = panel('b', 0.5, 0.5, 0.2, 0.2);
  const locked = panel('l', 0.1, 0.5, 0.1, 0.1, { locked: true });

  it.each([
    ['a click clears', { x1: 10, y1: 10, x2: 12, y2: 12 }, none, { kind: 'clear' }],
    [
      'a click with Shift leaves the selection',
      { x1: 10, y1: 10, x2: 13, y2: 12 },
      { ...none, shift: true },
      { kind: 'nothing' },
    ],
    [
      'a box over a and the locked one selects both',
      { x1: sx(0.05), y1: sy(0.05), x2: sx(0.25), y2: sy(0.55) },
      none,
      { kind: 'select', ids: ['a', 'l'] },
    ],
    [
      'a box dragged up and left works the same',
      { x1: sx(0.25), y1: sy(0.55), x2: sx(0.05), y2: sy(0.05) },
      none,
      { kind: 'select', ids: ['a', 'l'] },
    ],
    [
      'a box that only touches b selects it',
      { x1: sx(0.7), y1: sy(0.7), x2: sx(0.9), y2: sy(0.9) },
      none,
      { kind: 'select', ids: ['b'] },
    ],
    [
      'an empty box selects nothing',
      { x1: sx(0.8), y1: sy(0.05), x2: sx(0.9), y2: sy(0.2) },
      none,
      { kind: 'select', ids: [] },
    ],
    [
      'Ctrl adds hits after the current selection',
      { x1: sx(0.45), y1: sy(0.45), x2: sx(0.75), y2: sy(0.75) },
      { ...none, ctrl: true },
      { kind: 'select', ids: ['a', 'b'] },
    ],
  ] as const)('%s', (_n, d, m, want) => {
    // The view rounds: a touching edge is exact only in page units, so nudge the test box onto it.
    expect(marqueeOutcome(d, m, view, [a, b, locked], ['a'])).toEqual(want);
  });
});

describe('panel box', () => {
  it.each([
    [0.1, 0.1, 0.125, 0.3, false], // exactly 0.025 wide
    [0.1, 0.1, 0.1251, 0.1251, true],
    [0.3, 0.3, 0.1, 0.1, true], // dragged up and left
    [0.1, 0.1, 0.5, 0.11, false],
  ])('(%d, %d) to (%d, %d) -> %s', (x1, y1, x2, y2, want) => expect(panelBoxLargeEnough(x1, y1, x2, y2)).toBe(want));
});

describe('knife', () => {
  it('leaves a line of 4 px or less alone even with Shift', () => {
    expect(knifeEnd({ x: 0, y: 0 }, { x: 3, y: 1 }, true)).toEqual({ x: 3, y: 1 });
    expect(knifeEnd({ x: 0, y: 0 }, { x: 37, y: 12 }, false)).toEqual({ x: 37, y: 12 });
  });

  it('with Shift puts a longer line on a 15-degree ray at the same length', () => {
    fc.assert(
      fc.property(
        fc.double({ min: -400, max: 400, noNaN: true }),
        fc.double({ min: -400, max: 400, noNaN: true }),
        (x, y) => {
          fc.pre(Math.hypot(x, y) > 4.01);
          const e = knifeEnd({ x: 10, y: 20 }, { x: 10 + x, y: 20 + y }, true);
          const deg = (Math.atan2(e.y - 20, e.x - 10) * 180) / Math.PI;
          expect(Math.abs(deg / 15 - Math.round(deg / 15))).toBeLessThan(1e-9);
          expect(Math.hypot(e.x - 10, e.y - 20)).toBeCloseTo(Math.hypot(x, y), 9);
        },
      ),
    );
  });

  it.each([
    [{ x: 1, y: 0 }, 0],
    [{ x: 1, y: 1 }, 45],
    [{ x: -1, y: -0.0000001 }, -180],
    [{ x: 0, y: -1 }, -90],
  ])('angle to %o is %d', (end, deg) => expect(knifeAngleDeg({ x: 0, y: 0 }, end)).toBe(deg));

  const view = { pageW: 376, fullWmm: 188, stageWidth: 1000, stageHeight: 800 };
  it('draws nothing under 2 px, a label from 6 px, gutter lines when half the gutter exceeds 0.5 px', () => {
    expect(knifePreview({ x: 0, y: 0 }, { x: 1, y: 1 }, 4, view).show).toBe(false);
    const short = knifePreview({ x: 100, y: 100 }, { x: 104, y: 100 }, 4, view);
    expect(short.show).toBe(true);
    expect(short.label).toBeNull();
    const p = knifePreview({ x: 100, y: 100 }, { x: 200, y: 100 }, 4, view);
    expect(p.label).toEqual({ left: 212, top: 112, text: '0° · 4mm' });
    expect(p.gutterLines).toEqual([
      [100, 104, 200, 104],
      [100, 96, 200, 96],
    ]); // 4 mm at 2 px/mm: 4 px each side of the cut
    expect(knifePreview({ x: 100, y: 100 }, { x: 200, y: 100 }, 0.4, view).gutterLines).toBeNull();
    expect(knifePreview({ x: 100, y: 100 }, { x: 990, y: 790 }, 2.5, view).label).toEqual({
      left: 890,
      top: 772,
      text: '38° · 2.5mm',
    });
  });
});

describe('panel drag', () => {
  it.each([
    [2, 2, false],
    [3, 0, true],
    [-2.9, 2.9, false],
    [0, -3, true],
  ])('moved (%d, %d) px -> started %s', (dx, dy, want) => expect(dragStarted(dx, dy)).toBe(want));

  it.each([
    ['a', ['a', 'b'], { ids: ['a', 'b'], selectLeader: false }],
    ['c', ['a', 'b'], { ids: ['c'], selectLeader: true }],
  ] as const)('dragging %s with selection %o', (leader, sel, want) => expect(dragTargets(leader, sel)).toEqual(want));

  it.each([
    [0.0006, 0.0007, true, { kind: 'nothing' }], // length 0.00092: too short to duplicate
    [0.001, 0.0005, true, { kind: 'duplicate', dx: 0.001, dy: 0.0005 }],
    [0, 0, false, { kind: 'move', dx: 0, dy: 0 }],
  ] as const)('commit of (%d, %d), alt=%s', (dx, dy, alt, want) => expect(dragCommit(dx, dy, alt)).toEqual(want));

  const view = computeView(1000, 800, page, 1, 0, 0);
  const a = panel('a', 0.1, 0.1, 0.2, 0.2);
  const b = panel('b', 0.4, 0.1, 0.2, 0.2);

  it('without smart snap the delta is the displacement over the page size, with no guides', () => {
    const d = dragDelta(50, 20, view, [a], [a, b], false, false, page, 4);
    expect(d).toEqual({ dx: 50 / view.pageW, dy: 20 / view.pageH, guides: [] });
  });

  it('snaps the moving box to the page centre line', () => {
    // a's centre at 0.2; move it to just short of 0.5.
    const d = dragDelta(0.297 * view.pageW, 0, view, [a], [a], false, true, page, 4);
    expect(d.dx).toBeCloseTo(0.3, 9);
    expect(d.guides[0]).toEqual({ orientation: 'vertical', pos: 0.5, color: '#f59e0b' });
  });

  it('snaps to another panel edge but never to the moving panels themselves', () => {
    // a's right edge (0.3) moves next to b's left edge (0.4): lands on it.
    const d = dragDelta(0.095 * view.pageW, 0.3 * view.pageH, view, [a], [a, b], false, true, page, 4);
    expect(d.dx).toBeCloseTo(0.1, 9);
    // With only itself around there is nothing of a's to snap to at a tiny offset.
    const self = dragDelta(0.004 * view.pageW, 0.33 * view.pageH, view, [a], [a], false, true, page, 0);
    expect(self.guides.filter((g) => g.color === '#22d3ee')).toEqual([]);
  });

  it('an Alt drag can snap the copy to the panel it copies', () => {
    const d = dragDelta(0.205 * view.pageW, 0.5 * view.pageH, view, [a], [a, b], true, true, page, 0);
    // a's left edge 0.1 + 0.205 = 0.305 sits 0.005 from a's own right edge at 0.3.
    expect(d.dx).toBeCloseTo(0.2, 9);
    expect(d.guides[0].orientation).toBe('vertical');
    expect(d.guides[0].pos).toBeCloseTo(0.3, 9);
  });
});

describe('routeWheel', () => {
  it.each([
    [{ id: 'p', hasImage: true, locked: false }, false, { kind: 'image', panelId: 'p' }],
    [{ id: 'p', hasImage: true, locked: false }, true, { kind: 'zoom' }],
    [{ id: 'p', hasImage: true, locked: true }, false, { kind: 'none' }],
    [{ id: 'p', hasImage: false, locked: false }, false, { kind: 'none' }],
    [{ id: 'p', hasImage: true, locked: true }, true, { kind: 'zoom' }],
    [null, true, { kind: 'zoom' }],
    [null, false, { kind: 'none' }],
  ] as const)('%o ctrl=%s', (top, ctrl, want) => expect(routeWheel(top, ctrl)).toEqual(want));
});
