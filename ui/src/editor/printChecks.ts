// Per-panel print checks: an uncovered gap, a picture below the wanted
// resolution, and a panel crossing the safe frame without running to the edge.
import { rotatedPanelBounds } from '../model/geometry/frame';
import { placePicture } from '../model/geometry/picture';
import type { Panel } from '../model/records';
import { fullHeightMm, fullWidthMm, pageAspect, type PageSetup } from '../model/units';

export type SafeZoneStatus = 'inside' | 'bleed' | 'overflow';

export interface PanelBoundaryReport {
  hasGap: boolean;
  effectiveDpi: number | null;
  thresholdDpi: number;
  isLowDpi: boolean;
  safeZoneStatus: SafeZoneStatus;
  hasAnyWarning: boolean;
}

export const GAP_TOLERANCE_MM = 0.25;
export const SAFE_ZONE_TOLERANCE = 0.002;
const EDGE_NEAR = 0.002;
const EDGE_FAR = 0.998;

type CheckedPanel = Pick<Panel, 'points' | 'x' | 'y' | 'rotation' | 'image'>;

/** True when some vertex lies outside the drawn picture by more than the tolerance. */
export function detectPanelImageGap(panel: CheckedPanel, setup: PageSetup): boolean {
  const image = panel.image;
  if (!image) return false;
  const W = fullWidthMm(setup);
  const H = fullHeightMm(setup);
  // Drawing units are millimetres of the full page, in the panel's own frame.
  const placed = placePicture(panel, image, setup, W, H);
  const hw = placed.width / 2 + GAP_TOLERANCE_MM;
  const hh = placed.height / 2 + GAP_TOLERANCE_MM;
  const phi = (-placed.rotation * Math.PI) / 180;
  const cos = Math.cos(phi);
  const sin = Math.sin(phi);
  const pts = panel.points;
  for (let i = 0; i + 1 < pts.length; i += 2) {
    const dx = pts[i] * W - placed.centerX;
    const dy = pts[i + 1] * H - placed.centerY;
    if (Math.abs(dx * cos - dy * sin) > hw || Math.abs(dx * sin + dy * cos) > hh) return true;
  }
  return false;
}

export function computeEffectiveImageDpi(
  panel: CheckedPanel,
  setup: PageSetup,
  preferredDpi: number,
): Pick<PanelBoundaryReport, 'effectiveDpi' | 'thresholdDpi' | 'isLowDpi'> {
  // A screen page is judged against its own resolution when that is lower.
  const thresholdDpi = setup.unit === 'px' ? Math.min(preferredDpi, setup.dpi) : preferredDpi;
  const image = panel.image;
  if (!image) return { effectiveDpi: null, thresholdDpi, isLowDpi: false };
  const W = fullWidthMm(setup);
  const H = fullHeightMm(setup);
  const placed = placePicture(panel, image, setup, W, H);
  const widthMm = Math.max(0.1, placed.width);
  const heightMm = Math.max(0.1, placed.height);
  const horizontal = image.naturalWidth / (widthMm / 25.4);
  const vertical = image.naturalHeight / (heightMm / 25.4);
  const effectiveDpi = Math.round(Math.min(horizontal, vertical));
  return { effectiveDpi, thresholdDpi, isLowDpi: effectiveDpi < thresholdDpi };
}

export function classifySafeZone(panel: CheckedPanel, setup: PageSetup): SafeZoneStatus {
  if (!(setup.safeMarginMm > 0)) return 'inside';
  const b = rotatedPanelBounds(panel, pageAspect(setup));
  const inset = setup.bleedMm + setup.safeMarginMm;
  const sx = inset / fullWidthMm(setup);
  const sy = inset / fullHeightMm(setup);
  const crossings = [
    { crosses: b.minX < sx - SAFE_ZONE_TOLERANCE, reachesEdge: b.minX <= EDGE_NEAR },
    { crosses: b.maxX > 1 - sx + SAFE_ZONE_TOLERANCE, reachesEdge: b.maxX >= EDGE_FAR },
    { crosses: b.minY < sy - SAFE_ZONE_TOLERANCE, reachesEdge: b.minY <= EDGE_NEAR },
    { crosses: b.maxY > 1 - sy + SAFE_ZONE_TOLERANCE, reachesEdge: b.maxY >= EDGE_FAR },
  ].filter((c) => c.crosses);
  if (crossings.length === 0) return 'inside';
  return setup.bleedMm > 0 && crossings.every((c) => c.reachesEdge) ? 'bleed' : 'overflow';
}

/** All three checks of one panel on its page, against the preferred DPI. */
export function checkPanelBoundary(panel: CheckedPanel, setup: PageSetup, preferredDpi: number): PanelBoundaryReport {
  const hasGap = detectPanelImageGap(panel, setup);
  const dpi = computeEffectiveImageDpi(panel, setup, preferredDpi);
  const safeZoneStatus = classifySafeZone(panel, setup);
  return {
    hasGap,
    effectiveDpi: dpi.effectiveDpi,
    thresholdDpi: dpi.thresholdDpi,
    isLowDpi: dpi.isLowDpi,
    safeZoneStatus,
    hasAnyWarning: hasGap || dpi.isLowDpi || safeZoneStatus === 'overflow',
  };
}
