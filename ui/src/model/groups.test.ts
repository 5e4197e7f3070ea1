import { describe, expect, it } from 'vitest';
import { deepFreeze } from './freeze';
import {
  cleanUpGroups,
  copySelection,
  expandSelection,
  groupLeafIds,
  isGroupLocked,
  isHiddenByGroup,
  isItemLocked,
  isItemVisible,
  nextGroupName,
  reidentifyCopy,
  topLevelGroupOf,
} from './groups';
import type { Page } from './records';
import { bubble, group, page, panel } from './testing/fixtures';

// Panel p1 in group B, B inside group A with p2; p3 ungrouped; bubble u1 in A.
const nested = (): Page =>
  deepFreeze(
    page('pg', {
      panels: [
        panel('p1', { groupId: 'B' }),
        panel('p2', { groupId: 'A' }),
        panel('p3'),
        panel('p4', { groupId: 'B' }),
      ],
      bubbles: [bubble('u1', { groupId: 'A' })],
      groups: [group('A', ['B', 'p2', 'u1']), group('B', ['p1', 'p4'], { parentGroupId: 'A' })],
    }),
  );

// Groups X and Y naming each other as parent.
const cyclic = (): Page =>
  deepFreeze(
    page('pg', {
      panels: [panel('p1', { groupId: 'X' })],
      groups: [
        group('X', ['p1', 'Y'], { parentGroupId: 'Y', locked: true }),
        group('Y', ['X'], { parentGroupId: 'X', visible: false }),
      ],
    }),
  );

describe('walks', () => {
  it('topLevelGroupOf gives the outermost group', () => {
    const pg = nested();
    expect(['p1', 'p2', 'p3', 'u1', 'nope'].map((id) => topLevelGroupOf(pg, id))).toEqual(['A', 'A', null, 'A', null]);
  });

  it('groupLeafIds expands nested groups in place', () => {
    expect(groupLeafIds(nested(), 'A')).toEqual(['p1', 'p4', 'p2', 'u1']);
    expect(groupLeafIds(nested(), 'missing')).toEqual([]);
  });

  it('expandSelection selects the outermost group, or the item alone', () => {
    const pg = nested();
    expect(expandSelection(pg, 'p1')).toEqual(['p1', 'p4', 'p2', 'u1']);
    expect(expandSelection(pg, 'p3')).toEqual(['p3']);
  });

  it('a missing group ends a walk at that id: visible, unlocked, selected alone', () => {
    const pg = page('pg', { panels: [panel('p1', { groupId: 'gone' })] });
    expect(topLevelGroupOf(pg, 'p1')).toBe('gone');
    expect(isItemVisible(pg, 'p1')).toBe(true);
    expect(isItemLocked(pg, 'p1')).toBe(false);
    expect(expandSelection(pg, 'p1')).toEqual(['p1']);
  });

  it('cyclic groups end every walk', () => {
    const pg = cyclic();
    expect(topLevelGroupOf(pg, 'p1')).toBe('Y');
    expect(groupLeafIds(pg, 'X')).toEqual(['p1']);
    expect(isItemVisible(pg, 'p1')).toBe(false);
    expect(isItemLocked(pg, 'p1')).toBe(true);
    expect(expandSelection(pg, 'p1')).toEqual(['p1']);
    // Y has one child and dissolves into its parent X; the clean-up then settles.
    expect(cleanUpGroups(pg).groups.map((g) => g.id)).toEqual(['X']);
  });

  it.each([
    ['own visible absent', {}, [], true],
    ['own visible false', { visible: false }, [], false],
    [
      'hidden by a grandparent',
      { groupId: 'B' },
      [group('A', ['B'], { visible: false }), group('B', ['x'], { parentGroupId: 'A' })],
      false,
    ],
    ['in a visible group', { groupId: 'A' }, [group('A', ['x'], { visible: true })], true],
  ])('isItemVisible: %s', (_, fields, groups, expected) => {
    const pg = page('pg', { panels: [panel('x', fields)], groups });
    expect(isItemVisible(pg, 'x')).toBe(expected);
  });

  it.each([
    ['unlocked', {}, {}, [], false],
    ['own locked true', { locked: true }, {}, [], true],
    ['own locked "true" as text', { locked: 'true' as unknown as boolean }, {}, [], false],
    ['own locked 1', { locked: 1 as unknown as boolean }, {}, [], false],
    ['page locked true', {}, { locked: true }, [], true],
    ['page locked 1', {}, { locked: 1 as unknown as boolean }, [], true],
    [
      'locked by a grandparent',
      { groupId: 'B' },
      {},
      [group('A', ['B'], { locked: true }), group('B', ['x'], { parentGroupId: 'A' })],
      true,
    ],
  ])('isItemLocked: %s', (_, fields, pageFields, groups, expected) => {
    const pg = page('pg', { panels: [panel('x', fields)], groups, ...pageFields });
    expect(isItemLocked(pg, 'x')).toBe(expected);
  });

  it('hidden is not locked and locked is not hidden', () => {
    const pg = page('pg', { panels: [panel('h', { visible: false }), panel('l', { locked: true })] });
    expect([isItemVisible(pg, 'h'), isItemLocked(pg, 'h'), isItemVisible(pg, 'l'), isItemLocked(pg, 'l')]).toEqual([
      false,
      false,
      true,
      true,
    ]);
  });

  it('layer-tree states: hidden by group, locked by group or page', () => {
    const pg = page('pg', { groups: [group('A', ['B'], { visible: false }), group('B', [], { parentGroupId: 'A' })] });
    expect([isHiddenByGroup(pg, 'B'), isHiddenByGroup(pg, null), isGroupLocked(pg, 'B')]).toEqual([true, false, false]);
    expect(isGroupLocked({ ...pg, locked: true }, null)).toBe(true);
  });

  it('bubbles take part in the walks', () => {
    const pg = page('pg', {
      bubbles: [bubble('u', { groupId: 'A' })],
      groups: [group('A', ['u'], { visible: false })],
    });
    expect([isItemVisible(pg, 'u'), topLevelGroupOf(pg, 'u')]).toEqual([false, 'A']);
  });
});

describe('nextGroupName', () => {
  it.each([
    [['Group 2', 'group   7', 'Cast'], 'Group 8'],
    [['Cast', 'Crew', 'Extras'], 'Group 4'],
    [[' GROUP 1 '], 'Group 2'],
    [['Group 1a', 'Group'], 'Group 3'],
    [[], 'Group 1'],
  ])('%j -> %s', (names, expected) => {
    expect(nextGroupName(names.map((name) => ({ name })))).toBe(expected);
  });
});

describe('cleanUpGroups', () => {
  it('dissolves a group left with one member into its parent, appended at the end', () => {
    const pg = deepFreeze(
      page('pg', {
        panels: [panel('p1', { groupId: 'B' }), panel('p3', { groupId: 'A' }), panel('p4', { groupId: 'A' })],
        groups: [group('A', ['p3', 'B', 'p4']), group('B', ['p1', 'p2'], { parentGroupId: 'A' })],
      }),
    );
    const out = cleanUpGroups(pg); // p2 was deleted
    expect(out.groups).toEqual([group('A', ['p3', 'p4', 'p1'])]);
    expect(out.panels.find((p) => p.id === 'p1')?.groupId).toBe('A');
  });

  it('cascades: a parent left with one child dissolves in a later round', () => {
    const pg = deepFreeze(
      page('pg', {
        panels: [panel('p1', { groupId: 'B' })],
        groups: [group('A', ['B']), group('B', ['p1', 'gone'], { parentGroupId: 'A' })],
      }),
    );
    const out = cleanUpGroups(pg);
    expect(out.groups).toEqual([]);
    expect(out.panels[0].groupId).toBeNull();
  });

  it('re-parents child groups of a dissolved group', () => {
    const pg = deepFreeze(
      page('pg', {
        panels: [panel('a', { groupId: 'C' }), panel('b', { groupId: 'C' })],
        groups: [
          group('T', ['M', 'x']),
          group('M', ['C'], { parentGroupId: 'T' }),
          group('C', ['a', 'b'], { parentGroupId: 'M' }),
        ],
        bubbles: [bubble('x', { groupId: 'T' })],
      }),
    );
    const out = cleanUpGroups(pg);
    expect(out.groups).toEqual([group('T', ['x', 'C']), group('C', ['a', 'b'], { parentGroupId: 'T' })]);
  });

  it('returns the same page when nothing needs cleaning', () => {
    const pg = nested();
    expect(cleanUpGroups(pg)).toBe(pg);
  });
});

describe('copySelection and reidentifyCopy', () => {
  const three = () =>
    deepFreeze(
      page('pg', {
        panels: [
          panel('p1', { groupId: 'G' }),
          panel('p2', { groupId: 'G' }),
          panel('p3', { groupId: 'G' }),
          panel('p4'),
        ],
        groups: [group('G', ['p1', 'p2', 'p3'], { locked: true, visible: false })],
      }),
    );

  it('copies two of a three-panel group ungrouped', () => {
    const clip = copySelection(three(), ['p2', 'p1']);
    expect(clip.panels.map((p) => [p.id, p.groupId])).toEqual([
      ['p1', null],
      ['p2', null],
    ]);
    expect(clip.groups).toEqual([]);
  });

  it('copies a whole group with it, and the copy keeps its flags under new ids', () => {
    const clip = copySelection(three(), ['p1', 'p2', 'p3', 'p4']);
    const copy = reidentifyCopy(clip, 77, 0.03, -0.01, true);
    expect(copy.groups).toEqual([
      {
        id: 'group-77-0',
        name: 'G',
        childIds: ['panel-77-0', 'panel-77-1', 'panel-77-2'],
        parentGroupId: null,
        locked: true,
        visible: false,
      },
    ]);
    expect(copy.panels.map((p) => [p.id, p.name, p.groupId, p.x, p.y])).toEqual([
      ['panel-77-0', 'p1 Copy', 'group-77-0', 0.03, -0.01],
      ['panel-77-1', 'p2 Copy', 'group-77-0', 0.03, -0.01],
      ['panel-77-2', 'p3 Copy', 'group-77-0', 0.03, -0.01],
      ['panel-77-3', 'p4 Copy', null, 0.03, -0.01],
    ]);
  });

  it('keeps a nested group copied whole under its copied parent, names unchanged without the suffix', () => {
    const clip = copySelection(nested(), ['p1', 'p4', 'p2']);
    // A also holds the bubble u1, which is not selected: only B is copied whole.
    expect(clip.groups.map((g) => [g.id, g.parentGroupId, g.childIds])).toEqual([['B', null, ['p1', 'p4']]]);
    const copy = reidentifyCopy(clip, 5, 0, 0);
    expect(copy.panels.map((p) => [p.name, p.groupId])).toEqual([
      ['p1', 'group-5-0'],
      ['p2', null],
      ['p4', 'group-5-0'],
    ]);
  });
});
