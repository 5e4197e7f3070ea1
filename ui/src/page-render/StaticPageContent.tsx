import { Group, Line } from 'react-konva';
import type { Context } from 'konva/lib/Context';
import { placePicture } from '../model/geometry/picture';
import type { Page, Panel } from '../model/records';
import type { LoadedImageMap } from './images';
import { brushCircles, localPoints, panelTransform } from './pageGeometry';
import { PlacedPicture } from './PlacedPicture';

export interface StaticPageContentProps {
  page: Page;
  visiblePanels: readonly Panel[];
  fullX: number;
  fullY: number;
  fullW: number;
  fullH: number;
  totalW: number;
  totalH: number;
  loadedImgs: LoadedImageMap;
}

export function polygonClip(pts: readonly number[]) {
  return (ctx: Context) => {
    ctx.beginPath();
    for (let i = 0; i + 1 < pts.length; i += 2) {
      if (i === 0) ctx.moveTo(pts[i], pts[i + 1]);
      else ctx.lineTo(pts[i], pts[i + 1]);
    }
    ctx.closePath();
  };
}

export function circlesClip(circles: readonly { x: number; y: number; r: number }[]) {
  return (ctx: Context) => {
    ctx.beginPath();
    // Every circle the same way round, so the non-zero rule makes their union.
    for (const c of circles) {
      ctx.moveTo(c.x + c.r, c.y);
      ctx.arc(c.x, c.y, c.r, 0, Math.PI * 2, false);
    }
    ctx.closePath();
  };
}

/**
 * A page's panels as finished artwork: fills, clipped pictures and borders, then the pop-outs
 * of every panel above all of them. Nothing here takes pointer events.
 */
export function StaticPageContent({
  visiblePanels,
  fullX,
  fullY,
  fullW,
  fullH,
  totalW,
  totalH,
  loadedImgs,
}: StaticPageContentProps) {
  // Picture sizes follow the full page in millimetres (totalW × totalH, bleed included).
  const setup = { widthMm: totalW, heightMm: totalH, bleedMm: 0 };
  return (
    <Group listening={false}>
      {visiblePanels.map((panel) => {
        const tf = panelTransform(panel, fullX, fullY, fullW, fullH);
        const pts = localPoints(panel.points, fullW, fullH);
        const img = panel.image?.src ? loadedImgs.get(panel.image.src) : undefined;
        const over = panel.popoutOverlay;
        const overImg = over && over.enabled === false && over.src ? loadedImgs.get(over.src) : undefined;
        return (
          <Group key={panel.id} {...tf}>
            <Line points={pts} closed fill={panel.fillColor} strokeEnabled={false} />
            {(img || overImg) && (
              <Group clipFunc={polygonClip(pts)}>
                {img && panel.image && (
                  <PlacedPicture image={img} place={placePicture(panel, panel.image, setup, fullW, fullH)} />
                )}
                {overImg && over && (
                  <PlacedPicture image={overImg} place={placePicture(panel, over, setup, fullW, fullH)} />
                )}
              </Group>
            )}
            {panel.strokeWidth > 0 && (
              <Line points={pts} closed stroke={panel.strokeColor} strokeWidth={panel.strokeWidth} />
            )}
          </Group>
        );
      })}
      {visiblePanels.map((panel) => {
        const img = panel.image?.src ? loadedImgs.get(panel.image.src) : undefined;
        const strokes = panel.popoutBrushStrokes ?? [];
        const brushed = img && panel.image && panel.popoutBrushEnabled !== false && strokes.length > 0;
        const over = panel.popoutOverlay;
        const overImg = over && over.enabled === true && over.src ? loadedImgs.get(over.src) : undefined;
        if (!brushed && !overImg) return null;
        const tf = panelTransform(panel, fullX, fullY, fullW, fullH);
        return (
          <Group key={`popout-${panel.id}`} {...tf} listening={false}>
            {brushed && (
              <Group clipFunc={circlesClip(brushCircles(strokes, fullW, fullH))}>
                <PlacedPicture image={img} place={placePicture(panel, panel.image!, setup, fullW, fullH)} />
              </Group>
            )}
            {overImg && over && (
              <PlacedPicture image={overImg} place={placePicture(panel, over, setup, fullW, fullH)} />
            )}
          </Group>
        );
      })}
    </Group>
  );
}
