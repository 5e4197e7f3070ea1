// Draws one page for export into an off-screen 2D canvas at the export's resolution. The
// placement rules are the shared ones of the model and the read-only renderer; only the
// drawing onto a bare canvas context is this module's own.
import { placePicture } from '../model/geometry/picture';
import { resolvePageBackground } from '../model/pageHelpers';
import type { BackgroundImage, Page, Panel, PictureFraming, PictureSource } from '../model/records';
import { backgroundImageRect, backgroundOpacity, brushCircles, panelTransform } from '../page-render/pageGeometry';
import {
  CROP_MARK_COLOR,
  computeStampRect,
  cropMarks,
  exportedPanels,
  outlineWidthPx,
  rasterSize,
  renderImageSources,
  stampAlpha,
  stampImageSize,
  type ExportRenderOptions,
} from './rasterGeometry';

export type { ExportRenderOptions, ExportStamp, StampRect } from './rasterGeometry';
export { computeStampRect, STROKE_REFERENCE_WIDTH } from './rasterGeometry';

export const NO_2D_CONTEXT_ERROR = '2D canvas context unavailable';

type Ctx = CanvasRenderingContext2D;
type Loaded = ReadonlyMap<string, HTMLImageElement>;

/** A decoded picture, or null when the source is empty or does not decode. Never rejects. */
export function loadImageElement(src: string | null | undefined): Promise<HTMLImageElement | null> {
  if (!src) return Promise.resolve(null);
  return new Promise((resolve) => {
    const img = new Image();
    // Decoded off the main thread before it is drawn; drawn undecoded, the web view would
    // decode it there, in the middle of the drawing.
    img.onload = () => {
      if (typeof img.decode !== 'function') return resolve(img);
      img.decode().then(
        () => resolve(img),
        () => resolve(img),
      );
    };
    img.onerror = () => resolve(null);
    img.src = src;
  });
}

/**
 * Lets a decoded picture go once the page is drawn: without its source the element gives up
 * its pixels at once. Left to the collector, a run's pictures (35 MB each at 2480 × 3508)
 * pile up faster than it takes them back.
 */
export function releaseImageElement(img: HTMLImageElement): void {
  img.onload = null;
  img.onerror = null;
  img.src = '';
}

/** The closed path of a panel's normalised points drawn `width` × `height`. */
export function tracePanelPolygon(ctx: Ctx, points: readonly number[], width: number, height: number): void {
  ctx.beginPath();
  for (let i = 0; i + 1 < points.length; i += 2) {
    if (i === 0) ctx.moveTo(points[i] * width, points[i + 1] * height);
    else ctx.lineTo(points[i] * width, points[i + 1] * height);
  }
  ctx.closePath();
}

/** Corner crop marks outside a trim box that starts `inset` pixels in from the canvas corner. */
export function drawCropMarks(ctx: Ctx, inset: number, trimWidth: number, trimHeight: number): void {
  const marks = cropMarks(inset, trimWidth, trimHeight);
  if (!marks) return;
  ctx.save();
  ctx.strokeStyle = CROP_MARK_COLOR;
  ctx.lineWidth = marks.lineWidth;
  for (const { horizontal: h, vertical: v } of marks.corners) {
    ctx.beginPath();
    ctx.moveTo(h[0], h[1]);
    ctx.lineTo(h[2], h[3]);
    ctx.moveTo(v[0], v[1]);
    ctx.lineTo(v[2], v[3]);
    ctx.stroke();
  }
  ctx.restore();
}

// A colour the context cannot read leaves its style unchanged; starting from transparent
// keeps an unreadable colour from taking on the previous panel's.
function setFill(ctx: Ctx, color: string): void {
  ctx.fillStyle = 'transparent';
  ctx.fillStyle = color;
}

function setStroke(ctx: Ctx, color: string): void {
  ctx.strokeStyle = 'transparent';
  ctx.strokeStyle = color;
}

function drawBackgroundPicture(
  ctx: Ctx,
  image: BackgroundImage,
  decoded: HTMLImageElement,
  width: number,
  height: number,
): void {
  ctx.save();
  ctx.globalAlpha = backgroundOpacity(image);
  ctx.beginPath();
  ctx.rect(0, 0, width, height);
  ctx.clip();
  if (image.fit === 'tile') {
    // The pattern repeats at the picture's own pixel size from the full page's corner.
    const pattern = ctx.createPattern(decoded, 'repeat');
    if (pattern) {
      ctx.fillStyle = pattern;
      ctx.fillRect(0, 0, width, height);
    }
  } else {
    const r = backgroundImageRect(image, { x: 0, y: 0, width, height });
    ctx.drawImage(decoded, r.x, r.y, r.width, r.height);
  }
  ctx.restore();
}

/** Into the panel's own frame: the page drawn `width` × `height` with the origin at its corner. */
function enterPanelFrame(ctx: Ctx, panel: Panel, width: number, height: number): void {
  const tf = panelTransform(panel, 0, 0, width, height);
  ctx.translate(tf.x, tf.y);
  ctx.rotate((tf.rotation * Math.PI) / 180);
  ctx.translate(-tf.offsetX, -tf.offsetY);
}

function drawPicture(
  ctx: Ctx,
  page: Page,
  panel: Panel,
  picture: PictureFraming & PictureSource,
  decoded: HTMLImageElement,
  width: number,
  height: number,
): void {
  const place = placePicture(panel, picture, page, width, height);
  ctx.save();
  ctx.translate(place.centerX, place.centerY);
  ctx.rotate((place.rotation * Math.PI) / 180);
  ctx.scale(place.flipX ? -1 : 1, place.flipY ? -1 : 1);
  ctx.drawImage(decoded, -place.width / 2, -place.height / 2, place.width, place.height);
  ctx.restore();
}

const loadedSource = (loaded: Loaded, src: unknown) =>
  typeof src === 'string' && src !== '' ? loaded.get(src) : undefined;

function drawPanel(ctx: Ctx, page: Page, panel: Panel, loaded: Loaded, width: number, height: number): void {
  ctx.save();
  enterPanelFrame(ctx, panel, width, height);
  tracePanelPolygon(ctx, panel.points, width, height);
  setFill(ctx, panel.fillColor);
  ctx.fill();

  const image = panel.image ? loadedSource(loaded, panel.image.src) : undefined;
  const overlay = panel.popoutOverlay && panel.popoutOverlay.enabled !== true ? panel.popoutOverlay : null;
  const overlayImage = overlay ? loadedSource(loaded, overlay.src) : undefined;
  if (image || overlayImage) {
    ctx.save();
    tracePanelPolygon(ctx, panel.points, width, height);
    ctx.clip();
    if (image && panel.image) drawPicture(ctx, page, panel, panel.image, image, width, height);
    if (overlayImage && overlay) drawPicture(ctx, page, panel, overlay, overlayImage, width, height);
    ctx.restore();
  }

  if (panel.strokeWidth > 0) {
    tracePanelPolygon(ctx, panel.points, width, height);
    setStroke(ctx, panel.strokeColor);
    ctx.lineJoin = 'miter';
    ctx.lineWidth = outlineWidthPx(panel.strokeWidth, width);
    ctx.stroke();
  }
  ctx.restore();
}

/** The panel's pop-out layer: the brushed copy of its picture and an enabled cut-out, unclipped by the panel. */
function drawPopouts(ctx: Ctx, page: Page, panel: Panel, loaded: Loaded, width: number, height: number): void {
  const image = panel.image ? loadedSource(loaded, panel.image.src) : undefined;
  const strokes = Array.isArray(panel.popoutBrushStrokes) ? panel.popoutBrushStrokes : [];
  const brushed = image && panel.image && panel.popoutBrushEnabled !== false && strokes.length > 0;
  const overlay = panel.popoutOverlay && panel.popoutOverlay.enabled === true ? panel.popoutOverlay : null;
  const overlayImage = overlay ? loadedSource(loaded, overlay.src) : undefined;
  if (!brushed && !overlayImage) return;
  ctx.save();
  enterPanelFrame(ctx, panel, width, height);
  if (brushed) {
    ctx.save();
    ctx.beginPath();
    // Every circle the same way round, so that the non-zero rule makes their union.
    for (const c of brushCircles(strokes, width, height)) {
      ctx.moveTo(c.x + c.r, c.y);
      ctx.arc(c.x, c.y, c.r, 0, Math.PI * 2, false);
    }
    ctx.clip();
    drawPicture(ctx, page, panel, panel.image!, image, width, height);
    ctx.restore();
  }
  if (overlayImage && overlay) drawPicture(ctx, page, panel, overlay, overlayImage, width, height);
  ctx.restore();
}

/**
 * The page as finished artwork in a new canvas: background, panels with their framed
 * pictures, the pop-out layer, crop marks and the stamp. Speech bubbles and memos are not
 * drawn. Rejects with "2D canvas context unavailable" when the canvas has no 2D context.
 */
export async function renderPageToCanvas(page: Page, options: ExportRenderOptions): Promise<HTMLCanvasElement> {
  const size = rasterSize(page, options);
  const canvas = document.createElement('canvas');
  canvas.width = size.canvasWidth;
  canvas.height = size.canvasHeight;
  // Its pixels are read back once drawn: a canvas kept in memory spares the web view a copy
  // back from the graphics card.
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) throw new Error(NO_2D_CONTEXT_ERROR);

  const background = resolvePageBackground(page, options.defaultBackground);
  const panels = exportedPanels(page, options.includeHidden);
  const sources = renderImageSources(background, panels, options);
  const decoded = await Promise.all(sources.map((src) => loadImageElement(src)));
  const loaded = new Map<string, HTMLImageElement>();
  sources.forEach((src, i) => {
    const img = decoded[i];
    if (img) loaded.set(src, img);
  });

  try {
    const W = size.fullWidth;
    const H = size.fullHeight;
    ctx.save();
    // Everything below is drawn in full-page pixels; without the bleed the trim corner lands on the canvas origin.
    ctx.translate(size.originX, size.originY);
    if (!options.transparentBackground) {
      setFill(ctx, background.color || '#ffffff');
      ctx.fillRect(0, 0, W, H);
      const bgImage = background.image ? loadedSource(loaded, background.image.src) : undefined;
      if (background.image && bgImage) drawBackgroundPicture(ctx, background.image, bgImage, W, H);
    }
    for (const panel of panels) drawPanel(ctx, page, panel, loaded, W, H);
    for (const panel of panels) drawPopouts(ctx, page, panel, loaded, W, H);
    ctx.restore();

    if (options.includeBleed && options.includeCropMarks) {
      drawCropMarks(ctx, size.inset, size.trimWidth, size.trimHeight);
    }

    const stamp = options.stamp;
    const stampImage = stamp ? loadedSource(loaded, stamp.src) : undefined;
    if (stamp && stampImage) {
      const own = stampImageSize(stamp, stampImage);
      const r = computeStampRect(
        canvas.width,
        canvas.height,
        own.width,
        own.height,
        stamp.position,
        stamp.marginPct,
        stamp.scalePct,
      );
      ctx.save();
      ctx.globalAlpha = stampAlpha(stamp.opacity);
      ctx.drawImage(stampImage, r.x, r.y, r.width, r.height);
      ctx.restore();
    }
  } finally {
    for (const img of loaded.values()) releaseImageElement(img);
  }
  return canvas;
}
