// The web platform's half of a browser import and of native drops onto the panel: reading a
// chosen file, measuring a picture, and where a dropped point lies.
import type { ImportSteps } from './browserImport';

export const browserImportSteps: ImportSteps<File> = {
  read: (file) =>
    new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(file);
    }),
  measure: (src) =>
    new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve({ naturalWidth: img.naturalWidth, naturalHeight: img.naturalHeight });
      img.onerror = () => reject(new Error('undecodable image'));
      img.src = src;
    }),
};

/**
 * Whether a drop position, in physical pixels as the web view reports it, lies on the box
 * (client pixels), its edges included. A ratio the web view does not report counts as 1.
 */
export function isDropInside(
  position: { x: number; y: number },
  ratio: number | undefined,
  box: { left: number; top: number; right: number; bottom: number },
): boolean {
  const r = ratio && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  const x = position.x / r;
  const y = position.y / r;
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}
