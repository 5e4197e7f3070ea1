import { useEffect, useState, type ReactNode } from 'react';
import { usePreferencesStore } from '../settings/preferences';
import { shownPanelWidth, splitterWidth, type SplitterDrag, type SplitterSide } from './splitter';

export function useWindowWidth(): number {
  const [w, setW] = useState(() => window.innerWidth);
  useEffect(() => {
    const on = () => setW(window.innerWidth);
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return w;
}

/**
 * A resizable side panel and its splitter. While the splitter is dragged the whole page shows
 * the column-resize cursor and selects no text; releasing the button anywhere ends the drag.
 */
export function SidePanel({
  side,
  width,
  defaultWidth,
  onWidth,
  children,
  testId,
}: {
  side: SplitterSide;
  width: number;
  defaultWidth: number;
  onWidth: (px: number) => void;
  children: ReactNode;
  testId?: string;
}) {
  const uiScale = usePreferencesStore((s) => s.uiScale);
  const windowWidth = useWindowWidth();
  const [drag, setDrag] = useState<SplitterDrag | null>(null);

  useEffect(() => {
    if (!drag) return;
    const body = document.body.style;
    const saved = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = 'col-resize';
    body.userSelect = 'none';
    const move = (e: PointerEvent) => onWidth(splitterWidth(drag, e.clientX, usePreferencesStore.getState().uiScale));
    const up = () => setDrag(null);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
    return () => {
      body.cursor = saved.cursor;
      body.userSelect = saved.userSelect;
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
    };
  }, [drag, onWidth]);

  const splitter = (
    <div
      role="separator"
      aria-orientation="vertical"
      className={`w-[0.25rem] shrink-0 cursor-col-resize transition-colors ${drag ? 'bg-amber-400/70' : 'bg-bx-line hover:bg-amber-400/40'}`}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        setDrag({ side, startX: e.clientX, startWidth: width });
      }}
      onDoubleClick={() => onWidth(defaultWidth)}
      data-testid={`${side}-splitter`}
    />
  );
  const panel = (
    <aside
      className="flex min-h-0 shrink-0 flex-col overflow-hidden bg-bx-side"
      style={{ width: shownPanelWidth(width, uiScale, windowWidth) }}
      data-testid={testId}
    >
      {children}
    </aside>
  );
  return side === 'left' ? (
    <>
      {panel}
      {splitter}
    </>
  ) : (
    <>
      {splitter}
      {panel}
    </>
  );
}
