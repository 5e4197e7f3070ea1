import { Group, Layer, Line, Rect } from 'react-konva';
import { buildShapePolygon, type PanelShape } from '../../model/geometry/shapes';
import type { GuideLayers } from './guides';
import type { DragDraft, KnifeDraft } from './drafts';
import type { GestureState } from './gestureMachine';
import { PrintGuidesOverlay } from './PrintGuidesOverlay';
import { pageFrame, type ViewGeometry } from './viewGeometry';

export interface GestureOverlayProps {
  view: ViewGeometry;
  showGuides: boolean;
  guides: GuideLayers;
  gesture: GestureState;
  drag: DragDraft | null;
  knife: KnifeDraft | null;
  panelShape: PanelShape;
}

/** Over the panels and never hit: the print guides, then the running gesture's drawings. */
export function GestureOverlay({ view, showGuides, guides, gesture, drag, knife, panelShape }: GestureOverlayProps) {
  return (
    <Layer listening={false}>
      <PrintGuidesOverlay {...pageFrame(view)} safeInset={view.safeInset} visible={showGuides} guides={guides} />
      {drag?.guides.map((g) => {
        const pos = g.orientation === 'vertical' ? view.pageX + g.pos * view.pageW : view.pageY + g.pos * view.pageH;
        const pts = g.orientation === 'vertical' ? [pos, 0, pos, view.stageHeight] : [0, pos, view.stageWidth, pos];
        return (
          <Line key={g.orientation} points={pts} stroke={g.color} strokeWidth={1} dash={[4, 3]} listening={false} />
        );
      })}
      {gesture.kind === 'drawingPanel' && (
        <Line
          points={buildShapePolygon(panelShape, gesture.x1, gesture.y1, gesture.x2, gesture.y2).map((v, i) =>
            i % 2 === 0 ? view.pageX + v * view.pageW : view.pageY + v * view.pageH,
          )}
          closed
          fill="rgba(245, 158, 11, 0.14)"
          stroke="#f59e0b"
          strokeWidth={2}
          dash={[4, 4]}
          listening={false}
        />
      )}
      {knife?.preview.show && (
        <Group listening={false}>
          <Line
            points={[knife.start.x, knife.start.y, knife.end.x, knife.end.y]}
            stroke="#f43f5e"
            strokeWidth={1.8}
            dash={[6, 4]}
          />
          {knife.preview.gutterLines?.map((pts, i) => (
            <Line key={i} points={pts} stroke="rgba(245, 158, 11, 0.8)" strokeWidth={1} dash={[3, 3]} />
          ))}
        </Group>
      )}
      {gesture.kind === 'marquee' && (
        <Rect
          x={Math.min(gesture.x1, gesture.x2)}
          y={Math.min(gesture.y1, gesture.y2)}
          width={Math.abs(gesture.x2 - gesture.x1)}
          height={Math.abs(gesture.y2 - gesture.y1)}
          fill="rgba(245, 158, 11, 0.12)"
          stroke="#f59e0b"
          strokeWidth={1.2}
          dash={[4, 3]}
          listening={false}
        />
      )}
    </Layer>
  );
}
