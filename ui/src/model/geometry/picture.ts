// The one placement rule for a framed picture or pop-out cut-out, shared by the
// canvas, the print checks, the renderers and the knife.
import type { Panel, PictureFraming } from '../records';
import { ceilTo, clamp } from '../rounding';
import { fullHeightMm, fullWidthMm, type PageSetup } from '../units';
import { pointsBounds } from './bounds';
import { panelCenter } from './frame';

type Size = Pick<PageSetup, 'widthMm' | 'heightMm' | 'bleedMm'>;

export interface NaturalSize {
  naturalWidth: number;
  naturalHeight: number;
}

/** The panel's box in millimetres, each side at least 1 mm. */
export function panelSizeMm(panel: Pick<Panel, 'points'>, setup: Size): { widthMm: number; heightMm: number } {
  const b = pointsBounds(panel.points);
  return {
    widthMm: Math.max(1, (b.maxX - b.minX) * fullWidthMm(setup)),
    heightMm: Math.max(1, (b.maxY - b.minY) * fullHeightMm(setup)),
  };
}

/** The size at which the unrotated picture, keeping its proportions, just covers the box. */
export function coverBaseSize(
  panelWidthMm: number,
  panelHeightMm: number,
  naturalWidth: number,
  naturalHeight: number,
): { baseWidthMm: number; baseHeightMm: number } {
  const r = Math.max(1, naturalWidth) / Math.max(1, naturalHeight);
  const q = Math.max(0.0001, panelWidthMm / Math.max(1, panelHeightMm));
  if (r >= q) return { baseWidthMm: panelHeightMm * r, baseHeightMm: panelHeightMm };
  return { baseWidthMm: panelWidthMm, baseHeightMm: panelWidthMm / r };
}

/**
 * The smallest scale in [1, 8], on a 0.001 grid, at which the centred picture
 * turned by `rotation` covers every vertex of the panel.
 */
export function computeCoverScale(
  panel: Pick<Panel, 'points'>,
  setup: Size,
  naturalWidth: number,
  naturalHeight: number,
  rotation = 0,
): number {
  const W = fullWidthMm(setup);
  const H = fullHeightMm(setup);
  const box = panelSizeMm(panel, setup);
  const base = coverBaseSize(box.widthMm, box.heightMm, naturalWidth, naturalHeight);
  const hw = base.baseWidthMm / 2;
  const hh = base.baseHeightMm / 2;
  if (!(hw > 0) || !(hh > 0)) return 1;
  const { cx, cy } = panelCenter(panel);
  const phi = (-rotation * Math.PI) / 180;
  const cos = Math.cos(phi);
  const sin = Math.sin(phi);
  let v = 1;
  const pts = panel.points;
  for (let i = 0; i + 1 < pts.length; i += 2) {
    const dx = (pts[i] - cx) * W;
    const dy = (pts[i + 1] - cy) * H;
    v = Math.max(v, Math.abs(dx * cos - dy * sin) / hw, Math.abs(dx * sin + dy * cos) / hh);
  }
  return clamp(ceilTo(v, 3), 1, 8);
}

/** Where a picture is drawn, in the panel's own frame, in the caller's drawing units. */
export interface PicturePlacement {
  /** Centre of the picture. */
  centerX: number;
  centerY: number;
  /** Size before rotation and mirroring. */
  width: number;
  height: number;
  /** Degrees about the picture's centre, clockwise on screen. */
  rotation: number;
  flipX: boolean;
  flipY: boolean;
}

/**
 * What placing a picture and its inverse both start from: the cover size in
 * millimetres, and the panel's centre and its box (each side at least 1) with
 * the full page drawn `drawWidth` by `drawHeight` units.
 */
function pictureFrame(
  panel: Pick<Panel, 'points'>,
  picture: NaturalSize,
  setup: Size,
  drawWidth: number,
  drawHeight: number,
) {
  const box = panelSizeMm(panel, setup);
  const base = coverBaseSize(box.widthMm, box.heightMm, picture.naturalWidth, picture.naturalHeight);
  const b = pointsBounds(panel.points);
  const { cx, cy } = panelCenter(panel);
  return {
    base,
    cx,
    cy,
    boxW: Math.max(1, (b.maxX - b.minX) * drawWidth),
    boxH: Math.max(1, (b.maxY - b.minY) * drawHeight),
  };
}

/**
 * Places a picture in its panel's frame with the full page drawn `drawWidth`
 * by `drawHeight` units. The result is then placed with the panel itself.
 */
export function placePicture(
  panel: Pick<Panel, 'points'>,
  picture: PictureFraming & NaturalSize,
  setup: Size,
  drawWidth: number,
  drawHeight: number,
): PicturePlacement {
  const W = fullWidthMm(setup);
  const H = fullHeightMm(setup);
  const { base, cx, cy, boxW, boxH } = pictureFrame(panel, picture, setup, drawWidth, drawHeight);
  return {
    centerX: cx * drawWidth + picture.offsetX * boxW,
    centerY: cy * drawHeight + picture.offsetY * boxH,
    width: (base.baseWidthMm / W) * drawWidth * picture.scale,
    height: (base.baseHeightMm / H) * drawHeight * picture.scale,
    rotation: picture.rotation,
    flipX: picture.flipX,
    flipY: picture.flipY,
  };
}

/**
 * The framing fields that draw the same picture placement in another panel
 * frame: the inverse of `placePicture` for a target box (drawing units are
 * millimetres). Scale is kept within the record's 0.1..8.
 */
export function framingForPlacement(
  target: Pick<Panel, 'points'>,
  picture: NaturalSize,
  setup: Size,
  placement: PicturePlacement,
): Pick<PictureFraming, 'offsetX' | 'offsetY' | 'scale'> {
  const W = fullWidthMm(setup);
  const H = fullHeightMm(setup);
  const { base, cx, cy, boxW, boxH } = pictureFrame(target, picture, setup, W, H);
  return {
    offsetX: (placement.centerX - cx * W) / boxW,
    offsetY: (placement.centerY - cy * H) / boxH,
    scale: clamp(placement.width / base.baseWidthMm, 0.1, 8),
  };
}
