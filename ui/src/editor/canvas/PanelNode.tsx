import { memo, useMemo } from 'react';
import { Group, Line } from 'react-konva';
import { placePicture } from '../../model/geometry/picture';
import type { Panel } from '../../model/records';
import type { PageSetup } from '../../model/units';
import { PlacedPicture } from '../../page-render/PlacedPicture';
import { polygonClip } from '../../page-render/StaticPageContent';
import { localPoints, panelTransform } from '../../page-render/pageGeometry';
import type { CheckOutline } from './badges';
import { panelOutline } from './badges';

export interface PanelNodeProps {
  panel: Panel;
  page: PageSetup;
  pageW: number;
  pageH: number;
  /** Drag offset in page-normalised units (a target of a running drag). */
  dx: number;
  dy: number;
  selected: boolean;
  editing: boolean;
  image: HTMLImageElement | undefined;
  overlay: HTMLImageElement | undefined;
  check: CheckOutline | null;
}

/**
 * One panel inside the page group (origin at the page's top-left corner): its body polygon is
 * the hit area; picture, outline and print-check outline take no events.
 */
export const PanelNode = memo(function PanelNode({
  panel,
  page,
  pageW,
  pageH,
  dx,
  dy,
  selected,
  editing,
  image,
  overlay,
  check,
}: PanelNodeProps) {
  const pts = useMemo(() => localPoints(panel.points, pageW, pageH), [panel.points, pageW, pageH]);
  const tf = panelTransform(panel, dx * pageW, dy * pageH, pageW, pageH);
  const outline = panelOutline(panel.strokeWidth, panel.strokeColor, selected, editing);
  const over = panel.popoutOverlay;
  const showOverlay = overlay && over && over.enabled === false;
  return (
    <Group {...tf} id={panel.id} name="panel">
      <Line points={pts} closed fill={panel.fillColor} strokeEnabled={false} name="panel-body" />
      {(image || showOverlay) && (
        <Group clipFunc={polygonClip(pts)} listening={false}>
          {image && panel.image && (
            <PlacedPicture image={image} place={placePicture(panel, panel.image, page, pageW, pageH)} />
          )}
          {showOverlay && <PlacedPicture image={overlay} place={placePicture(panel, over, page, pageW, pageH)} />}
        </Group>
      )}
      <Line points={pts} closed listening={false} {...outline} />
      {check && (
        <Line
          points={pts}
          closed
          listening={false}
          stroke={check.stroke}
          strokeWidth={check.strokeWidth}
          dash={check.dash}
        />
      )}
    </Group>
  );
});

/** The stored place of a panel during an Alt-duplicate drag. */
export function PanelGhost({ panel, pageW, pageH }: { panel: Panel; pageW: number; pageH: number }) {
  const pts = localPoints(panel.points, pageW, pageH);
  return (
    <Group {...panelTransform(panel, 0, 0, pageW, pageH)} opacity={0.35} listening={false}>
      <Line points={pts} closed fill={panel.fillColor} stroke="#38bdf8" strokeWidth={panel.strokeWidth} dash={[4, 3]} />
    </Group>
  );
}
