// The handles drawn on a panel, inside a group placed like the panel's own so that they turn
// with it: the picture's centre and rotation handles, the transform frame with its eight
// resize handles and the rotation knob, and the vertex and edge handles of vertex editing.
// Each handle node is named "handle" and carries what it is as `handleRef`; the gesture
// machine does the rest.
import { Circle, Group, Line, Rect } from 'react-konva';
import type { KonvaEventObject } from 'konva/lib/Node';
import type { Panel } from '../../model/records';
import { panelTransform } from '../../page-render/pageGeometry';
import type { HandleRef } from './handleGestures';
import { edgeMidpoint, frameBox, imageHandlePoints, knobPoint, RESIZE_HANDLES, resizeHandlePoints } from './handles';
import type { ViewGeometry } from './viewGeometry';

export interface HandleSet {
  image: boolean;
  frame: boolean;
  vertices: boolean;
}

/** Which handles a panel shows. */
export function handleSet(f: {
  single: boolean;
  editing: boolean;
  locked: boolean;
  hasImage: boolean;
  selectTool: boolean;
  brushMode: boolean;
}): HandleSet | null {
  const image = f.single && !f.locked && f.hasImage;
  const frame = f.single && !f.locked && f.selectTool && !f.brushMode;
  const vertices = f.editing;
  return image || frame || vertices ? { image, frame, vertices } : null;
}

const HANDLE_SIZE = 8;
// Handles own their right click: it opens no menu.
const ownContextMenu = (e: KonvaEventObject<MouseEvent>) => {
  e.cancelBubble = true;
  e.evt.preventDefault();
};

export function PanelHandles({
  panel,
  view,
  dx = 0,
  dy = 0,
  show,
}: {
  panel: Panel;
  view: ViewGeometry;
  dx?: number;
  dy?: number;
  show: HandleSet;
}) {
  const { pageW, pageH } = view;
  const tf = panelTransform(panel, dx * pageW, dy * pageH, pageW, pageH);
  const ref = (r: HandleRef) => ({ name: 'handle', handleRef: r });
  return (
    <Group {...tf}>
      {show.image && panel.image && <ImageHandles panel={panel} pageW={pageW} pageH={pageH} refOf={ref} />}
      {show.frame && <TransformFrame panel={panel} pageW={pageW} pageH={pageH} refOf={ref} />}
      {show.vertices && <VertexHandles panel={panel} pageW={pageW} pageH={pageH} refOf={ref} />}
    </Group>
  );
}

interface PartProps {
  panel: Panel;
  pageW: number;
  pageH: number;
  refOf: (r: HandleRef) => { name: string; handleRef: HandleRef };
}

function ImageHandles({ panel, pageW, pageH, refOf }: PartProps) {
  const { centre, knob } = imageHandlePoints(panel.points, panel.image!, pageW, pageH);
  return (
    <>
      <Line
        points={[centre.x, centre.y, knob.x, knob.y]}
        stroke="#22d3ee"
        strokeWidth={1.2}
        dash={[3, 2]}
        listening={false}
      />
      <Circle
        x={centre.x}
        y={centre.y}
        radius={6.5}
        fill="#06b6d4"
        stroke="#0f172a"
        strokeWidth={1.5}
        opacity={0.92}
        {...refOf({ kind: 'image-centre', panelId: panel.id })}
      />
      <Circle
        x={knob.x}
        y={knob.y}
        radius={5}
        fill="#22d3ee"
        stroke="#0f172a"
        strokeWidth={1.5}
        {...refOf({ kind: 'image-rotation', panelId: panel.id })}
      />
    </>
  );
}

function TransformFrame({ panel, pageW, pageH, refOf }: PartProps) {
  const b = frameBox(panel.points, pageW, pageH);
  const handles = resizeHandlePoints(panel.points, pageW, pageH);
  const knob = knobPoint(panel.points, pageW, pageH);
  return (
    <>
      <Rect
        x={b.minX}
        y={b.minY}
        width={b.maxX - b.minX}
        height={b.maxY - b.minY}
        stroke="#f59e0b"
        strokeWidth={1}
        dash={[4, 3]}
        listening={false}
      />
      {RESIZE_HANDLES.map((h) => (
        <Rect
          key={h}
          x={handles[h].x - HANDLE_SIZE / 2}
          y={handles[h].y - HANDLE_SIZE / 2}
          width={HANDLE_SIZE}
          height={HANDLE_SIZE}
          cornerRadius={1.5}
          fill="#ffffff"
          stroke="#f59e0b"
          strokeWidth={1.5}
          {...refOf({ kind: 'resize', panelId: panel.id, handle: h })}
        />
      ))}
      <Line points={[b.cx, b.minY, knob.x, knob.y]} stroke="#f59e0b" strokeWidth={1.2} listening={false} />
      <Circle
        x={knob.x}
        y={knob.y}
        radius={5.5}
        fill="#fbbf24"
        stroke="#18181b"
        strokeWidth={1.5}
        {...refOf({ kind: 'knob', panelId: panel.id })}
      />
    </>
  );
}

function VertexHandles({ panel, pageW, pageH, refOf }: PartProps) {
  const pts = panel.points;
  const n = Math.floor(pts.length / 2);
  return (
    <>
      {Array.from({ length: n }, (_, i) => {
        const m = edgeMidpoint(pts, i);
        return (
          <Group key={i}>
            <Circle
              x={m.x * pageW}
              y={m.y * pageH}
              radius={4}
              fill="#0ea5e9"
              stroke="#0f172a"
              strokeWidth={1}
              opacity={0.85}
              onContextMenu={ownContextMenu}
              {...refOf({ kind: 'edge', panelId: panel.id, index: i })}
            />
            <Circle
              x={pts[2 * i] * pageW}
              y={pts[2 * i + 1] * pageH}
              radius={5.5}
              fill="#ffffff"
              stroke="#38bdf8"
              strokeWidth={2}
              onContextMenu={ownContextMenu}
              {...refOf({ kind: 'vertex', panelId: panel.id, index: i })}
            />
          </Group>
        );
      })}
    </>
  );
}
