import type { Pt } from './viewGeometry';
import { brushRingDiameter } from './handles';

/** The ring that stands for the pointer while the pop-out brush has a target: the brush's reach. */
export function BrushRing({
  at,
  sizeNorm,
  pageW,
  eraser,
}: {
  at: Pt | null;
  sizeNorm: number;
  pageW: number;
  eraser: boolean;
}) {
  if (!at) return null;
  const d = brushRingDiameter(sizeNorm, pageW);
  return (
    <div
      className="pointer-events-none absolute rounded-full border-2"
      style={{
        left: at.x - d / 2,
        top: at.y - d / 2,
        width: d,
        height: d,
        borderColor: eraser ? '#f43f5e' : '#a855f7',
        background: eraser ? 'rgba(244, 63, 94, 0.12)' : 'rgba(168, 85, 247, 0.12)',
      }}
      data-testid="brush-ring"
      data-mode={eraser ? 'erase' : 'paint'}
    />
  );
}
