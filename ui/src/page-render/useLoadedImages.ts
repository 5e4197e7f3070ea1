import { useMemo, useState } from 'react';
import { ImageLoader, withLoadedImage, type LoadedImageMap } from './images';

/** A view's own image map and the loader that fills it; entries stay while the view lives. */
export function useLoadedImages(): [LoadedImageMap, ImageLoader] {
  const [map, setMap] = useState<LoadedImageMap>(() => new Map());
  const loader = useMemo(() => new ImageLoader((src, img) => setMap((m) => withLoadedImage(m, src, img))), []);
  return [map, loader];
}
