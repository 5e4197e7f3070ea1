// Reads a picture the user chose in one of the preferences dialog's file choosers.
import { isSupportedImageFile } from '../../editor/images';
import type { PictureFile } from './preferencesRules';

/**
 * The picture as a data URL with its natural size (`fallbackSize` square when the image
 * reports none), or null for a file that is no supported image, reads as nothing or does
 * not load. Nothing is shown in any of those cases.
 */
export function readPictureFile(file: File, fallbackSize: number): Promise<PictureFile | null> {
  if (!isSupportedImageFile(file.name) && !isSupportedImageFile(file.type)) return Promise.resolve(null);
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onerror = () => resolve(null);
    reader.onload = () => {
      const src = typeof reader.result === 'string' ? reader.result : '';
      if (!src) {
        resolve(null);
        return;
      }
      const img = new Image();
      img.onerror = () => resolve(null);
      img.onload = () =>
        resolve({
          name: file.name,
          src,
          naturalWidth: img.naturalWidth || fallbackSize,
          naturalHeight: img.naturalHeight || fallbackSize,
        });
      img.src = src;
    };
    reader.readAsDataURL(file);
  });
}
