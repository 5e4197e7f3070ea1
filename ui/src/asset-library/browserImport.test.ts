import { describe, expect, it } from 'vitest';
import { isDropInside } from './browserFiles';
import {
  browserImportPlan,
  isAssetImageName,
  readImportEntries,
  variantFolderName,
  type PickedFile,
} from './browserImport';

const file = (webkitRelativePath: string, extra: Partial<PickedFile> = {}): PickedFile => ({
  name: webkitRelativePath.split('/').pop()!,
  webkitRelativePath,
  lastModified: 1700,
  size: 12,
  ...extra,
});

describe('which chosen files are pictures', () => {
  it.each([
    ['a.png', true],
    ['photo.JPG', true],
    ['scan.Webp', true],
    ['page.bmp', true],
    ['a.tar.Png', true],
    ['x.jpeg', true],
    ['.png', false],
    ['notes.txt', false],
    ['x.', false],
    ['png', false],
    ['anim.gif', false],
  ])('%s: %s', (name, expected) => {
    expect(isAssetImageName(name)).toBe(expected);
  });
});

describe('the import plan', () => {
  it('takes the chosen folder as the root and the rest of each path as the asset path', () => {
    const files = [
      file('Shots/notes.txt'),
      file('Shots/sub/b.jpg'),
      file('Shots/a.png'),
      file('Shots/\u304b\u3099/ga\u0301.png', { name: 'ga\u0301.png' }),
    ];
    expect(browserImportPlan(files)).toEqual({
      rootName: 'Shots',
      items: [
        { file: 1, relPath: 'sub/b.jpg', name: 'b.jpg', folder: 'sub' },
        { file: 2, relPath: 'a.png', name: 'a.png', folder: '' },
        { file: 3, relPath: 'が/gá.png', name: 'gá.png', folder: 'が' },
      ],
    });
  });

  it('names the root "Local Folder" when the files carry no folder', () => {
    const plan = browserImportPlan([file('', { name: 'a.png' })]);
    expect(plan).toEqual({
      rootName: 'Local Folder',
      items: [{ file: 0, relPath: 'a.png', name: 'a.png', folder: '' }],
    });
  });

  it('is none without a picture among the files', () => {
    expect(browserImportPlan([file('Shots/notes.txt'), file('Shots/.png')])).toBeNull();
    expect(browserImportPlan([])).toBeNull();
  });

  it.each([
    [[file('日本語版/a.png')], 'ja', '日本語版'],
    [[file('', { name: 'a.png' })], 'zh-TW', 'zh-TW folder'],
    [[], 'en', null],
  ])('a variant choice %j for %s binds %s', (files, locale, expected) => {
    expect(variantFolderName(files, locale)).toBe(expected);
  });
});

describe('reading the planned files', () => {
  it('gives one entry per readable picture, in plan order, and leaves the others out', async () => {
    const files = ['F/a.png', 'F/unreadable.png', 'F/empty.png', 'F/broken.png', 'F/zero.png', 'F/c.png'].map((p) =>
      file(p),
    );
    const plan = browserImportPlan(files)!;
    const entries = await readImportEntries(plan, files, {
      read: async (f) => {
        if (f.name === 'unreadable.png') throw new Error('denied');
        if (f.name === 'empty.png') return 'data:image/png;base64,';
        return `data:image/png;base64,${f.name}`;
      },
      measure: async (src) => {
        if (src.endsWith('broken.png')) throw new Error('undecodable');
        return src.endsWith('zero.png')
          ? { naturalWidth: 0, naturalHeight: 0 }
          : { naturalWidth: 64, naturalHeight: 48 };
      },
    });
    expect(entries.map((e) => [e.relPath, e.naturalWidth, e.naturalHeight])).toEqual([
      ['a.png', 64, 48],
      ['zero.png', 1000, 1000],
      ['c.png', 64, 48],
    ]);
    expect(entries[0]).toEqual({
      relPath: 'a.png',
      absPath: 'data:image/png;base64,a.png',
      name: 'a.png',
      folder: '',
      mtimeMs: 1700,
      sizeBytes: 12,
      thumbDataUrl: 'data:image/png;base64,a.png',
      naturalWidth: 64,
      naturalHeight: 48,
    });
  });
});

describe('drops onto the panel', () => {
  const box = { left: 10, top: 20, right: 110, bottom: 220 };
  it.each([
    [{ x: 20, y: 40 }, 2, true], // 10, 20: the corner itself
    [{ x: 220, y: 440 }, 2, true], // 110, 220: the far corner
    [{ x: 222, y: 100 }, 2, false],
    [{ x: 50, y: 50 }, undefined, true],
    [{ x: 50, y: 50 }, 0, true],
    [{ x: 5, y: 50 }, 1, false],
  ])('at %j with ratio %s inside: %s', (position, ratio, expected) => {
    expect(isDropInside(position, ratio, box)).toBe(expected);
  });
});
