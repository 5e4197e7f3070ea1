import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DocumentState } from './documentState';
import { pageToPanelFrame, panelFrameToPage } from '../model/geometry/frame';
import { placePicture } from '../model/geometry/picture';
import { DEFAULT_PAGE_SETUP } from '../model/presets';
import {
  DEFAULT_PAGE_BACKGROUND,
  defaultFirstPage,
  type Page,
  type Panel,
  type PanelImage,
  type PopoutOverlay,
} from '../model/records';
import { pushHistory, setDocumentChangeListener, useDocumentStore, type DocumentStore } from './store';
import { group, page, panel, rect } from '../model/testing/fixtures';
import { activePage, freshClock, runActionCase, stateWith, viaStore, type ActionCase } from './testing/actionCases';
import { fullHeightMm, fullWidthMm, pageAspect } from '../model/units';

// The id clock never repeats a stamp, so each test runs at a later fixed time.
let ms = 0;
let listenerCalls = 0;
let notifications = 0;
let unsubscribe: () => void = () => {};

beforeEach(() => {
  ms = freshClock();
  listenerCalls = 0;
  notifications = 0;
  setDocumentChangeListener(() => listenerCalls++);
});
afterEach(() => {
  vi.restoreAllMocks();
  unsubscribe();
  setDocumentChangeListener(null);
});

function load(state: DocumentState): DocumentStore {
  useDocumentStore.setState(state);
  unsubscribe();
  unsubscribe = useDocumentStore.subscribe(() => notifications++);
  return useDocumentStore.getState();
}

const ids = (p: Page) => p.panels.map((x) => x.id);
const panelOf = (s: DocumentState, id: string) => activePage(s).panels.find((p) => p.id === id)!;
const groupOf = (s: DocumentState, id: string) => activePage(s).groups.find((g) => g.id === id);

// Three panels side by side on one page.
const trio = (fields: Partial<Record<'a' | 'b' | 'c', Partial<Panel>>> = {}, pageFields: Partial<Page> = {}) =>
  page('pg', {
    panels: [
      panel('a', { points: rect(0.1, 0.2, 0.2, 0.5), ...fields.a }),
      panel('b', { points: rect(0.4, 0.2, 0.2, 0.5), ...fields.b }),
      panel('c', { points: rect(0.7, 0.2, 0.2, 0.5), ...fields.c }),
    ],
    ...pageFields,
  });

// p1 in group B, B inside A with p2; p3 ungrouped.
const nestedPage = () =>
  page('pg', {
    panels: [panel('p1', { groupId: 'B' }), panel('p2', { groupId: 'A' }), panel('p3'), panel('p4', { groupId: 'B' })],
    groups: [
      group('A', ['B', 'p2'], { name: 'Group 1' }),
      group('B', ['p1', 'p4'], { parentGroupId: 'A', name: 'Group 2' }),
    ],
  });

const across = { p1: { x: 0.05, y: 0.45 }, p2: { x: 0.95, y: 0.45 } };

/** A case run through the store's own action. */
type StoreCase = Omit<ActionCase, 'act'> & { act: (s: DocumentStore) => unknown };

const scenarios: StoreCase[] = [
  // Editor modes
  {
    name: 'setActiveTool ends vertex editing and brush mode',
    state: () => stateWith([trio()], { editingPanelId: 'a', popoutBrushMode: true }),
    act: (s) => s.setActiveTool('knife'),
    check: (a) => expect([a.activeTool, a.editingPanelId, a.popoutBrushMode]).toEqual(['knife', null, false]),
    recorded: false,
  },
  {
    name: 'setActiveTool to the current state is a no-op',
    state: () => stateWith([trio()]),
    act: (s) => s.setActiveTool('select'),
    recorded: false,
  },
  {
    name: 'setPanelShape',
    state: () => stateWith([trio()]),
    act: (s) => s.setPanelShape('hexagon'),
    check: (a) => expect(a.panelShape).toBe('hexagon'),
    recorded: false,
  },
  {
    name: 'setEditingPanelId with an id ends framing and brush and selects exactly it',
    state: () => stateWith([trio()], { imageFramingMode: true, popoutBrushMode: true, selectedIds: ['b', 'c'] }),
    act: (s) => s.setEditingPanelId('a'),
    check: (a) =>
      expect([a.editingPanelId, a.imageFramingMode, a.popoutBrushMode, a.selectedIds]).toEqual([
        'a',
        false,
        false,
        ['a'],
      ]),
    recorded: false,
  },
  {
    name: 'setEditingPanelId null keeps modes and selection',
    state: () => stateWith([trio()], { editingPanelId: 'a', imageFramingMode: true, selectedIds: ['b'] }),
    act: (s) => s.setEditingPanelId(null),
    check: (a) => expect([a.editingPanelId, a.imageFramingMode, a.selectedIds]).toEqual([null, true, ['b']]),
    recorded: false,
  },
  {
    name: 'setImageFramingMode on ends editing and brush',
    state: () => stateWith([trio()], { editingPanelId: 'a', popoutBrushMode: true }),
    act: (s) => s.setImageFramingMode(true),
    check: (a) => expect([a.imageFramingMode, a.editingPanelId, a.popoutBrushMode]).toEqual([true, null, false]),
    recorded: false,
  },
  {
    name: 'setImageFramingMode off leaves editing and brush',
    state: () => stateWith([trio()], { editingPanelId: 'a', imageFramingMode: true, popoutBrushMode: true }),
    act: (s) => s.setImageFramingMode(false),
    check: (a) => expect([a.imageFramingMode, a.editingPanelId, a.popoutBrushMode]).toEqual([false, 'a', true]),
    recorded: false,
  },
  {
    name: 'setPopoutBrushMode on ends editing and framing and picks the select tool',
    state: () => stateWith([trio()], { editingPanelId: 'a', imageFramingMode: true, activeTool: 'knife' }),
    act: (s) => s.setPopoutBrushMode(true),
    check: (a) =>
      expect([a.popoutBrushMode, a.editingPanelId, a.imageFramingMode, a.activeTool]).toEqual([
        true,
        null,
        false,
        'select',
      ]),
    recorded: false,
  },
  {
    name: 'setPopoutBrushMode off leaves the tool',
    state: () => stateWith([trio()], { popoutBrushMode: true, activeTool: 'knife' }),
    act: (s) => s.setPopoutBrushMode(false),
    check: (a) => expect([a.popoutBrushMode, a.activeTool]).toEqual([false, 'knife']),
    recorded: false,
  },
  {
    name: 'setPopoutBrushSizeNorm keeps the size within 0.12',
    state: () => stateWith([trio()]),
    act: (s) => s.setPopoutBrushSizeNorm(0.5),
    check: (a) => expect(a.popoutBrushSizeNorm).toBe(0.12),
    recorded: false,
  },
  {
    name: 'setPopoutBrushSizeNorm keeps the size at least 0.01',
    state: () => stateWith([trio()]),
    act: (s) => s.setPopoutBrushSizeNorm(0.001),
    check: (a) => expect(a.popoutBrushSizeNorm).toBe(0.01),
    recorded: false,
  },
  {
    name: 'setPopoutBrushEraser',
    state: () => stateWith([trio()]),
    act: (s) => s.setPopoutBrushEraser(true),
    check: (a) => expect(a.popoutBrushEraser).toBe(true),
    recorded: false,
  },

  // View
  {
    name: 'setViewport rounds the zoom to 3 decimals',
    state: () => stateWith([trio()]),
    act: (s) => s.setViewport(1.23456, 10, -20),
    check: (a) => expect([a.zoom, a.panX, a.panY]).toEqual([1.235, 10, -20]),
    recorded: false,
  },
  {
    name: 'setViewport keeps the zoom within 0.25 and 4',
    state: () => stateWith([trio()]),
    act: (s) => s.setViewport(9, 0, 0),
    check: (a) => expect(a.zoom).toBe(4),
    recorded: false,
  },
  {
    name: 'zoomIn from 3.9 gives 4',
    state: () => stateWith([trio()], { zoom: 3.9 }),
    act: (s) => s.zoomIn(),
    check: (a) => expect(a.zoom).toBe(4),
    recorded: false,
  },
  {
    name: 'zoomIn from 1.1 gives 1.25, rounded to 2 decimals',
    state: () => stateWith([trio()], { zoom: 1.1 }),
    act: (s) => s.zoomIn(),
    check: (a) => expect(a.zoom).toBe(1.25),
    recorded: false,
  },
  {
    name: 'zoomOut from 0.3 gives 0.25',
    state: () => stateWith([trio()], { zoom: 0.3 }),
    act: (s) => s.zoomOut(),
    check: (a) => expect(a.zoom).toBe(0.25),
    recorded: false,
  },
  {
    name: 'zoomIn at 4 is a no-op',
    state: () => stateWith([trio()], { zoom: 4 }),
    act: (s) => s.zoomIn(),
    recorded: false,
  },
  {
    name: 'resetZoom shows the fitted page',
    state: () => stateWith([trio()], { zoom: 2, panX: 5, panY: 6 }),
    act: (s) => s.resetZoom(),
    check: (a) => expect([a.zoom, a.panX, a.panY]).toEqual([1, 0, 0]),
    recorded: false,
  },
  {
    name: 'setPan',
    state: () => stateWith([trio()]),
    act: (s) => s.setPan(3, 4),
    check: (a) => expect([a.panX, a.panY]).toEqual([3, 4]),
    recorded: false,
  },
  {
    name: 'setCursorNorm to the same point is a no-op',
    state: () => stateWith([trio()], { cursorNorm: { x: 0.2, y: 0.3 } }),
    act: (s) => s.setCursorNorm({ x: 0.2, y: 0.3 }),
    recorded: false,
  },
  {
    name: 'setCursorNorm null',
    state: () => stateWith([trio()], { cursorNorm: { x: 0.2, y: 0.3 } }),
    act: (s) => s.setCursorNorm(null),
    check: (a) => expect(a.cursorNorm).toBeNull(),
    recorded: false,
  },

  // Undo and redo
  {
    name: 'undo with an empty history is a no-op',
    state: () => stateWith([trio()]),
    act: (s) => s.undo(),
    recorded: false,
  },
  {
    name: 'redo with an empty future is a no-op',
    state: () => stateWith([trio()]),
    act: (s) => s.redo(),
    recorded: false,
  },

  // Loading and resetting
  {
    name: 'loadPagesState activates the first page for an unknown id and takes its setup as the default',
    state: () =>
      stateWith([trio()], {
        activeTool: 'knife',
        zoom: 2,
        panX: 7,
        clipboard: { panels: [panel('q')], groups: [] },
        selectedIds: ['a'],
        editingPanelId: 'a',
        imageFramingMode: true,
        popoutBrushMode: true,
        past: [
          { pages: [], activePageId: 'x', selectedIds: [], projectDefaultPageBackground: DEFAULT_PAGE_BACKGROUND },
        ],
      }),
    act: (s) => s.loadPagesState([page('one', { widthMm: 100, preset: 'custom' }), page('two')], 'missing'),
    check: (a) => {
      expect(a.pages.map((p) => p.id)).toEqual(['one', 'two']);
      expect(a.activePageId).toBe('one');
      expect(a.projectDefaultPageSetup).toEqual({ ...DEFAULT_PAGE_SETUP, widthMm: 100, preset: 'custom' });
      expect(a.projectDefaultPageBackground).toEqual(DEFAULT_PAGE_BACKGROUND);
      expect([a.selectedIds, a.editingPanelId, a.imageFramingMode, a.popoutBrushMode, a.past, a.future]).toEqual([
        [],
        null,
        false,
        false,
        [],
        [],
      ]);
      expect([a.activeTool, a.zoom, a.panX, a.clipboard?.panels.length]).toEqual(['knife', 2, 7, 1]);
    },
    recorded: false,
  },
  {
    name: 'loadPagesState keeps a known active id, the given setup and background',
    state: () => stateWith([trio()]),
    act: (s) =>
      s.loadPagesState(
        [page('one'), page('two')],
        'two',
        { ...DEFAULT_PAGE_SETUP, dpi: 600 },
        { color: '#111111', image: null },
      ),
    check: (a) => {
      expect(a.activePageId).toBe('two');
      expect(a.projectDefaultPageSetup.dpi).toBe(600);
      expect(a.projectDefaultPageBackground).toEqual({ color: '#111111', image: null });
    },
    recorded: false,
  },
  {
    name: 'loadPagesState refuses an empty page list',
    state: () => stateWith([trio()]),
    act: (s) => s.loadPagesState([], null),
    recorded: false,
  },
  {
    name: 'resetProjectPages without a setup gives the default first page and keeps zoom and pan',
    state: () =>
      stateWith([trio(), page('p2')], {
        zoom: 2,
        panX: 3,
        selectedIds: ['a'],
        editingPanelId: 'a',
        projectDefaultPageBackground: { color: '#000000', image: null },
      }),
    act: (s) => s.resetProjectPages(),
    check: (a) => {
      expect(a.pages).toEqual([defaultFirstPage]);
      expect([a.activePageId, a.zoom, a.panX, a.selectedIds, a.editingPanelId]).toEqual(['page-1', 2, 3, [], null]);
      expect([a.projectDefaultPageSetup, a.projectDefaultPageBackground]).toEqual([
        DEFAULT_PAGE_SETUP,
        DEFAULT_PAGE_BACKGROUND,
      ]);
    },
    recorded: false,
  },
  ...(
    [
      [0, 1],
      [undefined, 1],
      [40, 32],
      [2.5, 3],
      [-4, 1],
    ] as const
  ).map(([count, n]): StoreCase => ({
    name: `resetProjectPages with a setup and count ${count} makes ${n} page(s)`,
    state: () => stateWith([trio()], { zoom: 2, panX: 3, panY: 4 }),
    act: (s) => s.resetProjectPages({ ...DEFAULT_PAGE_SETUP, preset: 'a4', widthMm: 210, heightMm: 297 }, count),
    check: (a, _b, ms) => {
      expect(a.pages.map((p) => [p.id, p.name])).toEqual(
        Array.from({ length: n }, (_, i) => [`page-${ms}-${i}`, `Page ${i + 1}`]),
      );
      expect(a.pages[0]).toMatchObject({ preset: 'a4', widthMm: 210, panels: [], bubbles: [], groups: [] });
      expect([a.activePageId, a.zoom, a.panX, a.panY, a.projectDefaultPageSetup.preset]).toEqual([
        `page-${ms}-0`,
        1,
        0,
        0,
        'a4',
      ]);
    },
    recorded: false,
  })),

  // Groups
  {
    name: 'groupSelected of a member of A and an ungrouped panel groups A with it',
    state: () => stateWith([nestedPage()], { selectedIds: ['p1', 'p4', 'p2', 'p3'], editingPanelId: 'p3' }),
    act: (s) => s.groupSelected(),
    check: (a, _b, ms) => {
      expect(groupOf(a, `group-${ms}`)).toEqual({
        id: `group-${ms}`,
        name: 'Group 3',
        childIds: ['A', 'p3'],
        parentGroupId: null,
      });
      expect([groupOf(a, 'A')?.parentGroupId, panelOf(a, 'p3').groupId, panelOf(a, 'p1').groupId]).toEqual([
        `group-${ms}`,
        `group-${ms}`,
        'B',
      ]);
      expect([a.selectedIds, a.editingPanelId]).toEqual([['p1', 'p4', 'p2', 'p3'], null]);
    },
    recorded: true,
  },
  {
    name: 'groupSelected with one selected id is a no-op',
    state: () => stateWith([nestedPage()], { selectedIds: ['p3'] }),
    act: (s) => s.groupSelected(),
    recorded: false,
  },
  {
    name: 'groupSelected of the leaves of one group is a no-op',
    state: () => stateWith([nestedPage()], { selectedIds: ['p1', 'p2'] }),
    act: (s) => s.groupSelected(),
    recorded: false,
  },
  {
    name: 'groupSelected on a locked page still groups',
    state: () => stateWith([{ ...trio(), locked: true }], { selectedIds: ['a', 'b'] }),
    act: (s) => s.groupSelected(),
    check: (a) => expect(activePage(a).groups.map((g) => g.childIds)).toEqual([['a', 'b']]),
    recorded: true,
  },
  {
    name: 'ungroupSelected dissolves only the outermost group',
    state: () => stateWith([nestedPage()], { selectedIds: ['p1'] }),
    act: (s) => s.ungroupSelected(),
    check: (a) => {
      expect(activePage(a).groups).toEqual([group('B', ['p1', 'p4'], { name: 'Group 2' })]);
      expect([panelOf(a, 'p2').groupId, panelOf(a, 'p1').groupId, a.selectedIds]).toEqual([null, 'B', ['p1']]);
    },
    recorded: true,
  },
  {
    name: 'ungroupSelected with nothing grouped is a no-op',
    state: () => stateWith([nestedPage()], { selectedIds: ['p3'] }),
    act: (s) => s.ungroupSelected(),
    recorded: false,
  },
  {
    name: 'renameGroup trims the name',
    state: () => stateWith([nestedPage()]),
    act: (s) => s.renameGroup('B', '  Cast  '),
    check: (a) => expect(groupOf(a, 'B')?.name).toBe('Cast'),
    recorded: true,
  },
  {
    name: 'renameGroup to the same name is a no-op',
    state: () => stateWith([nestedPage()]),
    act: (s) => s.renameGroup('B', ' Group 2 '),
    recorded: false,
  },
  {
    name: 'renameGroup to blanks is a no-op',
    state: () => stateWith([nestedPage()]),
    act: (s) => s.renameGroup('B', '   '),
    recorded: false,
  },
  {
    name: 'renameGroup of a group on another page is a no-op',
    state: () => stateWith([trio(), { ...nestedPage(), id: 'other' }]),
    act: (s) => s.renameGroup('B', 'Cast'),
    recorded: false,
  },

  // Visibility
  {
    name: 'togglePanelVisibility hides: the panel leaves the selection and editing ends',
    state: () => stateWith([trio()], { selectedIds: ['a', 'b'], editingPanelId: 'a' }),
    act: (s) => s.togglePanelVisibility('a'),
    check: (a) => expect([panelOf(a, 'a').visible, a.selectedIds, a.editingPanelId]).toEqual([false, ['b'], null]),
    recorded: true,
  },
  {
    name: 'togglePanelVisibility shows a hidden panel',
    state: () => stateWith([trio({ a: { visible: false } })]),
    act: (s) => s.togglePanelVisibility('a'),
    check: (a) => expect(panelOf(a, 'a').visible).toBe(true),
    recorded: true,
  },
  {
    name: 'togglePanelVisibility of a missing panel is a no-op',
    state: () => stateWith([trio()]),
    act: (s) => s.togglePanelVisibility('zz'),
    recorded: false,
  },
  {
    name: 'toggleGroupVisibility hides the group and its leaves leave the selection',
    state: () => stateWith([nestedPage()], { selectedIds: ['p1', 'p4', 'p2', 'p3'], editingPanelId: 'p4' }),
    act: (s) => s.toggleGroupVisibility('B'),
    check: (a) =>
      expect([groupOf(a, 'B')?.visible, a.selectedIds, a.editingPanelId]).toEqual([false, ['p2', 'p3'], null]),
    recorded: true,
  },
  {
    name: 'setSelectedVisibility(false) hides selected panels and keeps the visible rest selected',
    state: () => stateWith([trio()], { selectedIds: ['a', 'b'], editingPanelId: 'b' }),
    act: (s) => s.setSelectedVisibility(false),
    check: (a) =>
      expect([
        panelOf(a, 'a').visible,
        panelOf(a, 'b').visible,
        panelOf(a, 'c').visible,
        a.selectedIds,
        a.editingPanelId,
      ]).toEqual([false, false, undefined, [], null]),
    recorded: true,
  },
  {
    name: 'setSelectedVisibility(true) when all are shown is a no-op',
    state: () => stateWith([trio({ b: { visible: true } })], { selectedIds: ['a', 'b'] }),
    act: (s) => s.setSelectedVisibility(true),
    recorded: false,
  },
  {
    name: 'toggleSelectedVisibility shows a panel inside a hidden group and the group with it',
    state: () =>
      stateWith(
        [
          {
            ...nestedPage(),
            groups: [
              group('A', ['B', 'p2'], { visible: false }),
              group('B', ['p1', 'p4'], { parentGroupId: 'A', visible: false }),
            ],
          },
        ],
        {
          selectedIds: ['p1'],
        },
      ),
    act: (s) => s.toggleSelectedVisibility(),
    check: (a) =>
      expect([groupOf(a, 'A')?.visible, groupOf(a, 'B')?.visible, panelOf(a, 'p1').visible, a.selectedIds]).toEqual([
        true,
        true,
        undefined,
        ['p1'],
      ]),
    recorded: true,
  },
  {
    name: 'toggleSelectedVisibility hides when some selected panel is visible',
    state: () => stateWith([trio({ b: { visible: false } })], { selectedIds: ['a', 'b'] }),
    act: (s) => s.toggleSelectedVisibility(),
    check: (a) => expect([panelOf(a, 'a').visible, panelOf(a, 'b').visible, a.selectedIds]).toEqual([false, false, []]),
    recorded: true,
  },
  {
    name: 'unhideAllOnActivePage shows panels and groups',
    state: () =>
      stateWith([
        {
          ...nestedPage(),
          panels: [panel('p1', { groupId: 'B', visible: false })],
          groups: [group('B', ['p1'], { visible: false })],
        },
      ]),
    act: (s) => s.unhideAllOnActivePage(),
    check: (a) => expect([panelOf(a, 'p1').visible, groupOf(a, 'B')?.visible]).toEqual([true, true]),
    recorded: true,
  },
  {
    name: 'unhideAllOnActivePage with nothing hidden is a no-op',
    state: () => stateWith([trio()]),
    act: (s) => s.unhideAllOnActivePage(),
    recorded: false,
  },

  // Locks
  {
    name: 'togglePanelLock locks and ends editing of that panel',
    state: () => stateWith([trio()], { editingPanelId: 'a' }),
    act: (s) => s.togglePanelLock('a'),
    check: (a) => expect([panelOf(a, 'a').locked, a.editingPanelId]).toEqual([true, null]),
    recorded: true,
  },
  {
    name: 'togglePanelLock unlocks and keeps editing',
    state: () => stateWith([trio({ a: { locked: true } })], { editingPanelId: 'b' }),
    act: (s) => s.togglePanelLock('a'),
    check: (a) => expect([panelOf(a, 'a').locked, a.editingPanelId]).toEqual([false, 'b']),
    recorded: true,
  },
  {
    name: 'toggleGroupLock ends editing in either direction',
    state: () => stateWith([nestedPage()], { editingPanelId: 'p3' }),
    act: (s) => s.toggleGroupLock('A'),
    check: (a) => expect([groupOf(a, 'A')?.locked, a.editingPanelId]).toEqual([true, null]),
    recorded: true,
  },
  {
    name: 'toggleSelectedLock locks when some selected panel is unlocked',
    state: () => stateWith([trio({ a: { locked: true } })], { selectedIds: ['a', 'b'], editingPanelId: 'b' }),
    act: (s) => s.toggleSelectedLock(),
    check: (a) =>
      expect([panelOf(a, 'a').locked, panelOf(a, 'b').locked, a.editingPanelId]).toEqual([true, true, null]),
    recorded: true,
  },
  {
    name: 'toggleSelectedLock unlocks the panels and the locked groups above them',
    state: () =>
      stateWith(
        [
          {
            ...nestedPage(),
            groups: [group('A', ['B', 'p2'], { locked: true }), group('B', ['p1', 'p4'], { parentGroupId: 'A' })],
          },
        ],
        {
          selectedIds: ['p1', 'p2'],
        },
      ),
    act: (s) => s.toggleSelectedLock(),
    check: (a) => expect([groupOf(a, 'A')?.locked, panelOf(a, 'p1').locked]).toEqual([false, undefined]),
    recorded: true,
  },
  {
    name: 'toggleSelectedLock on a locked page is a no-op',
    state: () => stateWith([trio({}, { locked: true })], { selectedIds: ['a'] }),
    act: (s) => s.toggleSelectedLock(),
    recorded: false,
  },

  // Knife
  {
    name: 'the knife cuts only the visible unlocked panel of three',
    state: () =>
      stateWith([trio({ a: { visible: false }, b: { locked: true } })], { editingPanelId: 'c', selectedIds: ['a'] }),
    act: (s) => expect(s.slicePanelsByKnife(across.p1, across.p2, 4)).toBe(1),
    check: (a, _b, ms) => {
      const pieces = [`panel-${ms}-2-a`, `panel-${ms}-2-b`];
      expect(ids(activePage(a))).toEqual(['a', 'b', ...pieces]);
      expect([a.selectedIds, a.editingPanelId]).toEqual([pieces, null]);
      expect(
        activePage(a)
          .panels.slice(2)
          .map((p) => [p.name, p.x, p.y, p.rotation]),
      ).toEqual([
        ['c A', 0, 0, 0],
        ['c B', 0, 0, 0],
      ]);
    },
    recorded: true,
  },
  {
    name: 'a cut that would leave a sliver keeps that panel whole and still cuts the others',
    state: () => stateWith([trio({ b: { points: rect(0.4, 0.4495, 0.2, 0.5) } })]),
    act: (s) => expect(s.slicePanelsByKnife(across.p1, across.p2, 0)).toBe(2),
    check: (a, _b, ms) => {
      expect(ids(activePage(a))).toEqual([
        `panel-${ms}-0-a`,
        `panel-${ms}-0-b`,
        'b',
        `panel-${ms}-2-a`,
        `panel-${ms}-2-b`,
      ]);
    },
    recorded: true,
  },
  {
    name: 'a cut grouped panel leaves its pieces in its place in the group',
    state: () =>
      stateWith([trio({ b: { groupId: 'G' }, c: { groupId: 'G' } }, { groups: [group('G', ['b', 'c', 'x'])] })]),
    act: (s) => s.slicePanelsByKnife({ x: 0.35, y: 0.45 }, { x: 0.65, y: 0.45 }, 2),
    check: (a, _b, ms) => {
      expect(groupOf(a, 'G')?.childIds).toEqual([`panel-${ms}-1-a`, `panel-${ms}-1-b`, 'c', 'x']);
      expect(panelOf(a, `panel-${ms}-1-a`).groupId).toBe('G');
    },
    recorded: true,
  },
  {
    name: 'a cut panel missing from its group’s list is appended to it',
    state: () => stateWith([trio({ c: { groupId: 'G' } }, { groups: [group('G', ['x', 'y'])] })]),
    act: (s) => s.slicePanelsByKnife({ x: 0.65, y: 0.45 }, { x: 0.95, y: 0.45 }, 2),
    check: (a, _b, ms) => expect(groupOf(a, 'G')?.childIds).toEqual(['x', 'y', `panel-${ms}-2-a`, `panel-${ms}-2-b`]),
    recorded: true,
  },
  {
    name: 'the knife on a locked page is a no-op returning 0',
    state: () => stateWith([trio({}, { locked: true })]),
    act: (s) => expect(s.slicePanelsByKnife(across.p1, across.p2, 4)).toBe(0),
    recorded: false,
  },
  {
    name: 'a knife line that cuts nothing is a no-op returning 0',
    state: () => stateWith([trio()]),
    act: (s) => expect(s.slicePanelsByKnife({ x: 0.05, y: 0.05 }, { x: 0.95, y: 0.05 }, 4)).toBe(0),
    recorded: false,
  },
];

describe('document store scenarios', () => {
  // The cases check the pages they expect themselves.
  const cases = scenarios.map((c): ActionCase => ({ ...c, act: viaStore(c.act), pages: c.check ? null : undefined }));
  it.each(cases.map((c) => [c.name, c] as const))('%s', (_, c) => runActionCase(c));
});

describe('undo history', () => {
  const lockA = (s: DocumentStore) => s.togglePanelLock('a');

  it('undo restores pages, active page, selection and background; the view, modes and page setup stay', () => {
    const start = stateWith([trio(), page('p2')], { selectedIds: ['a'] });
    load(start);
    useDocumentStore.getState().togglePanelLock('a');
    const changed = useDocumentStore.getState();
    useDocumentStore.setState({
      zoom: 3,
      activeTool: 'knife',
      projectDefaultPageSetup: { ...DEFAULT_PAGE_SETUP, dpi: 72 },
      editingPanelId: 'b',
    });
    listenerCalls = 0;
    useDocumentStore.getState().undo();
    const undone = useDocumentStore.getState();
    expect(undone.pages).toBe(start.pages);
    expect([undone.selectedIds, undone.activePageId, undone.editingPanelId]).toEqual([['a'], 'pg', null]);
    expect([undone.zoom, undone.activeTool, undone.projectDefaultPageSetup.dpi]).toEqual([3, 'knife', 72]);
    expect(undone.past).toEqual([]);
    expect(undone.future.map((f) => f.pages)).toEqual([changed.pages]);
    useDocumentStore.getState().redo();
    expect(useDocumentStore.getState().pages).toBe(changed.pages);
    expect(useDocumentStore.getState().future).toEqual([]);
    expect(listenerCalls).toBe(0);
  });

  it('undo restores a changed project default background', () => {
    const bg = { color: '#0F172A', image: null };
    load(stateWith([trio()]));
    const s = useDocumentStore.getState();
    // A recorded change of the background as the page actions will make it.
    useDocumentStore.setState(pushHistory(s, s.pages, s.selectedIds, s.activePageId, bg));
    expect(useDocumentStore.getState().projectDefaultPageBackground).toBe(bg);
    useDocumentStore.getState().undo();
    expect(useDocumentStore.getState().projectDefaultPageBackground).toEqual(DEFAULT_PAGE_BACKGROUND);
    useDocumentStore.getState().redo();
    expect(useDocumentStore.getState().projectDefaultPageBackground).toBe(bg);
  });

  it('after 51 recorded changes 50 can be undone and the first cannot', () => {
    load(stateWith([trio()]));
    for (let i = 0; i < 51; i++) lockA(useDocumentStore.getState());
    expect(useDocumentStore.getState().past).toHaveLength(50);
    expect(listenerCalls).toBe(51);
    for (let i = 0; i < 60; i++) useDocumentStore.getState().undo();
    const s = useDocumentStore.getState();
    // 51 toggles from unlocked; undoing 50 leaves the state after the first: locked.
    expect(panelOf(s, 'a').locked).toBe(true);
    expect([s.past.length, s.future.length]).toEqual([0, 50]);
  });

  it('a recorded change after an undo empties the future, so redo does nothing', () => {
    load(stateWith([trio()]));
    lockA(useDocumentStore.getState());
    lockA(useDocumentStore.getState());
    useDocumentStore.getState().undo();
    useDocumentStore.getState().togglePanelVisibility('b');
    expect(useDocumentStore.getState().future).toEqual([]);
    const s = useDocumentStore.getState();
    useDocumentStore.getState().redo();
    expect(useDocumentStore.getState()).toBe(s);
  });

  it('snapshots share unchanged records instead of copying them', () => {
    const start = stateWith([page('p0', { panels: [panel('z')] }), trio()], { activePageId: 'pg' });
    load(start);
    lockA(useDocumentStore.getState());
    const s = useDocumentStore.getState();
    expect(s.past[0].pages).toBe(start.pages);
    expect(s.pages[0]).toBe(start.pages[0]);
    expect(activePage(s).panels[1]).toBe(start.pages[1].panels[1]);
  });

  it('loading copies the given pages so later changes to them do not reach the store', () => {
    load(stateWith([trio()]));
    const given = [trio()];
    useDocumentStore.getState().loadPagesState(given, 'pg');
    given[0].panels[0].name = 'changed';
    expect(panelOf(useDocumentStore.getState(), 'a').name).toBe('a');
  });

  it('two creating actions within one millisecond get distinct ids', () => {
    load(stateWith([trio()], { selectedIds: ['a', 'b'] }));
    useDocumentStore.getState().groupSelected();
    useDocumentStore.setState({ selectedIds: ['c', 'a'] });
    useDocumentStore.getState().groupSelected();
    const groups = activePage(useDocumentStore.getState()).groups;
    expect(groups.map((g) => [g.id, g.childIds])).toEqual([
      [`group-${ms}`, ['a', 'b']],
      [`group-${ms + 1}`, ['c', `group-${ms}`]],
    ]);
  });
});

// The knife keeps what a panel carries where it was on the page.
describe('knife and what the panel carries', () => {
  const setup = page('pg');
  const W = fullWidthMm(setup);
  const H = fullHeightMm(setup);
  const aspect = pageAspect(setup);
  const image: PanelImage = {
    src: 'data:a',
    name: 'a.png',
    naturalWidth: 1600,
    naturalHeight: 1200,
    offsetX: 0.1,
    offsetY: -0.05,
    scale: 1.3,
    rotation: 12,
    flipX: true,
    flipY: false,
  };
  const overlay = (enabled: boolean): PopoutOverlay => ({
    ...image,
    name: 'o.png',
    naturalWidth: 1000,
    naturalHeight: 1200,
    offsetY: -0.3,
    scale: 0.9,
    rotation: -20,
    flipX: false,
    enabled,
  });
  const carrying = (enabled: boolean) =>
    panel('k', {
      points: rect(0.2, 0.2, 0.5, 0.5),
      x: 0.04,
      y: -0.03,
      rotation: 30,
      image,
      popoutOverlay: overlay(enabled),
      popoutBrushStrokes: [{ id: 'stroke-1', points: [0.3, 0.3, 0.35, 0.32], radiusNorm: 0.04 }],
      popoutBrushEnabled: true,
      memo: 'note',
    });

  /** Centre (page mm), size (mm), total page rotation and flips of a picture as drawn. */
  function onPage(p: Panel, pic: PanelImage | PopoutOverlay) {
    const pl = placePicture(p, pic, setup, W, H);
    const c = panelFrameToPage(p, pl.centerX / W, pl.centerY / H, aspect);
    return {
      x: c.x * W,
      y: c.y * H,
      w: pl.width,
      h: pl.height,
      rotation: (((pl.rotation + p.rotation) % 360) + 360) % 360,
      flipX: pl.flipX,
      flipY: pl.flipY,
    };
  }
  function expectSamePlacement(a: ReturnType<typeof onPage>, b: ReturnType<typeof onPage>) {
    for (const key of ['x', 'y', 'w', 'h', 'rotation'] as const) expect(a[key]).toBeCloseTo(b[key], 6);
    expect([a.flipX, a.flipY]).toEqual([b.flipX, b.flipY]);
  }

  it('keeps the picture, the strokes and a disabled cut-out where they were, on both pieces', () => {
    const source = carrying(false);
    load(stateWith([page('pg', { panels: [source] })]));
    expect(useDocumentStore.getState().slicePanelsByKnife({ x: 0, y: 0.45 }, { x: 1, y: 0.47 }, 4)).toBe(1);
    const pieces = activePage(useDocumentStore.getState()).panels;
    expect(pieces).toHaveLength(2);
    for (const piece of pieces) {
      expect([piece.memo, piece.popoutBrushEnabled, piece.image?.src]).toEqual(['note', true, 'data:a']);
      expectSamePlacement(onPage(piece, piece.image!), onPage(source, image));
      expectSamePlacement(onPage(piece, piece.popoutOverlay!), onPage(source, overlay(false)));
      const stroke = piece.popoutBrushStrokes![0];
      for (let k = 0; k < 4; k += 2) {
        const was = panelFrameToPage(
          source,
          source.popoutBrushStrokes![0].points[k],
          source.popoutBrushStrokes![0].points[k + 1],
          aspect,
        );
        const is = panelFrameToPage(piece, stroke.points[k], stroke.points[k + 1], aspect);
        expect(is.x).toBeCloseTo(was.x, 12);
        expect(is.y).toBeCloseTo(was.y, 12);
      }
      expect(stroke.radiusNorm).toBe(0.04);
    }
  });

  it('gives an enabled cut-out to the piece under its centre only', () => {
    const source = carrying(true);
    load(stateWith([page('pg', { panels: [source] })]));
    useDocumentStore.getState().slicePanelsByKnife({ x: 0, y: 0.45 }, { x: 1, y: 0.47 }, 4);
    const pieces = activePage(useDocumentStore.getState()).panels;
    const withOverlay = pieces.filter((p) => p.popoutOverlay);
    expect(withOverlay).toHaveLength(1);
    expectSamePlacement(onPage(withOverlay[0], withOverlay[0].popoutOverlay!), onPage(source, overlay(true)));
    // The cut-out sits above the panel's centre (offset -0.3): the upper piece, B for a line drawn left to right.
    expect(withOverlay[0].id).toBe(`panel-${ms}-0-b`);
    const c = onPage(source, overlay(true));
    const local = pageToPanelFrame(withOverlay[0], c.x / W, c.y / H, aspect);
    expect(local.y).toBeLessThan(0.46);
  });

  it('an unrotated, unmoved panel keeps its stroke points exactly', () => {
    const source = { ...carrying(false), x: 0, y: 0, rotation: 0 };
    load(stateWith([page('pg', { panels: [source] })]));
    useDocumentStore.getState().slicePanelsByKnife({ x: 0, y: 0.45 }, { x: 1, y: 0.45 }, 4);
    for (const piece of activePage(useDocumentStore.getState()).panels) {
      expect(piece.popoutBrushStrokes![0].points).toEqual(source.popoutBrushStrokes![0].points);
    }
  });

  it('one undo restores the cut panel', () => {
    const start = stateWith([trio()]);
    load(start);
    useDocumentStore.getState().slicePanelsByKnife(across.p1, across.p2, 4);
    useDocumentStore.getState().undo();
    expect(useDocumentStore.getState().pages).toBe(start.pages);
  });
});
