import { describe, expect, it } from 'vitest';
import { pageSetupFromPreset } from '../model/presets';
import type { BackgroundImage, Page, PageBackground, Panel } from '../model/records';
import { group, image, page, panel } from '../model/testing/fixtures';
import { buildProjectPayload, INVALID_PAYLOAD_ERROR, parseProjectPayload, type ProjectState } from './document';
import { applyOpenedDocument } from './documentStores';

const tinyPanel: Panel = panel('a', [0, 0, 1, 1], {
  name: 'Zorv 1',
  points: [0, 0, 1, 0, 1, 1],
  // Written out in full: the payload tests check the order of its keys.
  image: {
    src: 'data:A',
    name: 'hero.png',
    naturalWidth: 2,
    naturalHeight: 1,
    offsetX: 0,
    offsetY: 0,
    scale: 1,
    rotation: 0,
    flipX: false,
    flipY: false,
    assetRelPath: 'chars/hero.png',
    missingVariant: false,
  },
});

const tiny = (extra: Partial<ProjectState> = {}): ProjectState => ({
  projectName: 'Tiny',
  assetRootDir: null,
  variantRoots: {},
  activeVariantLocale: 'en',
  activePageId: 'p1',
  pages: [{ id: 'p1', name: 'Page 1', ...pageSetupFromPreset('b5'), panels: [tinyPanel], bubbles: [], groups: [] }],
  ...extra,
});

const PAGE_TEXT =
  '{"id":"p1","name":"Page 1","preset":"b5","unit":"mm","widthMm":182,"heightMm":257,"bleedMm":3,"safeMarginMm":12,"dpi":300,' +
  '"panels":[{"id":"a","type":"panel","name":"Zorv 1","points":[0,0,1,0,1,1],"x":0,"y":0,"rotation":0,"strokeWidth":2.5,' +
  '"strokeColor":"#18181b","fillColor":"#f4f4f5","groupId":null,"image":{"src":"data:A","name":"hero.png","naturalWidth":2,' +
  '"naturalHeight":1,"offsetX":0,"offsetY":0,"scale":1,"rotation":0,"flipX":false,"flipY":false,"assetRelPath":"chars/hero.png",' +
  '"missingVariant":false}}],"bubbles":[],"groups":[]}';

describe('building the project document', () => {
  it('writes a plain document compactly, keys in order, without optional keys', () => {
    expect(buildProjectPayload(tiny(), false, 1700000000000)).toBe(
      '{"schemaVersion":1,"projectName":"Tiny","savedAt":1700000000000,"isArchive":false,"assetRootDir":null,' +
        `"variantRoots":{},"activeVariantLocale":"en","activePageId":"p1","pages":[${PAGE_TEXT}]}`,
    );
  });

  it('writes an archive with its defaults and embedded pictures', () => {
    const state = tiny({
      assetRootDir: '/art',
      variantRoots: { ja: '/art-ja' },
      defaultPageSetup: pageSetupFromPreset('b5'),
      defaultPageBackground: { color: '#ffffff', image: null },
    });
    expect(buildProjectPayload(state, true, 5)).toBe(
      '{"schemaVersion":1,"projectName":"Tiny","savedAt":5,"isArchive":true,"assetRootDir":"/art",' +
        `"variantRoots":{"ja":"/art-ja"},"activeVariantLocale":"en","activePageId":"p1","pages":[${PAGE_TEXT}],` +
        '"defaultPageSetup":{"preset":"b5","unit":"mm","widthMm":182,"heightMm":257,"bleedMm":3,"safeMarginMm":12,"dpi":300},' +
        '"defaultPageBackground":{"color":"#ffffff","image":null},' +
        '"embeddedAssets":{"chars/hero.png":{"dataUrl":"data:A","naturalWidth":2,"naturalHeight":1}}}',
    );
  });

  it('an archive without pictures has an empty map; null defaults are left out', () => {
    const text = buildProjectPayload(
      tiny({ pages: [page('p1')], defaultPageSetup: null, defaultPageBackground: null }),
      true,
      1,
    );
    const doc = JSON.parse(text);
    expect(doc.embeddedAssets).toEqual({});
    expect('defaultPageSetup' in doc || 'defaultPageBackground' in doc).toBe(false);
  });

  it('writes values without a JSON form as the JSON writer does', () => {
    const p = { ...page('p1', [panel('a', [0, 0, 1, 1], { x: NaN, memo: undefined })]), pageNumber: Infinity };
    const doc = JSON.parse(buildProjectPayload(tiny({ pages: [p] }), false, 1));
    expect(doc.pages[0].pageNumber).toBeNull();
    expect(doc.pages[0].panels[0].x).toBeNull();
    expect('memo' in doc.pages[0].panels[0]).toBe(false);
  });

  const bgImage = (name: string, src: string): BackgroundImage => ({
    src,
    name,
    naturalWidth: 10,
    naturalHeight: 20,
    fit: 'cover',
    opacity: 1,
  });
  const withImg = (id: string, img: Partial<Panel['image']> & object, extra: Partial<Panel> = {}) =>
    panel(id, [0, 0, 0.5, 0.5], { image: image(img), ...extra });

  it('keys pictures by asset path, name, background and cut-out prefixes; the first picture under a key wins', () => {
    const background: PageBackground = { color: '#fff', image: bgImage('hero.png', 'data:pagebg') };
    const pages: Page[] = [
      page(
        'p1',
        [
          withImg('a', { src: 'data:first', assetRelPath: 'chars\\Hero.png' }),
          withImg('b', { src: 'data:same-asset', assetRelPath: 'chars/Hero.png' }),
          withImg(
            'c',
            { src: 'data:dropped1', name: 'drop.png' },
            { popoutOverlay: { ...image({ src: 'data:cut', name: 'fx.png' }), enabled: true } },
          ),
        ],
        { background },
      ),
      page('p2', [withImg('d', { src: 'data:dropped2', name: './drop.png' })]),
    ];
    const doc = JSON.parse(
      buildProjectPayload(
        tiny({ pages, defaultPageBackground: { color: '#000', image: bgImage('paper.png', 'data:defaultbg') } }),
        true,
        1,
      ),
    );
    expect(Object.entries(doc.embeddedAssets).map(([k, v]) => [k, (v as { dataUrl: string }).dataUrl])).toEqual([
      ['__bg/paper.png', 'data:defaultbg'],
      ['__bg/hero.png', 'data:pagebg'],
      ['chars/Hero.png', 'data:first'],
      ['drop.png', 'data:dropped1'],
      ['__cutout/fx.png', 'data:cut'],
    ]);
    expect(Object.keys(doc.embeddedAssets['drop.png'])).toEqual(['dataUrl', 'naturalWidth', 'naturalHeight']);
  });

  it('changes nothing in the state it is given', () => {
    const state = tiny();
    const copy = structuredClone(state);
    buildProjectPayload(state, true, 1);
    expect(state).toEqual(copy);
  });
});

describe('reading the project document', () => {
  it.each([
    ['a schema version given as text', { schemaVersion: '1', pages: [{}] }],
    ['schema version 2', { schemaVersion: 2, pages: [{}] }],
    ['an empty page list', { schemaVersion: 1, pages: [] }],
    ['pages that are not a list', { schemaVersion: 1, pages: {} }],
    ['the JSON text null', null],
    ['a list', [1]],
  ])('refuses %s', (_name, value) => {
    expect(() => parseProjectPayload(JSON.stringify(value))).toThrow(new Error(INVALID_PAYLOAD_ERROR));
  });

  it('passes the JSON reader error through', () => {
    expect(() => parseProjectPayload('{"schemaVersion":')).toThrow(SyntaxError);
  });

  it('reads an archive without embedded pictures as it is', () => {
    const text = buildProjectPayload(tiny(), false, 1).replace('"isArchive":false', '"isArchive":true');
    expect(parseProjectPayload(text).pages[0].panels[0].image?.src).toBe('data:A');
  });

  it('fills pictures without data of their own from the map and keeps pictures that have their own', () => {
    const bare = (p: Panel): Panel => ({ ...p, image: { ...p.image!, src: '', naturalWidth: 1, naturalHeight: 1 } });
    const pages: Page[] = [
      page(
        'p1',
        [
          bare(panel('a', [0, 0, 1, 1], { image: image({ assetRelPath: 'chars\\Hero.png' }) })),
          panel('b', [0, 0, 1, 1], { image: image({ src: 'data:own', name: 'shared.png' }) }),
          bare(panel('c', [0, 0, 1, 1], { image: image({ name: 'shared.png' }) })),
          panel('d', [0, 0, 1, 1], { popoutOverlay: { ...image({ src: '', name: 'fx.png' }), enabled: true } }),
        ],
        {
          background: {
            color: '#fff',
            image: { src: '', name: 'paper.png', naturalWidth: 1, naturalHeight: 1, fit: 'tile', opacity: 1 },
          },
        },
      ),
    ];
    const doc = {
      schemaVersion: 1,
      pages,
      embeddedAssets: {
        'chars/Hero.png': { dataUrl: 'data:hero', naturalWidth: 800, naturalHeight: 600 },
        'shared.png': { dataUrl: 'data:map', naturalWidth: 30, naturalHeight: 40 },
        '__bg/paper.png': { dataUrl: 'data:paper', naturalWidth: 50, naturalHeight: 60 },
        '__cutout/fx.png': { dataUrl: 'data:fx', naturalWidth: 1, naturalHeight: 1 },
      },
    };
    const read = parseProjectPayload(JSON.stringify(doc)).pages[0];
    const pic = (i: number) => read.panels[i].image!;
    expect([pic(0).src, pic(0).naturalWidth, pic(0).naturalHeight]).toEqual(['data:hero', 800, 600]);
    expect(pic(1).src).toBe('data:own');
    expect([pic(2).src, pic(2).naturalWidth]).toEqual(['data:map', 30]);
    expect(read.panels[3].popoutOverlay?.src).toBe('');
    expect(read.background?.image).toMatchObject({ src: 'data:paper', naturalWidth: 50, naturalHeight: 60 });
  });

  it('keeps unknown keys and adds no missing ones', () => {
    const text = '{"schemaVersion":1,"pages":[{"id":"p1","extra":true}],"future":{"a":1}}';
    expect(parseProjectPayload(text)).toEqual({
      schemaVersion: 1,
      pages: [{ id: 'p1', extra: true }],
      future: { a: 1 },
    });
  });
});

describe('round trip', () => {
  it('a rich document comes back equal, and saves again to the same text', () => {
    const bgImage: BackgroundImage = {
      src: 'data:bg',
      name: 'paper.png',
      naturalWidth: 1000,
      naturalHeight: 1000,
      fit: 'tile',
      opacity: 0.35,
    };
    const rich: Page[] = Array.from({ length: 6 }, (_, pi) =>
      page(
        `page-${pi}`,
        Array.from({ length: 5 }, (_, k) =>
          panel(`panel-${pi}-${k}`, [0.1 * k, 0.1, 0.08, 0.3], {
            rotation: k * 15 - 30,
            x: 0.001 * k,
            groupId: k < 2 ? `group-${pi}` : null,
            ...(k === 1 ? { visible: false, locked: true, memo: 'fix the tail' } : {}),
            ...(k === 2
              ? {
                  image: image({
                    src: `data:img-${pi}`,
                    assetRelPath: `chars/p${pi}.png`,
                    scale: 1.234,
                    rotation: -12.5,
                    flipX: true,
                  }),
                }
              : {}),
            ...(k === 3
              ? {
                  image: image({ src: `data:drop-${pi}`, name: `drop-${pi}.webp`, missingVariant: true }),
                  popoutOverlay: {
                    ...image({ src: 'data:fx', name: 'fx.png', offsetY: -0.08, scale: 0.9 }),
                    enabled: false,
                  },
                  popoutBrushStrokes: [{ id: 'stroke-1', points: [0.1, 0.2, 0.3, 0.4], radiusNorm: 0.035 }],
                  popoutBrushEnabled: false,
                }
              : {}),
            ...(k === 4 ? { image: null, popoutOverlay: null } : {}),
          }),
        ),
        {
          ...pageSetupFromPreset(pi % 2 === 0 ? 'b4' : 'webtoon_800'),
          name: pi === 0 ? 'Cover' : `Page ${pi + 1}`,
          groups: [group(`group-${pi}`, [`panel-${pi}-0`, `panel-${pi}-1`], { visible: true, locked: false })],
          ...(pi === 1
            ? {
                background: { color: '#0F172A', image: bgImage },
                pageNumber: 7,
                memo: '',
                locked: true,
                lockedAt: 1700000000000,
              }
            : {}),
          ...(pi === 2 ? { background: null, lockedAt: null } : {}),
        },
      ),
    );
    const state = tiny({
      projectName: 'Rich',
      assetRootDir: '/work/art',
      variantRoots: { ja: '/work/art-ja', en: '/work/art-en' },
      activeVariantLocale: 'ja',
      activePageId: 'page-3',
      pages: rich,
      defaultPageSetup: pageSetupFromPreset('us_comic'),
      defaultPageBackground: { color: '#FAF6EE', image: { ...bgImage, name: 'default.png' } },
    });
    for (const archive of [false, true]) {
      const text = buildProjectPayload(state, archive, 42);
      const read = parseProjectPayload(text);
      expect(read.pages).toEqual(rich);
      expect(read).toMatchObject({
        schemaVersion: 1,
        projectName: 'Rich',
        savedAt: 42,
        isArchive: archive,
        assetRootDir: '/work/art',
        variantRoots: { ja: '/work/art-ja', en: '/work/art-en' },
        activeVariantLocale: 'ja',
        activePageId: 'page-3',
        defaultPageSetup: pageSetupFromPreset('us_comic'),
        defaultPageBackground: state.defaultPageBackground,
      });
      expect(
        buildProjectPayload(
          { ...read, defaultPageSetup: read.defaultPageSetup, defaultPageBackground: read.defaultPageBackground },
          archive,
          42,
        ),
      ).toBe(text);
    }
  });

  it('absent fields stay absent through a load and save', () => {
    const minimal =
      '{"schemaVersion":1,"projectName":"M","savedAt":1,"isArchive":false,"assetRootDir":null,"variantRoots":{},' +
      '"activeVariantLocale":"en","activePageId":"p","pages":[{"id":"p","name":"P","preset":"b5","unit":"mm","widthMm":1,' +
      '"heightMm":1,"bleedMm":0,"safeMarginMm":0,"dpi":72,"panels":[{"id":"a","type":"panel","name":"Z","points":[0,0,1,0,1,1],' +
      '"x":0,"y":0,"rotation":0,"strokeWidth":1,"strokeColor":"#000000","fillColor":"#ffffff","groupId":null}],"bubbles":[],"groups":[]}]}';
    expect(buildProjectPayload(parseProjectPayload(minimal), false, 1)).toBe(minimal);
  });
});

describe('opening a document into the stores', () => {
  it('applies its pages, defaults and variant folders, with no carry-over', () => {
    const loads: unknown[][] = [];
    const metas: unknown[] = [];
    const doc = parseProjectPayload(
      buildProjectPayload(
        tiny({ variantRoots: { en: '/en' }, activeVariantLocale: 'en', defaultPageSetup: pageSetupFromPreset('a4') }),
        false,
        1,
      ),
    );
    applyOpenedDocument(
      doc,
      { loadPagesState: (...args) => loads.push(args) },
      { setProjectMeta: (p) => metas.push(p) },
    );
    expect(loads).toEqual([[doc.pages, 'p1', pageSetupFromPreset('a4'), null]]);
    expect(metas).toEqual([{ variantRoots: { en: '/en' }, activeVariantLocale: 'en' }]);

    const older = JSON.parse(buildProjectPayload(tiny(), false, 1));
    delete older.variantRoots;
    delete older.activeVariantLocale;
    metas.length = 0;
    applyOpenedDocument(older, { loadPagesState: () => undefined }, { setProjectMeta: (p) => metas.push(p) });
    expect(metas).toEqual([{ variantRoots: {}, activeVariantLocale: 'zh-TW' }]);
  });

  it('drops variant entries that are not a language and a folder', () => {
    const metas: unknown[] = [];
    const doc = {
      ...parseProjectPayload(buildProjectPayload(tiny(), false, 1)),
      variantRoots: { ja: '/ja', xx: '/x', en: 5 } as never,
    };
    applyOpenedDocument(doc, { loadPagesState: () => undefined }, { setProjectMeta: (p) => metas.push(p) });
    expect(metas).toEqual([{ variantRoots: { ja: '/ja' }, activeVariantLocale: 'en' }]);
  });
});
