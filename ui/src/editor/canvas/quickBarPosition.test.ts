import { describe, expect, it } from 'vitest';
import type { Bounds } from '../../model/geometry/bounds';
import { dragQuickBar, quickBarPanelId, quickBarPosition, type QuickBarShowInput } from './quickBarPosition';

const view = { stageWidth: 1000, stageHeight: 800, pageX: 100, pageY: 50, pageW: 500, pageH: 700 };
const b = (minX: number, minY: number, maxX: number, maxY: number): Bounds => ({ minX, minY, maxX, maxY });

describe('quick bar placement', () => {
  const cases: {
    name: string;
    bounds: Bounds;
    view?: Partial<typeof view>;
    measured?: { width: number; height: number };
    dragged?: { left: number; top: number };
    expected: { left: number; top: number };
  }[] = [
    // below = 50 + 0.5 * 700 + 10; centre = 100 + 0.4 * 500, less half of 360
    { name: 'centred 10 px under the panel', bounds: b(0.2, 0.2, 0.6, 0.5), expected: { left: 120, top: 410 } },
    {
      name: 'the measured size replaces 360 x 36',
      bounds: b(0.2, 0.2, 0.6, 0.5),
      measured: { width: 200, height: 40 },
      expected: { left: 200, top: 410 },
    },
    // below = 753, and 753 + 36 + 4 < 800
    { name: 'just enough room below', bounds: b(0.2, 0.8, 0.6, 0.99), expected: { left: 120, top: 753 } },
    // below = 760, and 760 + 36 + 4 is not under 800: above at 50 + 0.8 * 700 - 40
    { name: 'no room below: above the panel', bounds: b(0.2, 0.8, 0.6, 1), expected: { left: 120, top: 570 } },
    {
      name: 'above the top of the stage it stays 8 px inside',
      bounds: b(0.2, -0.2, 0.6, 1.2),
      expected: { left: 120, top: 8 },
    },
    {
      name: 'near the right edge: 8 px inside (1000 - 360 - 8)',
      bounds: b(0.9, 0.2, 1.3, 0.5),
      view: { pageX: 600 },
      expected: { left: 632, top: 410 },
    },
    { name: 'near the left edge: 8 px inside', bounds: b(-0.3, 0.2, 0, 0.5), expected: { left: 8, top: 410 } },
    {
      name: 'a stage narrower than the bar keeps it at 8',
      bounds: b(0.2, 0.2, 0.6, 0.5),
      view: { stageWidth: 300 },
      expected: { left: 8, top: 410 },
    },
    {
      name: 'a dragged position wins over the panel',
      bounds: b(0.2, 0.2, 0.6, 0.5),
      dragged: { left: 300, top: 30 },
      expected: { left: 300, top: 30 },
    },
    {
      name: 'a dragged position is clamped into the stage as it is now',
      bounds: b(0.2, 0.2, 0.6, 0.5),
      view: { stageWidth: 600, stageHeight: 400 },
      dragged: { left: 900, top: -50 },
      expected: { left: 232, top: 8 },
    },
  ];
  for (const c of cases) {
    it(c.name, () =>
      expect(quickBarPosition(c.bounds, { ...view, ...c.view }, c.measured ?? null, c.dragged ?? null)).toEqual(
        c.expected,
      ),
    );
  }
});

describe('dragging the quick bar by its grip', () => {
  const session = { startClientX: 500, startClientY: 400, startLeft: 100, startTop: 100 };
  const cases: {
    name: string;
    to: [number, number];
    measured?: { width: number; height: number };
    expected: { left: number; top: number };
  }[] = [
    { name: 'follows the pointer', to: [550, 380], expected: { left: 150, top: 80 } },
    { name: 'no move, no change', to: [500, 400], expected: { left: 100, top: 100 } },
    // 1000 - 340 - 8 and 800 - 36 - 8 before the bar has been measured
    { name: 'stops 8 px inside the far edges', to: [5000, 5000], expected: { left: 652, top: 756 } },
    { name: 'stops 8 px inside the near edges', to: [-5000, -5000], expected: { left: 8, top: 8 } },
    {
      name: 'uses the measured size once known',
      to: [5000, 5000],
      measured: { width: 200, height: 40 },
      expected: { left: 792, top: 752 },
    },
  ];
  for (const c of cases) {
    it(c.name, () => expect(dragQuickBar(session, ...c.to, view, c.measured ?? null)).toEqual(c.expected));
  }
});

describe('when the quick bar shows', () => {
  const base: QuickBarShowInput = {
    selectedVisible: ['a'],
    lockedIds: new Set(['l']),
    editingPanelId: null,
    activeTool: 'select',
    gestureRunning: false,
  };
  const cases: [string, Partial<QuickBarShowInput>, string | null][] = [
    ['one unlocked panel with the select tool', {}, 'a'],
    ['nothing selected', { selectedVisible: [] }, null],
    ['two panels', { selectedVisible: ['a', 'b'] }, null],
    ['a locked panel', { selectedVisible: ['l'] }, null],
    ['a panel is being vertex-edited', { editingPanelId: 'b' }, null],
    ['the panel tool', { activeTool: 'panel' }, null],
    ['the knife', { activeTool: 'knife' }, null],
    ['while a gesture runs', { gestureRunning: true }, null],
  ];
  for (const [name, fields, expected] of cases) {
    it(name, () => expect(quickBarPanelId({ ...base, ...fields })).toBe(expected));
  }
});
