import { THUMBNAIL_VIEW_BOX, thumbnailPolygonPoints } from './thumbnail';
import type { Stencil } from './types';

/** A portrait picture of a stencil's layout, whatever the page it will go on. */
export function StencilThumbnail({ stencil }: { stencil: Stencil }) {
  return (
    <svg
      viewBox={THUMBNAIL_VIEW_BOX}
      className="h-20 w-full rounded border border-bx-line bg-bx-deep"
      aria-hidden="true"
    >
      <rect x={4} y={4} width={92} height={132} rx={2} className="fill-bx-side stroke-bx-line-soft" strokeWidth={1} />
      {stencil.panels.map((panel, i) => (
        <polygon
          key={i}
          points={thumbnailPolygonPoints(panel)}
          className="fill-bx-fg-1/15 stroke-bx-fg-2"
          strokeWidth={1.3}
          strokeLinejoin="round"
        />
      ))}
    </svg>
  );
}
