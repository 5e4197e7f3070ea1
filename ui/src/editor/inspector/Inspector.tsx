// The right-hand inspector: the active page, its layers and the current selection. It keeps
// no document state; every edit is one store or preferences action.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Layers, SlidersHorizontal } from 'lucide-react';
import { altKeyLabel, modKeyLabel } from '../../settings/shortcuts';
import { usePreferencesStore } from '../../settings/preferences';
import { useDocumentStore } from '../store';
import { ImageSection } from './ImageSection';
import { backgroundImageFrom, deriveInspector } from './inspectorRules';
import { LayerTree } from './LayerTree';
import { BackgroundSection, MemoSection, PageHeader } from './PageSection';
import { CUTOUT_ACCEPT, MESSAGE_MS, PANEL_IMAGE_ACCEPT, readPickedImage, type PickedImage } from './pickedImage';
import { PopoutSection } from './PopoutSection';
import { PrintCheckSection } from './PrintCheckSection';
import { PanelProperties, SelectionActions, SelectionSummary } from './SelectionSection';

type PickerKind = 'panel' | 'cutout' | 'background';

export function Inspector() {
  const { t } = useTranslation();
  const pages = useDocumentStore((s) => s.pages);
  const activePageId = useDocumentStore((s) => s.activePageId);
  const selectedIds = useDocumentStore((s) => s.selectedIds);
  const editingPanelId = useDocumentStore((s) => s.editingPanelId);
  const projectDefaultPageBackground = useDocumentStore((s) => s.projectDefaultPageBackground);
  const [message, setMessageState] = useState<string | null>(null);
  const messageTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const target = useRef<string | null>(null);
  const panelInput = useRef<HTMLInputElement>(null);
  const cutoutInput = useRef<HTMLInputElement>(null);
  const backgroundInput = useRef<HTMLInputElement>(null);
  const inputFor = (kind: PickerKind) =>
    kind === 'panel' ? panelInput : kind === 'cutout' ? cutoutInput : backgroundInput;

  useEffect(
    () => () => {
      if (messageTimer.current) clearTimeout(messageTimer.current);
    },
    [],
  );

  const view = deriveInspector({ pages, activePageId, selectedIds, projectDefaultPageBackground });

  const setMessage = (unsupportedName: string | null) => {
    if (messageTimer.current) clearTimeout(messageTimer.current);
    messageTimer.current = null;
    if (unsupportedName === null) {
      setMessageState(null);
      return;
    }
    setMessageState(t('image.unsupportedFormatToast', { name: unsupportedName }));
    messageTimer.current = setTimeout(() => setMessageState(null), MESSAGE_MS);
  };

  const open = (kind: PickerKind, panelId?: string) => {
    if (panelId !== undefined) target.current = panelId;
    const el = inputFor(kind).current;
    if (!el) return;
    // Emptied first so that the same file can be picked twice in a row.
    el.value = '';
    el.click();
  };

  const onFile = (kind: PickerKind, file: File | undefined) => {
    if (!file) return;
    const doc = useDocumentStore.getState();
    const current = deriveInspector({
      pages: doc.pages,
      activePageId: doc.activePageId,
      selectedIds: doc.selectedIds,
      projectDefaultPageBackground: doc.projectDefaultPageBackground,
    });
    if (!current) return;
    const panelId = target.current ?? current.selected[0]?.id ?? null;
    readPickedImage(file, setMessage, (image: PickedImage) => {
      const store = useDocumentStore.getState();
      if (kind === 'panel' && panelId) store.setPanelImage(panelId, image);
      else if (kind === 'cutout' && panelId) store.setPanelPopoutOverlay(panelId, image);
      else if (kind === 'background') {
        store.setPageBackground(current.page.id, {
          ...current.background,
          image: backgroundImageFrom(image, current.background.image),
        });
        usePreferencesStore.getState().addFavoriteBackgroundImage(image);
      }
    });
  };

  if (!view) return null;
  const { page, single } = view;
  const doc = useDocumentStore.getState();

  return (
    <div className="relative flex h-full min-h-0 flex-col" data-testid="inspector">
      <div className="flex shrink-0 items-center gap-1.5 border-b border-bx-line px-3 py-2 text-[0.8125rem] font-medium text-bx-fg-1">
        <SlidersHorizontal size={14} />
        <span className="flex-1">{t('panels.inspectorTitle')}</span>
        <Layers size={13} className="text-bx-fg-3" />
        <span className="text-[0.75rem] text-bx-fg-3" data-testid="inspector-page-label">
          {t('panels.pageLabel', { page: view.displayNumber })}
        </span>
      </div>
      <div className="shrink-0">
        <PageHeader view={view} />
        <BackgroundSection view={view} onPickImage={() => open('background')} />
        <MemoSection
          key={page.id}
          title={t('memo.pageTitle')}
          text={page.memo ?? ''}
          onCommit={(text) => doc.setPageMemo(page.id, text)}
          testId="page-memo"
        />
      </div>
      <LayerTree page={page} onPickImage={(id) => open('panel', id)} />
      <div className="min-h-0 flex-1 overflow-y-auto" data-testid="inspector-lower">
        {editingPanelId && (
          <div
            className="m-2 space-y-1 rounded border border-amber-500/40 bg-amber-500/10 p-2 text-[0.75rem] text-amber-200"
            data-testid="vertex-banner"
          >
            <div className="font-medium">{t('panels.vertexEditingTitle')}</div>
            <div>{t('panels.vertexEditingHint', { alt: altKeyLabel })}</div>
            <button
              type="button"
              className="rounded bg-amber-500 px-2 py-0.5 font-medium text-black"
              onClick={() => useDocumentStore.getState().setEditingPanelId(null)}
              data-testid="vertex-done"
            >
              {t('panels.exitVertexEdit')}
            </button>
          </div>
        )}
        {view.selected.length === 0 ? (
          <div className="px-3 py-4 text-center text-[0.75rem]" data-testid="inspector-empty">
            <div className="text-bx-fg-3">{t('panels.noSelection')}</div>
            <div className="mt-1 text-bx-fg-4">{t('panels.noSelectionHint', { mod: modKeyLabel })}</div>
          </div>
        ) : (
          <>
            <SelectionSummary view={view} />
            <PanelProperties view={view} />
            {single && (
              <>
                <ImageSection panel={single} message={message} onPickImage={(id) => open('panel', id)} />
                <PrintCheckSection panel={single} page={page} />
                <PopoutSection panel={single} onPickCutout={(id) => open('cutout', id)} />
              </>
            )}
            <SelectionActions view={view} />
          </>
        )}
      </div>
      {(['panel', 'cutout', 'background'] as const).map((kind) => (
        <input
          key={kind}
          ref={inputFor(kind)}
          type="file"
          hidden
          accept={kind === 'cutout' ? CUTOUT_ACCEPT : PANEL_IMAGE_ACCEPT}
          onChange={(e) => onFile(kind, e.target.files?.[0])}
          data-testid={`picker-${kind}`}
        />
      ))}
    </div>
  );
}
