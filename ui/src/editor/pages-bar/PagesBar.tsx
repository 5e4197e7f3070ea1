import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronDown, ChevronLeft, ChevronRight, Copy, Plus, Trash2, ZoomIn, ZoomOut } from 'lucide-react';
import { anchorPopoverAbove, type AboveAnchor } from '../../kit/placement';
import { displayPageNumber } from '../../model/pageHelpers';
import type { Page } from '../../model/records';
import { usePreferencesStore, type GuideLayer } from '../../settings/preferences';
import { formatShortcutLabel } from '../../settings/shortcuts';
import type { PageInsertPosition } from '../actions/pages';
import { useDocumentStore } from '../store';
import { POPOVER_WIDTH } from './BarPopover';
import { PageChip } from './PageChip';
import { PageInsertMenu } from './PageInsertMenu';
import { PageJumpPopover } from './PageJumpPopover';
import { activePageIndex, jumpCounter, shownPageName } from './pageChips';
import {
  endRename,
  GUIDE_LAYERS,
  guideToggleOn,
  pagesBarEnables,
  zoomPercent,
  type RenameEnd,
  type RenameSession,
} from './pagesBarRules';

const GUIDE_DOT: Record<GuideLayer, string> = { bleed: 'bg-rose-400', trim: 'bg-sky-400', safe: 'bg-purple-400' };
const GUIDE_TEXT: Record<GuideLayer, string> = {
  bleed: 'panels.guidesLegend.bleed',
  trim: 'panels.guidesLegend.trim',
  safe: 'panels.guidesLegend.safe',
};

interface BarButtonProps {
  title: string;
  onClick(): void;
  disabled?: boolean;
  testId: string;
  className?: string;
  children: ReactNode;
}

function BarButton({ title, onClick, disabled, testId, className = '', children }: BarButtonProps) {
  return (
    <button
      type="button"
      title={title}
      disabled={disabled}
      onClick={onClick}
      data-testid={testId}
      className={`flex h-6 shrink-0 items-center gap-1 rounded-md px-1.5 text-[0.75rem] text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1 disabled:cursor-default disabled:opacity-35 disabled:hover:bg-transparent ${className}`}
    >
      {children}
    </button>
  );
}

const Divider = () => <span className="mx-1 h-4 w-px shrink-0 bg-bx-line-soft" aria-hidden />;

type Open = { kind: 'jump' | 'insert'; anchor: AboveAnchor } | null;

function anchorOver(el: HTMLElement | null): AboveAnchor {
  const r = el?.getBoundingClientRect() ?? null;
  return anchorPopoverAbove(r, POPOVER_WIDTH, window.innerWidth, window.innerHeight);
}

/** The bar under the canvas: moving between pages, the page list itself, page edits, guides and zoom. */
export function PagesBar() {
  const { t } = useTranslation();
  const pages = useDocumentStore((s) => s.pages);
  const activePageId = useDocumentStore((s) => s.activePageId);
  const zoom = useDocumentStore((s) => s.zoom);
  const showGuides = usePreferencesStore((s) => s.showGuides);
  const guides = usePreferencesStore((s) => s.guides);
  const shortcuts = usePreferencesStore((s) => s.shortcuts);

  const [open, setOpen] = useState<Open>(null);
  const [search, setSearch] = useState('');
  const [renaming, setRenaming] = useState<RenameSession | null>(null);
  // Mirrors `renaming` without waiting for a render: the blur that follows Escape or Enter
  // (the field goes away) must see the session already ended.
  const renameRef = useRef<RenameSession | null>(null);
  const jumpButton = useRef<HTMLButtonElement>(null);
  const insertArrow = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);

  const doc = useDocumentStore.getState;
  const activeIndex = activePageIndex(pages, activePageId);
  const active = pages[activeIndex];
  const enables = pagesBarEnables(pages.length, activeIndex);
  const label = (action: 'page.prev' | 'page.next' | 'page.insertBefore' | 'page.insertAfter') =>
    formatShortcutLabel(shortcuts?.[action]);

  useEffect(() => {
    if (!open) return;
    const opener = open.kind === 'jump' ? jumpButton : insertArrow;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node;
      if (popover.current?.contains(target) || opener.current?.contains(target)) return;
      setOpen(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      e.preventDefault();
      setOpen(null);
    };
    window.addEventListener('mousedown', onDown, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open]);

  const pick = useCallback((pageId: string) => doc().setActivePage(pageId), [doc]);
  const startRename = useCallback((page: Page) => {
    const session = { pageId: page.id, text: page.name };
    renameRef.current = session;
    setRenaming(session);
  }, []);
  const editText = useCallback((text: string) => {
    if (!renameRef.current) return;
    const session = { ...renameRef.current, text };
    renameRef.current = session;
    setRenaming(session);
  }, []);
  const finishRename = useCallback(
    (how: RenameEnd) => {
      const { session, commit } = endRename(renameRef.current, how);
      renameRef.current = session;
      setRenaming(session);
      if (commit) doc().renamePage(commit.pageId, commit.text);
    },
    [doc],
  );

  const toggleJump = () => {
    if (open?.kind === 'jump') {
      setOpen(null);
      return;
    }
    setSearch('');
    setOpen({ kind: 'jump', anchor: anchorOver(jumpButton.current) });
  };
  const toggleInsert = () =>
    setOpen(open?.kind === 'insert' ? null : { kind: 'insert', anchor: anchorOver(insertArrow.current) });
  const insert = (position: PageInsertPosition) => {
    setOpen(null);
    doc().addPage(null, position);
  };

  if (!active) return null;
  const withShortcut = (text: string, shortcut: string) => `${text} (${shortcut})`;

  return (
    <div
      className="bx-canvas-bar flex h-9 shrink-0 items-center gap-2 border-t border-bx-line bg-bx-bar px-2"
      data-testid="pages-bar"
    >
      <div className="bx-scroll-x-clean flex min-w-0 flex-1 items-center gap-1">
        <div className="flex shrink-0 items-center">
          <BarButton
            title={withShortcut(t('pagesBar.prevPage'), label('page.prev'))}
            onClick={() => doc().goToPrevPage()}
            disabled={!enables.prev}
            testId="page-prev"
          >
            <ChevronLeft size={14} />
          </BarButton>
          <button
            ref={jumpButton}
            type="button"
            title={t('pagesBar.jumpToPage')}
            onClick={toggleJump}
            aria-expanded={open?.kind === 'jump'}
            className="flex h-6 max-w-[12rem] shrink-0 items-center gap-1 rounded-md px-1.5 text-[0.75rem] text-bx-fg-1 hover:bg-bx-raised"
            data-testid="page-jump"
          >
            <span className="shrink-0 font-mono">{jumpCounter(pages, activeIndex)}</span>
            <span className="bx-canvas-bar-label min-w-0 truncate text-bx-fg-2">{active.name}</span>
            <ChevronDown size={11} className="shrink-0 text-bx-fg-3" />
          </button>
          <BarButton
            title={withShortcut(t('pagesBar.nextPage'), label('page.next'))}
            onClick={() => doc().goToNextPage()}
            disabled={!enables.next}
            testId="page-next"
          >
            <ChevronRight size={14} />
          </BarButton>
        </div>
        <div className="bx-scroll-x-clean flex min-w-0 items-center gap-0.5" data-testid="page-chips">
          {pages.map((page, i) => (
            <PageChip
              key={page.id}
              page={page}
              number={displayPageNumber(pages, i)}
              shownName={shownPageName(pages, i)}
              active={i === activeIndex}
              editText={renaming?.pageId === page.id ? renaming.text : null}
              onPick={pick}
              onStartRename={startRename}
              onEditText={editText}
              onEndRename={finishRename}
            />
          ))}
        </div>
        <Divider />
        <div className="flex shrink-0 items-center">
          <BarButton
            title={withShortcut(t('pagesBar.insertAfter', { page: activeIndex + 2 }), label('page.insertAfter'))}
            onClick={() => doc().addPage(null, 'after')}
            testId="page-insert"
            className="rounded-r-none"
          >
            <Plus size={13} />
            <span className="bx-canvas-bar-label">{t('pagesBar.addPageShort')}</span>
          </BarButton>
          <button
            ref={insertArrow}
            type="button"
            title={t('pagesBar.insertMenuTitle')}
            onClick={toggleInsert}
            aria-expanded={open?.kind === 'insert'}
            className="flex h-6 shrink-0 items-center rounded-r-md px-0.5 text-bx-fg-3 hover:bg-bx-raised hover:text-bx-fg-1"
            data-testid="page-insert-menu-toggle"
          >
            <ChevronDown size={11} />
          </button>
        </div>
        <BarButton
          title={t('pagesBar.duplicatePage')}
          onClick={() => doc().duplicatePage(active.id)}
          testId="page-duplicate"
        >
          <Copy size={13} />
        </BarButton>
        <BarButton
          title={t('pagesBar.deletePage')}
          onClick={() => doc().deletePage(active.id)}
          disabled={!enables.delete}
          testId="page-delete"
          className="hover:text-rose-300"
        >
          <Trash2 size={13} />
        </BarButton>
      </div>
      <div className="flex shrink-0 items-center gap-1">
        {GUIDE_LAYERS.map((layer) => {
          const on = guideToggleOn(showGuides, guides, layer);
          const text = t(GUIDE_TEXT[layer]);
          return (
            <button
              key={layer}
              type="button"
              title={text}
              aria-pressed={on}
              onClick={() => usePreferencesStore.getState().toggleGuideLayer(layer)}
              className={`flex h-6 shrink-0 items-center gap-1 rounded-md px-1.5 text-[0.6875rem] hover:bg-bx-raised ${
                on ? 'text-bx-fg-2' : 'text-bx-fg-4 opacity-60'
              }`}
              data-testid={`guide-toggle-${layer}`}
              data-on={on}
            >
              <span className={`h-2 w-2 shrink-0 rounded-full ${on ? GUIDE_DOT[layer] : 'bg-zinc-500'}`} aria-hidden />
              <span className="bx-canvas-bar-label">{text}</span>
            </button>
          );
        })}
        <Divider />
        <BarButton title={t('pagesBar.zoomOut')} onClick={() => doc().zoomOut()} testId="zoom-out">
          <ZoomOut size={13} />
        </BarButton>
        <BarButton
          title={t('pagesBar.zoomReset')}
          onClick={() => doc().resetZoom()}
          testId="zoom-reset"
          className="w-[3.25rem] justify-center font-mono"
        >
          {zoomPercent(zoom)}
        </BarButton>
        <BarButton title={t('pagesBar.zoomIn')} onClick={() => doc().zoomIn()} testId="zoom-in">
          <ZoomIn size={13} />
        </BarButton>
      </div>
      {open?.kind === 'jump' && (
        <PageJumpPopover
          ref={popover}
          anchor={open.anchor}
          pages={pages}
          activeIndex={activeIndex}
          search={search}
          onSearch={setSearch}
          onPick={(id) => {
            setOpen(null);
            doc().setActivePage(id);
          }}
        />
      )}
      {open?.kind === 'insert' && (
        <PageInsertMenu
          ref={popover}
          anchor={open.anchor}
          pageCount={pages.length}
          activeIndex={activeIndex}
          beforeShortcut={label('page.insertBefore')}
          afterShortcut={label('page.insertAfter')}
          onInsert={insert}
        />
      )}
    </div>
  );
}
