import { describe, expect, it } from 'vitest';
import { pagePresets, pageSetupFromPreset } from '../../model/presets';
import { page } from '../../model/testing/fixtures';
import { mmToPx, type PageSetup } from '../../model/units';
import {
  bleedSpin,
  choosePreset,
  draftOutcome,
  newProjectFill,
  newProjectName,
  orientationOf,
  outputReadout,
  pageCountSpin,
  pageSetupFill,
  pageSizeLabel,
  parseTypedNumber,
  presetGroups,
  pressOrientation,
  setDpi,
  setUnit,
  sizeFieldText,
  sizeSpin,
  spinStep,
  submitNewProject,
  typeBleed,
  typedPageCount,
  typeSafeMargin,
  typeSize,
  type NewProjectEffects,
} from './pageSetupForm';

const b5 = (): PageSetup => pageSetupFromPreset('b5');
const custom = (widthMm: number, heightMm: number, extra: Partial<PageSetup> = {}): PageSetup => ({
  ...b5(),
  preset: 'custom',
  widthMm,
  heightMm,
  ...extra,
});

describe('filling the new-project form from the preferences', () => {
  // Every preset row: mm rows take the preferred bleed, px rows keep their own (0).
  it.each(pagePresets.map((row) => [row.id, row] as const))('%s', (id, row) => {
    const form = newProjectFill(id, 2.5);
    expect(form).toEqual({
      preset: row.id,
      unit: row.unit,
      widthMm: row.widthMm,
      heightMm: row.heightMm,
      bleedMm: row.unit === 'mm' ? 2.5 : 0,
      safeMarginMm: row.safeMarginMm,
      dpi: row.dpi,
    });
  });

  it.each([
    ['webtoon_800', { unit: 'px', dpi: 72, bleedMm: 0 }, '800', '2560'],
    ['b4', { unit: 'mm', dpi: 600, bleedMm: 3 }, '257', '364'],
    ['a3', { preset: 'b5', unit: 'mm', dpi: 300, bleedMm: 3 }, '182', '257'],
    ['', { preset: 'b5' }, '182', '257'],
  ])('default %s with bleed 3 shows %s', (id, fields, w, h) => {
    const form = newProjectFill(id, 3);
    expect(form).toMatchObject(fields);
    expect([sizeFieldText(form, 'width'), sizeFieldText(form, 'height')]).toEqual([w, h]);
  });

  it('choosing another preset and then b4 again brings b4’s own bleed of 5', () => {
    const form = choosePreset(choosePreset(newProjectFill('b4', 3), 'a5'), 'b4');
    expect(form).toEqual(pageSetupFromPreset('b4'));
    expect(form.bleedMm).toBe(5);
  });
});

describe('filling the page-setup form from the document', () => {
  const a = page('a', [], { ...pageSetupFromPreset('a4') });
  const w = page('w', [], { ...pageSetupFromPreset('webtoon_800'), name: 'Strip', memo: 'x' });
  it.each([
    ['the active page', [a, w], 'w', pageSetupFromPreset('webtoon_800')],
    ['the first page when the active id is unknown', [a, w], 'gone', pageSetupFromPreset('a4')],
    ['the first page without an active id', [a, w], null, pageSetupFromPreset('a4')],
    ['nothing without pages', [], 'a', null],
  ] as const)('%s', (_n, pages, active, expected) => {
    // Exactly the seven setup fields: nothing of the page rides along into the form.
    expect(pageSetupFill(pages, active)).toEqual(expected);
  });
});

describe('presets', () => {
  it('lists every row once, under its heading, headings in order', () => {
    const groups = presetGroups();
    expect(groups.map((g) => g.category)).toEqual(['manga', 'western', 'webtoon', 'screen', 'social', 'custom']);
    expect(groups.flatMap((g) => g.presets.map((p) => p.id))).toEqual(pagePresets.map((p) => p.id));
  });

  it.each(pagePresets.filter((r) => r.id !== 'custom').map((r) => [r.id] as const))(
    'choosing %s over a typed size copies the whole row',
    (id) => {
      const typed = typeSize(custom(99, 99, { bleedMm: 9, dpi: 72, unit: 'px' }), 'width', 120);
      expect(choosePreset(typed, id)).toEqual(pageSetupFromPreset(id));
    },
  );

  it('choosing custom changes nothing but the preset', () => {
    const form = { ...pageSetupFromPreset('webtoon_1600'), bleedMm: 1 };
    expect(choosePreset(form, 'custom')).toEqual({ ...form, preset: 'custom' });
  });

  it('us_comic keeps its odd sizes exactly', () => {
    expect(choosePreset(b5(), 'us_comic')).toMatchObject({
      widthMm: 168.28,
      heightMm: 260.35,
      bleedMm: 3.175,
      safeMarginMm: 9.5,
    });
  });
});

describe('orientation', () => {
  it.each([
    ['portrait', 182, 257],
    ['landscape', 257, 182],
    ['square', 200, 200],
    ['square', 200, 200.009],
    ['portrait', 200, 200.02],
  ] as const)('%s for %s × %s', (expected, w, h) => {
    expect(orientationOf({ widthMm: w, heightMm: h })).toBe(expected);
  });

  it.each([
    ['portrait on landscape swaps', custom(257, 182, { preset: 'b5' }), 'portrait', [182, 257]],
    ['landscape on portrait swaps', custom(182, 257, { preset: 'b5' }), 'landscape', [257, 182]],
    ['the active one does nothing', custom(182, 257, { preset: 'b5' }), 'portrait', [182, 257]],
    ['square does nothing', custom(200, 200, { preset: 'b5' }), 'landscape', [200, 200]],
  ] as const)('%s, the preset stays', (_n, form, button, [w, h]) => {
    expect(pressOrientation(form, button)).toEqual({ ...form, widthMm: w, heightMm: h });
  });
});

describe('resolution and unit', () => {
  // Every dpi pair and both directions: a px page keeps its pixels, an mm page its millimetres.
  const dpis = [72, 300, 600];
  const pairs = dpis.flatMap((from) => dpis.filter((to) => to !== from).map((to) => [from, to] as const));

  it.each(pairs)('px page from %s to %s dpi keeps 800 × 2560 px', (from, to) => {
    const start = setDpi(setUnit(pageSetupFromPreset('webtoon_800'), 'px'), 72);
    const atFrom = typeSize(typeSize(setDpi(start, from), 'width', 800), 'height', 2560);
    const moved = setDpi(atFrom, to);
    expect(moved.dpi).toBe(to);
    expect(moved.preset).toBe('custom'); // from the typed size, not from the dpi change
    expect([sizeFieldText(moved, 'width'), sizeFieldText(moved, 'height')]).toEqual(['800', '2560']);
  });

  it.each(pairs)('mm page from %s to %s dpi keeps 182 × 257 mm and its preset', (from, to) => {
    const moved = setDpi(setDpi(b5(), from), to);
    expect(moved).toEqual({ ...b5(), dpi: to });
  });

  it('a B5 page at 600 dpi reads out twice the pixels', () => {
    expect(outputReadout(b5(), 'Output Pixels')).toBe('Output Pixels: 2150 × 3035 px (+bleed: 2220 × 3106 px)');
    expect(outputReadout(setDpi(b5(), 600), 'Output Pixels')).toBe(
      'Output Pixels: 4299 × 6071 px (+bleed: 4441 × 6213 px)',
    );
  });

  it('the same dpi or unit leaves the form as it is', () => {
    const form = b5();
    expect(setDpi(form, 300)).toBe(form);
    expect(setUnit(form, 'mm')).toBe(form);
  });

  it('switching the unit changes only how sizes read', () => {
    const px = setUnit(b5(), 'px');
    expect(px).toEqual({ ...b5(), unit: 'px' });
    expect([sizeFieldText(px, 'width'), sizeFieldText(px, 'height')]).toEqual(['2150', '3035']);
  });

  it.each([
    ['mm to 2 decimals', custom(168.284, 260.35), ['168.28', '260.35']],
    ['px at the form dpi', custom(100, 50, { unit: 'px', dpi: 600 }), [String(mmToPx(100, 600)), '1181']],
  ] as const)('size fields show %s', (_n, form, texts) => {
    expect([sizeFieldText(form, 'width'), sizeFieldText(form, 'height')]).toEqual(texts);
  });
});

describe('typed values', () => {
  it.each([
    ['a width in mm', b5(), 'width', 200, { widthMm: 200, heightMm: 257 }],
    ['a height in mm', b5(), 'height', 300.5, { widthMm: 182, heightMm: 300.5 }],
    ['0 mm gives 1', b5(), 'width', 0, { widthMm: 1 }],
    ['-5 mm gives 1', b5(), 'width', -5, { widthMm: 1 }],
    ['a width in px at 72 dpi', { ...setUnit(b5(), 'px'), dpi: 72 }, 'width', 800, { widthMm: 282.22 }],
    ['a width in px at 300 dpi', setUnit(b5(), 'px'), 'width', 800, { widthMm: 67.73 }],
    ['0 px gives 1 px at the form dpi', setUnit(b5(), 'px'), 'height', 0, { heightMm: 0.08 }],
  ] as const)('%s', (_n, form, axis, typed, expected) => {
    const next = typeSize(form, axis, typed);
    expect(next).toMatchObject({ ...expected, preset: 'custom' });
    expect(next.bleedMm).toBe(form.bleedMm);
  });

  it('a typed px width reads back as typed', () => {
    for (const dpi of [72, 300, 600]) {
      const form = typeSize({ ...setUnit(b5(), 'px'), dpi }, 'width', 1234);
      expect(sizeFieldText(form, 'width')).toBe('1234');
    }
  });

  it('typing a width and then choosing a preset takes the preset’s width', () => {
    expect(choosePreset(typeSize(b5(), 'width', 123), 'a4').widthMm).toBe(210);
  });

  it.each([
    ['bleedMm', 2.5, 2.5],
    ['bleedMm', -1, 0],
    ['bleedMm', 20, 20], // beyond the spin range, still taken
    ['safeMarginMm', 9.5, 9.5],
    ['safeMarginMm', -3, 0],
    ['safeMarginMm', 55, 55],
  ] as const)('%s typed %s gives %s and keeps the preset', (key, typed, expected) => {
    const fn = key === 'bleedMm' ? typeBleed : typeSafeMargin;
    const next = fn(b5(), typed);
    expect(next[key]).toBe(expected);
    expect(next.preset).toBe('b5');
  });

  it.each([
    [1, 1],
    [5, 5],
    [32, 32],
    [40, 32],
    [0, 1],
    [-4, 1],
    [2.6, 3],
  ])('page count %s gives %s', (typed, expected) => {
    expect(typedPageCount(typed)).toBe(expected);
  });

  it.each([
    ['12', 12],
    [' 1.5 ', 1.5],
    ['1.', 1],
    ['.5', 0.5],
    ['-5', -5],
    ['1e2', 100],
    ['', null],
    ['-', null],
    ['1e', null],
    ['abc', null],
    ['0x10', null],
    ['Infinity', null],
    ['1,5', null],
  ])('reads %j as %s', (text, expected) => {
    expect(parseTypedNumber(text)).toBe(expected);
  });

  it.each([
    ['182', '182', { kind: 'unchanged' }],
    ['200', '182', { kind: 'commit', value: 200 }],
    ['1.', '182', { kind: 'commit', value: 1 }],
    ['-', '182', { kind: 'revert' }],
    ['', '182', { kind: 'revert' }],
    ['x', '182', { kind: 'revert' }],
  ])('leaving a field holding %j (shown %j at focus)', (draft, shown, expected) => {
    expect(draftOutcome(draft, shown)).toEqual(expected);
  });
});

describe('spin steps', () => {
  it.each([
    ['mm up', 182, 1, sizeSpin('mm'), 182.1],
    ['mm down to the minimum', 1.05, -1, sizeSpin('mm'), 1],
    ['mm down at the minimum', 1, -1, sizeSpin('mm'), 1],
    ['px up', 800, 1, sizeSpin('px'), 801],
    ['bleed up to the maximum', 14.8, 1, bleedSpin, 15],
    ['bleed above the maximum stays', 20, 1, bleedSpin, 20],
    ['bleed above the maximum steps down', 20, -1, bleedSpin, 15],
    ['odd bleed steps by half', 3.175, 1, bleedSpin, 3.675],
    ['page count down at 1', 1, -1, pageCountSpin, 1],
    ['page count up at 32', 32, 1, pageCountSpin, 32],
  ] as const)('%s', (_n, value, dir, guide, expected) => {
    expect(spinStep(value, dir, guide)).toBe(expected);
  });
});

describe('creating a project', () => {
  function recorder() {
    const log: unknown[][] = [];
    let failWatcher = false;
    const fx: NewProjectEffects = {
      resetProjectPages: (setup, count) => log.push(['resetProjectPages', setup, count]),
      stopAssetWatcher: () => {
        log.push(['stop_asset_watcher']);
        return failWatcher ? Promise.reject(new Error('no core')) : Promise.resolve(null);
      },
      clearAssetRoot: () => log.push(['clearAssetRoot']),
      setProjectMeta: (patch) => log.push(['setProjectMeta', patch]),
      setDirty: (dirty) => log.push(['setDirty', dirty]),
      clearAutoRecovery: () => log.push(['clearAutoRecovery']),
      close: () => log.push(['close']),
    };
    return { log, fx, failWatcherNextTime: () => (failWatcher = true) };
  }

  it('runs every step in order, with exactly the seven setup fields', () => {
    const { log, fx } = recorder();
    const form = { ...pageSetupFromPreset('us_comic'), extra: 'no' } as PageSetup;
    submitNewProject({ setup: form, pageCount: 4, projectName: 'Mine' }, fx);
    expect(log).toEqual([
      ['resetProjectPages', pageSetupFromPreset('us_comic'), 4],
      ['stop_asset_watcher'],
      ['clearAssetRoot'],
      ['setProjectMeta', { projectName: 'Mine', projectFilePath: null, securityLevel: 'l1', isArchive: false }],
      ['setDirty', false],
      ['clearAutoRecovery'],
      ['close'],
    ]);
  });

  it('goes on when the watcher cannot be stopped', async () => {
    const { log, fx, failWatcherNextTime } = recorder();
    failWatcherNextTime();
    submitNewProject({ setup: b5(), pageCount: 40, projectName: 'X' }, fx);
    await Promise.resolve();
    expect(log.map((e) => e[0])).toContain('close');
    expect(log[0][2]).toBe(32);
  });
});

it.each([
  ['  Mine  ', 'Mine'],
  ['', 'Untitled Manga'],
  ['   ', 'Untitled Manga'],
])('a project named %j is called %j', (typed, name) => {
  expect(newProjectName(typed, 'Untitled Manga')).toBe(name);
});

describe('page-size label', () => {
  it.each([
    ['b5', 'B5 ▯ · 300 DPI'],
    ['screen_1080p', '1080P ▭ · 1920×1080px'],
    ['webtoon_800', 'WEBTOON 800 ▯ · 800×2560px'],
    ['ig_1_1', 'IG 1 1 □ · 1080×1080px'],
    ['us_comic', 'US COMIC ▯ · 300 DPI'],
  ])('%s reads %s', (id, label) => {
    expect(pageSizeLabel(pageSetupFromPreset(id))).toBe(label);
  });
});
