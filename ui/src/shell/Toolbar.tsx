import type { ComponentType, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  Group,
  Magnet,
  MousePointer2,
  Redo2,
  Ruler,
  Scissors,
  SquareDashed,
  Undo2,
  Ungroup,
  Frame,
  FilePlus,
  FolderOpen,
  Archive,
  Save,
  RefreshCw,
  FileOutput,
  BookOpen,
  Info,
  Settings,
} from 'lucide-react';
import { useAssetStore } from '../asset-library/assetStore';
import type { EditorTool } from '../editor/documentState';
import { useDocumentStore } from '../editor/store';
import { useProjectStore } from '../project/projectStore';
import { useDialogStore } from './dialogStore';
import { projectDisplayName } from './displayName';
import { pageSizeLabel } from './dialogs/pageSetupForm';
import { usePreferencesStore } from '../settings/preferences';
import { formatShortcutLabel, type ShortcutAction } from '../settings/shortcuts';
import { panelShapeOptions } from './ShapeIcons';
import { dispatchShellEvent, SHELL_EVENTS } from './shellEvents';
import { GutterField } from './GutterField';
import { LanguageMenu } from './LanguageMenu';
import { LivePreviewToggle } from './LivePreviewToggle';
import { groupCount, gutterPresets, isGutterPreset, isUngroupable } from './toolbarState';

interface ToolButtonProps {
  title: string;
  active?: boolean;
  disabled?: boolean;
  onClick: () => void;
  children: ReactNode;
  testId?: string;
  pressed?: boolean;
}

function ToolButton({ title, active, disabled, onClick, children, testId, pressed }: ToolButtonProps) {
  return (
    <button
      type="button"
      title={title}
      disabled={disabled}
      onClick={onClick}
      aria-pressed={pressed}
      data-testid={testId}
      className={`flex h-7 shrink-0 items-center gap-1.5 rounded-md px-2 text-[0.75rem] font-medium transition-colors disabled:cursor-default disabled:opacity-35 ${
        active
          ? 'bg-amber-500/20 text-amber-200 ring-1 ring-amber-400/50'
          : 'text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1 disabled:hover:bg-transparent'
      }`}
    >
      {children}
    </button>
  );
}

/** Shown while assets changed on disk are marked; reloads them all (the shell does the work). */
function ReloadAllButton() {
  const { t } = useTranslation();
  const count = useAssetStore((s) => s.updatedAssetPaths.length);
  if (count === 0) return null;
  return (
    <ToolButton
      title={t('toolbar.reloadAll')}
      onClick={() => dispatchShellEvent(SHELL_EVENTS.reloadAll)}
      testId="reload-all"
    >
      <RefreshCw size={15} />
      <span>{count}</span>
    </ToolButton>
  );
}

const Divider = () => <span className="bx-toolbar-divider mx-1 h-5 w-px shrink-0 bg-bx-line-soft" aria-hidden />;

const tools: { tool: EditorTool; key: string; action: ShortcutAction; Icon: ComponentType<{ size?: number }> }[] = [
  { tool: 'select', key: 'toolbar.select', action: 'tool.select', Icon: MousePointer2 },
  { tool: 'panel', key: 'toolbar.panel', action: 'tool.panel', Icon: SquareDashed },
  { tool: 'knife', key: 'toolbar.knife', action: 'tool.knife', Icon: Scissors },
];

export function Toolbar({
  leftToggle,
  rightToggle,
  onPageSetup,
  appVersion,
}: {
  leftToggle?: ReactNode;
  rightToggle?: ReactNode;
  onPageSetup?: () => void;
  /** The core's version, once it answered. */
  appVersion?: string;
}) {
  const { t } = useTranslation();
  const activeTool = useDocumentStore((s) => s.activeTool);
  const panelShape = useDocumentStore((s) => s.panelShape);
  const canUndo = useDocumentStore((s) => s.past.length > 0);
  const canRedo = useDocumentStore((s) => s.future.length > 0);
  const page = useDocumentStore((s) => s.pages.find((p) => p.id === s.activePageId) ?? s.pages[0]);
  const selectedIds = useDocumentStore((s) => s.selectedIds);
  const doc = useDocumentStore.getState();
  const shortcuts = usePreferencesStore((s) => s.shortcuts);
  const showGuides = usePreferencesStore((s) => s.showGuides);
  const showRulers = usePreferencesStore((s) => s.showRulers);
  const smartSnap = usePreferencesStore((s) => s.smartSnap);
  const gutter = usePreferencesStore((s) => s.defaultGutterMm);
  const prefs = usePreferencesStore.getState();
  const projectName = useProjectStore((s) => s.projectName);
  const projectFilePath = useProjectStore((s) => s.projectFilePath);
  const isDirty = useProjectStore((s) => s.isDirty);

  const T = (key: string, action: ShortcutAction) => `${t(key)} (${formatShortcutLabel(shortcuts[action])})`;
  const groups = groupCount(page, selectedIds);
  // The tool's own options take room: the style sheet makes some while they show.
  const toolOptions = activeTool === 'panel' || activeTool === 'knife' ? activeTool : undefined;

  return (
    <header
      className="bx-toolbar relative z-30 flex h-[2.75rem] shrink-0 items-center gap-2 border-b border-bx-line bg-bx-toolbar px-2"
      data-testid="toolbar"
      data-tool-options={toolOptions}
    >
      <div className="bx-scroll-x-clean flex min-w-0 flex-1 items-center gap-1">
        {leftToggle}
        <div className="mr-1 flex shrink-0 items-center gap-2 pl-1" aria-label={t('app.name')}>
          <span className="flex h-6 w-6 items-center justify-center rounded-md bg-amber-500 text-[0.8rem] font-bold leading-none text-black shadow-sm">
            枠
          </span>
          <span className="bx-toolbar-compact-hide bx-toolbar-brand-name text-[0.8125rem] font-semibold tracking-wide text-bx-fg-1">
            {t('app.name')}
          </span>
          <span className="bx-toolbar-compact-hide bx-toolbar-brand-name text-bx-fg-4">/</span>
        </div>
        <ToolButton
          title={
            projectFilePath || t('project.unsavedTooltip', { shortcut: formatShortcutLabel(shortcuts['file.save']) })
          }
          onClick={() => useDialogStore.getState().setSaveModalMode('save')}
          testId="project-button"
        >
          <span className={`max-w-[12rem] truncate ${projectFilePath ? '' : 'italic text-bx-fg-3'}`}>
            {projectDisplayName(projectFilePath, projectName, t('project.untitled'))}
          </span>
          {isDirty && (
            <span
              role="img"
              aria-label={t('statusBar.unsaved')}
              className="h-1.5 w-1.5 shrink-0 rounded-full bg-amber-400"
            />
          )}
        </ToolButton>
        {page && (
          <span className="bx-toolbar-compact-hide bx-toolbar-options-compact-hide shrink-0">
            <ToolButton title={t('pageSetup.openTooltip')} onClick={() => onPageSetup?.()} testId="page-size">
              <span className="font-mono">{pageSizeLabel(page)}</span>
            </ToolButton>
          </span>
        )}

        {tools.map(({ tool, key, action, Icon }) => (
          <ToolButton
            key={tool}
            title={T(key, action)}
            active={activeTool === tool}
            pressed={activeTool === tool}
            onClick={() => doc.setActiveTool(tool)}
            testId={`tool-${tool}`}
          >
            <Icon size={15} />
            <span className="bx-toolbar-label-primary">{t(key)}</span>
          </ToolButton>
        ))}

        {activeTool === 'panel' && (
          <div
            className="bx-toolbar-tool-options ml-1 flex shrink-0 items-center gap-0.5 rounded-lg bg-bx-deep/60 p-0.5"
            role="group"
            data-testid="shape-picker"
          >
            {panelShapeOptions.map(({ id, Icon }) => (
              <ToolButton
                key={id}
                title={t(`toolbar.shapes.${id}`)}
                active={panelShape === id}
                pressed={panelShape === id}
                onClick={() => doc.setPanelShape(id)}
                testId={`shape-${id}`}
              >
                <Icon size={14} />
                <span className="bx-toolbar-label-secondary">{t(`toolbar.shapes.${id}`)}</span>
              </ToolButton>
            ))}
          </div>
        )}

        {activeTool === 'knife' && (
          <div
            className="bx-toolbar-tool-options ml-1 flex shrink-0 items-center gap-1 rounded-lg bg-bx-deep/60 px-2 py-0.5 text-[0.75rem] text-bx-fg-3"
            data-testid="knife-gutter"
          >
            <span className="bx-toolbar-label-secondary">{t('toolbar.knifeGutter')}</span>
            {/* Shortcuts to values the field takes too: they go first when room is short. */}
            <span className="bx-toolbar-gutter-presets flex shrink-0 items-center gap-1">
              {gutterPresets.map((v) => (
                <ToolButton
                  key={v}
                  title={`${v} mm`}
                  active={isGutterPreset(v, gutter)}
                  onClick={() => prefs.setDefaultGutterMm(v)}
                >
                  {v}
                </ToolButton>
              ))}
            </span>
            <GutterField label={t('toolbar.knifeGutter')} />
            <span>mm</span>
            <span className="bx-toolbar-label-secondary text-bx-fg-4">· {t('toolbar.knifeSnapHint')}</span>
          </div>
        )}

        <Divider />
        <ToolButton title={T('toolbar.undo', 'edit.undo')} disabled={!canUndo} onClick={() => doc.undo()} testId="undo">
          <Undo2 size={15} />
        </ToolButton>
        <ToolButton title={T('toolbar.redo', 'edit.redo')} disabled={!canRedo} onClick={() => doc.redo()} testId="redo">
          <Redo2 size={15} />
        </ToolButton>
        <ToolButton
          title={T('toolbar.group', 'edit.group')}
          disabled={groups < 2}
          onClick={() => doc.groupSelected()}
          testId="group"
        >
          <Group size={15} />
        </ToolButton>
        <ToolButton
          title={T('toolbar.ungroup', 'edit.ungroup')}
          disabled={!isUngroupable(page, selectedIds)}
          onClick={() => doc.ungroupSelected()}
          testId="ungroup"
        >
          <Ungroup size={15} />
        </ToolButton>
        <Divider />
        <ToolButton
          title={T('toolbar.guides', 'view.toggleGuides')}
          active={showGuides}
          pressed={showGuides}
          onClick={() => prefs.toggleGuides()}
          testId="guides"
        >
          <Frame size={15} />
        </ToolButton>
        <ToolButton
          title={T('toolbar.rulers', 'view.toggleRulers')}
          active={showRulers}
          pressed={showRulers}
          onClick={() => prefs.toggleRulers()}
          testId="rulers"
        >
          <Ruler size={15} />
        </ToolButton>
        <ToolButton
          title={t('panels.smartSnapLabel')}
          active={smartSnap}
          pressed={smartSnap}
          onClick={() => prefs.setSmartSnap(!smartSnap)}
          testId="smart-snap"
        >
          <Magnet size={15} />
        </ToolButton>
        <Divider />
        <ToolButton
          title={t('project.newProject')}
          onClick={() => {
            // A dirty project first goes through the unsaved-changes question.
            if (useProjectStore.getState().isDirty) useDialogStore.getState().setUnsavedAction('new');
            else useDialogStore.getState().setNewProjectModalOpen(true);
          }}
          testId="new-project"
        >
          <FilePlus size={15} />
        </ToolButton>
        <ToolButton
          title={t('project.openBtn')}
          onClick={() => {
            if (useProjectStore.getState().isDirty) useDialogStore.getState().setUnsavedAction('open');
            else useDialogStore.getState().setSaveModalMode('open');
          }}
          testId="open-project"
        >
          <FolderOpen size={15} />
        </ToolButton>
        {/* The same path as the save shortcut: the shell runs the quick save and shows its toast. */}
        <ToolButton
          title={T('project.saveBtn', 'file.save')}
          active={isDirty}
          onClick={() => dispatchShellEvent(SHELL_EVENTS.saveProject)}
          testId="save-project"
        >
          <Save size={15} />
          <span className="bx-toolbar-label-secondary">
            {t('project.saveBtn')}
            {isDirty ? '*' : ''}
          </span>
        </ToolButton>
        <ToolButton
          title={t('project.archiveBtn')}
          onClick={() => useDialogStore.getState().setSaveModalMode('archive')}
          testId="archive-project"
        >
          <Archive size={15} />
        </ToolButton>
        <ToolButton
          title={T('export.openBtn', 'file.export')}
          onClick={() => useDialogStore.getState().setExportModalOpen(true)}
          testId="export-open"
        >
          <FileOutput size={15} />
          <span className="bx-toolbar-label-primary">{t('export.openBtn')}</span>
        </ToolButton>
        <ReloadAllButton />
        <ToolButton
          title={T('toolbar.readerPreview', 'view.fullscreenReader')}
          onClick={() => useDialogStore.getState().setReaderOpen(true)}
          testId="reader-open"
        >
          <BookOpen size={15} />
          <span className="bx-toolbar-label-primary">{t('toolbar.readerPreview')}</span>
        </ToolButton>
      </div>

      <div className="flex shrink-0 items-center gap-1">
        <LivePreviewToggle />
        <LanguageMenu />
        <ToolButton
          title={appVersion ? `${t('prefs.tabs.about')} · v${appVersion}` : t('prefs.tabs.about')}
          onClick={() => prefs.openPreferencesTo('about')}
          testId="about-open"
        >
          <Info size={15} />
        </ToolButton>
        <ToolButton
          title={T('toolbar.preferences', 'app.preferences')}
          onClick={() => prefs.setPreferencesOpen(true)}
          testId="preferences-open"
        >
          <Settings size={15} />
        </ToolButton>
        {rightToggle}
      </div>
    </header>
  );
}
