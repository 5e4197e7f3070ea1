import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Bubble, PanelClipboard } from '../../model/records';
import type { DocumentState } from '../documentState';
import { group, image, page, panel } from '../../model/testing/fixtures';
import { stateWith, freshClock, runActionCase, type ActionCase } from '../testing/actionCases';
import * as a from './selection';

beforeAll(() => vi.useFakeTimers());
afterAll(() => vi.useRealTimers());

const bubble = (id: string, extra: Partial<Bubble> = {}): Bubble => ({
  ...a.buildBubble({ x: 0.1, y: 0.1, width: 0.1, height: 0.1, writingMode: 'vertical' }, id, 0),
  ...extra,
});

// Panels a, b in group inner, inner and panel c in group outer; d ungrouped; h hidden.
const nested = () =>
  page(
    'p1',
    [
      panel('a', [0.1, 0.1, 0.1, 0.1], { groupId: 'inner' }),
      panel('b', [0.3, 0.1, 0.1, 0.1], { groupId: 'inner' }),
      panel('c', [0.5, 0.1, 0.1, 0.1], { groupId: 'outer' }),
      panel('d', [0.7, 0.1, 0.1, 0.1]),
      panel('h', [0.7, 0.5, 0.1, 0.1], { visible: false }),
    ],
    {
      groups: [group('outer', ['inner', 'c']), group('inner', ['a', 'b'], { parentGroupId: 'outer' })],
      bubbles: [bubble('bub'), bubble('hid', { visible: false })],
    },
  );

const selects =
  (ids: string[], editing: string | null = null) =>
  (after: { selectedIds: string[]; editingPanelId: string | null }) =>
    expect({ selectedIds: after.selectedIds, editingPanelId: after.editingPanelId }).toEqual({
      selectedIds: ids,
      editingPanelId: editing,
    });

describe('selection actions (never recorded)', () => {
  const cases: ActionCase[] = [
    {
      name: 'selectSingle on a nested member selects every leaf of the outermost group',
      state: () => stateWith([nested()], { editingPanelId: 'd' }),
      act: (s) => a.selectSingle(s, 'a'),
      recorded: false,
      check: selects(['a', 'b', 'c']),
    },
    {
      name: 'selectSingle keeps vertex editing of the same item',
      state: () => stateWith([nested()], { editingPanelId: 'd' }),
      act: (s) => a.selectSingle(s, 'd'),
      recorded: false,
      check: selects(['d'], 'd'),
    },
    {
      name: 'selectExact selects just the panel',
      state: () => stateWith([nested()], { selectedIds: ['d'] }),
      act: (s) => a.selectExact(s, 'a'),
      recorded: false,
      check: selects(['a']),
    },
    {
      name: 'selectExact additive removes a selected id',
      state: () => stateWith([nested()], { selectedIds: ['d', 'a'] }),
      act: (s) => a.selectExact(s, 'd', true),
      recorded: false,
      check: selects(['a']),
    },
    {
      name: 'selectExact additive appends',
      state: () => stateWith([nested()], { selectedIds: ['d'] }),
      act: (s) => a.selectExact(s, 'a', true),
      recorded: false,
      check: selects(['d', 'a']),
    },
    {
      name: 'selectGroup selects the leaves',
      state: () => stateWith([nested()]),
      act: (s) => a.selectGroup(s, 'inner'),
      recorded: false,
      check: selects(['a', 'b']),
    },
    {
      name: 'selectGroup additive adds missing leaves after the existing ids',
      state: () => stateWith([nested()], { selectedIds: ['b', 'd'] }),
      act: (s) => a.selectGroup(s, 'outer', true),
      recorded: false,
      check: selects(['b', 'd', 'a', 'c']),
    },
    {
      name: 'selectGroup additive removes a fully selected group',
      state: () => stateWith([nested()], { selectedIds: ['b', 'd', 'a'] }),
      act: (s) => a.selectGroup(s, 'inner', true),
      recorded: false,
      check: selects(['d']),
    },
    {
      name: 'selectGroup of an unknown group',
      state: () => stateWith([nested()], { editingPanelId: 'd' }),
      act: (s) => a.selectGroup(s, 'zz'),
      recorded: false,
    },
    {
      name: 'toggleSelect on a member of a fully selected group removes the whole group',
      state: () => stateWith([nested()], { selectedIds: ['d', 'a', 'b', 'c'] }),
      act: (s) => a.toggleSelect(s, 'b'),
      recorded: false,
      check: selects(['d']),
    },
    {
      name: 'toggleSelect adds the group when part of it is selected',
      state: () => stateWith([nested()], { selectedIds: ['c'] }),
      act: (s) => a.toggleSelect(s, 'a'),
      recorded: false,
      check: selects(['c', 'a', 'b']),
    },
    {
      name: 'setSelection expands each id, in order, without repeats',
      state: () => stateWith([nested()]),
      act: (s) => a.setSelection(s, ['d', 'c', 'a']),
      recorded: false,
      check: selects(['d', 'a', 'b', 'c']),
    },
    {
      name: 'clearSelection',
      state: () => stateWith([nested()], { selectedIds: ['d'], editingPanelId: 'd' }),
      act: a.clearSelection,
      recorded: false,
      check: selects([]),
    },
    {
      name: 'selectAllVisible: visible panels in drawing order, then visible bubbles',
      state: () => stateWith([nested()]),
      act: a.selectAllVisible,
      recorded: false,
      check: selects(['a', 'b', 'c', 'd', 'bub']),
    },
    {
      name: 'selection with a missing active page',
      state: () => stateWith([nested()], { activePageId: 'gone' }),
      act: (s) => a.selectSingle(s, 'a'),
      recorded: false,
    },
  ];
  it.each(cases)('$name', runActionCase);
});

describe('copy, paste, duplicate and delete', () => {
  const two = () =>
    page(
      'p1',
      [
        panel('a', [0.1, 0.1, 0.1, 0.1], { groupId: 'g', locked: true }),
        panel('b', [0.3, 0.1, 0.1, 0.1], { groupId: 'g' }),
        panel('c', [0.5, 0.5, 0.1, 0.1]),
      ],
      {
        groups: [group('g', ['a', 'b'], { locked: true })],
      },
    );
  const copies = (ms: number, d: number, suffix: string) => [
    panel(`panel-${ms}-0`, [0.1, 0.1, 0.1, 0.1], {
      name: `a${suffix}`,
      groupId: `group-${ms}-0`,
      locked: true,
      x: d,
      y: d,
    }),
    panel(`panel-${ms}-1`, [0.3, 0.1, 0.1, 0.1], { name: `b${suffix}`, groupId: `group-${ms}-0`, x: d, y: d }),
  ];
  const cases: ActionCase[] = [
    {
      name: 'copySelected with only bubbles selected leaves the buffer',
      state: () => stateWith([nested()], { selectedIds: ['bub'], clipboard: null }),
      act: a.copySelected,
      recorded: false,
    },
    {
      name: 'copySelected fills the buffer without recording',
      state: () => stateWith([two()], { selectedIds: ['a', 'b'] }),
      act: a.copySelected,
      recorded: false,
      check: (after) => {
        expect(after.clipboard?.panels.map((p) => p.id)).toEqual(['a', 'b']);
        expect(after.clipboard?.groups.map((g) => g.id)).toEqual(['g']);
      },
    },
    {
      name: 'pasteClipboard lands 0.025 from the copied panels, names kept, copies selected',
      state: () => a.copySelected(stateWith([two()], { selectedIds: ['a', 'b'] })),
      act: a.pasteClipboard,
      pages: (b, ms) => {
        const p = b.pages[0];
        return [
          {
            ...p,
            panels: [...p.panels, ...copies(ms, 0.025, '')],
            groups: [
              ...p.groups,
              group(`group-${ms}-0`, [`panel-${ms}-0`, `panel-${ms}-1`], { name: 'g', locked: true }),
            ],
          },
        ];
      },
      recorded: true,
      check: (after, _b, ms) => expect(after.selectedIds).toEqual([`panel-${ms}-0`, `panel-${ms}-1`]),
    },
    {
      name: 'pasteClipboard on a locked page',
      state: () => a.copySelected(stateWith([{ ...two(), locked: true }], { selectedIds: ['c'] })),
      act: a.pasteClipboard,
      recorded: false,
    },
    {
      name: 'pasteClipboard with an empty buffer',
      state: () => stateWith([two()]),
      act: a.pasteClipboard,
      recorded: false,
    },
    {
      name: 'duplicateSelected of a whole group: copies named Copy in a new group, 0.03 away, even on a locked page',
      state: () => stateWith([{ ...two(), locked: true }], { selectedIds: ['a', 'b'] }),
      act: a.duplicateSelected,
      pages: (b, ms) => {
        const p = b.pages[0];
        return [
          {
            ...p,
            panels: [...p.panels, ...copies(ms, 0.03, ' Copy')],
            groups: [
              ...p.groups,
              group(`group-${ms}-0`, [`panel-${ms}-0`, `panel-${ms}-1`], { name: 'g', locked: true }),
            ],
          },
        ];
      },
      recorded: true,
      check: (after, _b, ms) => expect(after.selectedIds).toEqual([`panel-${ms}-0`, `panel-${ms}-1`]),
    },
    {
      name: 'duplicatePanelsAtDelta of part of a group copies ungrouped panels at the offset',
      state: () => stateWith([two()]),
      act: (s) => a.duplicatePanelsAtDelta(s, ['b'], 0.2, -0.1),
      pages: (b, ms) => [
        {
          ...b.pages[0],
          panels: [
            ...b.pages[0].panels,
            panel(`panel-${ms}-0`, [0.3, 0.1, 0.1, 0.1], { name: 'b Copy', x: 0.2, y: -0.1 }),
          ],
        },
      ],
      recorded: true,
    },
    {
      name: 'duplicatePanelsAtDelta without ids',
      state: () => stateWith([two()]),
      act: (s) => a.duplicatePanelsAtDelta(s, [], 0.1, 0.1),
      recorded: false,
    },
    {
      name: 'duplicatePanelsAtDelta of bubbles only',
      state: () => stateWith([nested()]),
      act: (s) => a.duplicatePanelsAtDelta(s, ['bub'], 0.1, 0.1),
      recorded: false,
    },
    {
      name: 'deleteSelected keeps a locked panel and removes the rest',
      state: () =>
        stateWith(
          [
            page('p1', [
              panel('a', [0, 0, 0.1, 0.1], { locked: true }),
              panel('b', [0.2, 0, 0.1, 0.1]),
              panel('c', [0.4, 0, 0.1, 0.1]),
            ]),
          ],
          { selectedIds: ['a', 'b'] },
        ),
      act: a.deleteSelected,
      pages: (b) => [{ ...b.pages[0], panels: [b.pages[0].panels[0], b.pages[0].panels[2]] }],
      recorded: true,
      check: (after) => expect(after.selectedIds).toEqual([]),
    },
    {
      name: 'deleting one of two members dissolves the group into its parent',
      state: () => stateWith([nested()], { selectedIds: ['a'], editingPanelId: 'a' }),
      act: a.deleteSelected,
      pages: (b) => {
        const p = b.pages[0];
        return [
          {
            ...p,
            panels: [{ ...p.panels[1], groupId: 'outer' }, ...p.panels.slice(2)],
            groups: [group('outer', ['c', 'b'])],
          },
        ];
      },
      recorded: true,
      check: (after) => expect(after.editingPanelId).toBeNull(),
    },
    {
      name: 'deleteSelected of bubbles',
      state: () => stateWith([nested()], { selectedIds: ['hid'] }),
      act: a.deleteSelected,
      pages: (b) => [{ ...b.pages[0], bubbles: [b.pages[0].bubbles[0]] }],
      recorded: true,
    },
    {
      name: 'deleteSelected of only locked items',
      state: () => stateWith([two()], { selectedIds: ['a'] }),
      act: a.deleteSelected,
      recorded: false,
    },
    {
      name: 'deleteSelected on a locked page',
      state: () => stateWith([{ ...two(), locked: true }], { selectedIds: ['c'] }),
      act: a.deleteSelected,
      recorded: false,
    },
  ];
  it.each(cases)('$name', runActionCase);

  it('pasting one buffer three times gives three copies at the same place with new ids', () => {
    let s = a.copySelected(stateWith([page('p1', [panel('a', [0.1, 0.1, 0.1, 0.1])])], { selectedIds: ['a'] }));
    for (let i = 0; i < 3; i += 1) {
      freshClock();
      s = a.pasteClipboard(s);
    }
    const pasted = s.pages[0].panels.slice(1);
    expect(new Set(pasted.map((p) => p.id)).size).toBe(3);
    expect(pasted.map((p) => [p.x, p.y])).toEqual([
      [0.025, 0.025],
      [0.025, 0.025],
      [0.025, 0.025],
    ]);
  });
});

/** Changes every array and object inside `value`, in place, as a careless caller might. */
function scribble(value: unknown): void {
  if (Array.isArray(value)) {
    value.forEach(scribble);
    value.push('scribbled');
  } else if (value !== null && typeof value === 'object') {
    Object.values(value).forEach(scribble);
    (value as Record<string, unknown>).scribbled = true;
  }
}

describe('copies share no records with their source', () => {
  const source = () =>
    page(
      'p1',
      [
        panel('a', [0.1, 0.1, 0.1, 0.1], {
          groupId: 'g',
          image: image(),
          popoutOverlay: { ...image({ src: 'data:image/png;base64,BBBB' }), enabled: false },
          popoutBrushStrokes: [{ id: 's1', points: [0.1, 0.2, 0.3, 0.4], radiusNorm: 0.02 }],
        }),
        panel('b', [0.3, 0.1, 0.1, 0.1], { groupId: 'g' }),
      ],
      { groups: [group('g', ['a', 'b'])] },
    );
  const copied = () => a.copySelected(stateWith([source()], { selectedIds: ['a', 'b'] }));
  const pastedPart = (s: DocumentState): PanelClipboard => ({
    panels: s.pages[0].panels.slice(2),
    groups: s.pages[0].groups.slice(1),
  });
  const sourcePart = (s: DocumentState): PanelClipboard => ({
    panels: s.pages[0].panels.slice(0, 2),
    groups: s.pages[0].groups.slice(0, 1),
  });

  it.each<[string, () => DocumentState, (s: DocumentState) => unknown, (s: DocumentState) => unknown]>([
    ['the buffer, changed after copying, leaves the page', copied, (s) => s.clipboard, sourcePart],
    [
      'the buffer, changed after pasting, leaves the pasted copies',
      () => a.pasteClipboard(copied()),
      (s) => s.clipboard,
      pastedPart,
    ],
    [
      'pasted copies, changed, leave the buffer for the next paste',
      () => a.pasteClipboard(copied()),
      pastedPart,
      (s) => s.clipboard,
    ],
    [
      'duplicates, changed, leave their source panels',
      () => a.duplicateSelected(stateWith([source()], { selectedIds: ['a', 'b'] })),
      pastedPart,
      sourcePart,
    ],
  ])('%s', (_name, make, changed, untouched) => {
    const state = make();
    const before = structuredClone(untouched(state));
    expect(JSON.stringify(changed(state))).toContain('data:image/png;base64,AAAA'); // the copy holds the picture
    scribble(changed(state));
    expect(untouched(state)).toEqual(before);
  });
});

describe('bubble records', () => {
  const withBubbles = (...bubbles: Bubble[]) => [page('p1', [], { bubbles })];
  const cases: ActionCase[] = [
    {
      name: 'addBubble builds the defaults, selects it and returns to the select tool',
      state: () => stateWith(withBubbles(bubble('x')), { activeTool: 'bubble' }),
      act: (s) =>
        a.addBubble(s, { x: 0.2, y: 0.3, width: 0.01, height: 0.2, writingMode: 'horizontal', text: 'Hi' }).state,
      pages: (b, ms) => [
        {
          ...b.pages[0],
          bubbles: [
            b.pages[0].bubbles[0],
            {
              id: `bubble-${ms}`,
              type: 'bubble',
              name: 'Bubble 2',
              text: 'Hi',
              style: 'ellipse',
              writingMode: 'horizontal',
              x: 0.2,
              y: 0.3,
              width: 0.06,
              height: 0.2,
              tailX: expect.closeTo(0.218, 12) as unknown as number,
              tailY: expect.closeTo(0.56, 12) as unknown as number,
              showTail: true,
              fontSize: 16,
              strokeWidth: 2,
              strokeColor: '#18181b',
              fillColor: '#ffffff',
              textColor: '#18181b',
              groupId: null,
              visible: true,
            },
          ],
        },
      ],
      recorded: true,
      check: (after, _b, ms) => expect(after).toMatchObject({ selectedIds: [`bubble-${ms}`], activeTool: 'select' }),
    },
    {
      name: 'updateBubble merges the patch, even on a locked page',
      state: () => stateWith([page('p1', [], { bubbles: [bubble('x')], locked: true })]),
      act: (s) => a.updateBubble(s, 'x', { text: 'Boom', style: 'burst' }),
      pages: (b) => [{ ...b.pages[0], bubbles: [{ ...b.pages[0].bubbles[0], text: 'Boom', style: 'burst' }] }],
      recorded: true,
    },
    {
      name: 'updateBubble of a missing bubble',
      state: () => stateWith(withBubbles(bubble('x'))),
      act: (s) => a.updateBubble(s, 'y', { text: 'a' }),
      recorded: false,
    },
    {
      name: 'moveBubblesDelta moves the box and the tail',
      state: () => stateWith(withBubbles(bubble('x'), bubble('y'))),
      act: (s) => a.moveBubblesDelta(s, ['y'], 0.5, 0.25),
      pages: (b) => {
        const y = b.pages[0].bubbles[1];
        return [
          {
            ...b.pages[0],
            bubbles: [
              b.pages[0].bubbles[0],
              { ...y, x: y.x + 0.5, y: y.y + 0.25, tailX: y.tailX + 0.5, tailY: y.tailY + 0.25 },
            ],
          },
        ];
      },
      recorded: true,
    },
    {
      name: 'moveBubblesDelta by (0, 0)',
      state: () => stateWith(withBubbles(bubble('x'))),
      act: (s) => a.moveBubblesDelta(s, ['x'], 0, 0),
      recorded: false,
    },
    {
      name: 'updateBubbleTail',
      state: () => stateWith(withBubbles(bubble('x'))),
      act: (s) => a.updateBubbleTail(s, 'x', 0.9, 0.8),
      pages: (b) => [{ ...b.pages[0], bubbles: [{ ...b.pages[0].bubbles[0], tailX: 0.9, tailY: 0.8 }] }],
      recorded: true,
    },
    {
      name: 'toggleBubbleVisibility hides it and drops it from the selection',
      state: () => stateWith(withBubbles(bubble('x')), { selectedIds: ['x', 'p'] }),
      act: (s) => a.toggleBubbleVisibility(s, 'x'),
      pages: (b) => [{ ...b.pages[0], bubbles: [{ ...b.pages[0].bubbles[0], visible: false }] }],
      recorded: true,
      check: (after) => expect(after.selectedIds).toEqual(['p']),
    },
  ];
  it.each(cases)('$name', runActionCase);

  it('addBubble answers the new id, or null without an active page', () => {
    const s = stateWith(withBubbles(), { activePageId: 'gone' });
    expect(a.addBubble(s, { x: 0, y: 0, width: 0.1, height: 0.1, writingMode: 'vertical' })).toEqual({
      state: s,
      id: null,
    });
  });
});
