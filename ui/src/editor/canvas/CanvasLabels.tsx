// The HTML laid over the stage: the knife's angle label, the print-check badges and the page
// label with its lock badge (only the lock badge takes the pointer), and the text mirror of the
// panels beside the stage.
import { Lock } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { rotatedPanelBounds } from '../../model/geometry/frame';
import { displayPageNumber, formatDateTimeLong, formatDateTimeShort } from '../../model/pageHelpers';
import type { Page, Panel } from '../../model/records';
import { useDocumentStore } from '../store';
import { badgeRow, badgeTone } from './badges';
import type { KnifePreview } from './gestures';
import type { CheckedPanel } from './PanelLayers';
import type { ViewGeometry } from './viewGeometry';

export function KnifeLabel({ label }: { label: KnifePreview['label'] }) {
  if (!label) return null;
  return (
    <div
      className="pointer-events-none absolute rounded bg-black/70 px-1.5 py-0.5 font-mono text-[11px] text-[#fecdd3]"
      style={{ left: label.left, top: label.top }}
      data-testid="knife-label"
    >
      {label.text}
    </div>
  );
}

/** A row of badges beside every panel whose stored place fails a print check. */
export function PrintBadges({
  panels,
  view,
  showGuides,
}: {
  panels: readonly CheckedPanel[];
  view: ViewGeometry;
  showGuides: boolean;
}) {
  const { t } = useTranslation();
  return panels.map(({ panel: p, report }) => {
    const row = badgeRow(report, rotatedPanelBounds(p, view.aspect), view, showGuides);
    if (!row) return null;
    return (
      <div
        key={`badges-${p.id}`}
        className="pointer-events-none absolute flex -translate-x-full gap-1"
        style={{ left: row.right, top: row.top }}
        data-testid="print-badges"
        data-panel-id={p.id}
      >
        {row.badges.map((b) => (
          <span
            key={b.kind}
            className="rounded px-1 py-px text-[10px] font-semibold leading-4 shadow"
            style={badgeTone(b.kind)}
          >
            {b.kind === 'gap'
              ? t('boundary.gapBadge')
              : b.kind === 'lowDpi'
                ? `⚠ ${t('boundary.lowDpiBadge', { dpi: b.dpi ?? 0 })}`
                : t('boundary.safeOverflowBadge')}
          </span>
        ))}
      </div>
    );
  });
}

/** "P." with the page's number and name; on a locked page the badge that offers to unlock it. */
export function PageLabel({ page, pages, pageIndex }: { page: Page; pages: readonly Page[]; pageIndex: number }) {
  const { t } = useTranslation();
  const lockedAt = page.lockedAt ?? null;
  const lockTip = lockedAt ? `${t('lock.pageLockedAt')} ${formatDateTimeLong(lockedAt)}` : t('lock.pageLocked');
  return (
    <div className="pointer-events-none absolute left-2 top-2 flex items-center gap-2 text-[11px]">
      <span className="bx-canvas-chip rounded px-1.5 py-0.5 font-mono" data-testid="page-label">
        P.{displayPageNumber(pages, pageIndex)} <span className="font-sans text-[#aab1bd]">{page.name}</span>
      </span>
      {page.locked && (
        <span
          className="pointer-events-auto flex items-center gap-1.5 rounded border border-rose-500/40 bg-rose-950/85 px-1.5 py-0.5 text-[#fecdd3]"
          title={lockTip}
          data-testid="page-lock-badge"
        >
          <Lock size={12} aria-hidden />
          <span>{t('lock.pageLocked')}</span>
          {lockedAt ? <span className="font-mono text-[#fda4af]">{formatDateTimeShort(lockedAt)}</span> : null}
          <button
            type="button"
            className="ml-1 rounded bg-rose-500/25 px-1.5 py-px text-rose-100 hover:bg-rose-500/45"
            onClick={() => useDocumentStore.getState().togglePageLock(page.id)}
          >
            {t('lock.unlockPageBtn')}
          </button>
        </span>
      )}
    </div>
  );
}

/** A text mirror of the scene for assistive technology. */
export function PanelMirror({
  panels,
  aspect,
  selected,
  lockedIds,
}: {
  panels: readonly Panel[];
  aspect: number;
  selected: ReadonlySet<string>;
  lockedIds: ReadonlySet<string>;
}) {
  const { t } = useTranslation();
  return (
    <ul className="sr-only" aria-label={t('panels.layersTitle')} data-testid="canvas-panels">
      {panels.map((p) => {
        const b = rotatedPanelBounds(p, aspect);
        return (
          <li
            key={p.id}
            aria-selected={selected.has(p.id)}
            data-panel-id={p.id}
            data-selected={selected.has(p.id) ? 'true' : 'false'}
            data-locked={lockedIds.has(p.id) ? 'true' : 'false'}
            data-vertices={p.points.length / 2}
            data-image-scale={p.image ? p.image.scale : undefined}
            data-bounds={[b.minX, b.minY, b.maxX, b.maxY].join(',')}
          >
            {p.name}
          </li>
        );
      })}
    </ul>
  );
}
