import { describe, expect, it } from 'vitest';
import type { Page, PanelImage, PopoutOverlay } from './records';
import { image, page, panel } from './testing/fixtures';
import { buildAssetUsageIndex, countImagedPanels, findAssetUses, normalizeAssetPath } from './assetPaths';

describe('normalizeAssetPath', () => {
  it.each([
    ['.//a\\b//c.png', 'a/b/c.png'],
    ['././a', './a'],
    ['/abs/x.png', '/abs/x.png'],
    ['a\\\\b', 'a/b'],
    ['Cafe\u0301.png', 'Caf\u00e9.png'],
    [' A/B.PNG ', ' A/B.PNG '],
    ['../x.png', '../x.png'],
    ['.\\x.png', 'x.png'],
    ['', ''],
  ])('%j -> %j', (input, expected) => {
    expect(normalizeAssetPath(input)).toBe(expected);
  });
});

const img = (fields: Partial<PanelImage>): PanelImage =>
  image({ src: 'data:x', name: 'x.png', naturalWidth: 1, naturalHeight: 1, ...fields });
const overlay = (name: string): PopoutOverlay => ({ ...img({ name }), enabled: true });

function doc(): Page[] {
  return [
    page('p1', { panels: [panel('a', { image: img({ assetRelPath: 'sub/x.png' }) })] }),
    page('p2', { pageNumber: 0, panels: [] }),
    page('p3', {
      panels: [
        panel('b'),
        panel('c', { image: img({ name: 'x.png' }) }),
        panel('d', {
          image: img({ assetRelPath: 'chars\\hero.png', name: 'hero.png' }),
          popoutOverlay: overlay('chars/hero.png'),
        }),
      ],
    }),
    page('p4', {
      pageNumber: 7.6,
      panels: [panel('e', { image: img({ name: 'X.png', assetRelPath: '' }), popoutOverlay: null })],
    }),
  ];
}

describe('usage index', () => {
  it('keys uses by normalised path, or by name without a path, in discovery order', () => {
    const index = buildAssetUsageIndex(doc());
    expect([...index.keys()]).toEqual(['sub/x.png', 'x.png', 'chars/hero.png', 'X.png']);
    expect(index.get('x.png')).toEqual([{ pageId: 'p3', pageIndex: 2, panelId: 'c', panelIndex: 1, label: 'P3-2' }]);
    // The same asset as image and as cut-out is one use.
    expect(index.get('chars/hero.png')?.map((u) => u.label)).toEqual(['P3-3']);
    expect(index.get('X.png')?.map((u) => u.label)).toEqual(['P7-1']);
  });

  it.each([
    ['by exact path', { relPath: 'sub/x.png', name: 'x.png' }, ['a', 'c', 'e']],
    ['by path ignoring case', { relPath: 'SUB/X.PNG', name: 'none.png' }, ['a']],
    ['a bare name in any folder, ignoring case', { relPath: 'other/X.png', name: 'X.png' }, ['c', 'e']],
    ['a path written with backslashes', { relPath: 'chars/hero.png', name: 'hero.png' }, ['d']],
    ['nothing for an unused asset', { relPath: 'y.png', name: 'y.png' }, []],
    ['a key with a "/" is never matched by name', { relPath: 'elsewhere/x.png', name: 'sub/x.png' }, []],
  ])('findAssetUses %s', (_, asset, panels) => {
    expect(findAssetUses(buildAssetUsageIndex(doc()), asset).map((u) => u.panelId)).toEqual(panels);
  });

  it('counts panels with a framed picture only', () => {
    const pages = doc();
    pages[1] = page('p2', { panels: [panel('f', { popoutOverlay: overlay('o.png') })] });
    expect(countImagedPanels(pages)).toBe(4);
    expect(countImagedPanels([])).toBe(0);
  });

  it('contributes nothing for panels without pictures or with empty keys', () => {
    const pages = [
      page('p', {
        panels: [
          panel('a'),
          panel('b', { image: img({ name: '', assetRelPath: '' }) }),
          panel('c', { popoutOverlay: overlay('./') }),
        ],
      }),
    ];
    expect(buildAssetUsageIndex(pages).size).toBe(0);
  });
});
