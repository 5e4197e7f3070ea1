import { Group, Image as KImage, Rect } from 'react-konva';
import type { PageBackground } from '../model/records';
import type { LoadedImageMap } from './images';
import { backgroundImageRect, backgroundOpacity } from './pageGeometry';

export interface PageBackgroundNodeProps {
  x: number;
  y: number;
  width: number;
  height: number;
  background: PageBackground;
  loadedImages: LoadedImageMap;
  name?: string;
  shadowColor?: string;
  shadowBlur?: number;
  shadowOpacity?: number;
}

/** The page's colour (hit-testable, found by name) and its picture above it (not hit-tested). */
export function PageBackgroundNode({
  x,
  y,
  width,
  height,
  background,
  loadedImages,
  name,
  shadowColor,
  shadowBlur,
  shadowOpacity,
}: PageBackgroundNodeProps) {
  const image = background.image;
  const decoded = image?.src ? loadedImages.get(image.src) : undefined;
  return (
    <>
      <Rect
        x={x}
        y={y}
        width={width}
        height={height}
        fill={background.color || '#ffffff'}
        name={name}
        shadowColor={shadowColor}
        shadowBlur={shadowBlur}
        shadowOpacity={shadowOpacity}
        shadowEnabled={shadowColor !== undefined}
      />
      {image && decoded && (
        <Group
          listening={false}
          opacity={backgroundOpacity(image)}
          clipX={x}
          clipY={y}
          clipWidth={width}
          clipHeight={height}
        >
          {image.fit === 'tile' ? (
            <Rect x={x} y={y} width={width} height={height} fillPatternImage={decoded} fillPatternRepeat="repeat" />
          ) : (
            <KImage image={decoded} {...backgroundImageRect(image, { x, y, width, height })} />
          )}
        </Group>
      )}
    </>
  );
}
