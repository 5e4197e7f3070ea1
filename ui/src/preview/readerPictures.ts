// Fully decoded pictures for the spreads around the one the reader shows. An image element
// decodes its picture on the main thread the first time it is drawn (tens of milliseconds for
// a large scan, every time the browser has let the decoded copy go); a bitmap decoded ahead
// from the picture's bytes draws at once. Only the shown spread and its neighbours are kept,
// so memory stays bounded however long the work is.
import type { Page, PageBackground } from '../model/records';
import { pageImageSources } from '../page-render/images';
import { neighbourPageIndices, shownSpread } from './readerPaging';
import type { Spread } from './spreads';

/** The picture sources to keep decoded: those of the shown spread first, then of its neighbours. */
export function keptSources(
  defaultBackground: PageBackground | null | undefined,
  pages: readonly Page[],
  spreads: readonly Spread[],
  index: number,
): string[] {
  const at = (i: number) => pages[i];
  const shown = shownSpread(spreads, index).map(at);
  const near = neighbourPageIndices(spreads, index).map(at);
  const list = [...shown, ...near].filter((p): p is Page => p !== undefined);
  return [...new Set(pageImageSources(defaultBackground, list))];
}

export type DecodePicture = (src: string) => Promise<ImageBitmap>;

/** Decodes from the picture's bytes, which the browser does off the main thread. */
export const decodeFromBytes: DecodePicture = async (src) => {
  if (typeof createImageBitmap !== 'function') throw new Error('no bitmap decoding here');
  const blob = await (await fetch(src)).blob();
  return createImageBitmap(blob);
};

export class DecodedPictures {
  private readonly held = new Map<string, ImageBitmap>();
  private readonly pending = new Set<string>();
  // A picture that cannot be decoded this way is drawn from its image element instead.
  private readonly failed = new Set<string>();
  private wanted = new Set<string>();

  constructor(
    private readonly onChange: () => void,
    private readonly decode: DecodePicture = decodeFromBytes,
  ) {}

  /** Keeps these sources decoded and lets go of every other; a change of what is held is told. */
  keep(sources: readonly string[]): void {
    this.wanted = new Set(sources);
    const before = this.held.size;
    for (const src of [...this.held.keys()]) {
      // Not closed: the canvas may still hold it until its next drawing; collection frees it.
      if (!this.wanted.has(src)) this.held.delete(src);
    }
    for (const src of sources) {
      if (this.held.has(src) || this.pending.has(src) || this.failed.has(src)) continue;
      this.pending.add(src);
      this.decode(src).then(
        (bitmap) => {
          this.pending.delete(src);
          if (!this.wanted.has(src)) {
            bitmap.close();
            return;
          }
          this.held.set(src, bitmap);
          this.onChange();
        },
        () => {
          this.pending.delete(src);
          this.failed.add(src);
        },
      );
    }
    if (this.held.size !== before) this.onChange();
  }

  get(src: string): ImageBitmap | undefined {
    return this.held.get(src);
  }

  /** How many pictures are held decoded now. */
  get size(): number {
    return this.held.size;
  }
}
