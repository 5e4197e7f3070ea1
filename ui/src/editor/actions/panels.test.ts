import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { rectPoints } from '../../model/geometry/bounds';
import { DEFAULT_PANEL_STYLE } from '../../model/records';
import { builtInStencils } from '../stencils/builtIn';
import { bubble as bubbleOf, group, page, panel } from '../../model/testing/fixtures';
import { stateWith, runActionCase, type ActionCase } from '../testing/actionCases';
import * as a from './panels';

beforeAll(() => vi.useFakeTimers());
afterAll(() => vi.useRealTimers());

const A = () => panel('A', [0.1, 0.1, 0.2, 0.2]);
const B = () => panel('B', [0.5, 0.1, 0.2, 0.2]);
const L = () => panel('L', [0.1, 0.5, 0.2, 0.2], { locked: true });
const near = (values: number[]) => values.map((v) => expect.closeTo(v, 12) as unknown as number);
const withPanels = (...panels: ReturnType<typeof A>[]) => [page('p1', panels)];
const bubble = () => bubbleOf('bub', { name: 'Bubble 1', x: 0.1, y: 0.1, tailX: 0.13, tailY: 0.26, groupId: 'g' });

describe('creating panels and their geometry', () => {
  const cases: ActionCase[] = [
    {
      name: 'addPanel names by count, selects it and returns to the select tool',
      state: () =>
        stateWith([page('p1', [A(), panel('Cover', [0, 0, 1, 1]), B()])], {
          activeTool: 'panel',
          editingPanelId: 'A',
        }),
      act: (s) => a.addPanel(s, [0, 0, 0.1, 0, 0.1, 0.1]),
      pages: (b, ms) => [
        {
          ...b.pages[0],
          panels: [
            ...b.pages[0].panels,
            {
              id: `panel-${ms}`,
              type: 'panel',
              name: 'Zorv 4',
              points: [0, 0, 0.1, 0, 0.1, 0.1],
              x: 0,
              y: 0,
              rotation: 0,
              ...DEFAULT_PANEL_STYLE,
              groupId: null,
            },
          ],
        },
      ],
      recorded: true,
      check: (after, _b, ms) =>
        expect(after).toMatchObject({ selectedIds: [`panel-${ms}`], activeTool: 'select', editingPanelId: null }),
    },
    {
      name: 'addPanel on a locked page',
      state: () => stateWith([page('p1', [], { locked: true })]),
      act: (s) => a.addPanel(s, rectPoints(0, 0, 0.1, 0.1)),
      recorded: false,
    },
    {
      name: 'resizePanelGeometry replaces points and translation',
      state: () => stateWith(withPanels(A())),
      act: (s) => a.resizePanelGeometry(s, 'A', [0, 0, 1, 0, 1, 1], 0.1, 0.2),
      pages: () => withPanels({ ...A(), points: [0, 0, 1, 0, 1, 1], x: 0.1, y: 0.2 }),
      recorded: true,
    },
    {
      name: 'resizePanelGeometry on a locked panel',
      state: () => stateWith(withPanels(L())),
      act: (s) => a.resizePanelGeometry(s, 'L', [0, 0, 1, 0, 1, 1], 0, 0),
      recorded: false,
    },
    {
      name: 'resizePanelGeometry on a missing panel',
      state: () => stateWith(withPanels(A())),
      act: (s) => a.resizePanelGeometry(s, 'Z', [0, 0, 1, 0, 1, 1], 0, 0),
      recorded: false,
    },
    {
      name: 'updatePanelPoints on a panel locked through its group',
      state: () =>
        stateWith([
          page(
            'p1',
            [
              { ...A(), groupId: 'g' },
              { ...B(), groupId: 'g' },
            ],
            { groups: [group('g', ['A', 'B'], { locked: true })] },
          ),
        ]),
      act: (s) => a.updatePanelPoints(s, 'A', [0, 0, 1, 0, 1, 1]),
      recorded: false,
    },
    {
      name: 'updatePanelPoints',
      state: () => stateWith(withPanels(A(), B())),
      act: (s) => a.updatePanelPoints(s, 'B', [0, 0, 1, 0, 1, 1]),
      pages: () => withPanels(A(), { ...B(), points: [0, 0, 1, 0, 1, 1] }),
      recorded: true,
    },
    {
      name: 'movePanelsDelta moves only the unlocked panels',
      state: () => stateWith(withPanels(A(), L())),
      act: (s) => a.movePanelsDelta(s, ['A', 'L'], 0.05, -0.01),
      pages: () => withPanels({ ...A(), x: 0.05, y: -0.01 }, L()),
      recorded: true,
    },
    {
      name: 'movePanelsDelta by (0, 0)',
      state: () => stateWith(withPanels(A())),
      act: (s) => a.movePanelsDelta(s, ['A'], 0, 0),
      recorded: false,
    },
    {
      name: 'movePanelsDelta of only locked panels',
      state: () => stateWith(withPanels(L())),
      act: (s) => a.movePanelsDelta(s, ['L'], 0.1, 0),
      recorded: false,
    },
    {
      name: 'movePanelsDelta on a locked page',
      state: () => stateWith([page('p1', [A()], { locked: true })]),
      act: (s) => a.movePanelsDelta(s, ['A'], 0.1, 0),
      recorded: false,
    },
    {
      name: 'movePanelsDelta with no ids',
      state: () => stateWith(withPanels(A())),
      act: (s) => a.movePanelsDelta(s, [], 0.1, 0),
      recorded: false,
    },
  ];
  it.each(cases)('$name', runActionCase);
});

describe('rotation, scale and style of the selection', () => {
  const sel = (ids: string[]) => ({ selectedIds: ids });
  const rotated = (rotation: number) => [page('p1', [{ ...A(), rotation }, L()])];
  const cases: ActionCase[] = [
    ...[
      [225, -135],
      [180, -180],
      [12.34, 12.3],
      [-180, -180],
    ].map(([given, stored]): ActionCase => ({
      name: `updateSelectedPanelsTransform with ${given} stores ${stored}, locked panels skipped`,
      state: () => stateWith(withPanels(A(), L()), sel(['A', 'L'])),
      act: (s) => a.updateSelectedPanelsTransform(s, { rotation: given }),
      pages: () => rotated(stored),
      recorded: true,
    })),
    {
      name: 'updateSelectedPanelsTransform without a rotation',
      state: () => stateWith(withPanels(A()), sel(['A'])),
      act: (s) => a.updateSelectedPanelsTransform(s, {}),
      recorded: false,
    },
    {
      name: 'updateSelectedPanelsTransform to the current angle',
      state: () => stateWith(rotated(30), sel(['A'])),
      act: (s) => a.updateSelectedPanelsTransform(s, { rotation: 390 }),
      recorded: false,
    },
    {
      name: 'updateSelectedPanelsTransform without a selection',
      state: () => stateWith(withPanels(A())),
      act: (s) => a.updateSelectedPanelsTransform(s, { rotation: 10 }),
      recorded: false,
    },
    {
      name: 'rotateSelectedPanelsDelta wraps the sum',
      state: () => stateWith(rotated(100), sel(['A'])),
      act: (s) => a.rotateSelectedPanelsDelta(s, 90),
      pages: () => rotated(-170),
      recorded: true,
    },
    {
      name: 'rotateSelectedPanelsDelta by 0',
      state: () => stateWith(withPanels(A()), sel(['A'])),
      act: (s) => a.rotateSelectedPanelsDelta(s, 0),
      recorded: false,
    },
    {
      name: 'rotateSelectedBy -90',
      state: () => stateWith(withPanels(A(), L()), sel(['A'])),
      act: (s) => a.rotateSelectedBy(s, -90),
      pages: () => rotated(-90),
      recorded: true,
    },
    {
      name: 'resetSelectedRotation',
      state: () => stateWith(rotated(45), sel(['A'])),
      act: a.resetSelectedRotation,
      pages: () => rotated(0),
      recorded: true,
    },
    {
      name: 'resetSelectedRotation of unrotated panels',
      state: () => stateWith(withPanels(A()), sel(['A'])),
      act: a.resetSelectedRotation,
      recorded: false,
    },
    {
      name: 'scaleSelectedPanels by 0.5 skips a panel that would get too small',
      state: () =>
        stateWith(
          withPanels(panel('big', [0.2, 0.2, 0.2, 0.2], { x: 0.3 }), panel('thin', [0.6, 0.2, 0.03, 0.3])),
          sel(['big', 'thin']),
        ),
      act: (s) => a.scaleSelectedPanels(s, 0.5),
      pages: () =>
        withPanels(
          panel('big', [0.25, 0.25, 0.1, 0.1], { x: 0.3, points: near(rectPoints(0.25, 0.25, 0.1, 0.1)) }),
          panel('thin', [0.6, 0.2, 0.03, 0.3]),
        ),
      recorded: true,
    },
    {
      name: 'scaleSelectedPanels by 0',
      state: () => stateWith(withPanels(A()), sel(['A'])),
      act: (s) => a.scaleSelectedPanels(s, 0),
      recorded: false,
    },
    {
      name: 'scaleSelectedPanels by NaN',
      state: () => stateWith(withPanels(A()), sel(['A'])),
      act: (s) => a.scaleSelectedPanels(s, NaN),
      recorded: false,
    },
    {
      name: 'scaleSelectedPanels by 1',
      state: () => stateWith(withPanels(A()), sel(['A'])),
      act: (s) => a.scaleSelectedPanels(s, 1),
      recorded: false,
    },
    {
      name: 'updateSelectedPanelsStyle merges only style fields into unlocked panels',
      state: () => stateWith(withPanels(A(), L()), sel(['A', 'L'])),
      act: (s) => a.updateSelectedPanelsStyle(s, { strokeWidth: 0, fillColor: '#000000', name: 'x' } as never),
      pages: () => withPanels({ ...A(), strokeWidth: 0, fillColor: '#000000' }, L()),
      recorded: true,
    },
    {
      name: 'updateSelectedPanelsStyle with the current values',
      state: () => stateWith(withPanels(A()), sel(['A'])),
      act: (s) => a.updateSelectedPanelsStyle(s, { strokeWidth: 2.5 }),
      recorded: false,
    },
    {
      name: 'setPanelMemo works on a locked panel',
      state: () => stateWith(withPanels(L())),
      act: (s) => a.setPanelMemo(s, 'L', 'fix later'),
      pages: () => withPanels({ ...L(), memo: 'fix later' }),
      recorded: true,
    },
    {
      name: 'setPanelMemo with the empty text and no memo',
      state: () => stateWith(withPanels(A())),
      act: (s) => a.setPanelMemo(s, 'A', ''),
      recorded: false,
    },
  ];
  it.each(cases)('$name', runActionCase);
});

describe('uniform gutter', () => {
  const g = 4 / 188; // 4 mm across the default page's full width
  const box = (id: string, left: number, extra = {}) => panel(id, [left, 0.1, 0.1, 0.2], extra);
  const cases: ActionCase[] = [
    {
      name: 'horizontal: left edges 0.1, 0.5, 0.3 are spaced in the order 0.1, 0.3, 0.5',
      state: () => stateWith(withPanels(box('a', 0.1), box('b', 0.5), box('c', 0.3)), { selectedIds: ['a', 'b', 'c'] }),
      act: (s) => a.applyUniformGutter(s, 'horizontal', 4),
      pages: () =>
        withPanels(
          box('a', 0.1),
          { ...box('b', 0.5), x: expect.closeTo(0.2 + g + 0.1 + g - 0.5, 9) as unknown as number },
          { ...box('c', 0.3), x: expect.closeTo(0.2 + g - 0.3, 9) as unknown as number },
        ),
      recorded: true,
    },
    {
      name: 'vertical spacing moves only y',
      state: () =>
        stateWith(withPanels(panel('a', [0.1, 0.1, 0.3, 0.2]), panel('b', [0.5, 0.5, 0.3, 0.2])), {
          selectedIds: ['a', 'b'],
        }),
      act: (s) => a.applyUniformGutter(s, 'vertical', 10),
      pages: () =>
        withPanels(panel('a', [0.1, 0.1, 0.3, 0.2]), {
          ...panel('b', [0.5, 0.5, 0.3, 0.2]),
          y: expect.closeTo(0.3 + 10 / 263 - 0.5, 9) as unknown as number,
        }),
      recorded: true,
    },
    {
      name: 'panels already in place',
      state: () => stateWith(withPanels(box('a', 0.1), box('b', 0.2 + g)), { selectedIds: ['a', 'b'] }),
      act: (s) => a.applyUniformGutter(s, 'horizontal', 4),
      recorded: false,
    },
    {
      name: 'hidden and locked panels are left out (fewer than two remain)',
      state: () =>
        stateWith(withPanels(box('a', 0.1), box('h', 0.5, { visible: false }), box('l', 0.7, { locked: true })), {
          selectedIds: ['a', 'h', 'l'],
        }),
      act: (s) => a.applyUniformGutter(s, 'horizontal', 4),
      recorded: false,
    },
    {
      name: 'on a locked page',
      state: () =>
        stateWith([page('p1', [box('a', 0.1), box('b', 0.5)], { locked: true })], { selectedIds: ['a', 'b'] }),
      act: (s) => a.applyUniformGutter(s, 'horizontal', 4),
      recorded: false,
    },
  ];
  it.each(cases)('$name', runActionCase);
});

describe('stencils and drawing order', () => {
  const full = builtInStencils[0];
  const cases: ActionCase[] = [
    {
      name: 'applyStencil as a new page on a locked page appends a page after the last',
      state: () => stateWith([page('p1', [A()], { locked: true, dpi: 600 }), page('p2')], { selectedIds: ['A'] }),
      act: (s) => a.applyStencil(s, full, 4, 'newPage'),
      pages: (b, ms) => [
        ...b.pages,
        page(`page-${ms}`, [expect.objectContaining({ id: `panel-${ms}-0`, name: 'Zorv 1' }) as never], {
          name: 'Page 3',
          dpi: 600,
        }),
      ],
      recorded: true,
      check: (after, _b, ms) => expect(after).toMatchObject({ activePageId: `page-${ms}`, selectedIds: [] }),
    },
    {
      name: 'applyStencil replacing on a locked page',
      state: () => stateWith([page('p1', [A()], { locked: true })]),
      act: (s) => a.applyStencil(s, full, 4, 'replace'),
      recorded: false,
    },
    {
      name: 'applyStencil replacing removes every group and keeps the bubbles',
      state: () =>
        stateWith(
          [page('p1', [{ ...A(), groupId: 'g' }], { bubbles: [bubble()], groups: [group('g', ['A', 'bub'])] })],
          {
            selectedIds: ['A'],
            editingPanelId: 'A',
          },
        ),
      act: (s) => a.applyStencil(s, builtInStencils[4], 4, 'replace'),
      pages: (b, ms) => [
        {
          ...b.pages[0],
          groups: [],
          panels: [0, 1, 2, 3].map((i) => expect.objectContaining({ id: `panel-${ms}-${i}`, groupId: null }) as never),
        },
      ],
      recorded: true,
      check: (after) => expect(after).toMatchObject({ selectedIds: [], editingPanelId: null }),
    },
    {
      name: 'bringSelectedToFront keeps the order within both sets',
      state: () => stateWith(withPanels(A(), B(), L()), { selectedIds: ['A', 'B'] }),
      act: a.bringSelectedToFront,
      pages: () => withPanels(L(), A(), B()),
      recorded: true,
    },
    {
      name: 'bringSelectedToFront of the top panel alone',
      state: () => stateWith(withPanels(A(), B()), { selectedIds: ['B'] }),
      act: a.bringSelectedToFront,
      recorded: false,
    },
    {
      name: 'sendSelectedToBack works on a locked page',
      state: () => stateWith([page('p1', [A(), B(), L()], { locked: true })], { selectedIds: ['L'] }),
      act: a.sendSelectedToBack,
      pages: (b) => [{ ...b.pages[0], panels: [L(), A(), B()] }],
      recorded: true,
    },
    {
      name: 'sendSelectedToBack without a selection',
      state: () => stateWith(withPanels(A(), B())),
      act: a.sendSelectedToBack,
      recorded: false,
    },
  ];
  it.each(cases)('$name', runActionCase);
});
