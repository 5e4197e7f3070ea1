import { describe, expect, it } from 'vitest';
import { asAssetEntries, asFullAsset, parseAssetChange } from './nativeAnswers';

describe('answers from the core', () => {
  it.each([
    [{ dataUrl: 'data:image/png;base64,AA', naturalWidth: 20, naturalHeight: 10 }, [20, 10]],
    [{ dataUrl: 'data:image/png;base64,AA', naturalWidth: 0, naturalHeight: 'x' }, [1000, 1000]],
    [{ dataUrl: 'brindlex://localhost/picture/00ff-3', naturalWidth: 20, naturalHeight: 10 }, [20, 10]],
  ])('a full read %j has the size %j', (answer, [w, h]) => {
    expect(asFullAsset(answer)).toEqual({ dataUrl: answer.dataUrl, naturalWidth: w, naturalHeight: h });
  });

  it.each([
    null,
    'data:x',
    {},
    { dataUrl: 'file:///a.png' },
    { dataUrl: 'brindlex://localhost/index.html' },
    { dataUrl: 7 },
    [],
  ])('%j is no full read', (answer) => {
    expect(asFullAsset(answer)).toBeNull();
  });

  it('a scan keeps entries with their paths and fills what is missing', () => {
    const answer = [
      {
        relPath: 'a/b.png',
        absPath: '/r/a/b.png',
        name: 'b.png',
        folder: 'a',
        mtimeMs: 5,
        sizeBytes: 9,
        thumbDataUrl: 't',
      },
      { relPath: 'c/d.png', absPath: '/r/c/d.png' },
      { relPath: '', absPath: '/r' },
      { absPath: '/r/x.png' },
      'junk',
    ];
    expect(asAssetEntries(answer)).toEqual([
      {
        relPath: 'a/b.png',
        absPath: '/r/a/b.png',
        name: 'b.png',
        folder: 'a',
        mtimeMs: 5,
        sizeBytes: 9,
        thumbDataUrl: 't',
      },
      {
        relPath: 'c/d.png',
        absPath: '/r/c/d.png',
        name: 'd.png',
        folder: 'c',
        mtimeMs: 0,
        sizeBytes: 0,
        thumbDataUrl: '',
      },
    ]);
    expect(asAssetEntries({ length: 1 })).toBeNull();
  });

  it.each([
    [
      { kind: 'modified', relPath: 'a.png', absPath: '/r/a.png', mtimeMs: 7, thumbDataUrl: 'data:t' },
      { kind: 'modified', relPath: 'a.png', absPath: '/r/a.png', mtimeMs: 7, thumbDataUrl: 'data:t' },
    ],
    [
      { kind: 'removed', relPath: 'a.png', absPath: '/r/a.png', mtimeMs: 0, thumbDataUrl: null },
      { kind: 'removed', relPath: 'a.png', absPath: '/r/a.png', mtimeMs: 0, thumbDataUrl: null },
    ],
    [
      { kind: 'created', relPath: 'a.png', absPath: '/r/a.png', mtimeMs: -3 },
      { kind: 'created', relPath: 'a.png', absPath: '/r/a.png', mtimeMs: 0, thumbDataUrl: null },
    ],
    [{ kind: 'renamed', relPath: 'a.png', absPath: '/r/a.png' }, null],
    [{ kind: 'created', relPath: '', absPath: '/r' }, null],
    [{ kind: 'created', relPath: 'a.png' }, null],
    ['created', null],
  ])('the change event %j reads as %j', (payload, expected) => {
    expect(parseAssetChange(payload)).toEqual(expected);
  });
});
