import { THUMBNAIL_VIEW_BOX, thumbnailPolygonPoints } from './thumbnail';
import type { Stencil } from './types';

/** A portrait picture of a stencil's layout, whatever the page it will go on. */
export function StencilThumbnail({ stencil }: { stencil: Stencil }) {
  return (
    <svg
      viewBox={THUMBNAIL_VIEW_BOX}
      className="h-20 w-full rounded border border-zinc-800 bg-zinc-950"
      aria-hidden="true"
    >
      <rect x={4} y={4} width={92} height={132} rx={2} fill="#14171d" stroke="#27272a" strokeWidth={1} />
      {stencil.panels.map((panel, i) => (
        <polygon
          key={i}
          points={thumbnailPolygonPoints(panel)}
          fill="rgba(244, 244, 245, 0.14)"
          stroke="#d4d4d8"
          strokeWidth={1.3}
          strokeLinejoin="round"
        />
      ))}
    </svg>
  );
}
