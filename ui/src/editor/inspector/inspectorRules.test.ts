import { describe, expect, it } from 'vitest';
import { bubble, group, page, panel } from '../../model/testing/fixtures';
import type { Page } from '../../model/records';
import {
  backgroundImageFrom,
  deriveInspector,
  groupNameEntry,
  pageNumberEntry,
  visibilityCommand,
} from './inspectorRules';
import { fieldReadout, mixedValue, selectionStyleValues } from './mixedValues';

const WHITE = { color: '#ffffff', image: null };

// Two top-level groups (g1 holds nested g2), one loose panel and a bubble.
function grouped(extra: Partial<Page> = {}): Page {
  return page('p', {
    panels: [
      panel('a', { groupId: 'g1' }),
      panel('b', { groupId: 'g2' }),
      panel('c', { groupId: 'g3' }),
      panel('d'),
      panel('e', { groupId: 'g3', visible: false }),
    ],
    bubbles: [bubble('bb')],
    groups: [
      group('g1', ['a', 'g2']),
      group('g2', ['b'], { parentGroupId: 'g1' }),
      group('g3', ['c', 'e'], { visible: false }),
    ],
    ...extra,
  });
}

const view = (selectedIds: string[], pg: Page = grouped()) =>
  deriveInspector({ pages: [pg], activePageId: pg.id, selectedIds, projectDefaultPageBackground: WHITE })!;

describe('selection rules', () => {
  it.each([
    // selected, units, groups, group, nested, canGroup, canUngroup, gutter
    [[], 0, 0, null, 0, false, false, false],
    [['bb'], 0, 0, null, 0, false, false, false],
    [['d'], 1, 0, null, 0, false, false, false],
    [['a', 'b'], 1, 1, 'g1', 1, false, true, true],
    [['b'], 1, 1, 'g1', 1, false, true, false],
    [['a', 'c'], 2, 2, null, 0, true, true, true],
    [['a', 'd'], 2, 1, null, 0, true, true, true],
  ] as const)('%j', (ids, units, groups, g, nested, canGroup, canUngroup, gutter) => {
    const v = view([...ids]);
    expect(v.unitCount).toBe(units);
    expect(v.groupCount).toBe(groups);
    expect(v.group?.id ?? null).toBe(g);
    expect(v.nestedGroupCount).toBe(nested);
    expect([v.canGroup, v.canUngroup, v.showGutter]).toEqual([canGroup, canUngroup, gutter]);
  });

  it('keeps the page order of the selection and ignores bubbles', () => {
    expect(view(['d', 'bb', 'a']).selected.map((p) => p.id)).toEqual(['a', 'd']);
    expect(view(['d', 'bb']).single?.id).toBe('d');
  });

  it.each([
    [['a', 'd'], true, false],
    [['c'], false, false],
    [['a'], true, false],
  ] as const)('visible and locked over %j', (ids, visible, locked) => {
    const v = view([...ids]);
    expect([v.allVisible, v.allLocked]).toEqual([visible, locked]);
  });

  it('counts a locked page as locking every panel', () => {
    expect(view(['a', 'd'], grouped({ locked: true })).allLocked).toBe(true);
  });

  it('shows a hidden group as a whole, otherwise sets the selection', () => {
    expect(visibilityCommand(view(['c', 'e']))).toEqual({ kind: 'toggleGroup', groupId: 'g3' });
    expect(visibilityCommand(view(['a', 'd']))).toEqual({ kind: 'setSelected', visible: false });
    expect(visibilityCommand(view(['a', 'c']))).toEqual({ kind: 'setSelected', visible: true });
  });
});

describe('page rules', () => {
  it('falls back to the first page, reads the display number and the override', () => {
    const pages = [page('p1'), page('p2', { pageNumber: 7, background: { color: '#111111', image: null } })];
    const first = deriveInspector({
      pages,
      activePageId: 'gone',
      selectedIds: [],
      projectDefaultPageBackground: WHITE,
    })!;
    expect([first.page.id, first.displayNumber, first.hasOverride, first.hasCustomNumbers]).toEqual([
      'p1',
      1,
      false,
      true,
    ]);
    expect(first.background).toBe(WHITE);
    const second = deriveInspector({
      pages,
      activePageId: 'p2',
      selectedIds: [],
      projectDefaultPageBackground: WHITE,
    })!;
    expect([second.displayNumber, second.hasOverride, second.background.color]).toEqual([7, true, '#111111']);
    expect(deriveInspector({ pages: [], activePageId: '', selectedIds: [], projectDefaultPageBackground: WHITE })).toBe(
      null,
    );
  });

  it.each([
    ['7', 7],
    [' 12 ', 12],
    ['1', 1],
    ['0', null],
    ['-3', null],
    ['', null],
    ['abc', null],
    ['Infinity', null],
  ])('page number %j → %j', (text, value) => expect(pageNumberEntry(text)).toBe(value));

  it.each([
    ['  Heroes ', 'Old', 'Heroes'],
    ['Old', 'Old', null],
    ['   ', 'Old', null],
  ])('group name %j over %j → %j', (text, current, value) => expect(groupNameEntry(text, current)).toBe(value));
});

describe('background picture', () => {
  const picture = { name: 'paper.png', src: 'data:image/png;base64,AA', naturalWidth: 40, naturalHeight: 30 };
  it.each([
    ['no image before', null, { fit: 'cover', opacity: 1 }],
    [
      'an image with its own fit and opacity',
      { ...picture, name: 'old.png', fit: 'tile', opacity: 0.4 },
      { fit: 'tile', opacity: 0.4 },
    ],
    [
      'an image whose opacity is missing',
      { ...picture, name: 'old.png', fit: 'contain', opacity: undefined as unknown as number },
      { fit: 'contain', opacity: 1 },
    ],
  ] as const)('%s', (_name, previous, kept) => {
    expect(backgroundImageFrom(picture, previous)).toEqual({ ...picture, ...kept });
  });

  it('takes only the picture fields of a favourite, not its id', () => {
    const favourite = { id: 'favbg-1', ...picture };
    expect(backgroundImageFrom(favourite, null)).not.toHaveProperty('id');
  });
});

describe('mixed values', () => {
  const three = [
    panel('a', { rotation: 10, strokeColor: '#ABCDEF' }),
    panel('b', { rotation: 20, strokeColor: '#abcdef' }),
    panel('c', { rotation: 30, strokeColor: '#abcdef', strokeWidth: 0 }),
  ];
  it('shows the first value and marks differences; colours ignore case', () => {
    const v = selectionStyleValues(three)!;
    expect(v.rotation).toEqual({ value: 10, mixed: true });
    expect(v.strokeColor).toEqual({ value: '#ABCDEF', mixed: false });
    expect(v.strokeWidth.mixed).toBe(true);
    expect(v.borderless).toEqual({ value: false, mixed: true });
    expect(v.fillColor.mixed).toBe(false);
  });
  it('has no value without panels and is never mixed for one', () => {
    expect(selectionStyleValues([])).toBe(null);
    expect(mixedValue([three[2]], (p) => p.rotation)).toEqual({ value: 30, mixed: false });
  });
  it.each([
    [{ value: 45, mixed: false }, '45°'],
    [{ value: 45, mixed: true }, 'Mixed'],
  ])('read-out %j', (field, text) => expect(fieldReadout(field, '°', 'Mixed')).toBe(text));
});
