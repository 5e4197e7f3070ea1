// The knife action: every visible, unlocked panel of the active page that the
// line cuts becomes two unrotated pieces in page coordinates, in one undo step.
import type { DocumentState } from '../documentState';
import { isPointInPanel, panelFrameToPage, type Point } from '../../model/geometry/frame';
import { splitPanelByKnife } from '../../model/geometry/knife';
import { framingForPlacement, placePicture } from '../../model/geometry/picture';
import { pointsBounds } from '../../model/geometry/bounds';
import { normalizeAngle } from '../../model/angles';
import { isItemLocked, isItemVisible } from '../../model/groups';
import { nextIdStamp } from '../../model/ids';
import type { Page, Panel, PanelImage, PopoutOverlay } from '../../model/records';
import { fullHeightMm, fullWidthMm, pageAspect } from '../../model/units';
import { activePageOf, replacePage } from './common';
import { pushHistory } from './history';

/**
 * A picture's fields for the piece so that it is drawn where it was on the
 * page: its centre goes through the cut panel's placement, its rotation takes
 * on the panel's, and offsets and scale are re-expressed against the piece's box.
 */
function reframe<T extends PanelImage | PopoutOverlay>(picture: T, panel: Panel, piece: Panel, page: Page): T {
  const W = fullWidthMm(page);
  const H = fullHeightMm(page);
  const placed = placePicture(panel, picture, page, W, H);
  const centre = panelFrameToPage(panel, placed.centerX / W, placed.centerY / H, pageAspect(page));
  const rotation = normalizeAngle(picture.rotation + panel.rotation);
  const framing = framingForPlacement(piece, picture, page, {
    ...placed,
    centerX: centre.x * W,
    centerY: centre.y * H,
    rotation,
  });
  return { ...picture, ...framing, rotation };
}

function overlayCentreOnPage(panel: Panel, overlay: PopoutOverlay, page: Page): Point {
  const W = fullWidthMm(page);
  const H = fullHeightMm(page);
  const placed = placePicture(panel, overlay, page, W, H);
  return panelFrameToPage(panel, placed.centerX / W, placed.centerY / H, pageAspect(page));
}

/** The piece that takes an enabled cut-out: the one under its centre, else the nearer one. */
function overlayPieceIndex(pieces: [Panel, Panel], centre: Point, page: Page): 0 | 1 {
  const aspect = pageAspect(page);
  if (isPointInPanel(pieces[0], centre.x, centre.y, aspect)) return 0;
  if (isPointInPanel(pieces[1], centre.x, centre.y, aspect)) return 1;
  const distance = (piece: Panel) => {
    const b = pointsBounds(piece.points);
    const dx = ((b.minX + b.maxX) / 2 - centre.x) * fullWidthMm(page);
    const dy = ((b.minY + b.maxY) / 2 - centre.y) * fullHeightMm(page);
    return Math.hypot(dx, dy);
  };
  return distance(pieces[1]) < distance(pieces[0]) ? 1 : 0;
}

/** The two pieces of a cut panel; everything but geometry and placement is kept. */
export function buildKnifePieces(
  panel: Panel,
  pieces: [number[], number[]],
  ids: [string, string],
  page: Page,
): [Panel, Panel] {
  const aspect = pageAspect(page);
  const strokes = panel.popoutBrushStrokes?.map((s) => {
    const points: number[] = [];
    for (let k = 0; k + 1 < s.points.length; k += 2) {
      const p = panelFrameToPage(panel, s.points[k], s.points[k + 1], aspect);
      points.push(p.x, p.y);
    }
    return { ...s, points };
  });
  const out = pieces.map((points, i): Panel => {
    const piece: Panel = {
      ...panel,
      id: ids[i],
      name: `${panel.name} ${i === 0 ? 'A' : 'B'}`,
      points,
      x: 0,
      y: 0,
      rotation: 0,
    };
    if (panel.image) piece.image = reframe(panel.image, panel, piece, page);
    if (panel.popoutOverlay) piece.popoutOverlay = reframe(panel.popoutOverlay, panel, piece, page);
    if (strokes) piece.popoutBrushStrokes = strokes;
    return piece;
  }) as [Panel, Panel];
  // An enabled cut-out is drawn above every panel, unclipped: on both pieces it would be drawn twice.
  const overlay = panel.popoutOverlay;
  if (overlay && overlay.enabled) {
    const keep = overlayPieceIndex(out, overlayCentreOnPage(panel, overlay, page), page);
    out[keep === 0 ? 1 : 0] = { ...out[keep === 0 ? 1 : 0], popoutOverlay: null };
  }
  return out;
}

export function slicePanelsByKnife(
  state: DocumentState,
  p1: Point,
  p2: Point,
  gutterMm: number,
): { state: DocumentState; count: number } {
  const page = activePageOf(state);
  if (!page || page.locked) return { state, count: 0 };
  let ms: number | null = null;
  const panels: Panel[] = [];
  const newIds: string[] = [];
  const replaced = new Map<string, [string, string]>();
  page.panels.forEach((panel, i) => {
    const cut =
      isItemVisible(page, panel.id) && !isItemLocked(page, panel.id)
        ? splitPanelByKnife(panel, p1, p2, page, gutterMm)
        : null;
    if (!cut) {
      panels.push(panel);
      return;
    }
    ms ??= nextIdStamp();
    const ids: [string, string] = [`panel-${ms}-${i}-a`, `panel-${ms}-${i}-b`];
    panels.push(...buildKnifePieces(panel, cut, ids, page));
    newIds.push(...ids);
    if (panel.groupId) replaced.set(panel.id, ids);
  });
  if (newIds.length === 0) return { state, count: 0 };

  const groups = page.groups.map((g) => {
    const cutMembers = page.panels.filter((p) => p.groupId === g.id && replaced.has(p.id));
    if (cutMembers.length === 0) return g;
    let childIds = g.childIds;
    for (const member of cutMembers) {
      const ids = replaced.get(member.id)!;
      const at = childIds.indexOf(member.id);
      childIds = at >= 0 ? [...childIds.slice(0, at), ...ids, ...childIds.slice(at + 1)] : [...childIds, ...ids];
    }
    return { ...g, childIds };
  });
  const next: Page = { ...page, panels, groups };
  return {
    state: { ...state, ...pushHistory(state, replacePage(state.pages, next), newIds), editingPanelId: null },
    count: newIds.length / 2,
  };
}
