// Image files into panels: the canvas's hidden file input, files dropped onto the stage, and the
// canvas notice that names a refused file.
import { useEffect, useEffectEvent, useRef, useState, type DragEvent, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { getCurrentWindow, invoke, isCoreAvailable, type DragDropEvent } from '../../bridge';
import type { Panel } from '../../model/records';
import { useDocumentStore } from '../store';
import { dropLandsOn } from '../../kit';
import {
  baseName,
  dropTargetPanel,
  IMAGE_INPUT_ACCEPT,
  loadImageIntoPanel,
  measureImage,
  pickerTargetPanel,
  readFileAsDataUrl,
} from './imageImport';
import { stageToPage, type ViewGeometry } from './viewGeometry';

export const CANVAS_NOTICE_MS = 3200;

/** One line of text for 3.2 s; a different text restarts the time, the same text changes nothing. */
export function useCanvasNotice(): [string | null, (text: string) => void] {
  const [text, setText] = useState<string | null>(null);
  const shown = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const show = (next: string) => {
    if (next === shown.current) return;
    shown.current = next;
    setText(next);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      shown.current = null;
      timer.current = null;
      setText(null);
    }, CANVAS_NOTICE_MS);
  };
  return [text, show];
}

export function CanvasNotice({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <div
      className="pointer-events-none absolute left-1/2 top-3 z-30 max-w-[90%] -translate-x-1/2 truncate rounded-md border border-rose-500/40 bg-rose-950/90 px-3 py-1.5 text-[12px] text-rose-200 shadow-lg"
      role="status"
      data-testid="canvas-notice"
    >
      {text}
    </div>
  );
}

interface ImportContext {
  view: ViewGeometry;
  visiblePanels: readonly Panel[];
}

/** A file dropped from the desktop: its path when the core delivers it, its bytes in a browser. */
type Dropped = { name: string; type?: string; read: () => Promise<unknown> };

function readDroppedPath(path: string): Promise<unknown> {
  return invoke<{ dataUrl?: unknown } | null>('read_asset_full', { absPath: path }).then((r) => r?.dataUrl);
}

export function useCanvasImageImport(stageBox: RefObject<HTMLDivElement | null>, context: () => ImportContext) {
  const { t } = useTranslation();
  const [notice, showNotice] = useCanvasNotice();
  const input = useRef<HTMLInputElement>(null);
  const pickerTarget = useRef<string | null>(null);

  const load = (file: Dropped, panelId: string) =>
    loadImageIntoPanel(file, panelId, {
      read: file.read,
      measure: measureImage,
      place: (id, picture) => useDocumentStore.getState().setPanelImage(id, picture),
      refuse: (name) => showNotice(t('image.unsupportedFormatToast', { name })),
    });

  const pickImageForPanel = (panelId: string) => {
    pickerTarget.current = panelId;
    const el = input.current;
    if (!el) return;
    // Emptied so that choosing the same file again still reports a change.
    el.value = '';
    el.click();
  };

  const onPicked = () => {
    const file = input.current?.files?.[0];
    if (!file) return;
    const target = pickerTargetPanel(
      pickerTarget.current,
      context().visiblePanels,
      useDocumentStore.getState().selectedIds,
    );
    if (target) void load({ name: file.name, type: file.type, read: () => readFileAsDataUrl(file) }, target);
  };

  /** The panel under a client point of the stage, or the fallback panel of a drop. */
  const targetAt = (clientX: number, clientY: number) => {
    const { view, visiblePanels } = context();
    const r = stageBox.current?.getBoundingClientRect();
    const n = stageToPage(view, clientX - (r?.left ?? 0), clientY - (r?.top ?? 0));
    return dropTargetPanel(visiblePanels, useDocumentStore.getState().selectedIds, n.x, n.y, view.aspect);
  };

  const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');
  const onDragOver = (e: DragEvent<HTMLDivElement>) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  };
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    // Inside the app the core hands over the dropped paths itself (below); taking the page's
    // copy of the same drop as well would load the file twice.
    if (isCoreAvailable()) return;
    const file = e.dataTransfer.files[0];
    if (!file) return;
    const target = targetAt(e.clientX, e.clientY);
    if (target) void load({ name: file.name, type: file.type, read: () => readFileAsDataUrl(file) }, target);
  };

  const onNativeDrop = useEffectEvent((d: DragDropEvent) => {
    if (d.type !== 'drop' || d.paths.length === 0) return;
    const r = stageBox.current?.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const x = d.position.x / ratio;
    const y = d.position.y / ratio;
    // Drops elsewhere in the window belong to whatever lies there.
    if (!r || x < r.left || x >= r.right || y < r.top || y >= r.bottom) return;
    if (!dropLandsOn(stageBox.current, d.position, ratio)) return;
    const path = d.paths[0];
    const target = targetAt(x, y);
    if (target) void load({ name: baseName(path), read: () => readDroppedPath(path) }, target);
  });
  useEffect(() => {
    if (!isCoreAvailable()) return;
    let unlisten: (() => void) | null = null;
    let gone = false;
    getCurrentWindow()
      .onDragDropEvent((e) => onNativeDrop(e.payload))
      .then((off) => (gone ? off() : (unlisten = off)))
      .catch(() => undefined);
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  const fileInput = (
    <input
      ref={input}
      type="file"
      accept={IMAGE_INPUT_ACCEPT}
      className="hidden"
      tabIndex={-1}
      aria-hidden="true"
      onChange={onPicked}
      data-testid="canvas-image-input"
    />
  );

  return { pickImageForPanel, fileInput, dropHandlers: { onDragOver, onDrop }, notice };
}
