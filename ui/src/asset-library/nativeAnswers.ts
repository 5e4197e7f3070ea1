// The core's answers and events as the asset library takes them. They come from outside the
// page, so each is checked for the shape it must have; anything else counts as a failure.
import { PICTURE_PREFIX } from '../bridge';
import type { AssetChange, AssetChangeKind, AssetEntry } from './assetStore';

/** Width and height taken for a picture whose size is not known. */
export const FALLBACK_IMAGE_SIZE = 1000;

/** The answer of `read_asset_full`. */
export interface FullAsset {
  dataUrl: string;
  naturalWidth: number;
  naturalHeight: number;
}

type Loose = Record<string, unknown>;
const isObject = (v: unknown): v is Loose => typeof v === 'object' && v !== null && !Array.isArray(v);
const sizeOf = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) && n > 0 ? n : FALLBACK_IMAGE_SIZE);
const countOf = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) && n > 0 ? n : 0);

// A large picture comes as the address the core serves it at.
const isPictureSource = (text: string) => text.startsWith('data:') || text.startsWith(PICTURE_PREFIX);

export function asFullAsset(value: unknown): FullAsset | null {
  if (!isObject(value) || typeof value.dataUrl !== 'string' || !isPictureSource(value.dataUrl)) return null;
  return {
    dataUrl: value.dataUrl,
    naturalWidth: sizeOf(value.naturalWidth),
    naturalHeight: sizeOf(value.naturalHeight),
  };
}

/** A scan's entries; an entry without its path texts is left out, a list that is no list is null. */
export function asAssetEntries(value: unknown): AssetEntry[] | null {
  if (!Array.isArray(value)) return null;
  const out: AssetEntry[] = [];
  for (const v of value) {
    if (!isObject(v) || typeof v.relPath !== 'string' || v.relPath === '' || typeof v.absPath !== 'string') continue;
    const slash = v.relPath.lastIndexOf('/');
    out.push({
      relPath: v.relPath,
      absPath: v.absPath,
      name: typeof v.name === 'string' ? v.name : v.relPath.slice(slash + 1),
      folder: typeof v.folder === 'string' ? v.folder : slash < 0 ? '' : v.relPath.slice(0, slash),
      mtimeMs: countOf(v.mtimeMs),
      sizeBytes: countOf(v.sizeBytes),
      thumbDataUrl: typeof v.thumbDataUrl === 'string' ? v.thumbDataUrl : '',
    });
  }
  return out;
}

const CHANGE_KINDS: readonly string[] = ['created', 'modified', 'removed'] satisfies AssetChangeKind[];

/** One `brindlex://asset-changed` payload, or null when it is not one. */
export function parseAssetChange(payload: unknown): AssetChange | null {
  if (!isObject(payload)) return null;
  const { kind, relPath, absPath, thumbDataUrl } = payload;
  if (typeof kind !== 'string' || !CHANGE_KINDS.includes(kind)) return null;
  if (typeof relPath !== 'string' || relPath === '' || typeof absPath !== 'string') return null;
  return {
    kind: kind as AssetChangeKind,
    relPath,
    absPath,
    mtimeMs: countOf(payload.mtimeMs),
    thumbDataUrl: typeof thumbDataUrl === 'string' ? thumbDataUrl : null,
  };
}
