// The project document: the JSON text a project file carries. Written compactly
// with a fixed key order; read back without adding or converting anything.
import { stringifyInParts, type JsonInParts } from '../bridge';
import { normalizeAssetPath } from '../model/assetPaths';
import type { Page, PageBackground } from '../model/records';
import type { PageSetup } from '../model/units';
import type { VariantLocale } from './projectStore';

export const PROJECT_SCHEMA_VERSION = 1;
export const INVALID_PAYLOAD_ERROR = 'Invalid .zorv project payload';

/** One picture carried inside an archive. */
export interface EmbeddedAsset {
  dataUrl: string;
  naturalWidth: number;
  naturalHeight: number;
}

export interface ProjectPayload {
  schemaVersion: number;
  projectName: string;
  savedAt: number;
  isArchive: boolean;
  assetRootDir: string | null;
  variantRoots: Partial<Record<VariantLocale, string>>;
  activeVariantLocale: VariantLocale;
  activePageId: string;
  pages: Page[];
  defaultPageSetup?: PageSetup;
  defaultPageBackground?: PageBackground;
  embeddedAssets?: Record<string, EmbeddedAsset>;
}

/** What the caller gathers from the document, project and asset stores. */
export interface ProjectState {
  projectName: string;
  assetRootDir: string | null;
  variantRoots: Partial<Record<VariantLocale, string>>;
  activeVariantLocale: VariantLocale;
  activePageId: string;
  pages: readonly Page[];
  defaultPageSetup?: PageSetup | null;
  defaultPageBackground?: PageBackground | null;
}

interface PictureRecord {
  src: string;
  name: string;
  naturalWidth: number;
  naturalHeight: number;
  assetRelPath?: string;
}

const backgroundKey = (image: PictureRecord) => normalizeAssetPath(`__bg/${image.name}`);
const cutoutKey = (image: PictureRecord) => normalizeAssetPath(`__cutout/${image.name}`);

/** The key of a framed picture: the asset path it came from, else its name. */
function framedImageKey(image: PictureRecord): string {
  const rel: unknown = image.assetRelPath;
  return normalizeAssetPath(typeof rel === 'string' && rel !== '' ? rel : image.name);
}

function collectEmbeddedAssets(state: ProjectState): Record<string, EmbeddedAsset> {
  const assets: Record<string, EmbeddedAsset> = {};
  // The first picture met under a key wins.
  const add = (key: string, picture: PictureRecord) => {
    if (Object.hasOwn(assets, key)) return;
    assets[key] = { dataUrl: picture.src, naturalWidth: picture.naturalWidth, naturalHeight: picture.naturalHeight };
  };
  const defaultImage = state.defaultPageBackground?.image;
  if (defaultImage) add(backgroundKey(defaultImage), defaultImage);
  for (const page of state.pages) {
    const bgImage = page.background?.image;
    if (bgImage) add(backgroundKey(bgImage), bgImage);
    for (const panel of page.panels) {
      if (panel.image) add(framedImageKey(panel.image), panel.image);
      if (panel.popoutOverlay) add(cutoutKey(panel.popoutOverlay), panel.popoutOverlay);
    }
  }
  return assets;
}

function projectPayload(state: ProjectState, isArchive: boolean, now: number): ProjectPayload {
  const payload: ProjectPayload = {
    schemaVersion: PROJECT_SCHEMA_VERSION,
    projectName: state.projectName,
    savedAt: now,
    isArchive,
    assetRootDir: state.assetRootDir,
    variantRoots: state.variantRoots,
    activeVariantLocale: state.activeVariantLocale,
    activePageId: state.activePageId,
    pages: state.pages as Page[],
  };
  if (state.defaultPageSetup != null) payload.defaultPageSetup = state.defaultPageSetup;
  if (state.defaultPageBackground != null) payload.defaultPageBackground = state.defaultPageBackground;
  if (isArchive) payload.embeddedAssets = collectEmbeddedAssets(state);
  return payload;
}

/**
 * The project document as JSON text. Serialising is itself the deep copy of
 * the pages: nothing in the stores is referenced or changed.
 */
export function buildProjectPayload(state: ProjectState, isArchive: boolean, now: number = Date.now()): string {
  return JSON.stringify(projectPayload(state, isArchive, now));
}

/** The same document for the bridge: its large strings, the pictures, as parts of their own. */
export function buildProjectDocument(state: ProjectState, isArchive: boolean, now: number = Date.now()): JsonInParts {
  return stringifyInParts(projectPayload(state, isArchive, now));
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

const hasOwnPicture = (record: PictureRecord) => typeof record.src === 'string' && record.src !== '';

/**
 * Fills a picture record from the archive map. A record that still holds its
 * own picture keeps it: two different pictures may share a key (two dropped
 * files of the same name), and the map holds only the first of them.
 */
function restorePicture(record: unknown, key: (r: PictureRecord) => string, assets: Record<string, unknown>): void {
  if (!isObject(record)) return;
  const picture = record as unknown as PictureRecord;
  if (hasOwnPicture(picture) || typeof picture.name !== 'string') return;
  const k = key(picture);
  if (!Object.hasOwn(assets, k)) return;
  const entry = assets[k];
  if (!isObject(entry) || typeof entry.dataUrl !== 'string') return;
  picture.src = entry.dataUrl;
  if (typeof entry.naturalWidth === 'number') picture.naturalWidth = entry.naturalWidth;
  if (typeof entry.naturalHeight === 'number') picture.naturalHeight = entry.naturalHeight;
}

/** Reads a project document; throws on text that is not JSON or not a project. */
export function parseProjectPayload(text: string): ProjectPayload {
  return readProjectPayload(JSON.parse(text));
}

/** Reads a project document already parsed; throws on a value that is not a project. */
export function readProjectPayload(value: unknown): ProjectPayload {
  if (
    !isObject(value) ||
    value.schemaVersion !== PROJECT_SCHEMA_VERSION ||
    !Array.isArray(value.pages) ||
    value.pages.length === 0
  ) {
    throw new Error(INVALID_PAYLOAD_ERROR);
  }
  const assets = value.embeddedAssets;
  if (isObject(assets)) {
    const backgroundImage = (bg: unknown) => (isObject(bg) ? bg.image : undefined);
    restorePicture(backgroundImage(value.defaultPageBackground), backgroundKey, assets);
    for (const page of value.pages) {
      if (!isObject(page)) continue;
      restorePicture(backgroundImage(page.background), backgroundKey, assets);
      if (!Array.isArray(page.panels)) continue;
      for (const panel of page.panels) {
        if (isObject(panel)) restorePicture(panel.image, framedImageKey, assets);
      }
    }
  }
  return value as unknown as ProjectPayload;
}
