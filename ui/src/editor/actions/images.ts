// Picture, pop-out and asset actions. Framing values are rounded and kept in
// range here, so every caller stores the same grid of values.
import { normalizeAssetPath } from '../../model/assetPaths';
import { normalizeAngle } from '../../model/angles';
import type { DocumentState } from '../documentState';
import { eraserReaches } from '../../model/geometry/brush';
import { computeCoverScale } from '../../model/geometry/picture';
import { isItemLocked } from '../../model/groups';
import { createPanelImage } from '../images';
import type {
  Page,
  Panel,
  PanelImage,
  PictureFraming,
  PictureSource,
  PopoutBrushStroke,
  PopoutOverlay,
} from '../../model/records';
import { clamp, roundTo } from '../../model/rounding';
import { pageAspect } from '../../model/units';
import { activePageOf, mapPanels, replacePage, withPatch } from './common';
import { recordPage, recordPages, updatePanel } from './record';

export const MIN_PICTURE_SCALE = 0.1;
export const MAX_PICTURE_SCALE = 8;

export interface PanelImageInput extends PictureSource, Partial<PictureFraming> {
  assetRelPath?: string;
  missingVariant?: boolean;
}

export interface PopoutOverlayInput extends PictureSource, Partial<PictureFraming> {
  enabled?: boolean;
}

export type FramingPatch = Partial<PictureFraming>;
export type OverlayPatch = FramingPatch & { enabled?: boolean };

export interface VariantAsset {
  src: string;
  naturalWidth: number;
  naturalHeight: number;
}

const clampScale = (scale: number) => clamp(scale, MIN_PICTURE_SCALE, MAX_PICTURE_SCALE);

/**
 * Changes one panel of the active page. With `lockTest` an effectively locked
 * panel is left alone. Recorded when `fn` returned a new panel.
 */
function editPanel(
  state: DocumentState,
  panelId: string,
  lockTest: boolean,
  fn: (panel: Panel, page: Page) => Panel,
  options: Parameters<typeof recordPage>[3] = {},
): DocumentState {
  const page = activePageOf(state);
  if (!page || (lockTest && isItemLocked(page, panelId))) return state;
  return recordPage(
    state,
    page,
    updatePanel(page, panelId, (p) => fn(p, page)),
    options,
  );
}

/** Changes the panel's picture; nothing without one. */
function editImage(
  state: DocumentState,
  panelId: string,
  lockTest: boolean,
  fn: (image: PanelImage, panel: Panel, page: Page) => PanelImage,
): DocumentState {
  return editPanel(state, panelId, lockTest, (panel, page) => {
    if (!panel.image) return panel;
    const image = fn(panel.image, panel, page);
    return image === panel.image ? panel : { ...panel, image };
  });
}

export function setPanelImage(state: DocumentState, panelId: string, input: PanelImageInput): DocumentState {
  return editPanel(
    state,
    panelId,
    true,
    (panel, page) => {
      const image: PanelImage = createPanelImage(
        { src: input.src, name: input.name, naturalWidth: input.naturalWidth, naturalHeight: input.naturalHeight },
        panel,
        page,
      );
      if (input.offsetX !== undefined) image.offsetX = input.offsetX;
      if (input.offsetY !== undefined) image.offsetY = input.offsetY;
      if (input.scale !== undefined) image.scale = clampScale(input.scale);
      if (input.rotation !== undefined) image.rotation = normalizeAngle(input.rotation);
      if (input.flipX !== undefined) image.flipX = input.flipX;
      if (input.flipY !== undefined) image.flipY = input.flipY;
      if (input.assetRelPath !== undefined) image.assetRelPath = normalizeAssetPath(input.assetRelPath);
      image.missingVariant = input.missingVariant ?? false;
      return { ...panel, image };
    },
    { selectedIds: [panelId], patch: { editingPanelId: null } },
  );
}

/** The framing patch on the record's grid; the same record when no field changes. */
function applyFraming<T extends PictureFraming>(picture: T, patch: FramingPatch): T {
  const next: T = { ...picture };
  if (patch.offsetX !== undefined) next.offsetX = roundTo(patch.offsetX, 4);
  if (patch.offsetY !== undefined) next.offsetY = roundTo(patch.offsetY, 4);
  if (patch.scale !== undefined) next.scale = roundTo(clampScale(patch.scale), 3);
  if (patch.rotation !== undefined) next.rotation = normalizeAngle(patch.rotation);
  if (patch.flipX !== undefined) next.flipX = patch.flipX;
  if (patch.flipY !== undefined) next.flipY = patch.flipY;
  return sameFields(picture, next) ? picture : next;
}

function sameFields<T extends object>(a: T, b: T): boolean {
  return (Object.keys(b) as (keyof T)[]).every((k) => Object.is(a[k], b[k]));
}

export function updatePanelImageTransform(
  state: DocumentState,
  panelId: string,
  patch: FramingPatch,
  record = true,
): DocumentState {
  if (record) return editImage(state, panelId, true, (image) => applyFraming(image, patch));
  // Unrecorded: the new pages only, no undo step and no change listener.
  const page = activePageOf(state);
  if (!page || isItemLocked(page, panelId)) return state;
  const next = updatePanel(page, panelId, (panel) => {
    if (!panel.image) return panel;
    const image = applyFraming(panel.image, patch);
    return image === panel.image ? panel : { ...panel, image };
  });
  return next === page ? state : withPatch(state, { pages: replacePage(state.pages, next) });
}

export function panPanelImageDelta(state: DocumentState, panelId: string, dx: number, dy: number): DocumentState {
  if (dx === 0 && dy === 0) return state;
  return editImage(state, panelId, true, (image) => ({
    ...image,
    offsetX: roundTo(image.offsetX + dx, 4),
    offsetY: roundTo(image.offsetY + dy, 4),
  }));
}

export function zoomPanelImageByWheel(state: DocumentState, panelId: string, factor: number): DocumentState {
  if (factor === 1 || !(factor > 0)) return state;
  return editImage(state, panelId, true, (image) => {
    const scale = roundTo(clampScale(image.scale * factor), 3);
    return scale === image.scale ? image : { ...image, scale };
  });
}

export function rotatePanelImageBy(state: DocumentState, panelId: string, degrees: number): DocumentState {
  if (degrees === 0) return state;
  return editImage(state, panelId, false, (image) => ({
    ...image,
    rotation: normalizeAngle(image.rotation + degrees),
  }));
}

export function flipPanelImage(state: DocumentState, panelId: string, axis: string): DocumentState {
  return editImage(state, panelId, false, (image) =>
    axis === 'x' ? { ...image, flipX: !image.flipX } : { ...image, flipY: !image.flipY },
  );
}

export function autoCoverPanelImage(state: DocumentState, panelId: string): DocumentState {
  return editImage(state, panelId, false, (image, panel, page) => ({
    ...image,
    offsetX: 0,
    offsetY: 0,
    scale: computeCoverScale(panel, page, image.naturalWidth, image.naturalHeight, image.rotation),
  }));
}

export function resetPanelImageTransform(state: DocumentState, panelId: string): DocumentState {
  return editImage(state, panelId, false, (image, panel, page) => ({
    ...image,
    offsetX: 0,
    offsetY: 0,
    scale: computeCoverScale(panel, page, image.naturalWidth, image.naturalHeight, 0),
    rotation: 0,
    flipX: false,
    flipY: false,
  }));
}

export function clearPanelImage(state: DocumentState, panelId: string): DocumentState {
  return editPanel(state, panelId, false, (panel) => (panel.image ? { ...panel, image: null } : panel), {
    patch: { imageFramingMode: false, popoutBrushMode: false },
  });
}

export function setPanelPopoutOverlay(state: DocumentState, panelId: string, input: PopoutOverlayInput): DocumentState {
  return editPanel(
    state,
    panelId,
    false,
    (panel) => {
      const overlay: PopoutOverlay = {
        src: input.src,
        name: input.name,
        naturalWidth: Math.max(1, input.naturalWidth),
        naturalHeight: Math.max(1, input.naturalHeight),
        enabled: input.enabled ?? true,
        offsetX: input.offsetX ?? 0,
        offsetY: input.offsetY ?? -0.08,
        scale: clampScale(input.scale ?? 0.9),
        rotation: normalizeAngle(input.rotation ?? 0),
        flipX: input.flipX ?? false,
        flipY: input.flipY ?? false,
      };
      return { ...panel, popoutOverlay: overlay };
    },
    { selectedIds: [panelId] },
  );
}

function editOverlay(
  state: DocumentState,
  panelId: string,
  fn: (overlay: PopoutOverlay) => PopoutOverlay | null,
): DocumentState {
  return editPanel(state, panelId, false, (panel) => {
    if (!panel.popoutOverlay) return panel;
    const overlay = fn(panel.popoutOverlay);
    return overlay === panel.popoutOverlay ? panel : { ...panel, popoutOverlay: overlay };
  });
}

export function togglePanelPopoutOverlay(state: DocumentState, panelId: string): DocumentState {
  return editOverlay(state, panelId, (o) => ({ ...o, enabled: !o.enabled }));
}

export function updatePanelPopoutOverlayTransform(
  state: DocumentState,
  panelId: string,
  patch: OverlayPatch,
): DocumentState {
  return editOverlay(state, panelId, (o) => {
    const framed = applyFraming(o, patch);
    if (patch.enabled === undefined || patch.enabled === framed.enabled) return framed;
    return { ...framed, enabled: patch.enabled };
  });
}

export function clearPanelPopoutOverlay(state: DocumentState, panelId: string): DocumentState {
  return editOverlay(state, panelId, () => null);
}

export function addPopoutBrushStroke(state: DocumentState, panelId: string, stroke: PopoutBrushStroke): DocumentState {
  if (stroke.points.length < 2) return state;
  return editPanel(state, panelId, true, (panel) =>
    panel.image
      ? {
          ...panel,
          popoutBrushStrokes: [...(panel.popoutBrushStrokes ?? []), stroke],
          popoutBrushEnabled: true,
        }
      : panel,
  );
}

/** Removes whole strokes that come within the radius (plus the stroke's own) of the point. */
export function erasePopoutBrushStrokesAt(
  state: DocumentState,
  panelId: string,
  x: number,
  y: number,
  radius: number,
): DocumentState {
  return editPanel(state, panelId, false, (panel, page) => {
    const strokes = panel.popoutBrushStrokes;
    if (!strokes || strokes.length === 0) return panel;
    // Measured in page widths, as the brush ring and the strokes are drawn.
    const aspect = pageAspect(page);
    const kept = strokes.filter((s) => !eraserReaches(s, x, y, radius, aspect));
    return kept.length === strokes.length ? panel : { ...panel, popoutBrushStrokes: kept };
  });
}

export function togglePanelPopoutBrush(state: DocumentState, panelId: string): DocumentState {
  // Absent counts as on, so the first toggle pauses the mask.
  return editPanel(state, panelId, false, (panel) => ({
    ...panel,
    popoutBrushEnabled: panel.popoutBrushEnabled === false,
  }));
}

export function clearPanelPopoutBrushStrokes(state: DocumentState, panelId: string): DocumentState {
  return editPanel(state, panelId, false, (panel) =>
    panel.popoutBrushStrokes && panel.popoutBrushStrokes.length > 0 ? { ...panel, popoutBrushStrokes: [] } : panel,
  );
}

export function jumpToPanel(state: DocumentState, pageId: string, panelId: string): DocumentState {
  const page = state.pages.find((p) => p.id === pageId);
  if (!page) return state;
  return withPatch(state, {
    activePageId: pageId,
    selectedIds: page.panels.some((p) => p.id === panelId) ? [panelId] : [],
    editingPanelId: null,
    popoutBrushMode: false,
  });
}

/** The key an asset is known by: its asset path, else its name. */
function pictureKey(image: PanelImage): string {
  return normalizeAssetPath(image.assetRelPath ? image.assetRelPath : image.name);
}

const hasAssetPath = (image: PanelImage) => typeof image.assetRelPath === 'string' && image.assetRelPath !== '';

/** Maps every framed picture of every page; pages without a change are shared. */
function mapAllImages(pages: readonly Page[], fn: (image: PanelImage) => PanelImage): Page[] {
  return pages.map((page) =>
    mapPanels(page, (panel) => {
      if (!panel.image) return panel;
      const image = fn(panel.image);
      return image === panel.image ? panel : { ...panel, image };
    }),
  );
}

function withVariant(image: PanelImage, asset: VariantAsset): PanelImage {
  return {
    ...image,
    src: asset.src,
    naturalWidth: Math.max(1, asset.naturalWidth),
    naturalHeight: Math.max(1, asset.naturalHeight),
    missingVariant: false,
  };
}

/** Puts a re-read asset file into every panel that shows it, in one recorded change. */
export function reloadPanelsByAssetPath(
  state: DocumentState,
  relPath: string,
  src: string,
  naturalWidth: number,
  naturalHeight: number,
): { state: DocumentState; count: number } {
  const key = normalizeAssetPath(relPath);
  let count = 0;
  const pages = mapAllImages(state.pages, (image) => {
    if (pictureKey(image) !== key) return image;
    count += 1;
    return withVariant(image, { src, naturalWidth, naturalHeight });
  });
  if (count === 0) return { state, count };
  return { state: recordPages(state, pages), count };
}

/**
 * Shows another language variant of the assets: pictures with a file in the
 * variant take it, pictures from the asset folder without one are marked.
 * Not recorded: switching variants is not an edit of the project.
 */
export function applyVariantAssets(
  state: DocumentState,
  map: ReadonlyMap<string, VariantAsset> | Readonly<Record<string, VariantAsset>>,
): { state: DocumentState; updated: number; missing: number } {
  const variants = new Map<string, VariantAsset>();
  const entries = map instanceof Map ? [...map.entries()] : Object.entries(map);
  for (const [path, asset] of entries) variants.set(normalizeAssetPath(path), asset);
  let updated = 0;
  let missing = 0;
  const pages = mapAllImages(state.pages, (image) => {
    const asset = variants.get(pictureKey(image));
    if (asset) {
      updated += 1;
      return withVariant(image, asset);
    }
    if (!hasAssetPath(image)) return image;
    missing += 1;
    return image.missingVariant === true ? image : { ...image, missingVariant: true };
  });
  const changed = pages.some((p, i) => p !== state.pages[i]);
  return { state: changed ? withPatch(state, { pages }) : state, updated, missing };
}
