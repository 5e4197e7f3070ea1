// Asset identity: every comparison of asset paths goes through normalizeAssetPath.
import { displayPageNumber } from './pageHelpers';
import type { Page } from './records';

/** Backslashes to "/", one leading "./" (and the slashes after it) removed, runs of "/" collapsed, NFC. */
export function normalizeAssetPath(text: string): string {
  return text
    .replace(/\\/g, '/')
    .replace(/^\.\/+/, '')
    .replace(/\/+/g, '/')
    .normalize('NFC');
}

/** One panel that shows an asset. */
export interface AssetUse {
  pageId: string;
  pageIndex: number;
  panelId: string;
  panelIndex: number;
  /** "P" + the page's display number + "-" + the panel's 1-based position, as in P3-2. */
  label: string;
}

/** Normalised asset key to its uses; keys in first-added order, one use per (page, panel). */
export type AssetUsageIndex = Map<string, AssetUse[]>;

function addUse(index: AssetUsageIndex, key: string | null | undefined, use: AssetUse): void {
  if (!key) return;
  const normalized = normalizeAssetPath(key);
  if (!normalized) return;
  let list = index.get(normalized);
  if (!list) {
    list = [];
    index.set(normalized, list);
  }
  if (!list.some((u) => u.pageId === use.pageId && u.panelId === use.panelId)) list.push(use);
}

export function buildAssetUsageIndex(pages: readonly Pick<Page, 'id' | 'pageNumber' | 'panels'>[]): AssetUsageIndex {
  const index: AssetUsageIndex = new Map();
  pages.forEach((page, pageIndex) => {
    const shown = displayPageNumber(pages, pageIndex);
    page.panels.forEach((panel, panelIndex) => {
      const use: AssetUse = {
        pageId: page.id,
        pageIndex,
        panelId: panel.id,
        panelIndex,
        label: `P${shown}-${panelIndex + 1}`,
      };
      if (panel.image) addUse(index, panel.image.assetRelPath || panel.image.name, use);
      if (panel.popoutOverlay) addUse(index, panel.popoutOverlay.name, use);
    });
  });
  return index;
}

/**
 * The uses of an asset: its exact key first, then keys equal to its path
 * ignoring case, and bare names (keys without "/") equal to its file name
 * ignoring case. Each (page, panel) once.
 */
export function findAssetUses(index: AssetUsageIndex, asset: { relPath: string; name: string }): AssetUse[] {
  const rel = normalizeAssetPath(asset.relPath);
  const relLower = rel.toLowerCase();
  const nameLower = normalizeAssetPath(asset.name).toLowerCase();
  const result: AssetUse[] = [];
  const seen = new Set<string>();
  const add = (list: readonly AssetUse[] | undefined) => {
    for (const use of list ?? []) {
      const pair = JSON.stringify([use.pageId, use.panelId]);
      if (seen.has(pair)) continue;
      seen.add(pair);
      result.push(use);
    }
  };
  add(index.get(rel));
  for (const [key, list] of index) {
    if (key === rel) continue;
    const lower = key.toLowerCase();
    if (lower === relLower || (!key.includes('/') && nameLower !== '' && lower === nameLower)) add(list);
  }
  return result;
}

/** Panels with a framed picture, over all pages (cut-outs do not count). */
export function countImagedPanels(pages: readonly Pick<Page, 'panels'>[]): number {
  let count = 0;
  for (const page of pages) for (const panel of page.panels) if (panel.image) count++;
  return count;
}
