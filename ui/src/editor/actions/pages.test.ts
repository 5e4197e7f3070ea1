import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { pageSetupFromPreset } from '../../model/presets';
import type { Page } from '../../model/records';
import { group, page, panel } from '../../model/testing/fixtures';
import { stateWith, runActionCase, type ActionCase } from '../testing/actionCases';
import { undo } from './history';
import * as a from './pages';

beforeAll(() => vi.useFakeTimers());
afterAll(() => vi.useRealTimers());

const three = () => [page('p1'), page('p2'), page('p3')];
const numbered = (...nums: number[]) => nums.map((n, i) => page(`p${i + 1}`, [], { pageNumber: n }));
const numbersOf = (pages: Page[]) => pages.map((p) => p.pageNumber);
const named = (...names: string[]) => names.map((name, i) => page(`p${i + 1}`, [], { name }));

describe('moving between pages (never recorded)', () => {
  const cases: ActionCase[] = [
    {
      name: 'setActivePage resets the selection, editing and pan but keeps zoom',
      state: () => stateWith(three(), { selectedIds: ['x'], editingPanelId: 'x', panX: 5, panY: 6, zoom: 2 }),
      act: (s) => a.setActivePage(s, 'p2'),
      recorded: false,
      check: (after) => {
        expect(after).toMatchObject({ activePageId: 'p2', selectedIds: [], editingPanelId: null, panX: 0, panY: 0 });
        expect(after.zoom).toBe(2);
      },
    },
    {
      name: 'setActivePage on the active page',
      state: () => stateWith(three()),
      act: (s) => a.setActivePage(s, 'p1'),
      recorded: false,
    },
    {
      name: 'setActivePage with an unknown id',
      state: () => stateWith(three()),
      act: (s) => a.setActivePage(s, 'nope'),
      recorded: false,
    },
    {
      name: 'goToPrevPage on the first page does not wrap',
      state: () => stateWith(three()),
      act: a.goToPrevPage,
      recorded: false,
    },
    {
      name: 'goToNextPage on the last page does not wrap',
      state: () => stateWith(three(), { activePageId: 'p3' }),
      act: a.goToNextPage,
      recorded: false,
    },
    {
      name: 'goToNextPage with a missing active page',
      state: () => stateWith(three(), { activePageId: 'gone' }),
      act: a.goToNextPage,
      recorded: false,
    },
    {
      name: 'goToPrevPage steps back',
      state: () => stateWith(three(), { activePageId: 'p3', panX: 3 }),
      act: a.goToPrevPage,
      recorded: false,
      check: (after) => expect(after).toMatchObject({ activePageId: 'p2', panX: 0 }),
    },
  ];
  it.each(cases)('$name', runActionCase);
});

describe('adding, duplicating and deleting pages', () => {
  const cases: ActionCase[] = [
    {
      name: 'addPage at the end takes the project default setup',
      state: () =>
        stateWith(three(), { projectDefaultPageSetup: pageSetupFromPreset('a5'), selectedIds: ['x'], panX: 9 }),
      act: (s) => a.addPage(s),
      pages: (b, ms) => [...b.pages, page(`page-${ms}`, [], { name: 'Page 4', ...pageSetupFromPreset('a5') })],
      recorded: true,
      check: (after, _b, ms) =>
        expect(after).toMatchObject({ activePageId: `page-${ms}`, selectedIds: [], editingPanelId: null, panX: 0 }),
    },
    {
      name: 'addPage after the active page with a preset',
      state: () => stateWith(three(), { activePageId: 'p2' }),
      act: (s) => a.addPage(s, 'a4', 'after'),
      pages: (b, ms) => [
        b.pages[0],
        b.pages[1],
        page(`page-${ms}`, [], { name: 'Page 3', ...pageSetupFromPreset('a4') }),
        b.pages[2],
      ],
      recorded: true,
    },
    {
      name: 'addPage with an unknown preset id gives b5',
      state: () => stateWith([page('p1', [], pageSetupFromPreset('a4'))]),
      act: (s) => a.addPage(s, 'a3'),
      pages: (b, ms) => [b.pages[0], page(`page-${ms}`, [], { name: 'Page 2', ...pageSetupFromPreset('b5') })],
      recorded: true,
    },
    {
      name: 'pages still named by position follow their new positions; other names stay',
      state: () => stateWith(named('Page 1', 'Cover', 'Page 3')),
      act: (s) => a.addPage(s, null, 'before'),
      pages: (b, ms) => [
        page(`page-${ms}`, [], { name: 'Page 1' }),
        { ...b.pages[0], name: 'Page 2' },
        b.pages[1],
        { ...b.pages[2], name: 'Page 4' },
      ],
      recorded: true,
    },
    {
      name: 'adding at the end leaves Page 1, Cover, Page 3 as they are',
      state: () => stateWith(named('Page 1', 'Cover', 'Page 3')),
      act: (s) => a.addPage(s),
      pages: (b, ms) => [...b.pages, page(`page-${ms}`, [], { name: 'Page 4' })],
      recorded: true,
    },
    {
      name: 'renaming is case-sensitive and needs digits only',
      state: () => stateWith(named('page 7', 'Page 2b', 'Page 9')),
      act: (s) => a.addPage(s, null, 'before'),
      pages: (b, ms) => [
        page(`page-${ms}`, [], { name: 'Page 1' }),
        b.pages[0],
        b.pages[1],
        { ...b.pages[2], name: 'Page 4' },
      ],
      recorded: true,
    },
    {
      name: 'addPage before the first page of a numbered document gets number 1',
      state: () => stateWith(numbered(1, 2, 3).map((p, i) => ({ ...p, name: `Page ${i + 1}` }))),
      act: (s) => a.addPage(s, null, 'before'),
      pages: (b, ms) => [
        page(`page-${ms}`, [], { name: 'Page 1', pageNumber: 1 }),
        { ...b.pages[0], name: 'Page 2', pageNumber: 2 },
        { ...b.pages[1], name: 'Page 3', pageNumber: 3 },
        { ...b.pages[2], name: 'Page 4', pageNumber: 4 },
      ],
      recorded: true,
    },
    {
      name: 'addPage after a page showing 5 numbers the new page 6',
      state: () => stateWith([page('p1', [], { pageNumber: 5 }), page('p2')]),
      act: (s) => a.addPage(s, null, 'after'),
      pages: (b, ms) => [
        b.pages[0],
        page(`page-${ms}`, [], { name: 'Page 2', pageNumber: 6 }),
        { ...b.pages[1], pageNumber: 3 },
      ],
      recorded: true,
    },
    {
      name: 'duplicatePage of a locked page: page and groups unlocked, a locked panel stays locked',
      state: () =>
        stateWith([
          page(
            'p1',
            [
              panel('a', [0.1, 0.1, 0.2, 0.2], { groupId: 'g1', locked: true, memo: 'm' }),
              panel('b', [0.4, 0.1, 0.2, 0.2], { groupId: 'g2' }),
            ],
            {
              name: 'Intro',
              locked: true,
              lockedAt: 5,
              memo: 'note',
              background: { color: '#111111', image: null },
              groups: [
                group('g1', ['a', 'g2'], { locked: true, visible: false }),
                group('g2', ['b', 'ghost'], { parentGroupId: 'g1' }),
              ],
            },
          ),
          page('p2'),
        ]),
      act: (s) => a.duplicatePage(s, 'p1'),
      pages: (b, ms) => [
        b.pages[0],
        page(
          `page-${ms}`,
          [
            panel(`panel-${ms}-0`, [0.1, 0.1, 0.2, 0.2], {
              name: 'a',
              groupId: `group-${ms}-0`,
              locked: true,
              memo: 'm',
            }),
            panel(`panel-${ms}-1`, [0.4, 0.1, 0.2, 0.2], { name: 'b', groupId: `group-${ms}-1` }),
          ],
          {
            name: 'Intro Copy',
            locked: false,
            lockedAt: null,
            memo: 'note',
            background: { color: '#111111', image: null },
            groups: [
              {
                id: `group-${ms}-0`,
                name: 'g1',
                parentGroupId: null,
                childIds: [`panel-${ms}-0`, `group-${ms}-1`],
                visible: false,
              },
              { id: `group-${ms}-1`, name: 'g2', parentGroupId: `group-${ms}-0`, childIds: [`panel-${ms}-1`, 'ghost'] },
            ],
          },
        ),
        b.pages[1],
      ],
      recorded: true,
      check: (after, _b, ms) => expect(after).toMatchObject({ activePageId: `page-${ms}`, selectedIds: [] }),
    },
    {
      name: 'duplicatePage in a numbered document shifts the pages after the copy',
      state: () => stateWith(numbered(1, 2, 3)),
      act: (s) => a.duplicatePage(s, 'p1'),
      pages: (b, ms) => [
        b.pages[0],
        { ...b.pages[0], id: `page-${ms}`, name: 'p1 Copy', pageNumber: 2, locked: false, lockedAt: null },
        { ...b.pages[1], pageNumber: 3 },
        { ...b.pages[2], pageNumber: 4 },
      ],
      recorded: true,
    },
    {
      name: 'duplicatePage of an unknown page',
      state: () => stateWith(three()),
      act: (s) => a.duplicatePage(s, 'x'),
      recorded: false,
    },
    {
      name: 'deletePage of the only page',
      state: () => stateWith([page('p1')]),
      act: (s) => a.deletePage(s, 'p1'),
      recorded: false,
    },
    {
      name: 'deletePage of an unknown page',
      state: () => stateWith(three()),
      act: (s) => a.deletePage(s, 'x'),
      recorded: false,
    },
    {
      name: 'deleting the active last page activates the new last page',
      state: () => stateWith(three(), { activePageId: 'p3', selectedIds: ['x'] }),
      act: (s) => a.deletePage(s, 'p3'),
      pages: (b) => b.pages.slice(0, 2),
      recorded: true,
      check: (after) => expect(after).toMatchObject({ activePageId: 'p2', selectedIds: [] }),
    },
    {
      name: 'deleting the active middle page activates the page now at its index',
      state: () => stateWith(three(), { activePageId: 'p2' }),
      act: (s) => a.deletePage(s, 'p2'),
      pages: (b) => [b.pages[0], b.pages[2]],
      recorded: true,
      check: (after) => expect(after.activePageId).toBe('p3'),
    },
    {
      name: 'deleting a locked page is allowed',
      state: () => stateWith([page('p1', [], { locked: true }), page('p2')]),
      act: (s) => a.deletePage(s, 'p1'),
      pages: (b) => [b.pages[1]],
      recorded: true,
    },
  ];
  it.each(cases)('$name', runActionCase);
});

describe('page size, backgrounds, names, numbers, memo and lock', () => {
  const a4 = pageSetupFromPreset('a4');
  const bg = { color: '#FAF6EE', image: null };
  const cases: ActionCase[] = [
    {
      name: 'updatePageSetup merges only the setup fields into one page',
      state: () => stateWith(three()),
      act: (s) => a.updatePageSetup(s, 'p2', { widthMm: 100, name: 'sneaky' } as never),
      pages: (b) => [b.pages[0], { ...b.pages[1], widthMm: 100 }, b.pages[2]],
      recorded: true,
    },
    {
      name: 'updatePageSetup is recorded even when nothing differs',
      state: () => stateWith(three()),
      act: (s) => a.updatePageSetup(s, 'p1', { widthMm: 182 }),
      recorded: true,
    },
    {
      name: 'updatePageSetup with an unknown page is still recorded',
      state: () => stateWith(three()),
      act: (s) => a.updatePageSetup(s, 'nope', a4),
      recorded: true,
    },
    {
      name: 'updatePageSetup on a locked page',
      state: () => stateWith([page('p1', [], { locked: true })]),
      act: (s) => a.updatePageSetup(s, 'p1', a4),
      pages: (b) => [{ ...b.pages[0], ...a4 }],
      recorded: true,
    },
    {
      name: 'updatePageSetup to all pages also sets the project default',
      state: () => stateWith(three()),
      act: (s) => a.updatePageSetup(s, 'p1', a4, true),
      pages: (b) => b.pages.map((p) => ({ ...p, ...a4 })),
      recorded: true,
      check: (after) => expect(after.projectDefaultPageSetup).toEqual(a4),
    },
    {
      name: 'setProjectDefaultPageSetup is not recorded',
      state: () => stateWith(three()),
      act: (s) => a.setProjectDefaultPageSetup(s, a4),
      recorded: false,
      check: (after) => expect(after.projectDefaultPageSetup).toEqual(a4),
    },
    {
      name: 'setPageBackground on one page is a copy of the given record',
      state: () => stateWith(three()),
      act: (s) => a.setPageBackground(s, 'p2', bg),
      pages: (b) => [b.pages[0], { ...b.pages[1], background: bg }, b.pages[2]],
      recorded: true,
      check: (after) => expect(after.pages[1].background).not.toBe(bg),
    },
    {
      name: 'setPageBackground with an unknown page',
      state: () => stateWith(three()),
      act: (s) => a.setPageBackground(s, 'x', bg),
      recorded: false,
    },
    {
      name: 'setPageBackground to all pages clears page backgrounds and sets the default',
      state: () => stateWith([page('p1', [], { background: { color: '#000000', image: null } }), page('p2')]),
      act: (s) => a.setPageBackground(s, 'p1', bg, true),
      pages: (b) => [{ ...b.pages[0], background: null }, b.pages[1]],
      recorded: true,
      check: (after) => expect(after.projectDefaultPageBackground).toEqual(bg),
    },
    {
      name: 'resetPageBackgroundToDefault of a page without its own background',
      state: () => stateWith([page('p1', [], { background: null }), page('p2')]),
      act: (s) => a.resetPageBackgroundToDefault(s, 'p2'),
      recorded: false,
    },
    {
      name: 'resetPageBackgroundToDefault clears its own background',
      state: () => stateWith([page('p1', [], { background: bg })]),
      act: (s) => a.resetPageBackgroundToDefault(s, 'p1'),
      pages: (b) => [{ ...b.pages[0], background: null }],
      recorded: true,
    },
    {
      name: 'setProjectDefaultPageBackground is always recorded and keeps page backgrounds',
      state: () => stateWith([page('p1', [], { background: bg })]),
      act: (s) => a.setProjectDefaultPageBackground(s, { color: '#ffffff', image: null }),
      recorded: true,
    },
    {
      name: 'renamePage trims',
      state: () => stateWith(three()),
      act: (s) => a.renamePage(s, 'p3', '  Finale '),
      pages: (b) => [b.pages[0], b.pages[1], { ...b.pages[2], name: 'Finale' }],
      recorded: true,
    },
    {
      name: 'renamePage to blanks',
      state: () => stateWith(three()),
      act: (s) => a.renamePage(s, 'p1', '   '),
      recorded: false,
    },
    {
      name: 'renamePage to its own name',
      state: () => stateWith(three()),
      act: (s) => a.renamePage(s, 'p1', ' p1 '),
      recorded: false,
    },
    {
      name: 'setPageNumber: second of 1..4 set to 5 gives 1, 5, 3, 4',
      state: () => stateWith([page('a'), page('b'), page('c'), page('d')]),
      act: (s) => a.setPageNumber(s, 'b', 5),
      pages: (b) => b.pages.map((p, i) => ({ ...p, pageNumber: [1, 5, 3, 4][i] })),
      recorded: true,
    },
    {
      name: 'setPageNumber: third of 1..4 set to 1 gives 2, 3, 1, 4',
      state: () => stateWith([page('a'), page('b'), page('c'), page('d')]),
      act: (s) => a.setPageNumber(s, 'c', 1),
      pages: (b) => b.pages.map((p, i) => ({ ...p, pageNumber: [2, 3, 1, 4][i] })),
      recorded: true,
    },
    {
      name: 'setPageNumber: 1, 2, 3, 10 with the second set to 3 gives 1, 3, 4, 10',
      state: () => stateWith(numbered(1, 2, 3, 10)),
      act: (s) => a.setPageNumber(s, 'p2', 3),
      pages: (b) => b.pages.map((p, i) => ({ ...p, pageNumber: [1, 3, 4, 10][i] })),
      recorded: true,
    },
    {
      name: 'setPageNumber with 0 sets 1',
      state: () => stateWith(three()),
      act: (s) => a.setPageNumber(s, 'p2', 0),
      pages: (b) => b.pages.map((p, i) => ({ ...p, pageNumber: [2, 1, 3][i] })),
      recorded: true,
    },
    {
      name: 'setPageNumber with -3 sets 1',
      state: () => stateWith(three()),
      act: (s) => a.setPageNumber(s, 'p3', -3),
      pages: (b) => b.pages.map((p, i) => ({ ...p, pageNumber: [2, 3, 1][i] })),
      recorded: true,
    },
    {
      name: 'setPageNumber with 2.9 sets 2',
      state: () => stateWith(three()),
      act: (s) => a.setPageNumber(s, 'p1', 2.9),
      pages: (b) => b.pages.map((p, i) => ({ ...p, pageNumber: [2, 3, 4][i] })),
      recorded: true,
    },
    {
      name: 'setPageNumber with NaN',
      state: () => stateWith(three()),
      act: (s) => a.setPageNumber(s, 'p1', NaN),
      recorded: false,
    },
    {
      name: 'setPageNumber with Infinity',
      state: () => stateWith(three()),
      act: (s) => a.setPageNumber(s, 'p1', Infinity),
      recorded: false,
    },
    {
      name: 'setPageNumber to the number shown',
      state: () => stateWith(three()),
      act: (s) => a.setPageNumber(s, 'p2', 2.5),
      recorded: false,
    },
    {
      name: 'resetPageNumbers removes the key from every page',
      state: () => stateWith(numbered(4, 5)),
      act: a.resetPageNumbers,
      pages: () => [page('p1'), page('p2')],
      recorded: true,
      check: (after) => expect(after.pages.some((p) => 'pageNumber' in p)).toBe(false),
    },
    {
      name: 'resetPageNumbers without numbers',
      state: () => stateWith(three()),
      act: a.resetPageNumbers,
      recorded: false,
    },
    {
      name: 'setPageMemo on a page that is not active',
      state: () => stateWith(three()),
      act: (s) => a.setPageMemo(s, 'p3', 'call the editor'),
      pages: (b) => [b.pages[0], b.pages[1], { ...b.pages[2], memo: 'call the editor' }],
      recorded: true,
    },
    {
      name: 'setPageMemo with the empty text on a page without memo',
      state: () => stateWith(three()),
      act: (s) => a.setPageMemo(s, 'p1', ''),
      recorded: false,
    },
    {
      name: 'togglePageLock locks with the time, ends editing and brush mode',
      state: () => stateWith(three(), { editingPanelId: 'x', popoutBrushMode: true, imageFramingMode: true }),
      act: (s) => a.togglePageLock(s, 'p1'),
      pages: (b, ms) => [{ ...b.pages[0], locked: true, lockedAt: ms }, b.pages[1], b.pages[2]],
      recorded: true,
      check: (after) =>
        expect(after).toMatchObject({ editingPanelId: null, popoutBrushMode: false, imageFramingMode: true }),
    },
    {
      name: 'togglePageLock unlocks to a null time and leaves the modes',
      state: () =>
        stateWith([page('p1', [], { locked: true, lockedAt: 7 })], { editingPanelId: 'x', popoutBrushMode: true }),
      act: (s) => a.togglePageLock(s, 'p1'),
      pages: (b) => [{ ...b.pages[0], locked: false, lockedAt: null }],
      recorded: true,
      check: (after) => expect(after).toMatchObject({ editingPanelId: 'x', popoutBrushMode: true }),
    },
    {
      name: 'togglePageLock of an unknown page',
      state: () => stateWith(three()),
      act: (s) => a.togglePageLock(s, 'x'),
      recorded: false,
    },
  ];
  it.each(cases)('$name', runActionCase);
});

describe('undo of page changes', () => {
  it('restores every page size after apply-to-all but keeps the new project default', () => {
    const a4 = pageSetupFromPreset('a4');
    const before = stateWith(three());
    const applied = a.updatePageSetup(before, 'p1', a4, true);
    const undone = undo(applied);
    expect(undone.pages).toEqual(before.pages);
    expect(undone.projectDefaultPageSetup).toEqual(a4);
    const added = a.addPage(undone);
    expect(added.pages[3]).toMatchObject(a4);
  });

  it('restores the project default background', () => {
    const before = stateWith(three());
    const changed = a.setProjectDefaultPageBackground(before, { color: '#111111', image: null });
    expect(undo(changed).projectDefaultPageBackground).toEqual(before.projectDefaultPageBackground);
  });
});

describe('renumberPages', () => {
  it.each([
    { shown: [1, 2, 3, 4], index: 1, number: 5, result: [1, 5, 3, 4] },
    { shown: [1, 2, 3, 4], index: 2, number: 1, result: [2, 3, 1, 4] },
    { shown: [1, 2, 3, 10], index: 1, number: 3, result: [1, 3, 4, 10] },
    { shown: [3, 3, 3], index: 0, number: 3, result: [3, 4, 5] },
    { shown: [7, 1, 2], index: 2, number: 1, result: [7, 2, 1] },
  ])('$shown with page $index set to $number gives $result', ({ shown, index, number, result }) => {
    expect(numbersOf(a.renumberPages(numbered(...shown), index, number))).toEqual(result);
  });
});
