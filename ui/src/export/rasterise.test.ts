import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Page } from '../model/records';
import { image, page, panel } from '../model/testing/fixtures';
import { loadPagePictures, renderPageToCanvas } from './rasterise';
import type { ExportRenderOptions } from './rasterGeometry';

// A stand-in for the web view's image element: it "decodes" any source but one named broken.
// With `decodes` set, decode() answers when the test says (or rejects for a source named
// undecodable) and records that it was asked.
class FakeImage {
  static made: FakeImage[] = [];
  static decodes: { img: FakeImage; answer: () => void }[] | null = null;
  decoded = false;
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  naturalWidth = 1600;
  naturalHeight = 1200;
  #src = '';
  constructor() {
    FakeImage.made.push(this);
  }
  get src() {
    return this.#src;
  }
  set src(value: string) {
    this.#src = value;
    if (value === '') return;
    queueMicrotask(() => (value.includes('broken') ? this.onerror?.() : this.onload?.()));
  }
  get decode() {
    const pending = FakeImage.decodes;
    if (!pending) return undefined;
    return () =>
      new Promise<void>((ok, fail) =>
        pending.push({
          img: this,
          answer: () => {
            this.decoded = true;
            if (this.#src.includes('undecodable')) fail(new Error('EncodingError'));
            else ok();
          },
        }),
      );
  }
}

// A 2D context that takes every call; drawImage notes the source each picture had when drawn.
function fakeCanvas(drawImage: (img: FakeImage) => void) {
  const ctx = new Proxy(
    {},
    {
      get: (_t, key) => {
        if (key === 'drawImage') return (img: FakeImage) => drawImage(img);
        if (key === 'createPattern') return () => ({});
        return () => {};
      },
      set: () => true,
    },
  );
  return { width: 0, height: 0, getContext: () => ctx };
}

const options: ExportRenderOptions = {
  scaleRatio: 0.01,
  includeBleed: true,
  transparentBackground: false,
  includeCropMarks: true,
  includeHidden: false,
  defaultBackground: { color: '#ffffff', image: null },
  stamp: null,
};

const withPictures = (...srcs: string[]): Page =>
  page(
    'p',
    srcs.map((src, i) => panel(`a${i}`, { image: image({ src }) })),
  );

describe('renderPageToCanvas lets its pictures go', () => {
  let drawn: string[];
  let failDraw: boolean;
  beforeEach(() => {
    FakeImage.made = [];
    drawn = [];
    failDraw = false;
    vi.stubGlobal('Image', FakeImage);
    // Sources go to the elements as they are, unless a test says otherwise.
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
      throw new Error('no object URLs here');
    });
    vi.stubGlobal('document', {
      createElement: () =>
        fakeCanvas((img) => {
          if (failDraw) throw new Error('draw failed');
          drawn.push(img.src);
        }),
    });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
    FakeImage.decodes = null;
  });

  const A = 'data:image/jpeg;base64,AA';
  const B = 'data:image/jpeg;base64,BB';
  // The sources the page's elements keep afterwards: a picture that did not decode holds nothing.
  it.each([
    ['two pictures', [A, B], [A, B], ['', '']],
    ['one picture in two panels, decoded once', [A, A], [A, A], ['']],
    ['a picture that does not decode beside one that does', ['data:broken', B], [B], ['', '']],
  ])('%s: drawn with their pixels, then the elements emptied', async (_name, srcs, wantDrawn, left) => {
    await renderPageToCanvas(withPictures(...srcs), options);
    expect(drawn).toEqual(wantDrawn);
    expect(FakeImage.made.map((img) => img.src)).toEqual(left);
    const decoded = FakeImage.made.filter((img) => img.src === '');
    expect(decoded.every((img) => img.onload === null && img.onerror === null)).toBe(true);
  });

  it('draws a picture only once it is decoded; one that fails to decode is still drawn', async () => {
    FakeImage.decodes = [];
    const seen: boolean[] = [];
    vi.stubGlobal('document', { createElement: () => fakeCanvas((img) => seen.push(img.decoded)) });
    const rendering = renderPageToCanvas(withPictures(A, 'data:image/jpeg;base64,undecodable'), options);
    await new Promise((r) => setTimeout(r, 0));
    expect(seen).toEqual([]);
    for (const d of FakeImage.decodes) d.answer();
    await rendering;
    expect(seen).toEqual([true, true]);
  });

  it('pictures read ahead: their files read at once, decoded only when asked and once, emptied when let go', async () => {
    FakeImage.decodes = [];
    const pictures = loadPagePictures(withPictures(A, B, A), options);
    await new Promise((r) => setTimeout(r, 0));
    expect(FakeImage.made.map((img) => img.src)).toEqual([A, B]);
    expect(FakeImage.decodes).toEqual([]);
    const first = pictures.decoded();
    expect(pictures.decoded()).toBe(first);
    await new Promise((r) => setTimeout(r, 0));
    expect(FakeImage.decodes).toHaveLength(2);
    for (const d of FakeImage.decodes) d.answer();
    expect([...(await first).keys()]).toEqual([A, B]);
    pictures.release();
    expect(FakeImage.made.map((img) => img.src)).toEqual(['', '']);
  });

  it('Base64 pictures reach their elements as object URLs, each revoked once let go; other sources as they are', async () => {
    const made: { url: string; blob: Blob }[] = [];
    const revoked: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      made.push({ url: `blob:${made.length}`, blob: blob as Blob });
      return made.at(-1)!.url;
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
    const png = 'data:image/png;base64,iVBORw==';
    const notBase64 = 'data:image/svg+xml,%3Csvg%3E';
    const badBase64 = 'data:image/png;base64,***';
    await renderPageToCanvas(withPictures(png, notBase64, badBase64, A), options);
    expect(drawn).toEqual(['blob:0', notBase64, badBase64, 'blob:1']);
    expect(made.map((m) => m.blob.type)).toEqual(['image/png', 'image/jpeg']);
    expect([...new Uint8Array(await made[0].blob.arrayBuffer())]).toEqual([0x89, 0x50, 0x4e, 0x47]);
    expect(revoked).toEqual(['blob:0', 'blob:1']);
  });

  it('pictures let go before they decode are never decoded', async () => {
    FakeImage.decodes = [];
    const pictures = loadPagePictures(withPictures(A), options);
    pictures.release();
    expect(await pictures.decoded()).toEqual(new Map());
    expect(FakeImage.decodes).toEqual([]);
  });

  it('a drawing that fails still lets them go', async () => {
    failDraw = true;
    await expect(renderPageToCanvas(withPictures('data:image/jpeg;base64,AA'), options)).rejects.toThrow('draw failed');
    expect(FakeImage.made.map((img) => img.src)).toEqual(['']);
  });
});
