import { describe, expect, it } from 'vitest';
import { group, image, page as makePage, panel } from '../../model/testing/fixtures';
import type { Page, PanelClipboard } from '../../model/records';
import { presetShortcutMap } from '../../settings/shortcuts';
import { sampleImages } from '../sampleImages';
import { buildCanvasMenu, menuTargetOf, type CanvasMenuEntry, type CanvasMenuInput } from './contextMenuModel';

// Two free panels (one with a picture), a locked one, a group of two and a hidden panel.
function fixture(extra: Partial<Page> = {}): Page {
  return makePage(
    'pg',
    [
      panel('a', [0.1, 0.1, 0.2, 0.2]),
      panel('pic', [0.5, 0.1, 0.2, 0.2], { image: image() }),
      panel('l', [0.1, 0.5, 0.1, 0.1], { locked: true }),
      panel('g1', [0.5, 0.5, 0.1, 0.1], { groupId: 'G' }),
      panel('g2', [0.7, 0.5, 0.1, 0.1], { groupId: 'G' }),
      panel('h', [0.1, 0.8, 0.1, 0.1], { visible: false }),
    ],
    { groups: [group('G', ['g1', 'g2'])], ...extra },
  );
}

const clipboard: PanelClipboard = { panels: [panel('c')], groups: [] };

function menu(fields: Partial<CanvasMenuInput> = {}): CanvasMenuEntry[] {
  return buildCanvasMenu({
    target: 'panel',
    page: fixture(),
    selectedIds: ['a'],
    clipboard: null,
    shortcuts: presetShortcutMap('default'),
    apple: false,
    ...fields,
  });
}

const ids = (entries: CanvasMenuEntry[]) => entries.map((e) => e.id);
function entry(entries: CanvasMenuEntry[], id: string) {
  const e = entries.find((x) => x.id === id);
  if (!e || e.type !== 'item') throw new Error(`no item ${id}`);
  return e;
}
const disabled = (entries: CanvasMenuEntry[]) =>
  entries.filter((e) => e.type === 'item' && e.disabled).map((e) => e.id);

const SHARED = [
  'duplicate',
  'copy',
  'paste',
  'sep-rot',
  'rotate-cw',
  'rotate-ccw',
  'reset-rot',
  'sep-z',
  'bring-front',
  'send-back',
  'sep-grp',
  'group',
  'ungroup',
  'hide',
  'toggle-lock',
  'sep-del',
  'delete',
];
const IMAGE_ITEMS = [
  'auto-cover',
  'rotate-img-cw',
  'rotate-img-ccw',
  'flip-img-h',
  'flip-img-v',
  'reset-img',
  'clear-img',
];

describe('panel menu entries', () => {
  const cases: { name: string; selectedIds: string[]; expected: string[] }[] = [
    {
      name: 'one panel with a picture',
      selectedIds: ['pic'],
      expected: [
        'import-image',
        'sample-image',
        ...IMAGE_ITEMS,
        'sep-img-edit',
        'edit-vertices',
        'sep-edit',
        ...SHARED,
      ],
    },
    {
      name: 'one panel without a picture',
      selectedIds: ['a'],
      expected: ['import-image', 'sample-image', 'sep-img-edit', 'edit-vertices', 'sep-edit', ...SHARED],
    },
    { name: 'a group of two', selectedIds: ['g1', 'g2'], expected: SHARED },
    {
      name: 'a hidden panel does not count towards the selection',
      selectedIds: ['h', 'a'],
      expected: ['import-image', 'sample-image', 'sep-img-edit', 'edit-vertices', 'sep-edit', ...SHARED],
    },
  ];
  for (const c of cases) {
    it(c.name, () => expect(ids(menu({ selectedIds: c.selectedIds }))).toEqual(c.expected));
  }

  it('the single-panel items act on the selected panel', () => {
    const m = menu({ selectedIds: ['pic'] });
    const calls = Object.fromEntries(
      ['import-image', 'sample-image', ...IMAGE_ITEMS, 'edit-vertices'].map((id) => [id, entry(m, id).call]),
    );
    expect(calls).toEqual({
      'import-image': { kind: 'pickImage', panelId: 'pic' },
      'sample-image': { kind: 'doc', name: 'setPanelImage', args: ['pic', sampleImages[0]] },
      'auto-cover': { kind: 'doc', name: 'autoCoverPanelImage', args: ['pic'] },
      'rotate-img-cw': { kind: 'doc', name: 'rotatePanelImageBy', args: ['pic', 90] },
      'rotate-img-ccw': { kind: 'doc', name: 'rotatePanelImageBy', args: ['pic', -90] },
      'flip-img-h': { kind: 'doc', name: 'flipPanelImage', args: ['pic', 'x'] },
      'flip-img-v': { kind: 'doc', name: 'flipPanelImage', args: ['pic', 'y'] },
      'reset-img': { kind: 'doc', name: 'resetPanelImageTransform', args: ['pic'] },
      'clear-img': { kind: 'doc', name: 'clearPanelImage', args: ['pic'] },
      'edit-vertices': { kind: 'doc', name: 'setEditingPanelId', args: ['pic'] },
    });
    expect(sampleImages[0].id).toBe('sample-hero');
  });

  it('the selection items call their actions with their arguments', () => {
    const m = menu({ selectedIds: ['g1', 'g2'] });
    const calls = Object.fromEntries(SHARED.filter((id) => !id.startsWith('sep')).map((id) => [id, entry(m, id).call]));
    expect(calls).toEqual({
      duplicate: { kind: 'doc', name: 'duplicateSelected', args: [] },
      copy: { kind: 'doc', name: 'copySelected', args: [] },
      paste: { kind: 'doc', name: 'pasteClipboard', args: [] },
      'rotate-cw': { kind: 'doc', name: 'rotateSelectedBy', args: [90] },
      'rotate-ccw': { kind: 'doc', name: 'rotateSelectedBy', args: [-90] },
      'reset-rot': { kind: 'doc', name: 'resetSelectedRotation', args: [] },
      'bring-front': { kind: 'doc', name: 'bringSelectedToFront', args: [] },
      'send-back': { kind: 'doc', name: 'sendSelectedToBack', args: [] },
      group: { kind: 'doc', name: 'groupSelected', args: [] },
      ungroup: { kind: 'doc', name: 'ungroupSelected', args: [] },
      hide: { kind: 'doc', name: 'setSelectedVisibility', args: [false] },
      'toggle-lock': { kind: 'doc', name: 'toggleSelectedLock', args: [] },
      delete: { kind: 'doc', name: 'deleteSelected', args: [] },
    });
  });

  it('every item has an icon except reset rotation; only delete is dangerous', () => {
    const items = menu({ selectedIds: ['pic'] }).filter((e) => e.type === 'item');
    expect(items.filter((e) => !e.icon).map((e) => e.id)).toEqual(['reset-rot']);
    expect(items.filter((e) => e.danger).map((e) => e.id)).toEqual(['delete']);
  });
});

describe('panel menu enable rules', () => {
  const cases: {
    name: string;
    selectedIds: string[];
    page?: Partial<Page>;
    clipboard?: PanelClipboard | null;
    disabled: string[];
    lockLabel?: string;
  }[] = [
    { name: 'one free panel, no clipboard', selectedIds: ['a'], disabled: ['paste', 'group', 'ungroup'] },
    {
      name: 'an empty clipboard is no clipboard',
      selectedIds: ['a'],
      clipboard: { panels: [], groups: [] },
      disabled: ['paste', 'group', 'ungroup'],
    },
    { name: 'a clipboard with a panel', selectedIds: ['a'], clipboard, disabled: ['group', 'ungroup'] },
    { name: 'two free panels can be grouped', selectedIds: ['a', 'pic'], clipboard, disabled: ['ungroup'] },
    { name: 'one group is one top-level item', selectedIds: ['g1', 'g2'], clipboard, disabled: ['group'] },
    { name: 'a group and a free panel', selectedIds: ['g1', 'g2', 'a'], clipboard, disabled: [] },
    {
      name: 'a locked panel in the selection: delete off, lock on, still "Lock Selected"',
      selectedIds: ['a', 'l'],
      clipboard,
      disabled: ['ungroup', 'delete'],
      lockLabel: 'lock.lockSelected',
    },
    {
      name: 'every selected panel locked: "Unlock Selected"',
      selectedIds: ['l'],
      clipboard,
      disabled: ['group', 'ungroup', 'delete'],
      lockLabel: 'lock.unlockSelected',
    },
    {
      name: 'a locked page: lock and delete off, the rest left to the store',
      selectedIds: ['a', 'pic'],
      page: { locked: true },
      clipboard,
      disabled: ['ungroup', 'toggle-lock', 'delete'],
      lockLabel: 'lock.unlockSelected',
    },
    {
      name: 'an empty selection reads "Lock Selected"',
      selectedIds: [],
      clipboard,
      disabled: ['group', 'ungroup'],
      lockLabel: 'lock.lockSelected',
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const m = menu({ selectedIds: c.selectedIds, page: fixture(c.page), clipboard: c.clipboard ?? null });
      expect(disabled(m)).toEqual(c.disabled);
      if (c.lockLabel) {
        const lock = entry(m, 'toggle-lock');
        expect(lock.labelKey).toBe(c.lockLabel);
        expect(lock.icon).toBe(c.lockLabel === 'lock.unlockSelected' ? 'unlock' : 'lock');
      }
    });
  }
});

describe('canvas menu', () => {
  it('lists paste, select all and the view items with their calls', () => {
    const m = menu({ target: 'canvas', clipboard });
    expect(m.map((e) => (e.type === 'item' ? [e.id, e.call, e.disabled] : [e.id]))).toEqual([
      ['paste', { kind: 'doc', name: 'pasteClipboard', args: [] }, false],
      ['select-all', { kind: 'doc', name: 'selectAllVisible', args: [] }, false],
      ['sep-view'],
      ['fit-page', { kind: 'doc', name: 'resetZoom', args: [] }, false],
      ['toggle-guides', { kind: 'prefs', name: 'toggleGuides' }, false],
      ['toggle-rulers', { kind: 'prefs', name: 'toggleRulers' }, false],
    ]);
  });

  const cases: { name: string; page: Page; clipboard: PanelClipboard | null; disabled: string[] }[] = [
    { name: 'no clipboard', page: fixture(), clipboard: null, disabled: ['paste'] },
    {
      name: 'only hidden panels',
      page: makePage('pg', [panel('h', { visible: false })]),
      clipboard,
      disabled: ['select-all'],
    },
    {
      name: 'a hidden group hides its panels',
      page: makePage('pg', [panel('g1', { groupId: 'G' })], { groups: [group('G', ['g1'], { visible: false })] }),
      clipboard: { panels: [], groups: [] },
      disabled: ['paste', 'select-all'],
    },
    { name: 'a locked page changes nothing here', page: fixture({ locked: true }), clipboard, disabled: [] },
  ];
  for (const c of cases) {
    it(c.name, () =>
      expect(disabled(menu({ target: 'canvas', page: c.page, clipboard: c.clipboard }))).toEqual(c.disabled),
    );
  }
});

describe('shortcut labels', () => {
  it('show the user binding, the fixed combinations, and a dash for an unbound action', () => {
    const shortcuts = { ...presetShortcutMap('default'), 'edit.duplicate': 'Mod+J', 'edit.group': '' };
    const label = (m: CanvasMenuEntry[], id: string) => entry(m, id).shortcut;
    const pc = menu({ selectedIds: ['a'], shortcuts });
    expect(
      ['duplicate', 'copy', 'paste', 'hide', 'group', 'delete', 'rotate-cw', 'reset-rot'].map((id) => label(pc, id)),
    ).toEqual(['Ctrl+J', 'Ctrl+C', 'Ctrl+V', 'Ctrl+H', '—', 'Delete', 'Alt+]', undefined]);
    const mac = menu({ target: 'canvas', shortcuts, apple: true });
    expect(['paste', 'select-all', 'fit-page', 'toggle-rulers'].map((id) => label(mac, id))).toEqual([
      '⌘+V',
      '⌘+A',
      '⌘+0',
      '⌘+R',
    ]);
  });
});

describe('where a right click opens the menu', () => {
  const cases: [string, Parameters<typeof menuTargetOf>, ReturnType<typeof menuTargetOf>][] = [
    ['a panel', ['panel', 'a', null], { target: 'panel', panelId: 'a' }],
    ['a panel while another is edited', ['panel', 'a', 'b'], { target: 'panel', panelId: 'a' }],
    ['the panel being vertex-edited', ['panel', 'a', 'a'], null],
    ['a handle', ['handle', null, 'a'], null],
    ['empty canvas', ['empty', null, 'a'], { target: 'canvas', panelId: null }],
  ];
  for (const [name, args, expected] of cases) it(name, () => expect(menuTargetOf(...args)).toEqual(expected));
});
