import { Group, Line, Rect } from 'react-konva';
import { guideShapes, type GuideLayers, type GuideView } from './guides';

export interface PrintGuidesOverlayProps extends GuideView {
  visible: boolean;
  guides: GuideLayers;
}

/** Bleed band, trim box with crop marks and safe frame over the page; never hit-tested. */
export function PrintGuidesOverlay({ visible, guides, ...view }: PrintGuidesOverlayProps) {
  if (!visible) return null;
  const g = guideShapes(view, guides);
  return (
    <Group listening={false} name="print-guides">
      {g.bleedBand.map((r, i) => (
        <Rect key={`band-${i}`} x={r.x} y={r.y} width={r.w} height={r.h} fill="rgba(244, 63, 94, 0.08)" />
      ))}
      {g.bleedOutline && (
        <Rect
          x={g.bleedOutline.x}
          y={g.bleedOutline.y}
          width={g.bleedOutline.w}
          height={g.bleedOutline.h}
          stroke="#fb7185"
          strokeWidth={1}
          dash={[3, 3]}
          opacity={0.75}
        />
      )}
      {g.trim && (
        <Rect
          x={g.trim.x}
          y={g.trim.y}
          width={g.trim.w}
          height={g.trim.h}
          stroke="#38bdf8"
          strokeWidth={1}
          dash={[5, 4]}
        />
      )}
      {g.cropMarks.map((pts, i) => (
        <Line key={`crop-${i}`} points={pts} stroke="#38bdf8" strokeWidth={1.2} />
      ))}
      {g.safe && (
        <Rect
          x={g.safe.x}
          y={g.safe.y}
          width={g.safe.w}
          height={g.safe.h}
          stroke="#a855f7"
          strokeWidth={1}
          dash={[2, 3]}
          opacity={0.8}
        />
      )}
    </Group>
  );
}
