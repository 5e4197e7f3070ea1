// The asset library's view of the pictures framed in panels: which assets they show, which
// panel a clicked tile fills, and what a placed asset puts into it.
import { normalizeAssetPath } from '../model/assetPaths';
import type { PanelImage } from '../model/records';
import type { AssetEntry } from './assetStore';
import { FALLBACK_IMAGE_SIZE, type FullAsset } from './nativeAnswers';

/** What a placed or reloaded asset puts into a panel: the full picture and its asset path. */
export interface PlacedPicture {
  src: string;
  name: string;
  naturalWidth: number;
  naturalHeight: number;
  assetRelPath: string;
}

/** The part of a page these functions read. */
export interface PicturedPage {
  id: string;
  panels: readonly { id: string; image?: Pick<PanelImage, 'assetRelPath' | 'name'> | null }[];
}

export const isDataUrl = (text: string) => text.startsWith('data:');

/**
 * The keys of every framed picture on every page, as the reload and variant actions match
 * them: the normalised asset path, or the picture's name when it has none. Cut-outs are not
 * looked at.
 */
export function pictureKeys(pages: readonly Pick<PicturedPage, 'panels'>[]): Set<string> {
  const keys = new Set<string>();
  for (const page of pages) {
    for (const panel of page.panels) {
      const image = panel.image;
      if (image) keys.add(normalizeAssetPath(image.assetRelPath ? image.assetRelPath : image.name));
    }
  }
  return keys;
}

/**
 * The panel a clicked tile fills, on the active page (the first page when the id matches
 * none): the first selected panel, else the first without a picture, else the first panel.
 */
export function placementTarget(
  pages: readonly PicturedPage[],
  activePageId: string,
  selectedIds: readonly string[],
): { pageId: string; panelId: string } | null {
  const page = pages.find((p) => p.id === activePageId) ?? pages[0];
  if (!page || page.panels.length === 0) return null;
  const selected = new Set(selectedIds);
  const panel = page.panels.find((p) => selected.has(p.id)) ?? page.panels.find((p) => !p.image) ?? page.panels[0];
  return { pageId: page.id, panelId: panel.id };
}

const sizeOr = (n: number | undefined) => (n !== undefined && Number.isFinite(n) && n > 0 ? n : FALLBACK_IMAGE_SIZE);

/** A browser-imported entry carries its whole picture: placed as it is, no read needed. */
export function browserEntryPicture(asset: AssetEntry): PlacedPicture {
  return {
    src: asset.absPath,
    name: asset.name,
    naturalWidth: sizeOr(asset.naturalWidth),
    naturalHeight: sizeOr(asset.naturalHeight),
    assetRelPath: asset.relPath,
  };
}

/** A native entry's picture from its full read. */
export function fullAssetPicture(asset: AssetEntry, full: FullAsset): PlacedPicture {
  return {
    src: full.dataUrl,
    name: asset.name,
    naturalWidth: sizeOr(full.naturalWidth),
    naturalHeight: sizeOr(full.naturalHeight),
    assetRelPath: asset.relPath,
  };
}

/** The entries of a variant folder's scan whose pictures panels show: the only ones worth reading. */
export function variantFilesToRead<T extends Pick<AssetEntry, 'relPath'>>(
  entries: readonly T[],
  used: ReadonlySet<string>,
): T[] {
  return entries.filter((e) => used.has(normalizeAssetPath(e.relPath)));
}
