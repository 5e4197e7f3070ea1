// What the asset panel shows of the list: the folder chips, the filter counts and the shown
// entries, the usage chips and the summary. Plain functions over plain records; the panel
// memoises them per input so a keystroke in the search costs one pass over the list.
import { normalizeAssetPath, type AssetUsageIndex, type AssetUse } from '../model/assetPaths';
import type { AssetEntry, AssetFilter } from './assetStore';

/** The folder chip that shows every folder. */
export const ALL_FOLDERS = '__all__';

export type FilterCounts = Record<AssetFilter, number>;

export const ASSET_FILTERS: readonly AssetFilter[] = ['all', 'unused', 'used', 'updated'];

/** The distinct non-empty folders of the list, in UTF-16 code-unit order. */
export function folderChips(assets: readonly AssetEntry[]): string[] {
  const folders = new Set<string>();
  for (const a of assets) if (a.folder !== '') folders.add(a.folder);
  // The default sort compares UTF-16 code units.
  return [...folders].sort();
}

/**
 * The chip in force: a folder that no longer has a listed picture falls back to all folders,
 * since its chip is gone and nothing else could take the user back.
 */
export function effectiveFolderChip(chosen: string, folders: readonly string[]): string {
  return chosen === ALL_FOLDERS || folders.includes(chosen) ? chosen : ALL_FOLDERS;
}

/** The search as compared: trimmed, composed and lower-cased. */
export function searchNeedle(text: string): string {
  return text.trim().normalize('NFC').toLowerCase();
}

const NO_USES: AssetUse[] = [];

/**
 * findAssetUses for many assets over one index: the same answer (same uses, same order) but
 * with the case-insensitive key and name matches looked up instead of scanned for each asset.
 */
export function usageLookup(index: AssetUsageIndex): (asset: Pick<AssetEntry, 'relPath' | 'name'>) => AssetUse[] {
  const order = new Map<string, number>();
  const byLower = new Map<string, string[]>();
  const bareByLower = new Map<string, string[]>();
  const push = (map: Map<string, string[]>, k: string, key: string) => {
    const list = map.get(k);
    if (list) list.push(key);
    else map.set(k, [key]);
  };
  for (const key of index.keys()) {
    order.set(key, order.size);
    const lower = key.toLowerCase();
    push(byLower, lower, key);
    if (!key.includes('/')) push(bareByLower, lower, key);
  }
  return (asset) => {
    const rel = normalizeAssetPath(asset.relPath);
    const relLower = rel.toLowerCase();
    const nameLower = normalizeAssetPath(asset.name).toLowerCase();
    const sameLower = byLower.get(relLower);
    const sameName = nameLower === '' ? undefined : bareByLower.get(nameLower);
    // Most assets have no key but their own: its list holds each panel once already.
    if (!sameName && (!sameLower || (sameLower.length === 1 && sameLower[0] === rel))) return index.get(rel) ?? NO_USES;
    const keys = new Set(sameLower);
    for (const key of sameName ?? []) keys.add(key);
    keys.delete(rel);
    const rest = [...keys].sort((a, b) => order.get(a)! - order.get(b)!);
    const result: AssetUse[] = [];
    const seen = new Set<string>();
    for (const key of [rel, ...rest]) {
      for (const use of index.get(key) ?? []) {
        const pair = `${use.pageId}\u0000${use.panelId}`;
        if (seen.has(pair)) continue;
        seen.add(pair);
        result.push(use);
      }
    }
    return result;
  };
}

export interface AssetListInput {
  assets: readonly AssetEntry[];
  /** Per entry of `assets`, its uses. */
  uses: readonly (readonly AssetUse[])[];
  /** Per entry of `assets`, its relPath lower-cased. */
  lowerPaths: readonly string[];
  folderChip: string;
  search: string;
  filter: AssetFilter;
  updatedPaths: ReadonlySet<string>;
}

/**
 * The counts of the four filter tabs and the positions (in `assets`) of the entries shown.
 * The folder chip and the search decide what is counted; the filter tab only what is shown.
 * A chip shows the pictures directly in its folder, not those of its subfolders.
 */
export function assetListView(input: AssetListInput): { counts: FilterCounts; shown: number[] } {
  const { assets, uses, lowerPaths, folderChip, filter, updatedPaths } = input;
  const needle = searchNeedle(input.search);
  const counts: FilterCounts = { all: 0, unused: 0, used: 0, updated: 0 };
  const shown: number[] = [];
  for (let i = 0; i < assets.length; i++) {
    const asset = assets[i];
    if (folderChip !== ALL_FOLDERS && asset.folder !== folderChip) continue;
    if (needle !== '' && !lowerPaths[i].includes(needle)) continue;
    const used = uses[i].length > 0;
    const updated = updatedPaths.has(asset.relPath);
    counts.all++;
    if (used) counts.used++;
    else counts.unused++;
    if (updated) counts.updated++;
    if (
      filter === 'all' ||
      (filter === 'used' && used) ||
      (filter === 'unused' && !used) ||
      (filter === 'updated' && updated)
    ) {
      shown.push(i);
    }
  }
  return { counts, shown };
}

/** A tile's usage chip: the first use's label, " ×" and the count when there are more. */
export function usageChip(uses: readonly AssetUse[]): { label: string; title: string } | null {
  if (uses.length === 0) return null;
  const label = uses.length > 1 ? `${uses[0].label} ×${uses.length}` : uses[0].label;
  return { label, title: uses.map((u) => u.label).join(', ') };
}

/** The summary line shows only when some panels hold pictures that are not one listed asset each. */
export function showsUsageSummary(assetCount: number, imagedPanels: number, usedAssets: number): boolean {
  return assetCount > 0 && imagedPanels > 0 && imagedPanels !== usedAssets;
}
