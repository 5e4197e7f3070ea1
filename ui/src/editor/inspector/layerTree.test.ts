import { describe, expect, it } from 'vitest';
import { bubble, group, image, page, panel } from '../../model/testing/fixtures';
import type { Page } from '../../model/records';
import {
  hiddenPanelCount,
  layerRows,
  lockTipKey,
  rowIndent,
  sameRow,
  visibilityTipKey,
  type LayerRow,
} from './layerTree';

function nested(extra: Partial<Page> = {}): Page {
  return page('p', {
    panels: [
      panel('a', { groupId: 'outer' }),
      panel('b', { groupId: 'inner', memo: 'fix' }),
      panel('loose', { image: image() }),
      panel('hid', { visible: false }),
    ],
    bubbles: [bubble('bb', { groupId: 'outer' })],
    groups: [group('outer', ['a', 'inner', 'bb', 'missing']), group('inner', ['b'], { parentGroupId: 'outer' })],
    ...extra,
  });
}

const shape = (rows: LayerRow[]) => rows.map((r) => `${r.kind}:${r.id}@${r.depth}`);

describe('layer rows', () => {
  it('lists groups with their subtrees, then loose panels; bubbles and missing ids never', () => {
    expect(shape(layerRows(nested(), [], new Set(), 300))).toEqual([
      'group:outer@0',
      'panel:a@1',
      'group:inner@1',
      'panel:b@2',
      'panel:loose@0',
      'panel:hid@0',
    ]);
  });

  it('a collapsed outer group hides both levels; a collapsed inner group only its own', () => {
    expect(shape(layerRows(nested(), [], new Set(['outer']), 300))).toEqual([
      'group:outer@0',
      'panel:loose@0',
      'panel:hid@0',
    ]);
    expect(shape(layerRows(nested(), [], new Set(['inner']), 300))).toContain('group:inner@1');
    expect(shape(layerRows(nested(), [], new Set(['inner']), 300))).not.toContain('panel:b@2');
  });

  it('survives a cycle in stored groups', () => {
    const pg = page('p', {
      panels: [panel('a', { groupId: 'x' })],
      groups: [group('x', ['a', 'y']), group('y', ['x'], { parentGroupId: 'x' })],
    });
    expect(shape(layerRows(pg, [], new Set(), 300))).toEqual(['group:x@0', 'panel:a@1', 'group:y@1']);
  });

  it('hiding a group greys its panels, counts them hidden and drops their warnings', () => {
    const rows = (pg: Page) => layerRows(pg, [], new Set(), 300);
    // The picture in `a` is 1600 px over most of the page: too low for 300 dpi.
    const pg = (visible: boolean) =>
      page('p', {
        panels: [
          panel('a', [0.05, 0.05, 0.9, 0.9], { groupId: 'g', image: image({ naturalWidth: 400, naturalHeight: 300 }) }),
        ],
        groups: [group('g', ['a'], { visible })],
      });
    const shown = rows(pg(true))[1] as Extract<LayerRow, { kind: 'panel' }>;
    expect([shown.shown, shown.warning]).toEqual([true, 'other']);
    const hidden = rows(pg(false));
    expect(hidden[0]).toMatchObject({ ownHidden: true, shown: false });
    expect(hidden[1]).toMatchObject({ ownHidden: false, hiddenByParent: true, shown: false, warning: null });
    expect(hiddenPanelCount(pg(false))).toBe(1);
    expect(hiddenPanelCount(pg(true))).toBe(0);
  });

  it('judges the same panel again when its page setup or the threshold changes', () => {
    const a = panel('a', [0.15, 0.15, 0.7, 0.7], { image: image({ naturalWidth: 4000, naturalHeight: 3000 }) });
    const warning = (pg: Page, dpi: number) =>
      (layerRows(pg, [], new Set(), dpi)[0] as Extract<LayerRow, { kind: 'panel' }>).warning;
    const small = page('p', { panels: [a] });
    expect(warning(small, 300)).toBe(null);
    expect(warning(page('p', { panels: [a], widthMm: 1000, heightMm: 1400 }), 300)).toBe('other');
    expect(warning(small, 900)).toBe('other');
    expect(warning(small, 300)).toBe(null);
  });

  it('marks a gap in orange', () => {
    const pg = page('p', { panels: [panel('a', [0.1, 0.1, 0.5, 0.5], { image: image({ scale: 0.2 }) })] });
    expect((layerRows(pg, [], new Set(), 72)[0] as Extract<LayerRow, { kind: 'panel' }>).warning).toBe('gap');
  });

  it('highlights a group only when all of its (some) leaves are selected; panels when selected', () => {
    const pg = nested({
      groups: [group('outer', ['a', 'inner', 'bb']), nested().groups[1], group('empty', [])],
    });
    const byId = (ids: string[]) => new Map(layerRows(pg, ids, new Set(), 300).map((r) => [r.id, r]));
    expect((byId(['a', 'b', 'bb']).get('outer') as { highlighted: boolean }).highlighted).toBe(true);
    expect((byId(['a', 'b']).get('outer') as { highlighted: boolean }).highlighted).toBe(false);
    expect((byId(['b']).get('inner') as { highlighted: boolean }).highlighted).toBe(true);
    expect((byId([]).get('empty') as { highlighted: boolean }).highlighted).toBe(false);
    expect(byId(['loose']).get('loose')).toMatchObject({ selected: true, hasImage: true, hasMemo: false });
    expect(byId([]).get('b')).toMatchObject({ selected: false, hasMemo: true });
  });

  it.each([
    // own locked, locked group, locked page → lock tip
    [{ locked: true }, false, false, 'lock.unlockItem'],
    [{}, true, false, 'lock.lockedByParent'],
    [{}, false, true, 'lock.lockedByParent'],
    [{ locked: true }, false, true, 'lock.unlockItem'],
    [{}, false, false, 'lock.lockItem'],
  ])('lock tip of %j (group locked %j, page locked %j) is %s', (own, groupLocked, pageLocked, key) => {
    const pg = page('p', {
      panels: [panel('a', { groupId: 'g', ...own })],
      groups: [group('g', ['a'], { locked: groupLocked })],
      locked: pageLocked,
    });
    expect(lockTipKey(layerRows(pg, [], new Set(), 300)[1])).toBe(key);
  });

  it.each([
    [false, true, 'panels.visibility.show'],
    [true, false, 'panels.visibility.hiddenByParent'],
    [true, true, 'panels.visibility.hide'],
  ])('visibility tip (panel visible %j, group visible %j) is %s', (panelVisible, groupVisible, key) => {
    const pg = page('p', {
      panels: [panel('a', { groupId: 'g', visible: panelVisible })],
      groups: [group('g', ['a'], { visible: groupVisible })],
    });
    expect(visibilityTipKey(layerRows(pg, [], new Set(), 300)[1])).toBe(key);
  });

  it('indents groups from 4 px and panels from 8 px, 12 px a level', () => {
    expect([rowIndent({ kind: 'group', depth: 0 }), rowIndent({ kind: 'panel', depth: 2 })]).toEqual([4, 32]);
  });
});

describe('rows redrawn by a change', () => {
  const changed = (before: LayerRow[], after: LayerRow[]) =>
    after.filter((row, i) => !before[i] || before[i].id !== row.id || !sameRow(before[i], row)).map((r) => r.id);

  it.each([
    ['a selection move', ['a'], ['loose'], ['a', 'loose']],
    ['an unchanged selection', ['b'], ['b'], []],
    ['selecting the only leaf of a group', [], ['b'], ['group:inner', 'b']],
  ])('%s changes only the rows whose selected state changed', (_name, from, to, expected) => {
    const p = nested();
    const before = layerRows(p, from, new Set(), 300);
    const after = layerRows(p, to, new Set(), 300);
    const ids = changed(before, after).map((id) => (p.groups.some((g) => g.id === id) ? `group:${id}` : id));
    expect(ids).toEqual(expected);
  });

  it('a changed panel record or page lock state makes its row differ', () => {
    const p = nested();
    const rows = layerRows(p, [], new Set(), 300);
    const renamed = { ...p, panels: p.panels.map((x) => (x.id === 'loose' ? { ...x, name: 'New' } : x)) };
    expect(changed(rows, layerRows(renamed, [], new Set(), 300))).toEqual(['loose']);
    const lockedA = { ...p, panels: p.panels.map((x) => (x.id === 'a' ? { ...x, locked: true } : x)) };
    expect(changed(rows, layerRows(lockedA, [], new Set(), 300))).toEqual(['a']);
  });
});
