import { describe, expect, it } from 'vitest';
import { image, page, panel } from '../model/testing/fixtures';
import type { PageBackground } from '../model/records';
import { DecodedPictures, keptSources } from './readerPictures';
import { buildSpreads } from './spreads';

const pic = (name: string) => `data:image/png;base64,${name}`;
const pageWith = (id: string, ...srcs: string[]) =>
  page(
    id,
    srcs.map((src, i) => panel(`${id}-${i}`, { image: image({ src }) })),
  );

describe('keptSources', () => {
  const pages = [
    pageWith('p1', pic('a')),
    pageWith('p2', pic('b'), pic('c')),
    pageWith('p3', pic('d')),
    pageWith('p4', pic('b')),
    pageWith('p5', pic('e')),
  ];

  it.each([
    // mode, index, sources: the shown spread's first
    ['single', 0, ['a', 'b', 'c']],
    ['single', 2, ['d', 'b', 'c']], // p4 repeats p2's picture: once
    ['single', 4, ['e', 'b']],
    ['spread', 0, ['a', 'd', 'b', 'c']], // right to left: the next spread is p3 then p2
    ['spread', 1, ['d', 'b', 'c', 'a', 'e']],
    ['spread', 9, ['e', 'b', 'd', 'c']], // out of range: the last spread and the one before
  ] as const)('%s mode, spread %d keeps %j', (mode, index, want) => {
    const spreads = buildSpreads(pages.length, mode, 'rtl');
    expect(keptSources(null, pages, spreads, index)).toEqual(want.map(pic));
  });

  it('keeps the backgrounds and pop-outs too', () => {
    const bg = (src: string): PageBackground => ({
      color: '#fff',
      image: { src, name: 'bg', naturalWidth: 10, naturalHeight: 10, fit: 'cover', opacity: 1 },
    });
    const withAll = [
      page('p1', [panel('x', { popoutOverlay: { ...image({ src: pic('over') }), enabled: true } })], {
        background: bg(pic('own')),
      }),
    ];
    expect(keptSources(bg(pic('default')), withAll, [[0]], 0)).toEqual([pic('default'), pic('own'), pic('over')]);
  });
});

describe('DecodedPictures', () => {
  /** A decoder whose results arrive when the test says so. */
  function harness() {
    const calls: string[] = [];
    const waiting = new Map<string, { ok: (b: ImageBitmap) => void; fail: () => void }>();
    const closed: string[] = [];
    let changes = 0;
    const pictures = new DecodedPictures(
      () => changes++,
      (src) => {
        calls.push(src);
        return new Promise((ok, fail) => waiting.set(src, { ok, fail }));
      },
    );
    const bitmapOf = (src: string) => ({ src, close: () => closed.push(src) }) as unknown as ImageBitmap;
    const settle = async (src: string, ok = true) => {
      const w = waiting.get(src)!;
      waiting.delete(src);
      if (ok) w.ok(bitmapOf(src));
      else w.fail();
      await Promise.resolve();
      await Promise.resolve();
    };
    return { pictures, calls, closed, settle, changes: () => changes };
  }

  it('decodes each wanted picture once and tells when one is ready', async () => {
    const h = harness();
    h.pictures.keep(['a', 'b']);
    h.pictures.keep(['a', 'b']);
    expect(h.calls).toEqual(['a', 'b']);
    await h.settle('a');
    expect(h.pictures.get('a')).toMatchObject({ src: 'a' });
    expect(h.pictures.get('b')).toBeUndefined();
    expect(h.changes()).toBe(1);
    h.pictures.keep(['a', 'b', 'c']);
    expect(h.calls).toEqual(['a', 'b', 'c']);
  });

  it('lets go of pictures no longer wanted, and of results that arrive after they went', async () => {
    const h = harness();
    h.pictures.keep(['a', 'b']);
    await h.settle('a');
    h.pictures.keep(['c']);
    expect(h.pictures.get('a')).toBeUndefined();
    expect(h.pictures.size).toBe(0);
    expect(h.changes()).toBe(2);
    // The late result is dropped at once, and nobody is told.
    await h.settle('b');
    expect(h.pictures.get('b')).toBeUndefined();
    expect(h.closed).toEqual(['b']);
    expect(h.changes()).toBe(2);
    // Wanted again later: decoded again.
    h.pictures.keep(['a']);
    expect(h.calls).toEqual(['a', 'b', 'c', 'a']);
  });

  it('never asks again for a picture that failed', async () => {
    const h = harness();
    h.pictures.keep(['bad']);
    await h.settle('bad', false);
    h.pictures.keep(['bad', 'good']);
    expect(h.calls).toEqual(['bad', 'good']);
    expect(h.pictures.get('bad')).toBeUndefined();
  });

  it('without bitmap decoding in the page every picture simply fails', async () => {
    const pictures = new DecodedPictures(() => {
      throw new Error('no picture should arrive');
    });
    pictures.keep([pic('a')]);
    await new Promise((r) => setTimeout(r, 0));
    expect(pictures.size).toBe(0);
  });
});
