import { memo, useEffect, useEffectEvent, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Layer, Stage } from 'react-konva';
import { BookOpen, ChevronLeft, ChevronRight, Columns2, Square, X } from 'lucide-react';
import { useDocumentStore } from '../editor/store';
import type { Page, PageBackground } from '../model/records';
import { pageImageSources, preloadPageImages, type ImageLoader, type LoadedImageMap } from '../page-render/images';
import { TrimmedPageView } from '../page-render/TrimmedPageView';
import { useLoadedImages } from '../page-render/useLoadedImages';
import { usePreferencesStore, type ReadingDirection } from '../settings/preferences';
import { readerKey, type ReaderKeyTarget } from './readerKeys';
import { DecodedPictures, keptSources } from './readerPictures';
import {
  clampSpreadIndex,
  readerPageLabel,
  shownSpread,
  sideStep,
  turnSpread,
  wheelStep,
  type PagingStep,
  type ReaderSide,
} from './readerPaging';
import { buildSpreads, layoutSpread, readerLayout, type SpreadMode, type TrimRect } from './spreads';

export interface FullscreenReaderProps {
  open: boolean;
  onClose: () => void;
}

interface WindowSize {
  width: number;
  height: number;
  /** The header's drawn height, which follows the interface scale. */
  header: number;
}

/**
 * The reader over the whole editor window. It stays mounted so that the spread mode, the
 * decoded pictures and the last window size outlive each opening; it draws nothing while closed.
 */
export function FullscreenReader({ open, onClose }: FullscreenReaderProps) {
  const [mode, setMode] = useState<SpreadMode>('single');
  const [images, loader] = useLoadedImages();
  const [size, setSize] = useState<WindowSize>({ width: 1200, height: 800, header: readerLayout.headerHeight });
  if (!open) return null;
  return (
    <ReaderOverlay
      mode={mode}
      onMode={setMode}
      images={images}
      loader={loader}
      size={size}
      onSize={setSize}
      onClose={onClose}
    />
  );
}

interface OverlayProps {
  mode: SpreadMode;
  onMode: (mode: SpreadMode) => void;
  images: LoadedImageMap;
  loader: ImageLoader;
  size: WindowSize;
  onSize: (size: WindowSize) => void;
  onClose: () => void;
}

const CONTROLS = 'button:not([disabled])';

/** Mounted for one opening: the spread index and the local direction start afresh each time. */
function ReaderOverlay({ mode, onMode, images, loader, size, onSize, onClose }: OverlayProps) {
  const { t } = useTranslation();
  const pages = useDocumentStore((s) => s.pages);
  const defaultBackground = useDocumentStore((s) => s.projectDefaultPageBackground);
  const preferred = usePreferencesStore((s) => s.readingDirection);
  // A direction picked here holds until the preference itself changes.
  const [local, setLocal] = useState({ preferred, direction: preferred });
  if (local.preferred !== preferred) setLocal({ preferred, direction: preferred });
  const direction = local.preferred === preferred ? local.direction : preferred;

  const spreads = useMemo(() => buildSpreads(pages.length, mode, direction), [pages.length, mode, direction]);
  const [paging, setPaging] = useState({ index: 0, count: spreads.length });
  // A change in the number of spreads (an undo, a mode switch) pulls the index inside them.
  if (paging.count !== spreads.length) {
    setPaging({ index: clampSpreadIndex(paging.index, spreads.length), count: spreads.length });
  }
  const index = clampSpreadIndex(paging.index, spreads.length);
  const spread = shownSpread(spreads, index);
  const turn = (step: PagingStep | null) => {
    if (step) setPaging((p) => ({ ...p, index: turnSpread(p.index, spreads.length, step) }));
  };
  const turnSide = (side: ReaderSide) => turn(sideStep(side, direction));

  const root = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLElement>(null);

  useLayoutEffect(() => {
    const measure = () =>
      onSize({
        width: window.innerWidth,
        height: window.innerHeight,
        header: header.current?.offsetHeight || readerLayout.headerHeight,
      });
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [onSize]);

  // Pictures of the whole work start loading when the reader opens and when the page list changes.
  const preload = useEffectEvent(() => preloadPageImages(defaultBackground, pages, images, loader));
  useEffect(() => preload(), [pages, defaultBackground]);

  // The pictures of the shown spread and of those on either side are held decoded, so a turn only draws.
  const [, setDecodedChanges] = useState(0);
  const [decoded] = useState(() => new DecodedPictures(() => setDecodedChanges((n) => n + 1)));
  useEffect(() => {
    decoded.keep(keptSources(defaultBackground, pages, spreads, index));
  }, [decoded, defaultBackground, pages, spreads, index]);
  useEffect(() => () => decoded.keep([]), [decoded]);

  const onKey = useEffectEvent((e: KeyboardEvent) => {
    const el = root.current;
    if (!el) return;
    const controls = Array.from(el.querySelectorAll<HTMLElement>(CONTROLS));
    const out = readerKey(e, {
      direction,
      target: keyTarget(el, e.target),
      focusIndex: controls.indexOf(document.activeElement as HTMLElement),
      controlCount: controls.length,
    });
    if (out.preventDefault) e.preventDefault();
    if (out.stop) e.stopImmediatePropagation();
    const action = out.action;
    if (action?.type === 'close') onClose();
    else if (action?.type === 'turn') turn(action.step);
    else if (action?.type === 'focus') controls[action.index]?.focus();
  });
  const onWheel = useEffectEvent((e: WheelEvent) => {
    e.preventDefault();
    turn(wheelStep(e.deltaY));
  });
  const onFocusIn = useEffectEvent((e: FocusEvent) => {
    const el = root.current;
    if (el && keyTarget(el, e.target) === 'behind') el.focus();
  });
  useEffect(() => {
    const el = root.current;
    const before = document.activeElement;
    el?.focus();
    const key = (e: KeyboardEvent) => onKey(e);
    const wheel = (e: WheelEvent) => onWheel(e);
    const focus = (e: FocusEvent) => onFocusIn(e);
    // Capture on the window: ahead of the editor's handlers, which all listen further down or later.
    window.addEventListener('keydown', key, true);
    window.addEventListener('focusin', focus, true);
    el?.addEventListener('wheel', wheel, { passive: false });
    return () => {
      window.removeEventListener('keydown', key, true);
      window.removeEventListener('focusin', focus, true);
      el?.removeEventListener('wheel', wheel);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  const layout = useMemo(
    () =>
      layoutSpread(spread, pages, size.width, size.height, {
        ...readerLayout,
        headerHeight: size.header,
      }),
    [spread, pages, size],
  );
  const shownPages = spread.map((i) => pages[i] ?? pages[0]);
  const shownImages = useShownImages(images, decoded, defaultBackground, shownPages);

  const pick = (d: ReadingDirection) => setLocal({ preferred, direction: d });
  const stepText = { next: t('reader.nextPage'), prev: t('reader.previousPage') };
  const stepLabel = (side: ReaderSide) => stepText[sideStep(side, direction)];

  return (
    <div
      ref={root}
      className="fixed inset-0 z-50 flex select-none flex-col bg-black text-zinc-100 outline-none"
      role="dialog"
      aria-modal="true"
      aria-label={t('reader.title')}
      tabIndex={-1}
      data-testid="reader"
      data-direction={direction}
      data-mode={mode}
      data-decoded-pictures={decoded.size}
    >
      <header
        ref={header}
        className="flex h-[3.5rem] shrink-0 items-center gap-3 border-b border-zinc-800 bg-zinc-950 px-4"
      >
        <BookOpen size={18} className="shrink-0 text-amber-400" aria-hidden />
        <span className="truncate text-[0.875rem] font-semibold">{t('reader.title')}</span>
        <span className="shrink-0 font-mono text-[0.8125rem] text-zinc-400" data-testid="reader-page-label">
          {readerPageLabel(spread, pages)}
        </span>
        <div className="ml-auto flex shrink-0 items-center gap-2">
          <Switch>
            <SwitchButton on={direction === 'rtl'} accent="amber" onClick={() => pick('rtl')} testId="reader-rtl">
              {t('reader.rtl')}
            </SwitchButton>
            <SwitchButton on={direction === 'ltr'} accent="amber" onClick={() => pick('ltr')} testId="reader-ltr">
              {t('reader.ltr')}
            </SwitchButton>
          </Switch>
          <Switch>
            <SwitchButton on={mode === 'single'} accent="sky" onClick={() => onMode('single')} testId="reader-single">
              <Square size={14} aria-hidden />
              {t('reader.single')}
            </SwitchButton>
            <SwitchButton on={mode === 'spread'} accent="sky" onClick={() => onMode('spread')} testId="reader-spread">
              <Columns2 size={14} aria-hidden />
              {t('reader.spread')}
            </SwitchButton>
          </Switch>
          <button
            type="button"
            title={t('reader.exit')}
            aria-label={t('reader.exit')}
            onClick={onClose}
            className="flex h-8 w-8 items-center justify-center rounded-md text-zinc-300 hover:bg-zinc-800 hover:text-white"
            data-testid="reader-exit"
          >
            <X size={18} aria-hidden />
          </button>
        </div>
      </header>
      <div
        className="relative min-h-0 flex-1 overflow-hidden"
        data-testid="reader-stage"
        data-spread={spread.join(',')}
        data-rects={layout.rects.map((r) => [r.tx, r.ty, r.tw, r.th].join(',')).join(' ')}
      >
        <ReaderStage
          width={size.width}
          height={layout.stageHeight}
          pages={shownPages}
          rects={layout.rects}
          defaultBackground={defaultBackground}
          images={shownImages}
        />
        {(['left', 'right'] as const).map((side) => (
          <button
            key={side}
            type="button"
            title={stepLabel(side)}
            aria-label={stepLabel(side)}
            onClick={() => turnSide(side)}
            className={`absolute top-1/2 ${side === 'left' ? 'left-3' : 'right-3'} flex h-11 w-11 -translate-y-1/2 items-center justify-center rounded-full border border-zinc-700 bg-zinc-900/80 text-zinc-200 hover:bg-zinc-800 hover:text-white`}
            data-testid={`reader-${side}`}
          >
            {side === 'left' ? <ChevronLeft size={22} aria-hidden /> : <ChevronRight size={22} aria-hidden />}
          </button>
        ))}
      </div>
    </div>
  );
}

/** Where a key or focus event lands: the reader, a dialog opened above it, or behind it. */
function keyTarget(reader: HTMLElement, target: EventTarget | null): ReaderKeyTarget {
  if (!(target instanceof Node)) return 'behind';
  if (reader.contains(target)) return 'reader';
  const el = target instanceof Element ? target : target.parentElement;
  return el?.closest('[aria-modal="true"]') ? 'dialog' : 'behind';
}

/**
 * The pictures of the shown pages only, as a map that changes when one of them arrives:
 * pictures of the rest of the work loading in the background redraw nothing. A picture held
 * decoded is drawn from its bitmap, any other loaded one from its image element.
 */
function useShownImages(
  images: LoadedImageMap,
  decoded: DecodedPictures,
  defaultBackground: PageBackground,
  shown: readonly Page[],
): LoadedImageMap {
  const entries: [string, CanvasImageSource][] = [];
  for (const src of new Set(pageImageSources(defaultBackground, shown))) {
    const picture = decoded.get(src) ?? images.get(src);
    if (picture) entries.push([src, picture]);
  }
  const key = entries.map(([src, picture]) => `${picture instanceof HTMLImageElement ? 'e' : 'b'}${src}`).join('\n');
  const [held, setHeld] = useState<{ key: string; map: LoadedImageMap }>({ key: '', map: new Map() });
  if (held.key === key) return held.map;
  // The renderer passes each picture straight to the canvas, which draws a bitmap as it draws an
  // image element; its map is typed for elements only.
  const map = new Map(entries) as unknown as LoadedImageMap;
  setHeld({ key, map });
  return map;
}

interface StageProps {
  width: number;
  height: number;
  pages: readonly Page[];
  rects: readonly TrimRect[];
  defaultBackground: PageBackground;
  images: LoadedImageMap;
}

const sameRects = (a: readonly TrimRect[], b: readonly TrimRect[]) =>
  a.length === b.length &&
  a.every((r, i) => r.tx === b[i].tx && r.ty === b[i].ty && r.tw === b[i].tw && r.th === b[i].th);

/** Only the shown spread is drawn; it redraws when its own pages, pictures or place change. */
const ReaderStage = memo(
  function ReaderStage({ width, height, pages, rects, defaultBackground, images }: StageProps) {
    return (
      <Stage width={width} height={height} listening={false}>
        <Layer listening={false}>
          {pages.map((page, i) =>
            rects[i] ? (
              <TrimmedPageView
                key={page.id}
                page={page}
                {...rects[i]}
                projectDefaultBackground={defaultBackground}
                loadedImages={images}
              />
            ) : null,
          )}
        </Layer>
      </Stage>
    );
  },
  (a, b) =>
    a.width === b.width &&
    a.height === b.height &&
    a.defaultBackground === b.defaultBackground &&
    a.images === b.images &&
    a.pages.length === b.pages.length &&
    a.pages.every((p, i) => p === b.pages[i]) &&
    sameRects(a.rects, b.rects),
);

function Switch({ children }: { children: ReactNode }) {
  return <div className="flex items-center gap-0.5 rounded-lg bg-zinc-900 p-0.5">{children}</div>;
}

const ACCENTS = {
  amber: 'bg-amber-500/20 text-amber-400 ring-1 ring-amber-400/50',
  sky: 'bg-sky-500/20 text-sky-400 ring-1 ring-sky-400/50',
} as const;

function SwitchButton({
  on,
  accent,
  onClick,
  testId,
  children,
}: {
  on: boolean;
  accent: keyof typeof ACCENTS;
  onClick: () => void;
  testId: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={onClick}
      className={`flex h-7 items-center gap-1.5 rounded-md px-2.5 text-[0.75rem] font-medium ${
        on ? ACCENTS[accent] : 'text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100'
      }`}
      data-testid={testId}
    >
      {children}
    </button>
  );
}
