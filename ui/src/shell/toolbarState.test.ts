import { describe, expect, it } from 'vitest';
import type { Page, Panel } from '../model/records';
import { groupCount, gutterFieldText, isGutterPreset, isUngroupable, typedGutter } from './toolbarState';

const panel = (id: string, groupId: string | null = null) => ({ id, type: 'panel', groupId }) as unknown as Panel;
const page = {
  panels: [panel('a', 'g1'), panel('b', 'g1'), panel('c'), panel('d', 'g2')],
  bubbles: [{ id: 'bub', groupId: null }],
  groups: [
    { id: 'g1', name: 'Group 1', childIds: ['a', 'b'], parentGroupId: null },
    { id: 'g2', name: 'Group 2', childIds: ['d'], parentGroupId: 'g3' },
    { id: 'g3', name: 'Group 3', childIds: ['g2'], parentGroupId: null },
  ],
} as unknown as Page;

describe('group buttons', () => {
  it.each([
    [['a', 'c'], 2, true], // one member of a group and an ungrouped panel: two top-level items
    [['a', 'b'], 1, true], // two panels of one group: group stays off, ungroup on
    [['c'], 1, false],
    [['d', 'c'], 2, true], // nested: counted by the outermost group
    [['c', 'bub'], 1, false], // bubbles never count
    [[], 0, false],
  ])('selection %o -> %d top-level items, ungroupable %s', (ids, count, ungroupable) => {
    expect(groupCount(page, ids)).toBe(count);
    expect(isUngroupable(page, ids)).toBe(ungroupable);
  });
});

describe('knife gutter field', () => {
  it.each([
    ['4', 4],
    ['2.5', 2.5],
    ['abc', 0],
    ['-3', 0],
    ['', 0],
    ['25', 25], // the store limits it to 20
  ])('%s -> %d', (text, v) => expect(typedGutter(text)).toBe(v));

  it.each([
    // draft, stored gutter, shown
    [null, 4, '4'],
    [null, 2.5, '2.5'],
    ['', 0, ''], // "-" or a cleared field: the next key goes on from here
    ['-3', 0, '0'], // a negative entry sets and shows 0
    ['-0.5', 0, '0'],
    ['25', 20, '20'], // the store's limit
    ['4.0', 4, '4.0'],
    ['2.5', 2.5, '2.5'],
    ['3', 3, '3'],
    ['3', 6, '6'], // the gutter was set elsewhere meanwhile
  ])('the field shows draft %j with gutter %d as %j', (draft, stored, shown) => {
    expect(gutterFieldText(draft, stored)).toBe(shown);
  });

  it('highlights the preset within 0.01 mm', () => {
    expect(isGutterPreset(4, 4.009)).toBe(true);
    expect(isGutterPreset(4, 4.011)).toBe(false);
  });
});
