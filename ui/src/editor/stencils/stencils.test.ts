import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { pointsBounds } from '../../model/geometry/bounds';
import { panelWorldPointsMm } from '../../model/geometry/frame';
import { getSafeArea } from '../../model/geometry/snap';
import { pagePresets, pageSetupFromPreset } from '../../model/presets';
import { page, panel } from '../../model/testing/fixtures';
import { MemoryStorage, quotaExceeded } from '../../model/testing/memoryStorage';
import { fullHeightMm, fullWidthMm, type PageSetup } from '../../model/units';
import { buildBuiltInStencils, builtInStencils } from './builtIn';
import { stencilFromPage, stencilToPanels } from './convert';
import { canSaveStencil, libraryPage, stencilSaveName } from './library';
import { createStencilStore, STENCILS_STORAGE_KEY } from './stencilStore';
import { thumbnailPolygonPoints } from './thumbnail';
import type { Stencil } from './types';

beforeAll(() => vi.useFakeTimers({ now: 1_950_000_000_000 }));
afterAll(() => vi.useRealTimers());

const byId = (id: string) => builtInStencils.find((s) => s.id === id)!;

/** A panel's box in millimetres of the full page. */
function boxMm(points: number[], setup: PageSetup) {
  const b = pointsBounds(points);
  const W = fullWidthMm(setup);
  const H = fullHeightMm(setup);
  return { left: b.minX * W, right: b.maxX * W, top: b.minY * H, bottom: b.maxY * H };
}

describe('built-in stencils', () => {
  it('lists the six layouts in order with their panel counts', () => {
    expect(builtInStencils.map((s) => [s.id, s.panels.length])).toEqual([
      ['builtin-1-full', 1],
      ['builtin-4zorv', 4],
      ['builtin-3-tier', 4],
      ['builtin-5-manga', 5],
      ['builtin-2x2-grid', 4],
      ['builtin-action-slash', 3],
    ]);
    expect(builtInStencils.every((s) => s.builtIn && s.createdAt === 0)).toBe(true);
  });

  it('2x2 grid on a b5 page with a 4 mm gutter: four 77 x 114.5 mm panels, 4 mm apart, inside the safe area', () => {
    const b5 = page('p', [], pageSetupFromPreset('b5'));
    const boxes = stencilToPanels(byId('builtin-2x2-grid'), b5, 4, 1).map((p) => boxMm(p.points, b5));
    for (const b of boxes) {
      expect(b.right - b.left).toBeCloseTo(77, 2);
      expect(b.bottom - b.top).toBeCloseTo(114.5, 2);
      expect(b.left).toBeGreaterThanOrEqual(15 - 0.005);
      expect(b.right).toBeLessThanOrEqual(188 - 15 + 0.005);
      expect(b.top).toBeGreaterThanOrEqual(15 - 0.005);
      expect(b.bottom).toBeLessThanOrEqual(263 - 15 + 0.005);
    }
    expect(boxes[1].left - boxes[0].right).toBeCloseTo(4, 2);
    expect(boxes[2].top - boxes[0].bottom).toBeCloseTo(4, 2);
  });

  it('caps the gaps at 12 % of the safe area on each axis', () => {
    const b5 = page('p', [], pageSetupFromPreset('b5'));
    const boxes = stencilToPanels(byId('builtin-2x2-grid'), b5, 20, 1).map((p) => boxMm(p.points, b5));
    expect(boxes[1].left - boxes[0].right).toBeCloseTo(0.12 * 158, 2);
    expect(boxes[2].top - boxes[0].bottom).toBeCloseTo(20, 2);
  });

  it('a stored built-in is rebuilt from its id, not used as stored', () => {
    const stale: Stencil = { ...byId('builtin-1-full'), panels: [] };
    expect(stencilToPanels(stale, page('p'), 4, 1)).toHaveLength(1);
  });

  describe.each(pagePresets.map((p) => [p.id, pageSetupFromPreset(p.id)] as const))(
    'on the %s preset',
    (_id, setup) => {
      const target = page('p', [], setup);
      const area = getSafeArea(setup);
      const safeW = fullWidthMm(setup) * area.w;
      const safeH = fullHeightMm(setup) * area.h;
      it.each(builtInStencils.map((s) => [s.id, s] as const))(
        '%s stays inside the safe area with new ids and names',
        (_sid, stencil) => {
          const panels = stencilToPanels(stencil, target, 4, 77);
          expect(panels.map((p) => [p.id, p.name, p.groupId, p.x, p.y])).toEqual(
            stencil.panels.map((_, i) => [`panel-77-${i}`, `Zorv ${i + 1}`, null, 0, 0]),
          );
          for (const p of panels) {
            const b = pointsBounds(p.points);
            expect(b.minX).toBeGreaterThanOrEqual(area.x - 1e-5);
            expect(b.maxX).toBeLessThanOrEqual(area.x + area.w + 1e-5);
            expect(b.minY).toBeGreaterThanOrEqual(area.y - 1e-5);
            expect(b.maxY).toBeLessThanOrEqual(area.y + area.h + 1e-5);
            expect(p.points.every((v) => Number(v.toFixed(5)) === v)).toBe(true);
          }
        },
      );
      it('the 2x2 grid gaps are the gutter, up to 12 % of the safe area', () => {
        const boxes = stencilToPanels(byId('builtin-2x2-grid'), target, 4, 1).map((p) => boxMm(p.points, setup));
        expect(boxes[1].left - boxes[0].right).toBeCloseTo(Math.min(4, 0.12 * safeW), 1);
        expect(boxes[2].top - boxes[0].bottom).toBeCloseTo(Math.min(4, 0.12 * safeH), 1);
      });
    },
  );

  it('rebuilding with zero gaps closes the 4-Zorv rows', () => {
    const rows = buildBuiltInStencils(0, 0)[1].panels.map((p) => pointsBounds(p.points));
    expect(rows[1].minY).toBeCloseTo(rows[0].maxY, 12);
  });
});

describe('saving a page as a stencil', () => {
  const b5 = () => pageSetupFromPreset('b5');

  it('bakes rotation into an unrotated outline that fits another page', () => {
    const source = page('p', [panel('r', [0.3, 0.3, 0.3, 0.2], { rotation: 30, x: 0.05 })], b5());
    const stencil = stencilFromPage('', source, 123)!;
    expect(stencil).toMatchObject({ id: 'stencil-123', name: 'Template 123', builtIn: false, createdAt: 123 });
    expect(stencil.panels[0].rotation).toBe(0);

    // On the same page it reproduces the placed outline.
    const again = stencilToPanels(stencil, source, 4, 1)[0];
    const placed = panelWorldPointsMm(source.panels[0], 188, 263).flatMap((v) => [v.x / 188, v.y / 263]);
    again.points.forEach((v, i) => expect(v).toBeCloseTo(placed[i], 4));

    // On an A4 page it is scaled into that page's safe area, still slanted.
    const a4 = page('q', [], pageSetupFromPreset('a4'));
    const onA4 = stencilToPanels(stencil, a4, 4, 1)[0];
    const area = getSafeArea(a4);
    onA4.points.forEach((v, i) => {
      const f = stencil.panels[0].points[i];
      expect(v).toBeCloseTo(i % 2 === 0 ? area.x + f * area.w : area.y + f * area.h, 5);
    });
    expect(onA4.rotation).toBe(0);
    expect(onA4.points[1]).not.toBeCloseTo(onA4.points[3], 3); // the top edge is not level
  });

  it('keeps the style only and skips hidden panels', () => {
    const source = page(
      'p',
      [
        panel('a', [0.1, 0.1, 0.2, 0.2], { strokeWidth: 0, fillColor: '#000000', memo: 'm', locked: true }),
        panel('h', [0.5, 0.5, 0.2, 0.2], { visible: false }),
      ],
      b5(),
    );
    const stencil = stencilFromPage('  Dialogue 2-up ', source, 5)!;
    expect(stencil.name).toBe('Dialogue 2-up');
    expect(stencil.panels).toHaveLength(1);
    expect(Object.keys(stencil.panels[0]).sort()).toEqual([
      'fillColor',
      'points',
      'rotation',
      'strokeColor',
      'strokeWidth',
    ]);
    expect(stencil.panels[0]).toMatchObject({ strokeWidth: 0, fillColor: '#000000', strokeColor: '#18181b' });
  });

  it('a page whose panels are all hidden stores nothing', () => {
    const hidden = page('p', [panel('h', [0.5, 0.5, 0.2, 0.2], { visible: false })]);
    expect(stencilFromPage('x', hidden, 1)).toBeNull();
    expect(canSaveStencil(hidden)).toBe(false);
    const store = createStencilStore(() => new MemoryStorage());
    expect(store.getState().saveStencilFromPage('x', hidden)).toBeNull();
    expect(store.getState().customStencils).toEqual([]);
  });

  it('a panel reaching into the bleed gives fractions outside 0..1 and is applied outside the safe area', () => {
    const source = page('p', [panel('bleed', [0, 0, 0.5, 0.5])], b5());
    const stencil = stencilFromPage('b', source, 1)!;
    expect(Math.min(...stencil.panels[0].points)).toBeLessThan(0);
    const back = stencilToPanels(stencil, source, 4, 1)[0];
    expect(pointsBounds(back.points).minX).toBeCloseTo(0, 5);
  });
});

describe('stencil store', () => {
  const visiblePage = () => page('p', [panel('a', [0.1, 0.1, 0.2, 0.2])]);

  it('puts a saved stencil first and writes the stored form', () => {
    const storage = new MemoryStorage();
    const store = createStencilStore(() => storage);
    const first = store.getState().saveStencilFromPage('One', visiblePage())!;
    const second = store.getState().saveStencilFromPage('Two', visiblePage())!;
    expect(store.getState().customStencils.map((s) => s.name)).toEqual(['Two', 'One']);
    expect(JSON.parse(storage.getItem(STENCILS_STORAGE_KEY)!)).toEqual({
      state: { customStencils: [second, first] },
      version: 0,
    });
    expect(storage.getItem(STENCILS_STORAGE_KEY)!.startsWith('{"state":{"customStencils":[')).toBe(true);
  });

  it('survives a restart; delete removes at once; rename trims and ignores blanks', () => {
    const storage = new MemoryStorage();
    const saved = createStencilStore(() => storage)
      .getState()
      .saveStencilFromPage('Keep', visiblePage())!;
    const restarted = createStencilStore(() => storage);
    expect(restarted.getState().customStencils).toEqual([saved]);
    restarted.getState().renameStencil(saved.id, '  Renamed ');
    restarted.getState().renameStencil(saved.id, '   ');
    expect(restarted.getState().customStencils[0].name).toBe('Renamed');
    restarted.getState().deleteStencil(saved.id);
    expect(createStencilStore(() => storage).getState().customStencils).toEqual([]);
  });

  const good = {
    id: 'stencil-1',
    name: 'x',
    builtIn: false,
    createdAt: 1,
    panels: [{ points: [0, 0, 1, 0, 1, 1], rotation: 0, strokeWidth: 2, strokeColor: '#000000', fillColor: '#ffffff' }],
  };
  it.each([
    ['text that is not JSON', '{"state":'],
    ['another version', JSON.stringify({ state: { customStencils: [good] }, version: 1 })],
    ['a list that is not a list', JSON.stringify({ state: { customStencils: 'x' }, version: 0 })],
    [
      'one malformed stencil',
      JSON.stringify({ state: { customStencils: [good, { ...good, panels: [{ points: ['a'] }] }] }, version: 0 }),
    ],
    ['a stored value that is not an object', '42'],
    ['state keys that would replace actions', JSON.stringify({ state: { saveStencilFromPage: 1 }, version: 0 })],
  ])('refuses %s and starts empty', (_name, text) => {
    const storage = new MemoryStorage();
    storage.setItem(STENCILS_STORAGE_KEY, text);
    const store = createStencilStore(() => storage);
    expect(store.getState().customStencils).toEqual([]);
    expect(typeof store.getState().saveStencilFromPage).toBe('function');
  });

  it('a well-formed stored list is applied', () => {
    const storage = new MemoryStorage();
    storage.setItem(STENCILS_STORAGE_KEY, JSON.stringify({ state: { customStencils: [good] }, version: 0 }));
    expect(createStencilStore(() => storage).getState().customStencils).toEqual([good]);
  });

  it('a full storage does not make saving throw', () => {
    const storage = new MemoryStorage();
    storage.refuse = quotaExceeded();
    const store = createStencilStore(() => storage);
    expect(store.getState().saveStencilFromPage('x', visiblePage())).not.toBeNull();
    expect(store.getState().customStencils).toHaveLength(1);
  });
});

describe('library helpers and thumbnail', () => {
  const t = (key: string, v?: Record<string, string | number>) => `${key}${v ? JSON.stringify(v) : ''}`;
  it('uses the active page, or the first when the id is missing', () => {
    const pages = [page('a'), page('b')];
    expect(libraryPage(pages, 'b')?.id).toBe('b');
    expect(libraryPage(pages, 'gone')?.id).toBe('a');
  });
  it('names an unnamed stencil by the count of saved stencils + 1', () => {
    expect(stencilSaveName('  ', 2, t)).toBe('stencils.defaultName{"count":3}');
    expect(stencilSaveName(' Mine ', 2, t)).toBe('Mine');
  });
  it('draws points in the portrait page with one decimal', () => {
    expect(thumbnailPolygonPoints({ points: [0, 0, 1, 0.5, 0.33333, 1] })).toBe('8.0,8.0 92.0,70.0 36.0,132.0');
  });
});
