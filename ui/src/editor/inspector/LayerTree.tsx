// The layers tree and its right-click menu. Rows and menu entries come from layerTree.ts
// and layerMenu.ts; this view draws them and routes clicks to the store.
import {
  memo,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { useTranslation } from 'react-i18next';
import {
  AlertTriangle,
  ArrowDownToLine,
  ArrowUpToLine,
  ChevronDown,
  ChevronRight,
  Clipboard,
  Copy,
  Eye,
  EyeOff,
  FlipHorizontal2,
  FlipVertical2,
  Folder,
  Group as GroupIcon,
  Image as ImageIcon,
  ImagePlus,
  Layers,
  Lock,
  LockOpen,
  Maximize,
  NotebookPen,
  Pencil,
  RefreshCw,
  RotateCcw,
  RotateCw,
  Sparkles,
  Trash2,
  Ungroup,
} from 'lucide-react';
import { ContextMenu, type ContextMenuItem } from '../../kit';
import type { Page } from '../../model/records';
import { formatShortcutLabel } from '../../settings/shortcuts';
import { usePreferencesStore } from '../../settings/preferences';
import { useDocumentStore } from '../store';
import { layerMenuEntries, rightClickSelection, runStoreCommand, type LayerMenuTarget } from './layerMenu';
import {
  hiddenPanelCount,
  layerRows,
  lockTipKey,
  rowIndent,
  sameRow,
  visibilityTipKey,
  type LayerRow,
} from './layerTree';

const menuIcons: Record<string, ReactNode> = {
  'import-image': <ImagePlus size={14} />,
  'sample-image': <Sparkles size={14} />,
  'auto-cover': <Maximize size={14} />,
  'rotate-img-cw': <RotateCw size={14} />,
  'rotate-img-ccw': <RotateCcw size={14} />,
  'flip-img-h': <FlipHorizontal2 size={14} />,
  'flip-img-v': <FlipVertical2 size={14} />,
  'reset-img': <RefreshCw size={14} />,
  'clear-img': <Trash2 size={14} />,
  'edit-vertices': <Pencil size={14} />,
  duplicate: <Copy size={14} />,
  copy: <Clipboard size={14} />,
  'rotate-cw': <RotateCw size={14} />,
  'rotate-ccw': <RotateCcw size={14} />,
  'bring-front': <ArrowUpToLine size={14} />,
  'send-back': <ArrowDownToLine size={14} />,
  group: <GroupIcon size={14} />,
  ungroup: <Ungroup size={14} />,
  delete: <Trash2 size={14} />,
};

interface OpenMenu extends LayerMenuTarget {
  x: number;
  y: number;
}

const additive = (e: MouseEvent) => e.ctrlKey || e.metaKey || e.shiftKey;

// The picker opener only reaches refs; the tree redraws for its page and the selection.
export const LayerTree = memo(LayerTreeView, (a, b) => a.page === b.page);

function LayerTreeView({ page, onPickImage }: { page: Page; onPickImage: (panelId: string) => void }) {
  const { t } = useTranslation();
  const selectedIds = useDocumentStore((s) => s.selectedIds);
  const dpi = usePreferencesStore((s) => s.dpiWarningThreshold);
  const shortcuts = usePreferencesStore((s) => s.shortcuts);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const rows = useMemo(() => layerRows(page, selectedIds, collapsed, dpi), [page, selectedIds, collapsed, dpi]);
  const hidden = useMemo(() => hiddenPanelCount(page), [page]);

  const toggleCollapsed = (id: string) => {
    const next = new Set(collapsed);
    if (!next.delete(id)) next.add(id);
    setCollapsed(next);
  };

  const openMenu = (e: MouseEvent, target: LayerMenuTarget) => {
    e.preventDefault();
    e.stopPropagation();
    const s = useDocumentStore.getState();
    const select = rightClickSelection(page, s.selectedIds, target);
    if (select && 'action' in select) runStoreCommand(s, select);
    setMenu({ ...target, x: e.clientX, y: e.clientY });
  };

  const menuItems = (): ContextMenuItem[] => {
    if (!menu) return [];
    const s = useDocumentStore.getState();
    return layerMenuEntries(page, s.selectedIds, menu).map((entry) => {
      if (entry.type === 'separator') return entry;
      const shortcut = entry.shortcut
        ? formatShortcutLabel('binding' in entry.shortcut ? shortcuts[entry.shortcut.binding] : entry.shortcut.fixed)
        : undefined;
      let icon = menuIcons[entry.id];
      if (entry.id === 'toggle-vis')
        icon = entry.label === 'contextMenu.hide' ? <EyeOff size={14} /> : <Eye size={14} />;
      if (entry.id === 'toggle-lock')
        icon = entry.label === 'lock.unlockItem' ? <LockOpen size={14} /> : <Lock size={14} />;
      const command = entry.command;
      return {
        type: 'item',
        id: entry.id,
        label: t(entry.label),
        icon,
        shortcut,
        disabled: entry.disabled,
        danger: entry.danger,
        onSelect: () => {
          if ('picker' in command) onPickImage(command.panelId);
          else runStoreCommand(useDocumentStore.getState(), command);
        },
      };
    });
  };

  // Rows get one stable handle; it always reaches this render's page and collapsed set.
  const actions = useRef<RowActions>({ toggleCollapsed, openMenu });
  useLayoutEffect(() => {
    actions.current = { toggleCollapsed, openMenu };
  });

  return (
    <div className="flex max-h-[40%] min-h-0 shrink-0 flex-col border-b border-bx-line" data-testid="layer-tree">
      <div className="flex items-center gap-1.5 px-3 py-1.5 text-[0.75rem] font-medium text-bx-fg-2">
        <Layers size={13} />
        <span className="flex-1">{t('panels.layersTitle')}</span>
        {hidden > 0 && (
          <span className="rounded bg-red-500/15 px-1.5 text-[0.625rem] text-rose-300" data-testid="layer-hidden-count">
            {t('panels.hiddenCount', { count: hidden })}
          </span>
        )}
      </div>
      <div className="min-h-0 overflow-y-auto pb-1" role="tree">
        {page.panels.length === 0 && page.groups.length === 0 ? (
          <div className="px-3 py-2 text-[0.75rem] text-bx-fg-4">{t('panels.emptyLayers')}</div>
        ) : (
          // Rows hold no state, so keyed by place another page's rows reuse these elements.
          rows.map((row, i) => (
            <LayerRowItem key={`${row.kind}-${i}`} row={row} pageLocked={!!page.locked} t={t} actions={actions} />
          ))
        )}
      </div>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems()} onClose={() => setMenu(null)} />}
    </div>
  );
}

interface RowActions {
  toggleCollapsed: (id: string) => void;
  openMenu: (e: MouseEvent, target: LayerMenuTarget) => void;
}

interface RowProps {
  row: LayerRow;
  pageLocked: boolean;
  t: ReturnType<typeof useTranslation>['t'];
  actions: RefObject<RowActions>;
}

// A selection change redraws only the rows whose selected state changed.
const LayerRowItem = memo(
  LayerRowView,
  (a, b) => a.pageLocked === b.pageLocked && a.t === b.t && a.actions === b.actions && sameRow(a.row, b.row),
);

const nameClass = (row: LayerRow) =>
  row.ownHidden ? 'line-through text-bx-fg-4' : row.hiddenByParent ? 'text-bx-fg-4' : 'text-bx-fg-2';

function RowButtons({ row, pageLocked, t }: Omit<RowProps, 'actions'>) {
  return (
    <>
      <button
        type="button"
        disabled={pageLocked}
        title={t(lockTipKey(row))}
        aria-label={t(lockTipKey(row))}
        onClick={(e) => {
          e.stopPropagation();
          const doc = useDocumentStore.getState();
          if (row.kind === 'group') doc.toggleGroupLock(row.id);
          else doc.togglePanelLock(row.id);
        }}
        className={`rounded p-0.5 disabled:opacity-40 ${row.ownLocked ? 'text-amber-300' : row.lockedByParent ? 'text-amber-300/50' : 'text-bx-fg-4'}`}
        data-testid={`layer-lock-${row.id}`}
      >
        {row.ownLocked || row.lockedByParent ? <Lock size={12} /> : <LockOpen size={12} />}
      </button>
      <button
        type="button"
        title={t(visibilityTipKey(row))}
        aria-label={t(visibilityTipKey(row))}
        onClick={(e) => {
          e.stopPropagation();
          const doc = useDocumentStore.getState();
          if (row.kind === 'group') doc.toggleGroupVisibility(row.id);
          else doc.togglePanelVisibility(row.id);
        }}
        className={`rounded p-0.5 ${row.shown ? 'text-bx-fg-3' : row.ownHidden ? 'text-rose-300' : 'text-bx-fg-4'}`}
        data-testid={`layer-vis-${row.id}`}
      >
        {row.shown ? <Eye size={12} /> : <EyeOff size={12} />}
      </button>
    </>
  );
}

function LayerRowView({ row, pageLocked, t, actions }: RowProps) {
  if (row.kind === 'group')
    return (
      <div
        role="treeitem"
        aria-expanded={!row.collapsed}
        aria-selected={row.highlighted}
        onContextMenu={(e) => actions.current.openMenu(e, { kind: 'group', id: row.id })}
        className={`flex items-center gap-1 py-0.5 pr-2 text-[0.75rem] ${row.highlighted ? 'bg-sky-500/15' : 'hover:bg-bx-raised'}`}
        style={{ paddingLeft: rowIndent(row) }}
        data-testid={`layer-row-${row.id}`}
      >
        <button
          type="button"
          aria-label={t(row.collapsed ? 'panels.expand' : 'panels.collapse')}
          onClick={() => actions.current.toggleCollapsed(row.id)}
          className="rounded p-0.5 text-bx-fg-3"
          data-testid={`layer-chevron-${row.id}`}
        >
          {row.collapsed ? <ChevronRight size={12} /> : <ChevronDown size={12} />}
        </button>
        <button
          type="button"
          onClick={(e) => useDocumentStore.getState().selectGroup(row.id, additive(e))}
          className="flex min-w-0 flex-1 items-center gap-1 text-left"
          data-testid={`layer-name-${row.id}`}
        >
          <Folder size={12} className={row.shown ? 'text-sky-400' : 'text-bx-fg-4'} />
          <span className={`truncate ${nameClass(row)}`}>{row.group.name}</span>
          <span className="text-bx-fg-4">({row.group.childIds.length})</span>
        </button>
        <RowButtons row={row} pageLocked={pageLocked} t={t} />
      </div>
    );
  return (
    <div
      role="treeitem"
      aria-selected={row.selected}
      onContextMenu={(e) => actions.current.openMenu(e, { kind: 'panel', id: row.id })}
      className={`flex items-center gap-1 py-0.5 pr-2 text-[0.75rem] ${row.selected ? 'bg-amber-500/15' : 'hover:bg-bx-raised'}`}
      style={{ paddingLeft: rowIndent(row) }}
      data-testid={`layer-row-${row.id}`}
    >
      <button
        type="button"
        onClick={(e) => useDocumentStore.getState().selectExact(row.id, additive(e))}
        className="flex min-w-0 flex-1 items-center gap-1 text-left"
        data-testid={`layer-name-${row.id}`}
      >
        <span
          className="h-2.5 w-2.5 shrink-0 rounded-sm border"
          style={{
            background: row.panel.fillColor,
            borderColor: row.panel.strokeColor,
            opacity: row.shown ? 1 : 0.4,
          }}
        />
        <span className={`truncate ${nameClass(row)}`}>{row.panel.name}</span>
        {row.hasImage && <ImageIcon size={11} className="shrink-0 text-cyan-400" />}
        {row.hasMemo && <NotebookPen size={11} className="shrink-0 text-amber-400" />}
        {row.warning && (
          <AlertTriangle
            size={11}
            className={`shrink-0 ${row.warning === 'gap' ? 'text-orange-400' : 'text-rose-300'}`}
            data-testid={`layer-warning-${row.id}`}
            data-warning={row.warning}
          />
        )}
      </button>
      <RowButtons row={row} pageLocked={pageLocked} t={t} />
    </div>
  );
}
