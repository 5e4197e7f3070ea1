// What the editor sends the live preview, and how the preview reads it back.
//
// A snapshot names every page but carries in full only the pages the preview can show: the
// spread that holds the editor's active page (in two-page spreads, which also covers single
// pages) and the pages the preview said it shows with "follow" off. Picture data travels once:
// in a page, a picture's source is a short reference, and a snapshot carries the data URL of a
// reference only the first time it is sent. A preview that starts afresh announces itself, and
// the editor then forgets what it has sent.
import type { Page, PageBackground, Panel } from '../model/records';
import type { ReadingDirection } from '../settings/preferences';
import { isUiLanguage, type UiLanguage } from '../settings/languages';
import { buildSpreads } from './spreads';

export const PREVIEW_SYNC_DEBOUNCE_MS = 60;
export const PREVIEW_BOUNDS_DEBOUNCE_MS = 300;

/** Why a snapshot was sent: an editor change, the answer to a preview's announcement, or to its request for pages. */
export type SnapshotCause = 'change' | 'ready' | 'request';

export interface PreviewSnapshot {
  /** The sending editor, and its count of snapshots: a copy that arrives by the second path is drawn once. */
  source: string;
  seq: number;
  /** Every page of the document, in order. */
  pageIds: string[];
  /** The pages the preview can show, picture sources replaced by references. */
  pages: Page[];
  /** Data URLs of the references first sent with this snapshot. */
  images: Record<string, string>;
  activePageId: string;
  defaultPageBackground: PageBackground;
  readingDirection: ReadingDirection;
  locale: UiLanguage;
  /** Milliseconds since the epoch; the preview does not use it. */
  updatedAt: number;
  cause: SnapshotCause;
}

/** The editor's stores at one moment. */
export interface SnapshotInput {
  pages: readonly Page[];
  activePageId: string;
  projectDefaultPageBackground: PageBackground;
  readingDirection: ReadingDirection;
  locale: UiLanguage;
}

const REF_PREFIX = 'bx-picture:';

type WithSource = { src: string };

// Copies of a record only where a picture source changes.
function mapSources(page: Page, swap: (src: string) => string): Page {
  const withSource = <T extends WithSource>(pic: T | null | undefined): T | null | undefined =>
    pic && pic.src ? { ...pic, src: swap(pic.src) } : pic;
  const panels = page.panels.map((panel): Panel => {
    if (!panel.image?.src && !panel.popoutOverlay?.src) return panel;
    const out: Panel = { ...panel };
    if (panel.image !== undefined) out.image = withSource(panel.image);
    if (panel.popoutOverlay !== undefined) out.popoutOverlay = withSource(panel.popoutOverlay);
    return out;
  });
  const out: Page = { ...page, panels };
  if (page.background?.image?.src) out.background = mapBackground(page.background, swap);
  return out;
}

function mapBackground(bg: PageBackground, swap: (src: string) => string): PageBackground {
  return bg.image?.src ? { ...bg, image: { ...bg.image, src: swap(bg.image.src) } } : bg;
}

function forEachSource(
  input: Pick<SnapshotInput, 'pages' | 'projectDefaultPageBackground'>,
  fn: (src: string) => void,
) {
  const add = (src: string | undefined) => {
    if (src) fn(src);
  };
  add(input.projectDefaultPageBackground?.image?.src);
  for (const page of input.pages) {
    add(page.background?.image?.src);
    for (const panel of page.panels) {
      add(panel.image?.src);
      add(panel.popoutOverlay?.src);
    }
  }
}

/** Indices of the pages a following preview can show: the two-page spread that holds the active page. */
export function activeSpreadIndices(pageCount: number, activeIndex: number): number[] {
  const spreads = buildSpreads(pageCount, 'spread', 'ltr');
  const a = activeIndex >= 0 ? activeIndex : 0;
  return spreads.find((s) => s.includes(a)) ?? spreads[0] ?? [];
}

/** The editor's side: builds snapshots and remembers which picture data it has sent. */
export class SnapshotEncoder {
  private readonly refs = new Map<string, string>();
  private nextRef = 1;
  private seq = 0;

  constructor(readonly source: string) {}

  /** A receiver starts afresh: every picture is sent again when a snapshot needs it. */
  reset(): void {
    this.refs.clear();
  }

  encode(input: SnapshotInput, wantedIds: Iterable<string>, cause: SnapshotCause, now: number): PreviewSnapshot {
    const images: Record<string, string> = {};
    const swap = (src: string) => {
      let ref = this.refs.get(src);
      if (ref === undefined) {
        ref = `${REF_PREFIX}${this.nextRef++}`;
        this.refs.set(src, ref);
        images[ref] = src;
      }
      return ref;
    };
    const pageIds = input.pages.map((p) => p.id);
    const included = new Set(activeSpreadIndices(pageIds.length, pageIds.indexOf(input.activePageId)));
    const wanted = new Set(wantedIds);
    input.pages.forEach((p, i) => {
      if (wanted.has(p.id)) included.add(i);
    });
    const pages = [...included].sort((a, b) => a - b).map((i) => mapSources(input.pages[i], swap));
    const defaultPageBackground = mapBackground(input.projectDefaultPageBackground, swap);
    this.forgetUnused(input);
    return {
      source: this.source,
      seq: ++this.seq,
      pageIds,
      pages,
      images,
      activePageId: input.activePageId,
      defaultPageBackground,
      readingDirection: input.readingDirection,
      locale: input.locale,
      updatedAt: now,
      cause,
    };
  }

  // A picture gone from the document (kept alive only by this map otherwise) is let go; should
  // it come back, by an undo, it is sent again under a new reference.
  private forgetUnused(input: SnapshotInput): void {
    if (this.refs.size === 0) return;
    const used = new Set<string>();
    forEachSource(input, (src) => used.add(src));
    for (const src of this.refs.keys()) if (!used.has(src)) this.refs.delete(src);
  }
}

/** What the preview draws from: the latest snapshot with the pages and pictures gathered so far. */
export interface PreviewState {
  source: string;
  pageIds: readonly string[];
  /** Pages by id, picture sources still as references; see `resolvePage`. */
  pages: ReadonlyMap<string, Page>;
  images: ReadonlyMap<string, string>;
  activePageId: string;
  defaultPageBackground: PageBackground;
  readingDirection: ReadingDirection;
  /** The editor's interface language; null when the snapshot named none the preview knows. */
  locale: UiLanguage | null;
  cause: SnapshotCause;
}

export interface TakeResult {
  state: PreviewState;
  /** False when only pictures of a copy that came late by the other path were added. */
  fresh: boolean;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function isSnapshot(data: unknown): data is PreviewSnapshot {
  return (
    isRecord(data) &&
    typeof data.source === 'string' &&
    typeof data.seq === 'number' &&
    Array.isArray(data.pageIds) &&
    Array.isArray(data.pages) &&
    data.pages.every(
      (p) => isRecord(p) && typeof p.id === 'string' && Array.isArray(p.panels) && p.panels.every(isRecord),
    ) &&
    isRecord(data.images) &&
    typeof data.activePageId === 'string'
  );
}

const causes: readonly unknown[] = ['change', 'ready', 'request'] satisfies SnapshotCause[];

const WHITE: PageBackground = { color: '#ffffff', image: null };

/** The preview's side: takes each snapshot once, whichever path it came by, and keeps the pictures. */
export class SnapshotDecoder {
  private state: PreviewState | null = null;
  private lastSeq = 0;

  /** The state to draw after `data`, or null when it changes nothing (or is no snapshot). */
  take(data: unknown): TakeResult | null {
    if (!isSnapshot(data)) return null;
    const prev = this.state;
    const sameSource = prev !== null && prev.source === data.source;
    const newImages = Object.entries(data.images).filter(([, url]) => typeof url === 'string');
    if (sameSource && data.seq <= this.lastSeq) {
      // A late copy: its pictures may still be needed by the snapshot already taken.
      const images = new Map(prev.images);
      let added = false;
      for (const [ref, url] of newImages) {
        if (!images.has(ref)) {
          images.set(ref, url);
          added = true;
        }
      }
      if (!added) return null;
      this.state = { ...prev, images };
      return { state: this.state, fresh: false };
    }
    // Another editor numbers its pictures afresh.
    const images = new Map(sameSource ? prev.images : []);
    for (const [ref, url] of newImages) images.set(ref, url);
    const pageIds = data.pageIds.filter((id): id is string => typeof id === 'string');
    const known = new Set(pageIds);
    const pages = new Map<string, Page>();
    if (sameSource) for (const [id, page] of prev.pages) if (known.has(id)) pages.set(id, page);
    for (const page of data.pages) pages.set(page.id, page);
    this.lastSeq = data.seq;
    this.state = {
      source: data.source,
      pageIds,
      pages,
      images,
      activePageId: data.activePageId,
      defaultPageBackground: isRecord(data.defaultPageBackground) ? data.defaultPageBackground : WHITE,
      readingDirection: data.readingDirection === 'ltr' ? 'ltr' : 'rtl',
      locale: isUiLanguage(data.locale) ? data.locale : null,
      cause: causes.includes(data.cause) ? data.cause : 'change',
    };
    return { state: this.state, fresh: true };
  }
}

// A reference the preview has no data for yet draws nothing, as an image still loading does.
function resolver(images: ReadonlyMap<string, string>) {
  return (src: string) => (src.startsWith(REF_PREFIX) ? (images.get(src) ?? '') : src);
}

/** A page as the renderer takes it: picture sources as data URLs. */
export function resolvePage(page: Page, images: ReadonlyMap<string, string>): Page {
  return mapSources(page, resolver(images));
}

export function resolveBackground(bg: PageBackground, images: ReadonlyMap<string, string>): PageBackground {
  return mapBackground(bg, resolver(images));
}
