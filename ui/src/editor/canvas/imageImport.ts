// Putting an image file into a panel: which panel a drop lands in, the format check, reading the
// file and measuring the picture. The steps take their reader and measurer as arguments, so the
// picker, a dropped browser file and a path dropped onto the native window share them.
import { isPointInPanel } from '../../model/geometry/frame';
import type { Panel } from '../../model/records';
import { isSupportedImageFile } from '../images';
import type { PanelImageInput } from '../actions/images';

/** What the canvas's hidden file input accepts. */
export const IMAGE_INPUT_ACCEPT = '.png,.jpg,.jpeg,.webp,.bmp,image/png,image/jpeg,image/webp,image/bmp';

/** A picture's size as the browser measured it; 0 when it could not. */
export interface MeasuredImage {
  naturalWidth: number;
  naturalHeight: number;
}

export interface ImageLoadSteps {
  /** The whole file as a data URL, or anything else when it could not be read. */
  read(): Promise<unknown>;
  /** Loads the data URL as a picture; rejects when it does not decode. */
  measure(src: string): Promise<MeasuredImage>;
  place(panelId: string, input: PanelImageInput): void;
  /** Shows the canvas notice naming a file of a format the canvas does not take. */
  refuse(name: string): void;
}

/**
 * The panel a drop at page point (nx, ny) fills: the topmost visible panel under it, else the
 * first visible selected panel, else the first visible panel; null on a page without one.
 */
export function dropTargetPanel(
  visiblePanels: readonly Panel[],
  selectedIds: readonly string[],
  nx: number,
  ny: number,
  aspect: number,
): string | null {
  const hit = visiblePanels.findLast((p) => isPointInPanel(p, nx, ny, aspect));
  if (hit) return hit.id;
  return (visiblePanels.find((p) => selectedIds.includes(p.id)) ?? visiblePanels[0])?.id ?? null;
}

/** The picker's panel: the one it was opened for, else the first visible selected panel. */
export function pickerTargetPanel(
  remembered: string | null,
  visiblePanels: readonly Panel[],
  selectedIds: readonly string[],
): string | null {
  return remembered ?? visiblePanels.find((p) => selectedIds.includes(p.id))?.id ?? null;
}

/** The last part of a path, with either kind of separator. */
export function baseName(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

/**
 * The file into the panel: refused with a notice unless its name or its type is a supported
 * image; an unreadable file or a picture that does not decode is dropped without a word.
 * Answers whether the picture reached the store.
 */
export async function loadImageIntoPanel(
  file: { name: string; type?: string },
  panelId: string,
  steps: ImageLoadSteps,
): Promise<boolean> {
  if (!isSupportedImageFile(file.name) && !isSupportedImageFile(file.type ?? '')) {
    steps.refuse(file.name);
    return false;
  }
  let src: unknown;
  try {
    src = await steps.read();
  } catch {
    return false;
  }
  if (typeof src !== 'string' || src === '') return false;
  let size: MeasuredImage;
  try {
    size = await steps.measure(src);
  } catch {
    return false;
  }
  steps.place(panelId, {
    src,
    name: file.name,
    naturalWidth: size.naturalWidth || 1000,
    naturalHeight: size.naturalHeight || 1000,
  });
  return true;
}

/** The browser's steps: FileReader for the bytes, an image element for the size. */
export function readFileAsDataUrl(file: Blob): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export function measureImage(src: string): Promise<MeasuredImage> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve({ naturalWidth: img.naturalWidth, naturalHeight: img.naturalHeight });
    img.onerror = () => reject(new Error('undecodable image'));
    img.src = src;
  });
}
