// Decoded images keyed by their source text (data URLs), one map per view. Each source is
// decoded once: a source that is loading or has failed is never asked for again.
import type { Page, PageBackground } from '../model/records';

export type LoadedImageMap = ReadonlyMap<string, HTMLImageElement>;

export interface ImageLike {
  onload: ((this: GlobalEventHandlers, ev: Event) => unknown) | null;
  onerror: OnErrorEventHandler;
  src: string;
}

export class ImageLoader {
  private readonly requested = new Set<string>();

  constructor(
    private readonly onLoaded: (src: string, image: HTMLImageElement) => void,
    private readonly createImage: () => ImageLike = () => new Image(),
  ) {}

  /** Starts decoding a source unless it is loaded, loading or has failed. */
  request(src: string | null | undefined, loaded: LoadedImageMap): void {
    if (!src || loaded.has(src) || this.requested.has(src)) return;
    this.requested.add(src);
    const img = this.createImage();
    img.onload = () => this.onLoaded(src, img as HTMLImageElement);
    // A failed source stays in `requested`, so it is neither retried nor drawn.
    img.onerror = () => undefined;
    img.src = src;
  }
}

/** Every image source of a page list, in drawing-preload order. */
export function pageImageSources(
  defaultBackground: PageBackground | null | undefined,
  pages: readonly Page[],
): string[] {
  const out: string[] = [];
  const add = (src: string | null | undefined) => {
    if (src) out.push(src);
  };
  add(defaultBackground?.image?.src);
  for (const page of pages) add(page.background?.image?.src);
  for (const page of pages) {
    for (const panel of page.panels) {
      add(panel.image?.src);
      add(panel.popoutOverlay?.src);
    }
  }
  return out;
}

export function preloadPageImages(
  defaultBackground: PageBackground | null | undefined,
  pages: readonly Page[],
  loaded: LoadedImageMap,
  loader: ImageLoader,
): void {
  for (const src of pageImageSources(defaultBackground, pages)) loader.request(src, loaded);
}

/** The map after one more image arrived: a copy, so that the view redraws. */
export function withLoadedImage(map: LoadedImageMap, src: string, image: HTMLImageElement): LoadedImageMap {
  if (map.has(src)) return map;
  const next = new Map(map);
  next.set(src, image);
  return next;
}
