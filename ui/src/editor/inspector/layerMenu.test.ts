import { describe, expect, it } from 'vitest';
import { group, image, page, panel } from '../../model/testing/fixtures';
import type { Page } from '../../model/records';
import { sampleImages } from '../sampleImages';
import { layerMenuEntries, rightClickSelection, type LayerMenuEntry } from './layerMenu';

const fixture = (extra: Partial<Page> = {}) =>
  page('p', {
    panels: [
      panel('plain'),
      panel('pic', { image: image() }),
      panel('inG', { groupId: 'g' }),
      panel('inH', { groupId: 'h', locked: true }),
      panel('other', { groupId: 'h' }),
    ],
    groups: [group('g', ['inG'], { locked: true }), group('h', ['inH', 'other'], { visible: false })],
    ...extra,
  });

const ids = (entries: LayerMenuEntry[]) => entries.map((e) => e.id);
const byId = (entries: LayerMenuEntry[], id: string) => {
  const e = entries.find((x) => x.id === id);
  if (!e || e.type !== 'item') throw new Error(`no item ${id}`);
  return e;
};

const SHARED = [
  'toggle-vis',
  'toggle-lock',
  'sep-dup',
  'duplicate',
  'copy',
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
  'sep-del',
  'delete',
];
const IMAGE = ['auto-cover', 'rotate-img-cw', 'rotate-img-ccw', 'flip-img-h', 'flip-img-v', 'reset-img', 'clear-img'];

describe('layer menu entries', () => {
  it.each([
    [
      'panel without an image',
      { kind: 'panel', id: 'plain' },
      ['import-image', 'sample-image', 'sep-img-vert', 'edit-vertices', ...SHARED],
    ],
    [
      'panel with an image',
      { kind: 'panel', id: 'pic' },
      ['import-image', 'sample-image', ...IMAGE, 'sep-img-vert', 'edit-vertices', ...SHARED],
    ],
    ['group', { kind: 'group', id: 'g' }, SHARED],
    ['missing panel', { kind: 'panel', id: 'gone' }, []],
    ['missing group', { kind: 'group', id: 'gone' }, []],
  ] as const)('%s', (_, target, expected) => {
    expect(ids(layerMenuEntries(fixture(), [target.id], target))).toEqual(expected);
  });

  it('names one store action with its arguments per entry', () => {
    const entries = layerMenuEntries(fixture(), ['pic'], { kind: 'panel', id: 'pic' });
    const commands = Object.fromEntries(entries.flatMap((e) => (e.type === 'item' ? [[e.id, e.command]] : [])));
    expect(commands).toEqual({
      'import-image': { picker: 'panel-image', panelId: 'pic' },
      'sample-image': { action: 'setPanelImage', args: ['pic', sampleImages[0]] },
      'auto-cover': { action: 'autoCoverPanelImage', args: ['pic'] },
      'rotate-img-cw': { action: 'rotatePanelImageBy', args: ['pic', 90] },
      'rotate-img-ccw': { action: 'rotatePanelImageBy', args: ['pic', -90] },
      'flip-img-h': { action: 'flipPanelImage', args: ['pic', 'x'] },
      'flip-img-v': { action: 'flipPanelImage', args: ['pic', 'y'] },
      'reset-img': { action: 'resetPanelImageTransform', args: ['pic'] },
      'clear-img': { action: 'clearPanelImage', args: ['pic'] },
      'edit-vertices': { action: 'setEditingPanelId', args: ['pic'] },
      'toggle-vis': { action: 'togglePanelVisibility', args: ['pic'] },
      'toggle-lock': { action: 'togglePanelLock', args: ['pic'] },
      duplicate: { action: 'duplicateSelected', args: [] },
      copy: { action: 'copySelected', args: [] },
      'rotate-cw': { action: 'rotateSelectedBy', args: [90] },
      'rotate-ccw': { action: 'rotateSelectedBy', args: [-90] },
      'reset-rot': { action: 'resetSelectedRotation', args: [] },
      'bring-front': { action: 'bringSelectedToFront', args: [] },
      'send-back': { action: 'sendSelectedToBack', args: [] },
      group: { action: 'groupSelected', args: [] },
      ungroup: { action: 'ungroupSelected', args: [] },
      delete: { action: 'deleteSelected', args: [] },
    });
    expect(sampleImages[0].id).toBe('sample-hero');
    const g = layerMenuEntries(fixture(), ['inG'], { kind: 'group', id: 'g' });
    expect(byId(g, 'toggle-vis').command).toEqual({ action: 'toggleGroupVisibility', args: ['g'] });
    expect(byId(g, 'toggle-lock').command).toEqual({ action: 'toggleGroupLock', args: ['g'] });
  });

  it('shows shortcuts of the bindings and the fixed copy combination; delete is dangerous', () => {
    const e = layerMenuEntries(fixture(), ['plain'], { kind: 'panel', id: 'plain' });
    expect(byId(e, 'duplicate').shortcut).toEqual({ binding: 'edit.duplicate' });
    expect(byId(e, 'copy').shortcut).toEqual({ fixed: 'Mod+C' });
    expect(byId(e, 'reset-rot').shortcut).toBeUndefined();
    expect(byId(e, 'delete').danger).toBe(true);
    expect(e.filter((x) => x.type === 'item' && x.danger).length).toBe(1);
  });

  // selection, target, page locked → enabled ids among the rule-bound entries
  it.each([
    [
      ['plain'],
      { kind: 'panel', id: 'plain' },
      false,
      { 'edit-vertices': true, 'toggle-lock': true, group: false, ungroup: false },
    ],
    [
      ['plain', 'pic'],
      { kind: 'panel', id: 'plain' },
      false,
      { 'edit-vertices': true, 'toggle-lock': true, group: true, ungroup: false },
    ],
    [
      ['plain', 'inG'],
      { kind: 'panel', id: 'plain' },
      false,
      { 'edit-vertices': true, 'toggle-lock': true, group: true, ungroup: true },
    ],
    [
      ['inH', 'other'],
      { kind: 'panel', id: 'inH' },
      false,
      { 'edit-vertices': false, 'toggle-lock': true, group: false, ungroup: true },
    ],
    [
      ['plain'],
      { kind: 'panel', id: 'plain' },
      true,
      { 'edit-vertices': true, 'toggle-lock': false, group: false, ungroup: false },
    ],
    [['inG'], { kind: 'group', id: 'g' }, true, { 'toggle-lock': false, group: false, ungroup: true }],
  ] as const)('enable rules with %j on %j (page locked %j)', (selected, target, locked, enabled) => {
    const e = layerMenuEntries(fixture({ locked }), selected, target);
    const got = Object.fromEntries(Object.keys(enabled).map((id) => [id, !byId(e, id).disabled]));
    expect(got).toEqual(enabled);
  });

  it.each([
    // target, own flags → visibility and lock labels
    [{ kind: 'panel', id: 'plain' }, 'contextMenu.hide', 'lock.lockItem'],
    [{ kind: 'panel', id: 'inG' }, 'contextMenu.hide', 'lock.unlockItem'],
    [{ kind: 'panel', id: 'inH' }, 'contextMenu.hide', 'lock.unlockItem'],
    [{ kind: 'group', id: 'g' }, 'contextMenu.hide', 'lock.unlockItem'],
    [{ kind: 'group', id: 'h' }, 'contextMenu.show', 'lock.lockItem'],
  ] as const)('labels for %j', (target, vis, lock) => {
    const e = layerMenuEntries(fixture(), [], target);
    expect([byId(e, 'toggle-vis').label, byId(e, 'toggle-lock').label]).toEqual([vis, lock]);
  });

  it('labels a hidden panel "Show"', () => {
    const pg = page('p', { panels: [panel('x', { visible: false })] });
    expect(byId(layerMenuEntries(pg, [], { kind: 'panel', id: 'x' }), 'toggle-vis').label).toBe('contextMenu.show');
  });
});

describe('right-click selection', () => {
  it.each([
    [['plain'], { kind: 'panel', id: 'pic' }, { action: 'selectExact', args: ['pic', false] }],
    [['pic', 'plain'], { kind: 'panel', id: 'pic' }, null],
    [['inH'], { kind: 'group', id: 'h' }, { action: 'selectGroup', args: ['h', false] }],
    [['inH', 'other'], { kind: 'group', id: 'h' }, null],
  ] as const)('with %j selected, on %j', (selected, target, expected) => {
    expect(rightClickSelection(fixture(), selected, target)).toEqual(expected);
  });
});
