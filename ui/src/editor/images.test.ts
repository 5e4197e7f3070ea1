import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { createPanelImage, isSupportedImageFile, svgDataUrl } from './images';
import { DEFAULT_PAGE_SETUP } from '../model/presets';
import { sampleCutouts, sampleImages } from './sampleImages';
import { panel } from '../model/testing/fixtures';

describe('isSupportedImageFile', () => {
  it.each([
    ['Photo.JPG ', true],
    ['image/jpeg; charset=binary', true],
    ['image/jpeg;q=1', true],
    ['IMAGE/PNG', true],
    ['image/webp', true],
    ['image/bmp', true],
    ['.png', true],
    ['scan.jpeg', true],
    ['a.b.webp', true],
    ['image/gif', false],
    ['archive.tar.gz', false],
    ['png', false],
    ['', false],
    ['   ', false],
    ['image/pngx', false],
    ['photo.png.txt', false],
  ])('%j -> %s', (text, expected) => {
    expect(isSupportedImageFile(text)).toBe(expected);
  });
});

describe('createPanelImage', () => {
  const src = { src: 'data:x', name: 'a.png', naturalWidth: 1600, naturalHeight: 1200 };

  it('without a panel gives scale 1, centred, unrotated and unflipped, without asset fields', () => {
    expect(createPanelImage(src)).toEqual({
      src: 'data:x',
      name: 'a.png',
      naturalWidth: 1600,
      naturalHeight: 1200,
      offsetX: 0,
      offsetY: 0,
      scale: 1,
      rotation: 0,
      flipX: false,
      flipY: false,
    });
  });

  it('stores a 0 x 0 picture as 1 x 1', () => {
    const img = createPanelImage({ ...src, naturalWidth: 0, naturalHeight: 0 });
    expect([img.naturalWidth, img.naturalHeight]).toEqual([1, 1]);
  });

  it('with a panel and page takes the cover scale, within 1 and 8', () => {
    fc.assert(
      fc.property(
        fc
          .array(fc.double({ min: -0.5, max: 1.5, noNaN: true }), { minLength: 6, maxLength: 12 })
          .filter((a) => a.length % 2 === 0),
        fc.integer({ min: 0, max: 100000 }),
        fc.integer({ min: 0, max: 100000 }),
        (points, w, h) => {
          const s = createPanelImage(
            { ...src, naturalWidth: w, naturalHeight: h },
            panel('p', { points }),
            DEFAULT_PAGE_SETUP,
          ).scale;
          return s >= 1 && s <= 8;
        },
      ),
    );
  });
});

describe('sample images', () => {
  const svgOf = (url: string) => decodeURIComponent(url.slice('data:image/svg+xml;charset=utf-8,'.length));

  it.each([...sampleImages.map((s) => [s.id, s] as const), ...sampleCutouts.map((s) => [s.id, s] as const)])(
    '%s is an SVG data URL whose width, height and view box equal its natural size',
    (_, s) => {
      expect(s.src.startsWith('data:image/svg+xml;charset=utf-8,')).toBe(true);
      const root = /<svg\b[^>]*>/.exec(svgOf(s.src))?.[0] ?? '';
      expect(root).toContain(`width="${s.naturalWidth}"`);
      expect(root).toContain(`height="${s.naturalHeight}"`);
      expect(root).toContain(`viewBox="0 0 ${s.naturalWidth} ${s.naturalHeight}"`);
    },
  );

  it('are the five named samples with their sizes', () => {
    expect([...sampleImages, ...sampleCutouts].map((s) => [s.id, s.name, s.naturalWidth, s.naturalHeight])).toEqual([
      ['sample-hero', 'action-hero-render.png', 1600, 1200],
      ['sample-city', 'cyber-alley-02.png', 1200, 1600],
      ['sample-closeup', 'dialogue-closeup.webp', 1920, 1080],
      ['cutout-hero', 'hero-cutout.png', 1000, 1200],
      ['cutout-fx', 'slash-burst-fx.png', 1200, 900],
    ]);
  });

  it('svgDataUrl encodes the text as a URI component', () => {
    expect(svgDataUrl('<svg a="#"/>')).toBe('data:image/svg+xml;charset=utf-8,%3Csvg%20a%3D%22%23%22%2F%3E');
  });
});
