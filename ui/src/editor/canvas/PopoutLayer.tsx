// A panel's pop-outs, drawn above every panel and not clipped by its border: the picture
// revealed through the brush strokes, the strokes' tint while brushing, and the cut-out
// with its handle.
import { Circle, Group, Line } from 'react-konva';
import { placePicture } from '../../model/geometry/picture';
import type { Panel } from '../../model/records';
import type { PageSetup } from '../../model/units';
import { PlacedPicture } from '../../page-render/PlacedPicture';
import { circlesClip } from '../../page-render/StaticPageContent';
import { brushCircles, localPoints, panelTransform } from '../../page-render/pageGeometry';
import type { HandleRef } from './handleGestures';
import { strokeRadiusPx } from './handles';

export interface PopoutLayerProps {
  panel: Panel;
  page: PageSetup;
  pageW: number;
  pageH: number;
  dx: number;
  dy: number;
  image: HTMLImageElement | undefined;
  overlay: HTMLImageElement | undefined;
  /** The stroke being painted on this panel. */
  draft: { id: string; points: readonly number[]; radiusNorm: number } | null;
  /** Brush mode is on and the panel is selected. */
  tint: boolean;
  /** The cut-out's handle is shown. */
  overlayHandle: boolean;
}

export function PopoutLayer({
  panel,
  page,
  pageW,
  pageH,
  dx,
  dy,
  image,
  overlay,
  draft,
  tint,
  overlayHandle,
}: PopoutLayerProps) {
  const stored = panel.popoutBrushStrokes ?? [];
  const strokes = draft ? [...stored, draft] : stored;
  const revealed = Boolean(image && panel.image && panel.popoutBrushEnabled !== false && strokes.length > 0);
  const over = panel.popoutOverlay;
  const cutout = over && over.enabled === true && overlay ? over : null;
  if (!revealed && !cutout) return null;
  const tf = panelTransform(panel, dx * pageW, dy * pageH, pageW, pageH);
  const cutPlace = cutout && placePicture(panel, cutout, page, pageW, pageH);
  const handle: HandleRef = { kind: 'cutout', panelId: panel.id };
  return (
    <Group {...tf}>
      {revealed && (
        <Group clipFunc={circlesClip(brushCircles(strokes, pageW, pageH))} listening={false}>
          <PlacedPicture image={image!} place={placePicture(panel, panel.image!, page, pageW, pageH)} />
        </Group>
      )}
      {revealed &&
        tint &&
        strokes.map((s) => (
          <Line
            key={s.id}
            points={localPoints(s.points, pageW, pageH)}
            stroke="rgba(168, 85, 247, 0.28)"
            strokeWidth={2 * strokeRadiusPx(s.radiusNorm, pageW)}
            lineCap="round"
            lineJoin="round"
            listening={false}
          />
        ))}
      {cutPlace && <PlacedPicture image={overlay!} place={cutPlace} />}
      {cutPlace && overlayHandle && (
        <Circle
          x={cutPlace.centerX}
          y={cutPlace.centerY}
          radius={6}
          fill="#a855f7"
          stroke="#0f172a"
          strokeWidth={1.5}
          opacity={0.92}
          name="handle"
          handleRef={handle}
        />
      )}
    </Group>
  );
}
