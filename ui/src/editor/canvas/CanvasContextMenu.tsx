// The canvas's right-click menu: opened by the stage, built from the selection as it is at each
// render, and running the one call of the chosen entry.
import { useState, type ReactNode } from 'react';
import type Konva from 'konva';
import type { KonvaEventObject } from 'konva/lib/Node';
import {
  BringToFront,
  ClipboardPaste,
  Copy,
  CopyPlus,
  EyeOff,
  FlipHorizontal2,
  FlipVertical2,
  Grid3x3,
  Group,
  ImageOff,
  ImagePlus,
  Lock,
  LockOpen,
  Maximize,
  Maximize2,
  RefreshCcw,
  RotateCcw,
  RotateCw,
  Ruler,
  SendToBack,
  Sparkles,
  Spline,
  SquareDashedMousePointer,
  Trash2,
  Ungroup,
} from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { ContextMenu, type ContextMenuItem } from '../../kit';
import type { Page } from '../../model/records';
import { usePreferencesStore } from '../../settings/preferences';
import { useDocumentStore } from '../store';
import {
  buildCanvasMenu,
  menuTargetOf,
  type CanvasMenuCall,
  type CanvasMenuIcon,
  type CanvasMenuState,
} from './contextMenuModel';
import type { PressTarget } from './gestures';

const ICON = 'h-3.5 w-3.5';
const ICONS: Record<CanvasMenuIcon, ReactNode> = {
  import: <ImagePlus className={ICON} />,
  sample: <Sparkles className={ICON} />,
  autoCover: <Maximize className={ICON} />,
  rotateCw: <RotateCw className={ICON} />,
  rotateCcw: <RotateCcw className={ICON} />,
  flipH: <FlipHorizontal2 className={ICON} />,
  flipV: <FlipVertical2 className={ICON} />,
  resetImage: <RefreshCcw className={ICON} />,
  clearImage: <ImageOff className={ICON} />,
  vertices: <Spline className={ICON} />,
  duplicate: <CopyPlus className={ICON} />,
  copy: <Copy className={ICON} />,
  paste: <ClipboardPaste className={ICON} />,
  front: <BringToFront className={ICON} />,
  back: <SendToBack className={ICON} />,
  group: <Group className={ICON} />,
  ungroup: <Ungroup className={ICON} />,
  hide: <EyeOff className={ICON} />,
  lock: <Lock className={ICON} />,
  unlock: <LockOpen className={ICON} />,
  delete: <Trash2 className={ICON} />,
  selectAll: <SquareDashedMousePointer className={ICON} />,
  fitPage: <Maximize2 className={ICON} />,
  guides: <Grid3x3 className={ICON} />,
  rulers: <Ruler className={ICON} />,
};

/** What a right click landed on, read the same way as a press: handle, panel group, or empty. */
function clickTargetOf(node: Konva.Node | null): { pressed: PressTarget; panelId: string | null } {
  for (let n: Konva.Node | null = node; n; n = n.getParent()) {
    if (n.hasName('handle')) return { pressed: 'handle', panelId: null };
    if (n.hasName('panel')) return { pressed: 'panel', panelId: n.id() };
  }
  return { pressed: 'empty', panelId: null };
}

function runMenuCall(call: CanvasMenuCall, pickImage: (panelId: string) => void) {
  if (call.kind === 'pickImage') pickImage(call.panelId);
  else if (call.kind === 'prefs') usePreferencesStore.getState()[call.name]();
  else {
    const action = useDocumentStore.getState()[call.name] as (...args: unknown[]) => unknown;
    action(...call.args);
  }
}

/** The menu state and the stage's right-click handler. */
export function useCanvasContextMenu() {
  const [menu, setMenu] = useState<CanvasMenuState | null>(null);
  const onStageContextMenu = (e: KonvaEventObject<MouseEvent>) => {
    e.evt.preventDefault();
    const doc = useDocumentStore.getState();
    const { pressed, panelId } = clickTargetOf(e.target);
    const at = menuTargetOf(pressed, panelId, doc.editingPanelId);
    if (!at) return setMenu(null);
    if (at.panelId && !doc.selectedIds.includes(at.panelId)) doc.selectSingle(at.panelId);
    setMenu({ x: e.evt.clientX, y: e.evt.clientY, ...at });
  };
  return { menu, onStageContextMenu, closeMenu: () => setMenu(null) };
}

export function CanvasContextMenu({
  menu,
  page,
  onClose,
  onPickImage,
}: {
  menu: CanvasMenuState | null;
  page: Page;
  onClose: () => void;
  onPickImage: (panelId: string) => void;
}) {
  const { t } = useTranslation();
  const selectedIds = useDocumentStore((s) => s.selectedIds);
  const clipboard = useDocumentStore((s) => s.clipboard);
  const shortcuts = usePreferencesStore((s) => s.shortcuts);
  if (!menu) return null;
  const items: ContextMenuItem[] = buildCanvasMenu({
    target: menu.target,
    page,
    selectedIds,
    clipboard,
    shortcuts,
  }).map((e) =>
    e.type === 'separator'
      ? e
      : {
          type: 'item',
          id: e.id,
          label: t(e.labelKey),
          icon: e.icon ? ICONS[e.icon] : undefined,
          shortcut: e.shortcut,
          disabled: e.disabled,
          danger: e.danger,
          onSelect: () => runMenuCall(e.call, onPickImage),
        },
  );
  return <ContextMenu x={menu.x} y={menu.y} items={items} onClose={onClose} />;
}
