// A folder chosen through the web view's folder input, without the native core: which files
// become assets, under which root name and paths, and the entries made from their bytes.
import { normalizeAssetPath } from '../model/assetPaths';
import type { AssetEntry } from './assetStore';
import { FALLBACK_IMAGE_SIZE } from './nativeAnswers';

/** What the folder inputs accept. */
export const FOLDER_INPUT_ACCEPT = '.png,.jpg,.jpeg,.webp,.bmp';

const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'webp', 'bmp']);

/** The root name of a browser import whose files carry no folder. */
export const LOCAL_FOLDER_NAME = 'Local Folder';

/** The fields of a chosen file that the import reads. */
export interface PickedFile {
  name: string;
  webkitRelativePath: string;
  lastModified: number;
  size: number;
}

/**
 * A picture by its name, by the rule the native scan lists files with: the extension after
 * the last dot, in any case, one of png, jpg, jpeg, webp, bmp; a name whose only dot is its
 * first character (".png") has none. So both ways of binding a folder list the same files.
 */
export function isAssetImageName(name: string): boolean {
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return false;
  return IMAGE_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

const relativePathOf = (file: PickedFile) => (file.webkitRelativePath ? file.webkitRelativePath : file.name);

/** The first segment of the first file's relative path when it has a folder, else null. */
function chosenFolderName(files: readonly PickedFile[]): string | null {
  const first = files[0];
  if (!first) return null;
  const path = relativePathOf(first);
  const slash = path.indexOf('/');
  return slash < 0 ? null : path.slice(0, slash);
}

export interface ImportItem {
  file: number;
  relPath: string;
  name: string;
  folder: string;
}

/**
 * The import of a folder input's choice: the root name and, per picture, its place in the
 * list. Null when no chosen file is a picture.
 */
export function browserImportPlan(files: readonly PickedFile[]): { rootName: string; items: ImportItem[] } | null {
  const kept = files.map((f, i) => ({ f, i })).filter(({ f }) => isAssetImageName(f.name));
  if (kept.length === 0) return null;
  const rootName = chosenFolderName(kept.map(({ f }) => f)) ?? LOCAL_FOLDER_NAME;
  const items = kept.map(({ f, i }) => {
    const path = relativePathOf(f);
    const slash = path.indexOf('/');
    const rest = slash < 0 ? path : path.slice(slash + 1);
    const relPath = normalizeAssetPath(rest === '' ? f.name : rest);
    const last = relPath.lastIndexOf('/');
    return { file: i, relPath, name: f.name.normalize('NFC'), folder: last < 0 ? '' : relPath.slice(0, last) };
  });
  return { rootName, items };
}

/** The folder a variant input's choice stands for: its own name, or "ja folder" and the like. */
export function variantFolderName(files: readonly PickedFile[], locale: string): string | null {
  if (files.length === 0) return null;
  return chosenFolderName(files) ?? `${locale} folder`;
}

export interface ImportSteps<F> {
  /** The file's bytes as a data URL; anything else (or a rejection) leaves the file out. */
  read(file: F): Promise<unknown>;
  /** The picture's size; rejects when it does not decode. */
  measure(src: string): Promise<{ naturalWidth: number; naturalHeight: number }>;
}

/** At most this many files are read at once, so a large folder does not hold every picture twice. */
const READS_AT_ONCE = 6;

/**
 * The entries of a planned import, in the plan's order. A file that cannot be read, reads as
 * empty or does not decode gives none; the others still arrive.
 */
export async function readImportEntries<F extends PickedFile>(
  plan: { items: readonly ImportItem[] },
  files: readonly F[],
  steps: ImportSteps<F>,
): Promise<AssetEntry[]> {
  const out: (AssetEntry | null)[] = new Array(plan.items.length).fill(null);
  let next = 0;
  const worker = async () => {
    while (next < plan.items.length) {
      const k = next++;
      const item = plan.items[k];
      const file = files[item.file];
      try {
        const src = await steps.read(file);
        if (typeof src !== 'string' || !src.startsWith('data:') || src.indexOf(',') === src.length - 1) continue;
        const size = await steps.measure(src);
        out[k] = {
          relPath: item.relPath,
          absPath: src,
          name: item.name,
          folder: item.folder,
          mtimeMs: file.lastModified,
          sizeBytes: file.size,
          thumbDataUrl: src,
          naturalWidth: size.naturalWidth > 0 ? size.naturalWidth : FALLBACK_IMAGE_SIZE,
          naturalHeight: size.naturalHeight > 0 ? size.naturalHeight : FALLBACK_IMAGE_SIZE,
        };
      } catch {
        // Left out; the rest of the folder still arrives.
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(READS_AT_ONCE, plan.items.length) }, worker));
  return out.filter((e): e is AssetEntry => e !== null);
}
