import { computeCoverScale } from '../model/geometry/picture';
import type { Panel, PanelImage, PictureSource } from '../model/records';
import type { PageSetup } from '../model/units';

export const SUPPORTED_IMAGE_EXTENSIONS: readonly string[] = ['png', 'jpg', 'jpeg', 'webp', 'bmp'];
export const SUPPORTED_IMAGE_MIME_TYPES: readonly string[] = ['image/png', 'image/jpeg', 'image/webp', 'image/bmp'];

/**
 * True for a supported MIME type (parameters allowed) or a name whose last
 * extension is supported. Callers test a file's name and its type and refuse
 * the file only when both fail.
 */
export function isSupportedImageFile(text: string): boolean {
  const t = text.trim().toLowerCase();
  if (t === '') return false;
  if (SUPPORTED_IMAGE_MIME_TYPES.some((m) => t === m || t.startsWith(`${m};`))) return true;
  const dot = t.lastIndexOf('.');
  if (dot < 0) return false;
  return SUPPORTED_IMAGE_EXTENSIONS.includes(t.slice(dot + 1));
}

/** A new framed picture: centred, at the cover scale when the panel and page are known. */
export function createPanelImage(
  source: PictureSource,
  panel?: Pick<Panel, 'points'> | null,
  page?: Pick<PageSetup, 'widthMm' | 'heightMm' | 'bleedMm'> | null,
): PanelImage {
  const naturalWidth = Math.max(1, source.naturalWidth);
  const naturalHeight = Math.max(1, source.naturalHeight);
  const scale = panel && page ? computeCoverScale(panel, page, naturalWidth, naturalHeight, 0) : 1;
  return {
    src: source.src,
    name: source.name,
    naturalWidth,
    naturalHeight,
    offsetX: 0,
    offsetY: 0,
    scale,
    rotation: 0,
    flipX: false,
    flipY: false,
  };
}

export function svgDataUrl(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}
