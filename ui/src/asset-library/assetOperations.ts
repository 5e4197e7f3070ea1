// The asset library's operations: binding and unbinding a folder, browser imports, placing a
// picture and language variants (reloads and change events: assetReloads.ts). They reach the
// stores, the core and the user through `AssetDeps`, so tests drive them with fakes.
//
// Work that waits for the core belongs to the binding it started under: when the folder was
// unbound or replaced meanwhile, its answer changes nothing.
import type { AssetUse } from '../model/assetPaths';
import type { Page } from '../model/records';
import type { SyncMode } from '../settings/preferences';
import type { VariantLocale } from '../project/projectStore';
import type { AssetEntry, AssetStore } from './assetStore';
import {
  browserImportPlan,
  readImportEntries,
  variantFolderName,
  type ImportSteps,
  type PickedFile,
} from './browserImport';
import { asAssetEntries, asFullAsset, type FullAsset } from './nativeAnswers';
import {
  browserEntryPicture,
  fullAssetPicture,
  isDataUrl,
  pictureKeys,
  placementTarget,
  variantFilesToRead,
  type PlacedPicture,
} from './panelPictures';

export type TextLookup = (key: string, values?: Record<string, unknown>) => string;

interface VariantPicture {
  src: string;
  naturalWidth: number;
  naturalHeight: number;
}

/** What the operations need of the document store. */
export interface DocumentAccess {
  pages: Page[];
  activePageId: string;
  selectedIds: string[];
  setPanelImage(panelId: string, input: PlacedPicture): void;
  jumpToPanel(pageId: string, panelId: string): void;
  reloadPanelsByAssetPath(relPath: string, src: string, naturalWidth: number, naturalHeight: number): number;
  applyVariantAssets(map: ReadonlyMap<string, VariantPicture>): { updated: number; missing: number };
}

export interface ProjectAccess {
  variantRoots: Partial<Record<VariantLocale, string>>;
  setVariantRoot(locale: VariantLocale, dir: string): void;
  setActiveVariantLocale(locale: VariantLocale): void;
  setDirty(dirty: boolean): void;
}

export interface AssetDeps {
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  assets: { getState(): AssetStore };
  documents: { getState(): DocumentAccess };
  project: { getState(): ProjectAccess };
  preferences: { getState(): { syncMode: SyncMode } };
  /** Shows one line to the user; a newer one replaces it. */
  notify(text: string): void;
  t: TextLookup;
}

/** The list's epoch now; work started under another one is stale. */
export const epochOf = (deps: AssetDeps) => deps.assets.getState().epoch;

/** A full read; null when it fails or answers something else. */
export async function readFull(deps: AssetDeps, absPath: string): Promise<FullAsset | null> {
  try {
    return asFullAsset(await deps.invoke('read_asset_full', { absPath }));
  } catch {
    return null;
  }
}

// The latest bind started; an older one whose scan answers later is dropped.
let bindTicket = 0;

/**
 * Scans the folder, makes it the bound folder and starts watching it. A failed scan changes
 * nothing and rejects; a failed watcher start leaves the list without live updates. Answers
 * false when an unbind, another bind or an import overtook the scan.
 */
export async function bindAssetFolder(deps: AssetDeps, folder: string, busy?: (on: boolean) => void): Promise<boolean> {
  const ticket = ++bindTicket;
  const before = epochOf(deps);
  busy?.(true);
  try {
    const list = asAssetEntries(await deps.invoke('scan_asset_folder', { rootDir: folder }));
    if (!list) throw new Error('unexpected scan answer');
    if (ticket !== bindTicket || epochOf(deps) !== before) return false;
    const id = deps.assets.getState().bindNativeFolder(folder, list);
    try {
      await deps.invoke('start_asset_watcher', { rootDir: folder });
      deps.assets.getState().setBindingWatching(id);
    } catch {
      // Listed without live updates.
    }
    return true;
  } finally {
    busy?.(false);
  }
}

/** Stops the watcher and empties the list and its marks; the variant folders stay. */
export async function unbindAssetFolder(deps: AssetDeps): Promise<void> {
  bindTicket++;
  try {
    await deps.invoke('stop_asset_watcher');
  } catch {
    // Without the core nothing runs.
  }
  deps.assets.getState().clearAssetRoot();
}

const isFolderAnswer = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** The folder chosen in the system's folder panel; null when cancelled, refused or absent. */
async function pickFolder(deps: AssetDeps): Promise<string | null> {
  try {
    const folder: unknown = await deps.invoke('pick_asset_folder');
    return isFolderAnswer(folder) ? folder : null;
  } catch {
    return null;
  }
}

/**
 * The bind button: the system's folder panel, and the web view's folder input when the panel
 * is cancelled, the core is absent or the chosen folder cannot be scanned. Answers whether a
 * folder was bound.
 */
export async function chooseAssetFolder(
  deps: AssetDeps,
  openFolderInput: () => void,
  busy?: (on: boolean) => void,
): Promise<boolean> {
  const folder = await pickFolder(deps);
  if (folder !== null) {
    try {
      return await bindAssetFolder(deps, folder, busy);
    } catch {
      // Falls through to the folder input.
    }
  }
  openFolderInput();
  return false;
}

/**
 * Dropped paths: the first that the core resolves to a folder (an image's folder) is bound;
 * the rest are not looked at. Answers whether a folder was bound.
 */
export async function bindDroppedPaths(
  deps: AssetDeps,
  paths: readonly string[],
  busy?: (on: boolean) => void,
): Promise<boolean> {
  for (const rawPath of paths) {
    let folder: unknown = null;
    try {
      folder = await deps.invoke('resolve_asset_folder_path', { rawPath });
    } catch {
      folder = null;
    }
    if (isFolderAnswer(folder)) return bindAssetFolder(deps, folder, busy).catch(() => false);
  }
  return false;
}

/**
 * The asset input's choice: the pictures join the list under the chosen folder's name, each
 * carrying its whole picture. Files that do not read or decode are left out.
 */
export async function readBrowserAssetFolder<F extends PickedFile>(
  deps: AssetDeps,
  files: readonly F[],
  steps: ImportSteps<F>,
): Promise<void> {
  const plan = browserImportPlan(files);
  if (!plan) return;
  const id = deps.assets.getState().beginBrowserImport(plan.rootName);
  const entries = await readImportEntries(plan, files, steps);
  if (epochOf(deps) !== id) return;
  deps.assets.getState().addBrowserAssets(entries);
}

/**
 * A tile's click: the full picture into the chosen panel of the active page. When the file
 * cannot be read the panel keeps what it shows and the notice names the file; the thumbnail
 * is never put in its place.
 */
export async function assignAssetToPanel(deps: AssetDeps, asset: AssetEntry): Promise<void> {
  const doc = deps.documents.getState();
  const target = placementTarget(doc.pages, doc.activePageId, doc.selectedIds);
  if (!target) return;
  if (isDataUrl(asset.absPath)) {
    doc.setPanelImage(target.panelId, browserEntryPicture(asset));
    deps.assets.getState().clearAssetUpdated(asset.relPath);
    return;
  }
  const epoch = epochOf(deps);
  const full = await readFull(deps, asset.absPath);
  if (epochOf(deps) !== epoch) return;
  if (!full) {
    deps.notify(deps.t('assets.placeFailedToast', { name: asset.name }));
    return;
  }
  deps.documents.getState().setPanelImage(target.panelId, fullAssetPicture(asset, full));
  deps.assets.getState().clearAssetUpdated(asset.relPath);
}

/** The usage chip's click: the first panel that shows the asset. */
export function jumpToFirstUse(deps: AssetDeps, uses: readonly AssetUse[]): void {
  const first = uses[0];
  if (first) deps.documents.getState().jumpToPanel(first.pageId, first.panelId);
}

/** A variant's bind button: the folder panel, else the variant folder input. */
export async function bindVariantFolder(
  deps: AssetDeps,
  locale: VariantLocale,
  openVariantInput: (locale: VariantLocale) => void,
): Promise<void> {
  const folder = await pickFolder(deps);
  if (folder !== null) {
    deps.project.getState().setVariantRoot(locale, folder);
    deps.project.getState().setDirty(true);
    return;
  }
  openVariantInput(locale);
}

/** The variant input's choice binds the folder's name for the language. */
export function bindVariantFromInput(deps: AssetDeps, locale: VariantLocale, files: readonly PickedFile[]): void {
  const root = variantFolderName(files, locale);
  if (root === null) return;
  deps.project.getState().setVariantRoot(locale, root);
  deps.project.getState().setDirty(true);
}

// The latest variant switch; an older one still reading is dropped.
let variantTicket = 0;

/**
 * Shows another language's pictures: the active language switches at once; with a folder
 * bound for it, the files of that folder that panels show are read one by one and swapped
 * in together. A file that cannot be read abandons the switch, named in a notice, and every
 * panel keeps its picture. Not an edit of the project: no undo step, no dirty mark.
 */
export async function selectVariantLocale(deps: AssetDeps, locale: VariantLocale): Promise<void> {
  const ticket = ++variantTicket;
  deps.project.getState().setActiveVariantLocale(locale);
  const folder = deps.project.getState().variantRoots[locale];
  if (!folder) return;
  let entries: AssetEntry[] | null;
  try {
    entries = asAssetEntries(await deps.invoke('scan_asset_folder', { rootDir: folder }));
  } catch {
    return;
  }
  if (!entries || ticket !== variantTicket) return;
  const map = new Map<string, VariantPicture>();
  for (const entry of variantFilesToRead(entries, pictureKeys(deps.documents.getState().pages))) {
    const full = await readFull(deps, entry.absPath);
    if (ticket !== variantTicket) return;
    if (!full) {
      deps.notify(deps.t('assets.variantReadFailedToast', { name: entry.name }));
      return;
    }
    map.set(entry.relPath, { src: full.dataUrl, naturalWidth: full.naturalWidth, naturalHeight: full.naturalHeight });
  }
  deps.documents.getState().applyVariantAssets(map);
}
