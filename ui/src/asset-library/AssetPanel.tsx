// The assets tab of the left side panel: binding a folder, the filtered thumbnail grid with
// its usage chips, and the language-variant folders. The operations live in
// assetOperations.ts; this view draws the stores and routes the clicks.
import { FolderOpen, FolderPlus, RefreshCw, Unlink } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useEffectEvent,
  useMemo,
  useRef,
  useState,
  type ChangeEvent,
  type RefObject,
} from 'react';
import { useTranslation } from 'react-i18next';
import { getCurrentWindow, isCoreAvailable, type DragDropEvent } from '../bridge';
import { useDocumentStore } from '../editor/store';
import { buildAssetUsageIndex, countImagedPanels, type AssetUse } from '../model/assetPaths';
import { useProjectStore, type VariantLocale } from '../project/projectStore';
import { usePreferencesStore } from '../settings/preferences';
import { appAssetDeps, dispatchToast } from './assetDeps';
import { AssetGrid } from './AssetGrid';
import {
  assignAssetToPanel,
  bindAssetFolder,
  bindDroppedPaths,
  bindVariantFolder,
  bindVariantFromInput,
  chooseAssetFolder,
  jumpToFirstUse,
  readBrowserAssetFolder,
  selectVariantLocale,
  unbindAssetFolder,
} from './assetOperations';
import { reloadAsset, reloadMarkedAssets } from './assetReloads';
import { useAssetStore, type AssetEntry, type AssetFilter } from './assetStore';
import {
  ALL_FOLDERS,
  assetListView,
  effectiveFolderChip,
  folderChips,
  showsUsageSummary,
  usageLookup,
} from './assetView';
import { browserImportSteps, isDropInside } from './browserFiles';
import { dropLandsOn } from '../kit';
import { FOLDER_INPUT_ACCEPT } from './browserImport';

const FILTER_TABS: { filter: AssetFilter; label: string }[] = [
  { filter: 'all', label: 'assets.filters.all' },
  { filter: 'unused', label: 'assets.filters.unused' },
  { filter: 'used', label: 'assets.filters.used' },
  { filter: 'updated', label: 'assets.filters.updated' },
];

const VARIANTS: { locale: VariantLocale; label: string }[] = [
  { locale: 'ja', label: 'assets.variantShort.ja' },
  { locale: 'zh-TW', label: 'assets.variantShort.zhTW' },
  { locale: 'en', label: 'assets.variantShort.en' },
];

const GRID_COLUMNS = [1, 2, 3, 4];

const pressedClass = (on: boolean) =>
  on ? 'bg-amber-500/20 text-amber-200 ring-1 ring-amber-400/50' : 'text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1';

/** A hidden input that chooses a whole folder of files. */
function FolderInput({
  inputRef,
  onChange,
  testId,
}: {
  inputRef: RefObject<HTMLInputElement | null>;
  onChange: (e: ChangeEvent<HTMLInputElement>) => void;
  testId: string;
}) {
  const attach = useCallback(
    (el: HTMLInputElement | null) => {
      inputRef.current = el;
      // Not in React's attribute list; set on the element itself.
      el?.setAttribute('webkitdirectory', '');
    },
    [inputRef],
  );
  return (
    <input
      ref={attach}
      type="file"
      multiple
      accept={FOLDER_INPUT_ACCEPT}
      className="hidden"
      tabIndex={-1}
      aria-hidden="true"
      onChange={onChange}
      data-testid={testId}
    />
  );
}

/** Opens a hidden input afresh, so choosing the same folder again still reports a change. */
function openInput(el: HTMLInputElement | null) {
  if (!el) return;
  el.value = '';
  el.click();
}

/** While the panel is shown, folders and images dropped onto it from the desktop bind their folder. */
function useFolderDrop(panel: RefObject<HTMLElement | null>, onPaths: (paths: string[]) => void) {
  const [hover, setHover] = useState(false);
  const onEvent = useEffectEvent((d: DragDropEvent) => {
    const box = panel.current?.getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    const inside = !!box && isDropInside(d.position, ratio, box) && dropLandsOn(panel.current, d.position, ratio);
    if (d.type === 'enter' || d.type === 'over') {
      setHover(inside);
      return;
    }
    setHover(false);
    if (d.type === 'drop' && inside && d.paths.length > 0) onPaths(d.paths);
  });
  useEffect(() => {
    if (!isCoreAvailable()) return;
    let unlisten: (() => void) | null = null;
    let gone = false;
    getCurrentWindow()
      .onDragDropEvent((e) => {
        if (!gone) onEvent(e.payload);
      })
      .then((off) => (gone ? off() : (unlisten = off)))
      .catch(() => undefined);
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);
  return hover;
}

export function AssetPanel() {
  const { t } = useTranslation();
  const assetRootDir = useAssetStore((s) => s.assetRootDir);
  const assets = useAssetStore((s) => s.assets);
  const assetFilter = useAssetStore((s) => s.assetFilter);
  const assetSearch = useAssetStore((s) => s.assetSearch);
  const updatedAssetPaths = useAssetStore((s) => s.updatedAssetPaths);
  const newAssetPaths = useAssetStore((s) => s.newAssetPaths);
  const variantRoots = useProjectStore((s) => s.variantRoots);
  const activeVariantLocale = useProjectStore((s) => s.activeVariantLocale);
  const syncMode = usePreferencesStore((s) => s.syncMode);
  const gridCols = usePreferencesStore((s) => s.assetGridCols);
  const pages = useDocumentStore((s) => s.pages);

  const [chosenChip, setChosenChip] = useState(ALL_FOLDERS);
  // Counted, so a bind that ends while another still runs leaves the buttons disabled.
  const [running, setRunning] = useState(0);
  const busy = running > 0;
  const setBusy = useCallback((on: boolean) => setRunning((n) => Math.max(0, n + (on ? 1 : -1))), []);
  const panelRef = useRef<HTMLDivElement>(null);
  const assetInput = useRef<HTMLInputElement>(null);
  const variantInput = useRef<HTMLInputElement>(null);
  const pendingVariant = useRef<VariantLocale>('ja');

  const deps = useMemo(() => appAssetDeps(dispatchToast, (key, values) => t(key, values)), [t]);

  // Derived in steps, each kept while its inputs stay, so typing a search reruns only the filter.
  const lookup = useMemo(() => usageLookup(buildAssetUsageIndex(pages)), [pages]);
  const uses = useMemo(() => assets.map((a) => lookup(a)), [assets, lookup]);
  const lowerPaths = useMemo(() => assets.map((a) => a.relPath.toLowerCase()), [assets]);
  const folders = useMemo(() => folderChips(assets), [assets]);
  const updated = useMemo(() => new Set(updatedAssetPaths), [updatedAssetPaths]);
  const fresh = useMemo(() => new Set(newAssetPaths), [newAssetPaths]);
  const folderChip = effectiveFolderChip(chosenChip, folders);
  const { counts, shown } = useMemo(
    () =>
      assetListView({
        assets,
        uses,
        lowerPaths,
        folderChip,
        search: assetSearch,
        filter: assetFilter,
        updatedPaths: updated,
      }),
    [assets, uses, lowerPaths, folderChip, assetSearch, assetFilter, updated],
  );
  const imagedPanels = useMemo(() => countImagedPanels(pages), [pages]);
  const usedAssets = useMemo(() => uses.reduce((n, u) => (u.length > 0 ? n + 1 : n), 0), [uses]);

  const afterBind = (bound: boolean) => {
    if (bound) setChosenChip(ALL_FOLDERS);
  };
  const chooseFolder = () => {
    void chooseAssetFolder(deps, () => openInput(assetInput.current), setBusy).then(afterBind);
  };
  const rescan = () => {
    if (assetRootDir) void bindAssetFolder(deps, assetRootDir, setBusy).then(afterBind, () => undefined);
  };
  const unbind = () => {
    setBusy(true);
    void unbindAssetFolder(deps).finally(() => {
      setBusy(false);
      setChosenChip(ALL_FOLDERS);
    });
  };
  const dropHover = useFolderDrop(panelRef, (paths) => void bindDroppedPaths(deps, paths, setBusy).then(afterBind));

  const onAssetInput = (e: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(e.currentTarget.files ?? []);
    void readBrowserAssetFolder(deps, files, browserImportSteps);
  };
  const onVariantInput = (e: ChangeEvent<HTMLInputElement>) => {
    bindVariantFromInput(deps, pendingVariant.current, Array.from(e.currentTarget.files ?? []));
  };
  const bindVariant = (locale: VariantLocale) =>
    void bindVariantFolder(deps, locale, (l) => {
      pendingVariant.current = l;
      openInput(variantInput.current);
    });

  const onPlace = useCallback((asset: AssetEntry) => void assignAssetToPanel(deps, asset), [deps]);
  const onJump = useCallback((list: readonly AssetUse[]) => jumpToFirstUse(deps, list), [deps]);
  const onReload = useCallback((asset: AssetEntry) => void reloadAsset(deps, asset), [deps]);

  const store = useAssetStore.getState();
  const iconButton =
    'flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1 disabled:cursor-default disabled:opacity-40';

  return (
    <div ref={panelRef} className="relative flex min-h-0 flex-1 flex-col gap-2 pt-2" data-testid="asset-panel">
      <div className="flex items-center gap-1 px-2">
        <button
          type="button"
          disabled={busy}
          onClick={chooseFolder}
          className="flex h-7 min-w-0 flex-1 items-center justify-center gap-1.5 rounded-md bg-amber-500 px-2 text-[0.75rem] font-medium text-black hover:bg-amber-400 disabled:cursor-default disabled:opacity-50"
          data-testid="asset-bind"
        >
          <FolderOpen size={14} className="shrink-0" />
          <span className="truncate">{t(assetRootDir ? 'assets.changeFolder' : 'assets.openFolder')}</span>
        </button>
        {assetRootDir && (
          <>
            <button
              type="button"
              title={t('assets.rescanFolder')}
              aria-label={t('assets.rescanFolder')}
              disabled={busy}
              onClick={rescan}
              className={iconButton}
              data-testid="asset-rescan"
            >
              <RefreshCw size={14} className={busy ? 'animate-spin' : ''} />
            </button>
            <button
              type="button"
              title={t('assets.unbindFolder')}
              aria-label={t('assets.unbindFolder')}
              disabled={busy}
              onClick={unbind}
              className={iconButton}
              data-testid="asset-unbind"
            >
              <Unlink size={14} />
            </button>
          </>
        )}
        {updatedAssetPaths.length > 0 && (
          <button
            type="button"
            title={t('toolbar.reloadAll')}
            onClick={() => void reloadMarkedAssets(deps)}
            className="flex h-7 shrink-0 items-center gap-1 rounded-md bg-amber-500/15 px-2 text-[0.75rem] font-semibold text-amber-200 hover:bg-amber-500/25"
            data-testid="asset-reload-marked"
          >
            <RefreshCw size={12} />
            {updatedAssetPaths.length}
          </button>
        )}
      </div>

      {assetRootDir && (
        <div className="flex items-center gap-2 px-2 text-[0.6875rem]">
          <span
            className="min-w-0 flex-1 truncate font-mono text-bx-fg-3"
            title={assetRootDir}
            data-testid="asset-root"
          >
            {assetRootDir}
          </span>
          <span className="shrink-0 rounded bg-bx-raised px-1.5 py-px font-medium text-bx-fg-2">
            {t(syncMode === 'auto' ? 'assets.syncAutoBadge' : 'assets.syncNotifyBadge')}
          </span>
        </div>
      )}

      {/* The column buttons go below the field when the panel is too narrow for its placeholder. */}
      <div className="flex flex-wrap items-center justify-end gap-1 px-2">
        <input
          type="search"
          value={assetSearch}
          onChange={(e) => store.setAssetSearch(e.target.value)}
          placeholder={t('assets.searchPlaceholder')}
          aria-label={t('assets.searchPlaceholder')}
          className="h-7 min-w-0 flex-1 basis-60 rounded-md border border-bx-line-soft bg-bx-deep px-2 text-[0.75rem] text-bx-fg-1 placeholder:text-bx-fg-4 focus:border-amber-400/70 focus:outline-none"
          data-testid="asset-search"
        />
        <div className="flex shrink-0 items-center gap-0.5" role="group" aria-label={t('assets.gridColsLabel')}>
          {GRID_COLUMNS.map((n) => (
            <button
              key={n}
              type="button"
              title={t('assets.gridColsLabel')}
              aria-pressed={gridCols === n}
              onClick={() => usePreferencesStore.getState().setAssetGridCols(n)}
              className={`h-6 w-5 rounded text-[0.6875rem] font-medium ${pressedClass(gridCols === n)}`}
              data-testid={`asset-cols-${n}`}
            >
              {n}
            </button>
          ))}
        </div>
      </div>

      {/* Each tab as wide as its text and count, so that a longer word is not cut for a shorter one. */}
      <div className="flex gap-0.5 px-2" role="group">
        {FILTER_TABS.map(({ filter, label }) => (
          <button
            key={filter}
            type="button"
            title={`${t(label)} (${counts[filter]})`}
            aria-pressed={assetFilter === filter}
            onClick={() => store.setAssetFilter(filter)}
            className={`flex min-w-0 flex-auto items-center justify-center gap-1 rounded-md px-1 py-1 text-[0.6875rem] ${pressedClass(assetFilter === filter)}`}
            data-testid={`asset-filter-${filter}`}
          >
            <span className="truncate">{t(label)}</span>
            <span className="shrink-0 font-mono" data-testid="asset-filter-count">
              {counts[filter]}
            </span>
          </button>
        ))}
      </div>

      {showsUsageSummary(assets.length, imagedPanels, usedAssets) && (
        <p className="px-2 text-[0.6875rem] text-bx-fg-3" data-testid="asset-usage-summary">
          {t('assets.usageSummary', { panels: imagedPanels, assets: usedAssets })}
        </p>
      )}

      {folders.length > 0 && (
        <div className="bx-scroll-x-clean flex shrink-0 gap-1 px-2" role="group" data-testid="asset-folders">
          {[ALL_FOLDERS, ...folders].map((folder) => (
            <button
              key={folder}
              type="button"
              title={folder === ALL_FOLDERS ? t('assets.allFolders') : folder}
              aria-pressed={folderChip === folder}
              onClick={() => setChosenChip(folder)}
              className={`max-w-[8rem] shrink-0 truncate rounded-full border border-bx-line-soft px-2 py-0.5 text-[0.6875rem] ${pressedClass(folderChip === folder)}`}
              data-testid="asset-folder-chip"
            >
              {folder === ALL_FOLDERS ? t('assets.allFolders') : folder}
            </button>
          ))}
        </div>
      )}

      {shown.length > 0 ? (
        <AssetGrid
          assets={assets}
          shown={shown}
          uses={uses}
          cols={gridCols}
          updated={updated}
          fresh={fresh}
          onPlace={onPlace}
          onJump={onJump}
          onReload={onReload}
        />
      ) : (
        <div
          className="flex min-h-0 flex-1 flex-col items-center justify-center gap-1 px-4 text-center"
          data-testid="asset-empty"
        >
          <p className="text-[0.8125rem] font-medium text-bx-fg-2">
            {t(assets.length === 0 ? 'assets.emptyTitle' : 'assets.emptyMatch')}
          </p>
          <p className="text-[0.6875rem] text-bx-fg-3">{t('assets.emptyHint')}</p>
        </div>
      )}

      <section className="shrink-0 border-t border-bx-line px-2 py-2" data-testid="asset-variants">
        <h3 className="mb-1.5 text-[0.6875rem] font-semibold text-bx-fg-3">{t('assets.variantsTitle')}</h3>
        <div className="grid grid-cols-3 gap-1">
          {VARIANTS.map(({ locale, label }) => {
            const root = variantRoots[locale];
            return (
              <div key={locale} className="flex items-center gap-0.5">
                <button
                  type="button"
                  aria-pressed={activeVariantLocale === locale}
                  onClick={() => void selectVariantLocale(deps, locale)}
                  className={`h-6 min-w-0 flex-1 rounded-md text-[0.6875rem] font-semibold ${pressedClass(activeVariantLocale === locale)}`}
                  data-testid={`asset-variant-${locale}`}
                >
                  {t(label)}
                </button>
                <button
                  type="button"
                  title={root ?? t('assets.bindVariant')}
                  aria-label={root ?? t('assets.bindVariant')}
                  aria-pressed={!!root}
                  onClick={() => bindVariant(locale)}
                  className={`flex h-6 w-6 shrink-0 items-center justify-center rounded-md ${pressedClass(!!root)}`}
                  data-testid={`asset-variant-bind-${locale}`}
                >
                  <FolderPlus size={12} />
                </button>
              </div>
            );
          })}
        </div>
      </section>

      {dropHover && (
        <div
          className="pointer-events-none absolute inset-0 z-10 flex flex-col items-center justify-center gap-2 border-2 border-dashed border-amber-400/70 bg-bx-side/90 text-[0.8125rem] font-medium text-amber-200"
          data-testid="asset-drop-overlay"
        >
          <FolderOpen size={28} />
          <span>{t('assets.dropFolderOverlay')}</span>
        </div>
      )}

      <FolderInput inputRef={assetInput} onChange={onAssetInput} testId="asset-folder-input" />
      <FolderInput inputRef={variantInput} onChange={onVariantInput} testId="asset-variant-input" />
    </div>
  );
}
