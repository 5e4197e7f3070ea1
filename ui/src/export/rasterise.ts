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
import { letGoOf } from './letGo';

export type { ExportRenderOptions, ExportStamp, StampRect } from './rasterGeometry';
export { computeStampRect, STROKE_REFERENCE_WIDTH } from './rasterGeometry';

export const NO_2D_CONTEXT_ERROR = '2D canvas context unavailable';

type Ctx = CanvasRenderingContext2D;
type Loaded = ReadonlyMap<string, HTMLImageElement>;

const fromBase64 = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

function base64Bytes(text: string): Uint8Array {
  if (fromBase64) return fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/**
 * A Base64 data URL's bytes behind an object URL, or null for any other source (or Base64
 * that does not read). The web view takes a megabyte-long data URL as an image's source in
 * about 9 ms of the main thread; the same bytes as an object URL in under 2.
 */
function objectUrlOf(src: string): string | null {
  if (!src.startsWith('data:')) return null;
  const comma = src.indexOf(',');
  if (comma < 0) return null;
  const head = src.slice(5, comma);
  if (!/;base64$/i.test(head)) return null;
  try {
    const bytes = base64Bytes(src.slice(comma + 1)) as Uint8Array<ArrayBuffer>;
    const blob = new Blob([bytes], { type: head.slice(0, -7) });
    // The blob has its own copy: the bytes go now, not whenever the collector next runs, which
    // in a run of hundreds of pictures would let half a gigabyte of them wait.
    letGoOf(bytes.buffer);
    return URL.createObjectURL(blob);
  } catch {
    return null;
  }
}

/**
 * The element decoded off the main thread; drawn undecoded, the web view would decode it there,
 * in the middle of the drawing. One that fails to decode is answered all the same.
 */
function decodeImageElement(img: HTMLImageElement): Promise<HTMLImageElement> {
  if (typeof img.decode !== 'function') return Promise.resolve(img);
  return img.decode().then(
    () => img,
    () => img,
  );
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

/**
 * A page's pictures on their way to be drawn: their files are read from the start, cheaply;
 * decoded (35 MB each at 2480 × 3508) only once asked, so that a run can read several pages
 * ahead and decode just the next one.
 */
export interface PagePictures {
  /** Starts the decoding (once) and answers the pictures that decoded, by source. Never rejects. */
  decoded(): Promise<Loaded>;
  /** Lets every element go; nothing is drawn from them afterwards. */
  release(): void;
}

/** The pictures `renderPageToCanvas` draws for `page` with `options`, their files being read. */
export function loadPagePictures(page: Page, options: ExportRenderOptions): PagePictures {
  const background = resolvePageBackground(page, options.defaultBackground);
  const sources = renderImageSources(background, exportedPanels(page, options.includeHidden), options);
  const elements = sources.map(() => new Image());
  const objectUrls: string[] = [];
  // Each answers the element once its file is read (not yet decoded), or null.
  const settle: ((img: HTMLImageElement | null) => void)[] = [];
  const fetched = sources.map(
    (src, i) =>
      new Promise<HTMLImageElement | null>((resolve) => {
        const img = elements[i];
        settle.push(resolve);
        img.onload = () => resolve(img);
        img.onerror = () => resolve(null);
        const url = objectUrlOf(src);
        if (url !== null) objectUrls.push(url);
        img.src = url ?? src;
      }),
  );
  let released = false;
  let decoding: Promise<Loaded> | null = null;
  return {
    decoded() {
      decoding ??= Promise.all(
        fetched.map((f) => f.then((img) => (img && !released ? decodeImageElement(img) : img))),
      ).then((imgs) => {
        const loaded = new Map<string, HTMLImageElement>();
        imgs.forEach((img, i) => {
          if (img && !released) loaded.set(sources[i], img);
        });
        return loaded;
      });
      return decoding;
    },
    release() {
      released = true;
      for (const img of elements) releaseImageElement(img);
      // Files still being read answer nothing, at once.
      for (const answer of settle) answer(null);
      for (const url of objectUrls.splice(0)) URL.revokeObjectURL(url);
    },
  };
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

/** What a run hands the renderer from one page to the next. */
export interface RenderReuse {
  /** The page's pictures, already on their way; they are let go once drawn. */
  pictures?: PagePictures;
  /** A canvas of an earlier page to draw into: its memory is used again rather than met anew. */
  canvas?: HTMLCanvasElement;
}

/**
 * The page as finished artwork in a canvas (a new one unless `reuse` gives one): background,
 * panels with their framed pictures, the pop-out layer, crop marks and the stamp. Speech
 * bubbles and memos are not drawn. Rejects with "2D canvas context unavailable" when the
 * canvas has no 2D context.
 */
export async function renderPageToCanvas(
  page: Page,
  options: ExportRenderOptions,
  reuse: RenderReuse = {},
): Promise<HTMLCanvasElement> {
  const pictures = reuse.pictures ?? loadPagePictures(page, options);
  try {
    const size = rasterSize(page, options);
    const canvas = reuse.canvas ?? document.createElement('canvas');
    if (canvas.width !== size.canvasWidth) canvas.width = size.canvasWidth;
    if (canvas.height !== size.canvasHeight) canvas.height = size.canvasHeight;
    // Its pixels are read back once drawn: a canvas kept in memory spares the web view a copy
    // back from the graphics card.
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx) throw new Error(NO_2D_CONTEXT_ERROR);
    const loaded = await pictures.decoded();
    ctx.save();
    try {
      // A canvas used before starts as a new one would: transparent.
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      if (reuse.canvas) ctx.clearRect(0, 0, canvas.width, canvas.height);
      drawPage(ctx, canvas, page, options, loaded, size);
    } finally {
      ctx.restore();
    }
    return canvas;
  } finally {
    pictures.release();
  }
}

function drawPage(
  ctx: Ctx,
  canvas: HTMLCanvasElement,
  page: Page,
  options: ExportRenderOptions,
  loaded: Loaded,
  size: ReturnType<typeof rasterSize>,
): void {
  const background = resolvePageBackground(page, options.defaultBackground);
  const panels = exportedPanels(page, options.includeHidden);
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
}
