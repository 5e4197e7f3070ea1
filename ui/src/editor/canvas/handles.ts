// Arithmetic of the handles drawn on a panel: where the frame, knob and image handles lie,
// what a resize, a knob turn, a vertex edit or a picture pan gives for a pointer position,
// and how a brush stroke gathers its points. Positions "in the group" are px in the panel's
// own unrotated frame with the page's top-left corner at 0, 0; nothing here touches a store.
import { pointsBounds } from '../../model/geometry/bounds';
import { widthDistance } from '../../model/geometry/brush';
import { panelCenter, placePoint } from '../../model/geometry/frame';
import { resizePanelByHandle, type ResizeHandle } from '../../model/geometry/resize';
import type { Panel } from '../../model/records';
import type { Modifiers } from './gestures';
import type { Pt } from './viewGeometry';

export type { ResizeHandle };

export const RESIZE_HANDLES: readonly ResizeHandle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
const CORNERS: ReadonlySet<ResizeHandle> = new Set(['nw', 'ne', 'se', 'sw']);

export const KNOB_STEM_PX = 22;
export const IMAGE_ROTATION_ARM_PX = 28;
export const ANGLE_STEP_DEG = 15;
/** Vertices a panel keeps at least. */
export const MIN_VERTICES = 3;

type Geometry = Pick<Panel, 'points' | 'x' | 'y' | 'rotation'>;
export interface PlacedGeometry {
  points: number[];
  x: number;
  y: number;
}

const DEG = 180 / Math.PI;

/** The panel's points box in group px, with its centre. */
export function frameBox(points: readonly number[], pageW: number, pageH: number) {
  const b = pointsBounds(points);
  const minX = b.minX * pageW;
  const minY = b.minY * pageH;
  const maxX = b.maxX * pageW;
  const maxY = b.maxY * pageH;
  return { minX, minY, maxX, maxY, cx: (minX + maxX) / 2, cy: (minY + maxY) / 2 };
}

/** The eight resize handles' centres in group px. */
export function resizeHandlePoints(points: readonly number[], pageW: number, pageH: number): Record<ResizeHandle, Pt> {
  const { minX, minY, maxX, maxY, cx, cy } = frameBox(points, pageW, pageH);
  return {
    nw: { x: minX, y: minY },
    n: { x: cx, y: minY },
    ne: { x: maxX, y: minY },
    e: { x: maxX, y: cy },
    se: { x: maxX, y: maxY },
    s: { x: cx, y: maxY },
    sw: { x: minX, y: maxY },
    w: { x: minX, y: cy },
  };
}

/** The rotation knob's centre in group px: straight up from the top edge's middle. */
export function knobPoint(points: readonly number[], pageW: number, pageH: number): Pt {
  const { minY, cx } = frameBox(points, pageW, pageH);
  return { x: cx, y: minY - KNOB_STEM_PX };
}

/**
 * A resize by `handle` to the panel-frame point `local` of the panel as it was at the press.
 * Corners keep the proportions when Shift differs from the preference; Alt resizes about
 * the centre.
 */
export function resizeTo(
  initial: Geometry,
  handle: ResizeHandle,
  local: Pt,
  mods: Pick<Modifiers, 'shift' | 'alt'>,
  proportionalCornerScale: boolean,
  aspect: number,
): PlacedGeometry {
  const keepAspect = CORNERS.has(handle) && mods.shift !== proportionalCornerScale;
  return resizePanelByHandle(initial, handle, local.x, local.y, {
    aspectRatio: aspect,
    keepAspect,
    fromCenter: mods.alt,
  });
}

/** Rounds to the nearest multiple of 15 degrees when asked. */
export function snapAngle(deg: number, snap: boolean): number {
  if (!snap) return deg;
  const r = Math.round(deg / ANGLE_STEP_DEG) * ANGLE_STEP_DEG;
  return r === 0 ? 0 : r;
}

/**
 * The angle of a pointer about a centre, 0 straight above and growing clockwise on screen,
 * from just above -90 up to 270.
 */
export function pointerAngle(centre: Pt, pointer: Pt, snap: boolean): number {
  return snapAngle(Math.atan2(pointer.y - centre.y, pointer.x - centre.x) * DEG + 90, snap);
}

/** The panel's centre on the stage, in stage px. */
export function panelCentreOnStage(
  panel: Geometry,
  view: { pageX: number; pageY: number; pageW: number; pageH: number },
): Pt {
  const { cx, cy } = panelCenter(panel);
  return { x: view.pageX + (cx + panel.x) * view.pageW, y: view.pageY + (cy + panel.y) * view.pageH };
}

/**
 * New points for the panel with the translation that keeps its other points where they were
 * on the page. Rotation turns about the centre of the points' box, so a box that grows or
 * shrinks would otherwise carry the whole panel with it.
 */
export function keepPlaced(panel: Geometry, points: number[], aspect: number): PlacedGeometry {
  if (panel.rotation === 0) return { points, x: panel.x, y: panel.y };
  const before = panelCenter(panel);
  const after = panelCenter({ points });
  const p = placePoint(0, 0, before.cx, before.cy, panel.x, panel.y, panel.rotation, aspect);
  const q = placePoint(0, 0, after.cx, after.cy, 0, 0, panel.rotation, aspect);
  return { points, x: p.x - q.x, y: p.y - q.y };
}

/** Vertex `index` moved by the frame displacement `d`, the rest of the panel kept in place. */
export function moveVertex(initial: Geometry, index: number, d: Pt, aspect: number): PlacedGeometry {
  const points = initial.points.slice();
  points[2 * index] += d.x;
  points[2 * index + 1] += d.y;
  return keepPlaced(initial, points, aspect);
}

/** The midpoint of the edge from vertex `index` to the next (the last closes onto the first). */
export function edgeMidpoint(points: readonly number[], index: number): Pt {
  const n = points.length / 2;
  const j = (index + 1) % n;
  return { x: (points[2 * index] + points[2 * j]) / 2, y: (points[2 * index + 1] + points[2 * j + 1]) / 2 };
}

/** The points with the midpoint of edge `index` inserted right after vertex `index`. */
export function insertVertex(points: readonly number[], index: number): number[] {
  const m = edgeMidpoint(points, index);
  const out = points.slice();
  out.splice(2 * index + 2, 0, m.x, m.y);
  return out;
}

/** The points without vertex `index`, or null when the panel would fall below a triangle. */
export function removeVertex(points: readonly number[], index: number): number[] | null {
  if (points.length / 2 <= MIN_VERTICES) return null;
  const out = points.slice();
  out.splice(2 * index, 2);
  return out;
}

/** What a picture pan gives: the client displacement turned into the panel's frame, over its box. */
export function panOffsets(
  start: { offsetX: number; offsetY: number },
  dxClient: number,
  dyClient: number,
  panelRotationDeg: number,
  boxW: number,
  boxH: number,
): { offsetX: number; offsetY: number } {
  const t = (panelRotationDeg * Math.PI) / 180;
  const u = dxClient * Math.cos(t) + dyClient * Math.sin(t);
  const v = -dxClient * Math.sin(t) + dyClient * Math.cos(t);
  return { offsetX: start.offsetX + u / boxW, offsetY: start.offsetY + v / boxH };
}

/** The panel's points box in px, each side at least 1: the unit of a picture's offsets. */
export function pictureBox(points: readonly number[], pageW: number, pageH: number): { boxW: number; boxH: number } {
  const b = pointsBounds(points);
  return { boxW: Math.max(1, (b.maxX - b.minX) * pageW), boxH: Math.max(1, (b.maxY - b.minY) * pageH) };
}

/** The picture's centre and its rotation handle in group px. */
export function imageHandlePoints(
  points: readonly number[],
  picture: { offsetX: number; offsetY: number; rotation: number },
  pageW: number,
  pageH: number,
): { centre: Pt; knob: Pt } {
  const b = pointsBounds(points);
  const cx = (b.minX + b.maxX) / 2;
  const cy = (b.minY + b.maxY) / 2;
  const { boxW, boxH } = pictureBox(points, pageW, pageH);
  const centre = { x: cx * pageW + picture.offsetX * boxW, y: cy * pageH + picture.offsetY * boxH };
  const r = ((picture.rotation - 90) * Math.PI) / 180;
  return {
    centre,
    knob: { x: centre.x + IMAGE_ROTATION_ARM_PX * Math.cos(r), y: centre.y + IMAGE_ROTATION_ARM_PX * Math.sin(r) },
  };
}

// ---- pop-out brush ---------------------------------------------------------------------------

/** Points of a stroke lie this far apart at most, as a share of its radius (never under 0.004). */
export function brushSpacing(radiusNorm: number): number {
  return Math.max(0.004, radiusNorm * 0.45);
}

/**
 * The stroke's flat point list extended towards the pointer `p`: a move shorter than a third
 * of the spacing adds nothing (the same list comes back); a longer one adds evenly spaced
 * points up to the pointer itself. Distances are in page widths, as the stroke's radius is,
 * so a page of width / height `aspect` spaces vertical strokes as densely as horizontal ones.
 */
export function extendStroke(points: readonly number[], p: Pt, radiusNorm: number, aspect: number): readonly number[] {
  const n0 = points.length;
  if (n0 < 2) return [p.x, p.y];
  const qx = points[n0 - 2];
  const qy = points[n0 - 1];
  const s = brushSpacing(radiusNorm);
  const d = widthDistance(qx, qy, p.x, p.y, aspect);
  if (d < 0.35 * s) return points;
  const n = Math.max(1, Math.ceil(d / s));
  const out = [...points];
  for (let k = 1; k < n; k++) out.push(qx + ((p.x - qx) * k) / n, qy + ((p.y - qy) * k) / n);
  out.push(p.x, p.y);
  return out;
}

/** The brush ring's diameter in px: the brush's reach on both sides of the pointer. */
export function brushRingDiameter(sizeNorm: number, pageW: number): number {
  return Math.max(8, sizeNorm * pageW * 2);
}

/** A stroke's radius as drawn, in px. */
export function strokeRadiusPx(radiusNorm: number, pageW: number): number {
  return Math.max(2, radiusNorm * pageW);
}

/** A group-px point of the panel's frame on the stage, in stage px. */
export function groupPointToStage(
  panel: Geometry,
  view: { pageX: number; pageY: number; pageW: number; pageH: number },
  p: Pt,
): Pt {
  const { cx, cy } = panelCenter(panel);
  const t = (panel.rotation * Math.PI) / 180;
  const u = p.x - cx * view.pageW;
  const v = p.y - cy * view.pageH;
  return {
    x: view.pageX + (cx + panel.x) * view.pageW + u * Math.cos(t) - v * Math.sin(t),
    y: view.pageY + (cy + panel.y) * view.pageH + u * Math.sin(t) + v * Math.cos(t),
  };
}
