import { Image as KImage } from 'react-konva';
import type { PicturePlacement } from '../model/geometry/picture';

/** A framed picture in its panel's frame: mirrored first, then turned, about its centre. */
export function PlacedPicture({
  image,
  place,
  opacity,
}: {
  image: HTMLImageElement;
  place: PicturePlacement;
  opacity?: number;
}) {
  return (
    <KImage
      image={image}
      x={place.centerX}
      y={place.centerY}
      width={place.width}
      height={place.height}
      offsetX={place.width / 2}
      offsetY={place.height / 2}
      rotation={place.rotation}
      scaleX={place.flipX ? -1 : 1}
      scaleY={place.flipY ? -1 : 1}
      opacity={opacity}
      listening={false}
    />
  );
}
