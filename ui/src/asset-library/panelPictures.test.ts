import { describe, expect, it } from 'vitest';
import type { AssetEntry } from './assetStore';
import {
  browserEntryPicture,
  fullAssetPicture,
  pictureKeys,
  placementTarget,
  variantFilesToRead,
} from './panelPictures';

const picture = (extra: { assetRelPath?: string; name?: string } = {}) => ({
  src: 'data:x',
  name: 'pic.png',
  naturalWidth: 10,
  naturalHeight: 10,
  ...extra,
});
const panel = (id: string, image: ReturnType<typeof picture> | null = null) => ({ id, image });

describe('the panel a clicked tile fills', () => {
  const pages = [
    { id: 'p1', panels: [panel('a', picture()), panel('b'), panel('c', picture()), panel('d')] },
    { id: 'p2', panels: [panel('e', picture()), panel('f', picture())] },
    { id: 'p3', panels: [] },
  ];
  it.each([
    ['the first selected panel of the active page', 'p1', ['d', 'c'], 'p1', 'c'],
    ['selected panels of another page do not count', 'p1', ['e'], 'p1', 'b'],
    ['else the first panel without a picture', 'p1', [], 'p1', 'b'],
    ['else the first panel', 'p2', [], 'p2', 'e'],
    ['the first page when the active id matches none', 'gone', [], 'p1', 'b'],
  ])('%s', (_name, active, selected, pageId, panelId) => {
    expect(placementTarget(pages, active, selected)).toEqual({ pageId, panelId });
  });

  it('none on a page without panels', () => {
    expect(placementTarget(pages, 'p3', [])).toBeNull();
    expect(placementTarget([], 'p1', [])).toBeNull();
  });
});

describe('picture keys', () => {
  it('are the normalised asset paths, or names without one, of every page', () => {
    const pages = [
      {
        panels: [
          panel('a', picture({ assetRelPath: 'ch01\\a.png' })),
          panel('b'),
          panel('c', picture({ name: 'bare.png' })),
        ],
      },
      { panels: [panel('d', picture({ assetRelPath: '', name: 'cafe\u0301.png' }))] },
    ];
    expect([...pictureKeys(pages)]).toEqual(['ch01/a.png', 'bare.png', 'café.png']);
  });

  it('choose the variant files worth reading: only those panels show', () => {
    const scanned = ['ch01/a.png', 'ch01/b.png', 'bare.png', 'ch01\\c.png'].map((relPath) => ({ relPath }));
    const used = new Set(['ch01/a.png', 'bare.png', 'ch01/c.png', 'missing.png']);
    expect(variantFilesToRead(scanned, used).map((e) => e.relPath)).toEqual(['ch01/a.png', 'bare.png', 'ch01\\c.png']);
  });
});

describe('placed pictures', () => {
  const asset = (extra: Partial<AssetEntry>): AssetEntry => ({
    relPath: 'ch01/a.png',
    absPath: '/root/ch01/a.png',
    name: 'a.png',
    folder: 'ch01',
    mtimeMs: 1,
    sizeBytes: 1,
    thumbDataUrl: 'data:thumb',
    ...extra,
  });

  it.each([
    [{ naturalWidth: 640, naturalHeight: 480 }, [640, 480]],
    [{ naturalWidth: 0, naturalHeight: 480 }, [1000, 480]],
    [{}, [1000, 1000]],
  ])('a browser entry %j carries its own picture at %j', (size, [w, h]) => {
    expect(browserEntryPicture(asset({ absPath: 'data:image/png;base64,AA', ...size }))).toEqual({
      src: 'data:image/png;base64,AA',
      name: 'a.png',
      naturalWidth: w,
      naturalHeight: h,
      assetRelPath: 'ch01/a.png',
    });
  });

  it('a folder entry takes the full read, never the thumbnail', () => {
    expect(
      fullAssetPicture(asset({}), { dataUrl: 'data:image/png;base64,BB', naturalWidth: 2000, naturalHeight: 1000 }),
    ).toEqual({
      src: 'data:image/png;base64,BB',
      name: 'a.png',
      naturalWidth: 2000,
      naturalHeight: 1000,
      assetRelPath: 'ch01/a.png',
    });
  });
});
