import { describe, expect, it } from 'vitest';
import type { Page, PageBackground } from '../model/records';
import {
  ImageLoader,
  pageImageSources,
  preloadPageImages,
  withLoadedImage,
  type ImageLike,
  type LoadedImageMap,
} from './images';

describe('preloadPageImages', () => {
  class FakeImage implements ImageLike {
    static made: FakeImage[] = [];
    onload: ImageLike['onload'] = null;
    onerror: ImageLike['onerror'] = null;
    src = '';
    constructor() {
      FakeImage.made.push(this);
    }
  }
  const bg = (src: string): PageBackground => ({
    color: '#fff',
    image: { src, name: 'b', naturalWidth: 1, naturalHeight: 1, fit: 'cover', opacity: 1 },
  });
  const page = (id: string, srcs: string[], background?: PageBackground): Page =>
    ({
      id,
      background,
      panels: srcs.map((s, i) => ({
        id: `${id}-${i}`,
        image: { src: s },
        popoutOverlay: i === 0 ? { src: `${s}-cut` } : null,
      })),
    }) as unknown as Page;

  it('lists sources in order: default background, page backgrounds, then panel pictures and cut-outs', () => {
    expect(pageImageSources(bg('d'), [page('p1', ['a', 'b'], bg('pb')), page('p2', ['c'])])).toEqual([
      'd',
      'pb',
      'a',
      'a-cut',
      'b',
      'c',
      'c-cut',
    ]);
  });

  it('decodes each source once, never again while loading or after a failure', () => {
    FakeImage.made = [];
    let map: LoadedImageMap = new Map();
    const loader = new ImageLoader(
      (src, img) => (map = withLoadedImage(map, src, img)),
      () => new FakeImage(),
    );
    const pages = [page('p1', ['x', 'x', 'y'])];
    preloadPageImages(null, pages, map, loader);
    expect(FakeImage.made.map((i) => i.src)).toEqual(['x', 'x-cut', 'y']); // the shared URL once
    preloadPageImages(null, pages, map, loader); // all still loading
    expect(FakeImage.made).toHaveLength(3);

    const [x, , y] = FakeImage.made;
    const before = map;
    (x.onload as () => void)();
    expect(map).not.toBe(before); // a copy, so the view redraws
    expect(map.get('x')).toBe(x);
    (y.onerror as () => void)();
    preloadPageImages(null, pages, map, loader);
    expect(FakeImage.made).toHaveLength(3); // neither the loaded nor the failed one again
    expect(map.has('y')).toBe(false);
  });
});
