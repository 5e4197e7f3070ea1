// The thumbnail grid: only the rows in view are in the page (see gridWindow.ts).
import { RefreshCw } from 'lucide-react';
import { memo, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { AssetUse } from '../model/assetPaths';
import { usePreferencesStore } from '../settings/preferences';
import type { AssetEntry } from './assetStore';
import { usageChip } from './assetView';
import { gridLayout, tilePosition, visibleTiles } from './gridWindow';

export interface AssetGridProps {
  assets: readonly AssetEntry[];
  /** Positions in `assets` of the tiles shown, in order. */
  shown: readonly number[];
  uses: readonly (readonly AssetUse[])[];
  cols: number;
  updated: ReadonlySet<string>;
  fresh: ReadonlySet<string>;
  onPlace(asset: AssetEntry): void;
  onJump(uses: readonly AssetUse[]): void;
  onReload(asset: AssetEntry): void;
}

interface TileProps {
  asset: AssetEntry;
  uses: readonly AssetUse[];
  isNew: boolean;
  isUpdated: boolean;
  footer: number;
  /** Where the tile sits in the grid, px. */
  box: { left: number; top: number; width: number; height: number };
  onPlace(asset: AssetEntry): void;
  onJump(uses: readonly AssetUse[]): void;
  onReload(asset: AssetEntry): void;
}

const badgeClass = 'rounded px-1 text-[0.625rem] font-bold leading-4 shadow';

const sameBox = (a: TileProps['box'], b: TileProps['box']) =>
  a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;

const AssetTile = memo(
  function AssetTile({ asset, uses, isNew, isUpdated, footer, box, onPlace, onJump, onReload }: TileProps) {
    const { t } = useTranslation();
    const chip = usageChip(uses);
    const usedBy = chip ? chip.title : t('assets.filters.unused');
    return (
      <div
        style={box}
        className="absolute flex flex-col overflow-hidden rounded-md border border-bx-line bg-bx-deep"
        data-testid="asset-tile"
        data-rel-path={asset.relPath}
      >
        <div className="relative w-full shrink-0" style={{ aspectRatio: '4 / 3' }}>
          <button
            type="button"
            title={`${asset.relPath}\n${usedBy}`}
            onClick={() => onPlace(asset)}
            className="absolute inset-0 flex items-center justify-center overflow-hidden bg-bx-raised text-[0.6875rem] text-bx-fg-3 hover:ring-2 hover:ring-inset hover:ring-amber-400/70"
            data-testid="asset-place"
          >
            {asset.thumbDataUrl ? (
              <img
                src={asset.thumbDataUrl}
                alt=""
                draggable={false}
                decoding="async"
                className="h-full w-full object-cover"
              />
            ) : (
              <span>{t('assets.noThumbnail')}</span>
            )}
          </button>
          {(isNew || isUpdated) && (
            <div className="pointer-events-none absolute left-1 top-1 flex gap-0.5">
              {isNew && (
                <span className={`${badgeClass} bg-emerald-900 text-emerald-100`} data-testid="asset-new">
                  {t('assets.newBadge')}
                </span>
              )}
              {isUpdated && (
                <span className={`${badgeClass} bg-amber-900 text-amber-100`} data-testid="asset-updated">
                  {t('assets.updatedBadge')}
                </span>
              )}
            </div>
          )}
          {chip && (
            <button
              type="button"
              title={chip.title}
              onClick={() => onJump(uses)}
              className="absolute right-1 top-1 max-w-[70%] truncate rounded bg-sky-900 px-1 text-[0.625rem] font-semibold leading-4 text-sky-100 shadow hover:bg-sky-800"
              data-testid="asset-usage"
            >
              {chip.label}
            </button>
          )}
        </div>
        <div className="flex min-w-0 items-center gap-1 px-1.5" style={{ height: footer }}>
          <span className="min-w-0 flex-1 truncate text-[0.6875rem] text-bx-fg-2" title={asset.relPath}>
            {asset.name}
          </span>
          {isUpdated && (
            <button
              type="button"
              title={t('assets.reloadOne')}
              aria-label={t('assets.reloadOne')}
              onClick={() => onReload(asset)}
              className="shrink-0 rounded p-0.5 text-bx-fg-3 hover:bg-bx-raised hover:text-bx-fg-1"
              data-testid="asset-reload"
            >
              <RefreshCw size={12} />
            </button>
          )}
        </div>
      </div>
    );
  },
  (a, b) =>
    a.asset === b.asset &&
    a.uses === b.uses &&
    a.isNew === b.isNew &&
    a.isUpdated === b.isUpdated &&
    a.footer === b.footer &&
    sameBox(a.box, b.box) &&
    a.onPlace === b.onPlace &&
    a.onJump === b.onJump &&
    a.onReload === b.onReload,
);

export function AssetGrid({ assets, shown, uses, cols, updated, fresh, onPlace, onJump, onReload }: AssetGridProps) {
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [scrollTop, setScrollTop] = useState(0);
  const uiScale = usePreferencesStore((s) => s.uiScale);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setSize({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Sizes in rem, so the grid follows the interface scale like the rest of the panel.
  const rem = (16 * uiScale) / 100;
  const pad = 0.5 * rem;
  const gap = (cols >= 3 ? 0.25 : 0.5) * rem;
  const footer = 1.75 * rem;
  const layout = gridLayout(shown.length, { cols, width: Math.max(0, size.width - 2 * pad), gap, footer });
  const { first, end } = visibleTiles(layout, shown.length, scrollTop, size.height);

  const tiles = [];
  for (let k = first; k < end; k++) {
    const asset = assets[shown[k]];
    const { left, top } = tilePosition(layout, k, gap);
    tiles.push(
      <AssetTile
        key={asset.relPath}
        asset={asset}
        uses={uses[shown[k]]}
        isNew={fresh.has(asset.relPath)}
        isUpdated={updated.has(asset.relPath)}
        footer={footer}
        box={{ left, top, width: layout.tileWidth, height: layout.tileHeight }}
        onPlace={onPlace}
        onJump={onJump}
        onReload={onReload}
      />,
    );
  }

  return (
    <div
      ref={box}
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
      className="min-h-0 flex-1 overflow-y-auto"
      data-testid="asset-grid"
      data-tile-count={shown.length}
    >
      <div className="relative" style={{ height: layout.totalHeight + 2 * pad, margin: `0 ${pad}px` }}>
        <div className="relative" style={{ top: pad, height: layout.totalHeight }}>
          {tiles}
        </div>
      </div>
    </div>
  );
}
