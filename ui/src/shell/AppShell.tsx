import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { AssetPanel } from '../asset-library/AssetPanel';
import { invoke } from '../bridge';
import { EditorCanvas } from '../editor/canvas/EditorCanvas';
import { PagesBar } from '../editor/pages-bar/PagesBar';
import { setDocumentChangeListener } from '../editor/store';
import { StencilLibrary } from '../editor/stencils/StencilLibrary';
import { Inspector } from '../editor/inspector/Inspector';
import { useProjectStore } from '../project/projectStore';
import { FullscreenReader } from '../preview/FullscreenReader';
import { PanelLeftClose, PanelLeftOpen, PanelRightClose, PanelRightOpen } from 'lucide-react';
import { useDialogStore } from './dialogStore';
import { ExportDialog } from './dialogs/ExportDialog';
import { NewProjectDialog } from './dialogs/NewProjectDialog';
import { PageSetupDialog } from './dialogs/PageSetupDialog';
import { PreferencesDialog } from './dialogs/PreferencesDialog';
import { ProjectFileDialog } from './dialogs/ProjectFileDialog';
import { UnsavedChangesDialog } from './dialogs/UnsavedChangesDialog';
import { projectDisplayName } from './displayName';
import { LargeTooltipLayer } from '../kit';
import { usePreferencesStore } from '../settings/preferences';
import { useGlobalShortcuts } from './keyboard/useGlobalKeyboard';
import { RecoveryBanner } from './RecoveryBanner';
import { listenShellEvents } from './shellEvents';
import { changeLanguage, i18n } from './texts';
import { SidePanel } from './SidePanel';
import { StatusBar } from './StatusBar';
import { DEFAULT_LEFT_PANEL_WIDTH, DEFAULT_RIGHT_PANEL_WIDTH } from './splitter';
import { Toolbar } from './Toolbar';
import { useProjectGuards } from './useProjectGuards';
import { useAssetChanges } from './useAssetChanges';
import { toggleLivePreview, useLivePreviewSync } from './useLivePreviewSync';
import { useToast } from './useToast';

interface AppInfo {
  name: string;
  version: string;
  os: string;
  arch: string;
}

/** The main window's frame: toolbar, canvas area with its toast and recovery banner, overlays. */
// The toolbar's button that shows or hides a side panel.
function PanelToggle({
  title,
  onToggle,
  testId,
  icon,
}: {
  title: string;
  onToggle: () => void;
  testId: string;
  icon: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      onClick={onToggle}
      className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1"
      data-testid={testId}
    >
      {icon}
    </button>
  );
}

export function AppShell() {
  const { t } = useTranslation();
  const theme = usePreferencesStore((s) => s.theme);
  const uiScale = usePreferencesStore((s) => s.uiScale);
  const locale = usePreferencesStore((s) => s.locale);
  const leftPanelOpen = usePreferencesStore((s) => s.leftPanelOpen);
  const leftPanelWidth = usePreferencesStore((s) => s.leftPanelWidth);
  const rightPanelOpen = usePreferencesStore((s) => s.rightPanelOpen);
  const rightPanelWidth = usePreferencesStore((s) => s.rightPanelWidth);
  const prefs = usePreferencesStore.getState();
  const projectName = useProjectStore((s) => s.projectName);
  const projectFilePath = useProjectStore((s) => s.projectFilePath);
  const readerOpen = useDialogStore((s) => s.readerOpen);
  const [toast, showToast] = useToast();
  const [appInfo, setAppInfo] = useState<AppInfo | null>(null);
  const [pageSetupOpen, setPageSetupOpen] = useState(false);
  const [leftTab, setLeftTab] = useState<'stencils' | 'assets'>('assets');
  // Every modal dialog (and the reader) silences it on its own; nothing needs to disable it here.
  useGlobalShortcuts();

  // Asked once; the About view and its button read it. Without the core it stays null.
  useEffect(() => {
    let live = true;
    invoke<AppInfo>('get_app_info')
      .then((info) => {
        if (live) setAppInfo(info);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  useEffect(() => {
    const root = document.documentElement;
    root.style.fontSize = `${(16 * uiScale) / 100}px`;
    root.setAttribute('data-ui-scale', String(uiScale));
  }, [uiScale]);

  useEffect(() => {
    if (locale !== i18n.language) changeLanguage(locale);
  }, [locale]);

  useEffect(() => {
    setDocumentChangeListener(() => useProjectStore.getState().setDirty(true));
    return () => setDocumentChangeListener(null);
  }, []);

  useAssetChanges(showToast);

  useEffect(
    () =>
      listenShellEvents(window, {
        toast: showToast,
        saveProjectAs: () => useDialogStore.getState().setSaveModalMode('save'),
        toggleLivePreview,
      }),
    [showToast],
  );

  const displayName = projectDisplayName(projectFilePath, projectName, t('project.untitled'));
  useProjectGuards(displayName, showToast);
  useLivePreviewSync();

  const closePageSetup = useCallback(() => setPageSetupOpen(false), []);

  return (
    <div
      className="flex h-full flex-col bg-bx-window text-bx-fg-1"
      data-testid="app-shell"
      data-app-version={appInfo?.version}
    >
      <Toolbar
        appVersion={appInfo?.version}
        onPageSetup={() => setPageSetupOpen(true)}
        leftToggle={
          <PanelToggle
            title={t('toolbar.toggleLeftPanel')}
            onToggle={() => prefs.toggleLeftPanel()}
            testId="toggle-left-panel"
            icon={leftPanelOpen ? <PanelLeftClose size={16} /> : <PanelLeftOpen size={16} />}
          />
        }
        rightToggle={
          <PanelToggle
            title={t('toolbar.toggleRightPanel')}
            onToggle={() => prefs.toggleRightPanel()}
            testId="toggle-right-panel"
            icon={rightPanelOpen ? <PanelRightClose size={16} /> : <PanelRightOpen size={16} />}
          />
        }
      />
      <div className="flex min-h-0 flex-1">
        {leftPanelOpen && (
          <SidePanel
            side="left"
            width={leftPanelWidth}
            defaultWidth={DEFAULT_LEFT_PANEL_WIDTH}
            onWidth={prefs.setLeftPanelWidth}
            testId="left-panel"
          >
            <div className="flex shrink-0 border-b border-bx-line" role="tablist">
              {(['stencils', 'assets'] as const).map((tab) => (
                <button
                  key={tab}
                  type="button"
                  role="tab"
                  aria-selected={leftTab === tab}
                  onClick={() => setLeftTab(tab)}
                  className={`flex-1 border-b-2 py-2 text-center text-[0.75rem] font-medium ${
                    leftTab === tab
                      ? 'border-amber-400 text-bx-fg-1'
                      : 'border-transparent text-bx-fg-3 hover:text-bx-fg-1'
                  }`}
                >
                  {t(tab === 'stencils' ? 'stencils.tabTitle' : 'stencils.assetsTab')}
                </button>
              ))}
            </div>
            {leftTab === 'assets' ? (
              <AssetPanel />
            ) : (
              <div className="min-h-0 flex-1 overflow-y-auto">
                <StencilLibrary />
              </div>
            )}
          </SidePanel>
        )}
        <main className="relative flex min-w-0 flex-1 flex-col">
          <RecoveryBanner />
          <div className="relative min-h-0 flex-1">
            {toast && (
              <div
                className="pointer-events-none absolute inset-x-0 top-3 z-20 flex justify-center"
                role="status"
                data-testid="toast"
              >
                <span className="max-w-[80%] truncate whitespace-nowrap rounded-full border border-bx-line-soft bg-bx-surface/95 px-4 py-1.5 text-[0.8125rem] text-bx-fg-1 shadow-lg shadow-black/40">
                  {toast}
                </span>
              </div>
            )}
            <EditorCanvas />
          </div>
          <PagesBar />
        </main>
        {rightPanelOpen && (
          <SidePanel
            side="right"
            width={rightPanelWidth}
            defaultWidth={DEFAULT_RIGHT_PANEL_WIDTH}
            onWidth={prefs.setRightPanelWidth}
            testId="right-panel"
          >
            <Inspector />
          </SidePanel>
        )}
      </div>
      <StatusBar />
      <LargeTooltipLayer />
      <PageSetupDialog open={pageSetupOpen} onClose={closePageSetup} />
      <NewProjectDialog />
      <ExportDialog />
      <FullscreenReader open={readerOpen} onClose={() => useDialogStore.getState().setReaderOpen(false)} />
      <PreferencesDialog appInfo={appInfo} />
      <ProjectFileDialog />
      <UnsavedChangesDialog />
    </div>
  );
}
