import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Layer, Stage } from 'react-konva';
import { Columns2, Link, Square } from 'lucide-react';
import { emit, getCurrentWindow, isCoreAvailable, type UnlistenFn } from '../bridge';
import { LivePreviewIcon } from '../kit';
import { isItemVisible } from '../model/groups';
import type { Page, PageBackground } from '../model/records';
import { preloadPageImages } from '../page-render/images';
import { TrimmedPageView } from '../page-render/TrimmedPageView';
import { useLoadedImages } from '../page-render/useLoadedImages';
import type { ReadingDirection } from '../settings/preferences';
import { createBoundsReporter } from './boundsReporter';
import { resolveBackground, resolvePage, SnapshotDecoder, type PreviewState } from './previewSnapshot';
import { chooseSpread, spreadLabel } from './previewSpread';
import { openPreviewReceiver, PREVIEW_BOUNDS_EVENT, type PreviewReceiver } from './previewTransport';
import { layoutSpread, previewLayout, type SpreadMode } from './spreads';

const WHITE: PageBackground = { color: '#ffffff', image: null };

function windowSize() {
  return { width: window.innerWidth, height: window.innerHeight };
}

function HeaderButton({
  active,
  onClick,
  testId,
  children,
}: {
  active: boolean;
  onClick: () => void;
  testId: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={active}
      data-testid={testId}
      className={`flex h-7 shrink-0 items-center gap-1.5 rounded-md px-2 text-xs font-medium ${
        active ? 'bg-emerald-500/20 text-emerald-300' : 'text-zinc-400 hover:bg-zinc-800 hover:text-zinc-200'
      }`}
    >
      {children}
    </button>
  );
}

/** Listens for moves and resizes of this window and reports its bounds once they settle. */
function useBoundsReports() {
  useEffect(() => {
    if (!isCoreAvailable()) return;
    const win = getCurrentWindow();
    const reporter = createBoundsReporter(win, (bounds) => emit(PREVIEW_BOUNDS_EVENT, bounds));
    const offs: UnlistenFn[] = [];
    let stopped = false;
    for (const on of [win.onMoved.bind(win), win.onResized.bind(win)]) {
      on(() => reporter.notify()).then(
        (off) => (stopped ? off() : offs.push(off)),
        () => undefined,
      );
    }
    return () => {
      stopped = true;
      reporter.stop();
      for (const off of offs) off();
    };
  }, []);
}

/**
 * The live-preview window: the spread holding the editor's active page, drawn read-only, with
 * its own follow, direction and spread controls.
 */
export function LivePreviewView() {
  const { t, i18n } = useTranslation();
  const [state, setState] = useState<PreviewState | null>(null);
  const [follow, setFollow] = useState(true);
  const [manualIndex, setManualIndex] = useState(0);
  const [mode, setMode] = useState<SpreadMode>('single');
  const [direction, setDirection] = useState<ReadingDirection>('rtl');
  const [size, setSize] = useState(windowSize);
  const [loaded, loader] = useLoadedImages();
  const receiver = useRef<PreviewReceiver | null>(null);

  useEffect(() => {
    const measure = () => setSize(windowSize());
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, []);

  useEffect(() => {
    const decoder = new SnapshotDecoder();
    const r = openPreviewReceiver((data) => {
      const got = decoder.take(data);
      if (!got) return;
      setState(got.state);
      if (!got.fresh) return;
      // The preview's own choice of direction lasts until the editor sends a change.
      if (got.state.cause !== 'request') setDirection(got.state.readingDirection);
      if (got.state.locale && got.state.locale !== i18n.language) void i18n.changeLanguage(got.state.locale);
    });
    receiver.current = r;
    return () => {
      r.close();
      receiver.current = null;
    };
  }, [i18n]);

  useBoundsReports();

  const pageIds = state?.pageIds ?? [];
  const { spread } = chooseSpread(pageIds, state?.activePageId ?? '', {
    mode,
    direction,
    follow,
    manualIndex,
  });
  const shownIds = spread.map((i) => pageIds[i]);
  const shownKey = JSON.stringify(shownIds);

  // Not following, the preview tells the editor what it shows, so that those pages keep coming.
  const told = useRef({ source: '', want: '[]' });
  const want = follow ? '[]' : shownKey;
  const source = state?.source ?? '';
  useEffect(() => {
    if (!source) return;
    const last = told.current;
    if (last.want === want && (last.source === source || want === '[]')) return;
    told.current = { source, want };
    receiver.current?.showing(JSON.parse(want) as string[]);
  }, [source, want]);

  // Only the shown pages are resolved: one or two per draw.
  const shownPages = shownIds.map((id) => {
    const page = state?.pages.get(id);
    return state && page ? resolvePage(page, state.images) : null;
  });
  const defaultBackground = state ? resolveBackground(state.defaultPageBackground, state.images) : WHITE;
  useEffect(() => {
    preloadPageImages(
      defaultBackground,
      shownPages.filter((p): p is Page => p !== null),
      loaded,
      loader,
    );
  });
  // A page not received yet keeps its place at the size of one that was.
  const stand = shownPages.find((p) => p !== null) ?? state?.pages.values().next().value ?? null;
  const sized: Pick<Page, 'widthMm' | 'heightMm'>[] = [];
  spread.forEach((e, k) => {
    const p = shownPages[k] ?? stand;
    if (p) sized[e] = p;
  });
  const layout = layoutSpread(stand ? spread : [], sized, size.width, size.height, previewLayout);
  const label = spreadLabel(spread, (i) => state?.pages.get(pageIds[i]), pageIds.length);

  const chooseMode = (next: SpreadMode) => {
    if (next === 'spread') {
      const { activeSpread: s } = chooseSpread(pageIds, state?.activePageId ?? '', {
        mode: 'spread',
        direction,
        follow: true,
        manualIndex: 0,
      });
      setManualIndex(s);
    }
    setMode(next);
  };
  return (
    <div className="flex h-full flex-col overflow-hidden bg-zinc-950 text-zinc-300" data-testid="live-preview">
      <header className="flex h-10 shrink-0 items-center gap-2 border-b border-zinc-800 bg-zinc-900 px-3">
        <LivePreviewIcon size={16} className="shrink-0 text-emerald-400" />
        <span className="truncate text-xs font-semibold text-zinc-200">{t('livePreview.title')}</span>
        {label && (
          <span className="shrink-0 font-mono text-xs text-zinc-400" data-testid="preview-label">
            {label}
          </span>
        )}
        <div className="ml-auto flex shrink-0 items-center gap-1">
          <HeaderButton active={follow} onClick={() => setFollow((f) => !f)} testId="preview-follow">
            <Link size={14} />
            {t('livePreview.followEditor')}
          </HeaderButton>
          <span className="mx-1 h-5 w-px bg-zinc-800" aria-hidden />
          <HeaderButton active={direction === 'rtl'} onClick={() => setDirection('rtl')} testId="preview-rtl">
            {t('reader.rtl')}
          </HeaderButton>
          <HeaderButton active={direction === 'ltr'} onClick={() => setDirection('ltr')} testId="preview-ltr">
            {t('reader.ltr')}
          </HeaderButton>
          <span className="mx-1 h-5 w-px bg-zinc-800" aria-hidden />
          <HeaderButton active={mode === 'single'} onClick={() => chooseMode('single')} testId="preview-single">
            <Square size={14} />
            {t('reader.single')}
          </HeaderButton>
          <HeaderButton active={mode === 'spread'} onClick={() => chooseMode('spread')} testId="preview-spread">
            <Columns2 size={14} />
            {t('reader.spread')}
          </HeaderButton>
        </div>
      </header>
      <div className="relative min-h-0 flex-1" data-testid="preview-stage">
        {state === null ? (
          <div className="flex h-full items-center justify-center text-sm text-zinc-500" data-testid="preview-waiting">
            {t('livePreview.waitingSync')}
          </div>
        ) : (
          <>
            <Stage width={size.width} height={layout.stageHeight} listening={false}>
              <Layer listening={false}>
                {shownPages.map((page, k) => {
                  const rect = layout.rects[k];
                  if (!page || !rect) return null;
                  return (
                    <TrimmedPageView
                      key={page.id}
                      page={page}
                      {...rect}
                      projectDefaultBackground={defaultBackground}
                      loadedImages={loaded}
                    />
                  );
                })}
              </Layer>
            </Stage>
            <ul className="sr-only" data-testid="preview-pages">
              {spread.map((e, k) => {
                const page = shownPages[k];
                const visible = page ? page.panels.filter((p) => isItemVisible(page, p.id)) : [];
                return (
                  <li
                    key={pageIds[e] ?? e}
                    data-page-id={pageIds[e]}
                    data-page-index={e}
                    data-loaded={page ? 'true' : 'false'}
                    data-panels={visible.map((p) => p.name).join('\n')}
                  >
                    {page?.name}
                  </li>
                );
              })}
            </ul>
          </>
        )}
      </div>
    </div>
  );
}
