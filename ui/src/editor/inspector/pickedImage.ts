// The inspector's intake of a picked image file, shared by its three file pickers.
import { isSupportedImageFile } from '../images';

export interface PickedImage {
  src: string;
  name: string;
  naturalWidth: number;
  naturalHeight: number;
}

export const PANEL_IMAGE_ACCEPT = '.png,.jpg,.jpeg,.webp,.bmp,image/png,image/jpeg,image/webp,image/bmp';
export const CUTOUT_ACCEPT = '.png,.webp,image/png,image/webp';
/** How long the inspector's message stays. */
export const MESSAGE_MS = 3200;

/**
 * Refuses an unsupported file with a message (as its name), otherwise reads and decodes it
 * and passes the picture on. A read or decode failure ends silently.
 */
export function readPickedImage(
  file: File,
  setMessage: (unsupportedName: string | null) => void,
  onImage: (image: PickedImage) => void,
): void {
  if (!isSupportedImageFile(file.name) && !isSupportedImageFile(file.type)) {
    setMessage(file.name);
    return;
  }
  setMessage(null);
  const reader = new FileReader();
  reader.onload = () => {
    const src = typeof reader.result === 'string' ? reader.result : '';
    if (!src) return;
    const img = new Image();
    img.onload = () =>
      onImage({
        src,
        name: file.name,
        naturalWidth: img.naturalWidth || 1000,
        naturalHeight: img.naturalHeight || 1000,
      });
    img.src = src;
  };
  reader.readAsDataURL(file);
}
