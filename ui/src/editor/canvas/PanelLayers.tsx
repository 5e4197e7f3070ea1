import { Fragment, type ReactNode } from 'react';
import { Group, Layer } from 'react-konva';
import type { Page, PageBackground, Panel } from '../../model/records';
import { PageBackgroundNode } from '../../page-render/PageBackgroundNode';
import type { LoadedImageMap } from '../../page-render/images';
import { checkPanelBoundary, type PanelBoundaryReport } from '../printChecks';
import { checkOutline } from './badges';
import { draftOffset, type DragDraft } from './drafts';
import { PanelGhost, PanelNode } from './PanelNode';
import type { ViewGeometry } from './viewGeometry';

/** A visible panel with its print-check report as stored. */
export interface CheckedPanel {
  panel: Panel;
  report: PanelBoundaryReport;
}

export interface PanelLayersProps {
  view: ViewGeometry;
  page: Page;
  background: PageBackground;
  loadedImages: LoadedImageMap;
  panels: readonly CheckedPanel[];
  drag: DragDraft | null;
  selected: ReadonlySet<string>;
  editingPanelId: string | null;
  showGuides: boolean;
  dpiWarningThreshold: number;
  /** The panel as the running handle gesture draws it (the panel itself when untouched). */
  drafted?: (panel: Panel) => Panel;
  /** Drawn right after a panel's body: its handles. */
  handles?: (panel: Panel, dx: number, dy: number) => ReactNode;
  /** Drawn above every panel: a panel's pop-outs. */
  popouts?: (panel: Panel, dx: number, dy: number) => ReactNode;
  /** The panel a handle gesture is changing, drawn in the upper layer like a dragged one. */
  lifted?: string | null;
}

/**
 * The page and its panels, in two layers: the resting panels, and the panels a running drag
 * carries, so that a drag redraws only those and not every picture on the page.
 */
export function PanelLayers({
  view,
  page,
  background,
  loadedImages,
  panels,
  drag,
  selected,
  editingPanelId,
  showGuides,
  dpiWarningThreshold,
  drafted = (p) => p,
  handles,
  popouts,
  lifted = null,
}: PanelLayersProps) {
  const carried = (id: string) => Boolean(drag?.moving.has(id)) || id === lifted;

  const renderPanel = ({ panel: raw, report: stored }: CheckedPanel) => {
    const p = drafted(raw);
    const o = draftOffset(drag, p.id);
    // A dragged or drafted panel is checked where it is drawn, not where it is stored.
    const report =
      o.dx || o.dy || p !== raw
        ? checkPanelBoundary({ ...p, x: p.x + o.dx, y: p.y + o.dy }, page, dpiWarningThreshold)
        : stored;
    return (
      <Fragment key={p.id}>
        <PanelNode
          panel={p}
          page={page}
          pageW={view.pageW}
          pageH={view.pageH}
          dx={o.dx}
          dy={o.dy}
          selected={selected.has(p.id)}
          editing={editingPanelId === p.id}
          image={p.image?.src ? loadedImages.get(p.image.src) : undefined}
          overlay={p.popoutOverlay?.src ? loadedImages.get(p.popoutOverlay.src) : undefined}
          check={checkOutlineMemo(report, showGuides)}
        />
        {handles?.(p, o.dx, o.dy)}
      </Fragment>
    );
  };
  const renderPopouts = ({ panel: raw }: CheckedPanel) => {
    const p = drafted(raw);
    const o = draftOffset(drag, p.id);
    return <Fragment key={`popout-${p.id}`}>{popouts?.(p, o.dx, o.dy)}</Fragment>;
  };

  return (
    <>
      <Layer>
        <Group x={view.pageX} y={view.pageY}>
          <PageBackgroundNode
            x={0}
            y={0}
            width={view.pageW}
            height={view.pageH}
            background={background}
            loadedImages={loadedImages}
            name="page-bg"
            shadowColor="#000000"
            shadowBlur={24}
            shadowOpacity={0.55}
          />
          {drag?.altDuplicate &&
            panels
              .filter(({ panel: p }) => carried(p.id))
              .map(({ panel: p }) => (
                <PanelGhost key={`ghost-${p.id}`} panel={p} pageW={view.pageW} pageH={view.pageH} />
              ))}
          {panels.filter(({ panel: p }) => !carried(p.id)).map(renderPanel)}
          {popouts && panels.filter(({ panel: p }) => !carried(p.id)).map(renderPopouts)}
        </Group>
      </Layer>
      <Layer listening={false}>
        {(drag || lifted) && (
          <Group x={view.pageX} y={view.pageY}>
            {panels.filter(({ panel: p }) => carried(p.id)).map(renderPanel)}
            {popouts && panels.filter(({ panel: p }) => carried(p.id)).map(renderPopouts)}
          </Group>
        )}
      </Layer>
    </>
  );
}

// Check outlines are small records rebuilt every render; sharing equal ones keeps PanelNode's memo.
const outlineCache = new Map<string, ReturnType<typeof checkOutline>>();
function checkOutlineMemo(report: PanelBoundaryReport, showGuides: boolean) {
  const key = `${report.hasGap}|${report.safeZoneStatus}|${showGuides}`;
  if (!outlineCache.has(key)) outlineCache.set(key, checkOutline(report, showGuides));
  return outlineCache.get(key)!;
}
