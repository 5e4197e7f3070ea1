import { describe, expect, it } from 'vitest';
import { image, page, panel } from '../model/testing/fixtures';
import type { Page, PageBackground } from '../model/records';
import {
  activeSpreadIndices,
  resolveBackground,
  resolvePage,
  SnapshotDecoder,
  SnapshotEncoder,
  type PreviewSnapshot,
  type SnapshotInput,
} from './previewSnapshot';

const pic = (n: number) => `data:image/png;base64,PICTURE${n}`;
const pictured = (id: string, ...srcs: string[]) =>
  page(
    id,
    srcs.map((src, k) => panel(`${id}-${k}`, { image: image({ src }) })),
  );

function input(pages: Page[], activePageId: string, extra: Partial<SnapshotInput> = {}): SnapshotInput {
  return {
    pages,
    activePageId,
    projectDefaultPageBackground: { color: '#ffffff', image: null },
    readingDirection: 'rtl',
    locale: 'en',
    ...extra,
  };
}

const ids = (s: PreviewSnapshot) => s.pages.map((p) => p.id);
const sentData = (s: PreviewSnapshot) => Object.values(s.images).sort();

// Ten pages, each with its own picture; p4 and p5 share one.
const book = Array.from({ length: 10 }, (_, i) => pictured(`p${i}`, pic(i === 5 ? 4 : i)));

describe('the pages a snapshot carries', () => {
  it.each([
    [10, 0, [0]],
    [10, 1, [1, 2]],
    [10, 2, [1, 2]],
    [10, 3, [3, 4]],
    [10, 9, [9]], // the last page of an even count stands alone
    [9, 8, [7, 8]],
    [1, 0, [0]],
    [0, 0, []],
    [5, -1, [0]], // an unknown active page counts as the first
  ])('%i pages, active %i: %j', (count, active, expected) => {
    expect(activeSpreadIndices(count, active)).toEqual(expected);
  });

  it('names every page but carries only the active spread and the pages asked for', () => {
    const enc = new SnapshotEncoder('ed');
    const s = enc.encode(input(book, 'p3'), ['p8', 'gone'], 'change', 5);
    expect(s.pageIds).toEqual(book.map((p) => p.id));
    expect(ids(s)).toEqual(['p3', 'p4', 'p8']);
    expect(s).toMatchObject({ source: 'ed', seq: 1, activePageId: 'p3', updatedAt: 5, cause: 'change' });
  });
});

describe('picture data travels once', () => {
  it('a picture is sent the first time a snapshot needs it, and never again', () => {
    const enc = new SnapshotEncoder('ed');
    const first = enc.encode(input(book, 'p3'), [], 'change', 0);
    expect(sentData(first)).toEqual([pic(3), pic(4)]);
    // The shared picture of p4 and p5 goes under one reference.
    const second = enc.encode(input(book, 'p4'), [], 'change', 0);
    expect(ids(second)).toEqual(['p3', 'p4']);
    expect(second.images).toEqual({});
    const third = enc.encode(input(book, 'p5'), [], 'change', 0);
    expect(ids(third)).toEqual(['p5', 'p6']);
    expect(sentData(third)).toEqual([pic(6)]);
    expect(third.pages[0].panels[0].image?.src).toBe(first.pages[1].panels[0].image?.src);
  });

  it('an edit that changes no picture sends none; a new picture sends only itself', () => {
    const enc = new SnapshotEncoder('ed');
    enc.encode(input(book, 'p1'), [], 'change', 0);
    const moved = book.map((p) => (p.id === 'p1' ? { ...p, panels: p.panels.map((pa) => ({ ...pa, x: 0.2 })) } : p));
    expect(enc.encode(input(moved, 'p1'), [], 'change', 0).images).toEqual({});
    const swapped = book.map((p) => (p.id === 'p2' ? pictured('p2', pic(2), pic(77)) : p));
    expect(sentData(enc.encode(input(swapped, 'p1'), [], 'change', 0))).toEqual([pic(77)]);
  });

  it('background pictures, of a page and the project default, go the same way', () => {
    const bg = (src: string): PageBackground => ({
      color: '#000000',
      image: { src, name: 'bg', naturalWidth: 10, naturalHeight: 10, fit: 'cover', opacity: 1 },
    });
    const pages = [page('a', { background: bg(pic(50)) })];
    const enc = new SnapshotEncoder('ed');
    const s = enc.encode(input(pages, 'a', { projectDefaultPageBackground: bg(pic(51)) }), [], 'change', 0);
    expect(sentData(s)).toEqual([pic(50), pic(51)]);
    expect(s.pages[0].background?.image?.src).not.toContain('data:');
    expect(s.defaultPageBackground.image?.src).not.toContain('data:');
  });

  it('after a reset every picture needed is sent again', () => {
    const enc = new SnapshotEncoder('ed');
    enc.encode(input(book, 'p1'), [], 'change', 0);
    enc.reset();
    expect(sentData(enc.encode(input(book, 'p1'), [], 'ready', 0))).toEqual([pic(1), pic(2)]);
  });

  it('a picture gone from the document is sent again should it come back', () => {
    const enc = new SnapshotEncoder('ed');
    enc.encode(input(book, 'p1'), [], 'change', 0);
    const without = book.map((p) => (p.id === 'p1' ? page('p1') : p));
    enc.encode(input(without, 'p1'), [], 'change', 0);
    expect(sentData(enc.encode(input(book, 'p1'), [], 'change', 0))).toEqual([pic(1)]);
  });

  it('leaves the editor\u2019s own records untouched', () => {
    const pages = [pictured('a', pic(1))];
    const before = JSON.stringify(pages);
    new SnapshotEncoder('ed').encode(input(pages, 'a'), [], 'change', 0);
    expect(JSON.stringify(pages)).toBe(before);
  });
});

describe('the preview reads snapshots back', () => {
  const roundTrip = (snapshots: PreviewSnapshot[]) => {
    const dec = new SnapshotDecoder();
    return snapshots.map((s) => dec.take(structuredClone(s)));
  };

  it('resolves references to the data URLs of earlier snapshots', () => {
    const enc = new SnapshotEncoder('ed');
    const [, second] = roundTrip([
      enc.encode(input(book, 'p3'), [], 'change', 0),
      enc.encode(input(book, 'p4'), [], 'change', 0),
    ]);
    const state = second!.state;
    const p4 = resolvePage(state.pages.get('p4')!, state.images);
    expect(p4.panels[0].image?.src).toBe(pic(4));
    expect(resolvePage(state.pages.get('p3')!, state.images).panels[0].image?.src).toBe(pic(3));
  });

  it('takes a snapshot once though it comes by both paths', () => {
    const enc = new SnapshotEncoder('ed');
    const s = enc.encode(input(book, 'p1'), [], 'change', 0);
    const [first, copy] = roundTrip([s, s]);
    expect(first?.fresh).toBe(true);
    expect(copy).toBeNull();
  });

  it('keeps the pictures of a copy that comes after a later snapshot', () => {
    const enc = new SnapshotEncoder('ed');
    const a = enc.encode(input(book, 'p1'), [], 'change', 0);
    const b = enc.encode(input(book, 'p1'), [], 'change', 0); // refers to a's pictures only
    const dec = new SnapshotDecoder();
    expect(dec.take(structuredClone(b))?.fresh).toBe(true);
    const late = dec.take(structuredClone(a));
    expect(late?.fresh).toBe(false);
    const p1 = resolvePage(late!.state.pages.get('p1')!, late!.state.images);
    expect(p1.panels[0].image?.src).toBe(pic(1));
  });

  it('a reference not received yet draws nothing', () => {
    const enc = new SnapshotEncoder('ed');
    enc.encode(input(book, 'p1'), [], 'change', 0);
    const [got] = roundTrip([enc.encode(input(book, 'p1'), [], 'change', 0)]);
    expect(resolvePage(got!.state.pages.get('p1')!, got!.state.images).panels[0].image?.src).toBe('');
  });

  it('another editor starts its pictures afresh; pages no longer in the document are dropped', () => {
    const dec = new SnapshotDecoder();
    dec.take(new SnapshotEncoder('one').encode(input(book, 'p1'), [], 'change', 0));
    const other = new SnapshotEncoder('two').encode(input(book.slice(0, 1), 'p0'), [], 'change', 0);
    const got = dec.take(other)!;
    expect([...got.state.pages.keys()]).toEqual(['p0']);
    expect([...got.state.images.values()]).toEqual([pic(0)]);
  });

  it('gathers the pages of several snapshots of the same editor', () => {
    const enc = new SnapshotEncoder('ed');
    const [, second] = roundTrip([
      enc.encode(input(book, 'p1'), [], 'change', 0),
      enc.encode(input(book, 'p7'), [], 'change', 0),
    ]);
    expect([...second!.state.pages.keys()].sort()).toEqual(['p1', 'p2', 'p7', 'p8']);
  });

  it.each([
    ['nothing', null],
    ['a text', 'snapshot'],
    ['a ready message', { kind: 'ready', subscription: 'x' }],
    ['pages not a list', { source: 's', seq: 1, pageIds: [], pages: {}, images: {}, activePageId: '' }],
    [
      'a page without panels',
      { source: 's', seq: 1, pageIds: ['a'], pages: [{ id: 'a' }], images: {}, activePageId: 'a' },
    ],
    [
      'a panel that is no record',
      { source: 's', seq: 1, pageIds: ['a'], pages: [{ id: 'a', panels: [7] }], images: {}, activePageId: 'a' },
    ],
  ])('ignores %s', (_, data) => {
    expect(new SnapshotDecoder().take(data)).toBeNull();
  });

  it('fills in what a snapshot leaves unusable', () => {
    const got = new SnapshotDecoder().take({
      source: 's',
      seq: 1,
      pageIds: ['a', 3],
      pages: [{ id: 'a', panels: [] }],
      images: { x: 5 },
      activePageId: 'a',
      readingDirection: 'sideways',
      locale: 'fr',
      cause: 'whatever',
    })!;
    expect(got.state).toMatchObject({ pageIds: ['a'], readingDirection: 'rtl', locale: null, cause: 'change' });
    expect(got.state.images.size).toBe(0);
    expect(resolveBackground(got.state.defaultPageBackground, got.state.images)).toEqual({
      color: '#ffffff',
      image: null,
    });
  });
});
