// The selection's summary, panel properties, selection actions and uniform gutter.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { Copy, Eye, EyeOff, Group as GroupIcon, Lock, LockOpen, Trash2, Ungroup } from 'lucide-react';
import { formatShortcutLabel } from '../../settings/shortcuts';
import { usePreferencesStore } from '../../settings/preferences';
import { useDocumentStore } from '../store';
import { ColorField, CommitTextField, GestureSlider } from './fields';
import { groupNameEntry, visibilityCommand, type InspectorView } from './inspectorRules';
import { fieldReadout, selectionStyleValues } from './mixedValues';
import { MemoSection } from './PageSection';

const btn =
  'rounded px-2 py-1 text-[0.75rem] bg-bx-raised text-bx-fg-2 hover:text-bx-fg-1 disabled:opacity-40 disabled:cursor-default';

type ViewProps = { view: InspectorView };

// Each part redraws only when what it shows changes, not on every selection change.
export const SelectionSummary = memo(
  SelectionSummaryView,
  ({ view: a }: ViewProps, { view: b }: ViewProps) =>
    a.page.locked === b.page.locked &&
    a.selected.length === b.selected.length &&
    a.allLocked === b.allLocked &&
    a.allVisible === b.allVisible &&
    a.group === b.group &&
    a.nestedGroupCount === b.nestedGroupCount,
);

export const PanelProperties = memo(
  PanelPropertiesView,
  ({ view: a }: ViewProps, { view: b }: ViewProps) =>
    a.single === b.single && a.selected.length === b.selected.length && a.selected.every((p, i) => p === b.selected[i]),
);

export const SelectionActions = memo(
  SelectionActionsView,
  ({ view: a }: ViewProps, { view: b }: ViewProps) =>
    a.canGroup === b.canGroup && a.canUngroup === b.canUngroup && a.showGutter === b.showGutter,
);

function SelectionSummaryView({ view }: ViewProps) {
  const { t } = useTranslation();
  const shortcuts = usePreferencesStore((s) => s.shortcuts);
  const doc = useDocumentStore.getState();
  const { group } = view;
  const visibility = () => {
    const cmd = visibilityCommand(view);
    if (cmd.kind === 'toggleGroup') doc.toggleGroupVisibility(cmd.groupId);
    else doc.setSelectedVisibility(cmd.visible);
  };
  return (
    <div className="space-y-1.5 border-b border-bx-line px-3 py-2 text-[0.75rem]" data-testid="selection-summary">
      <div className="flex items-center gap-1.5">
        <span className="flex-1 text-bx-fg-2" data-testid="selected-count">
          {t('panels.selectedCount', { count: view.selected.length })}
        </span>
        <button
          type="button"
          disabled={!!view.page.locked}
          title={`${t(view.allLocked ? 'lock.unlockSelected' : 'lock.lockSelected')} (${formatShortcutLabel(shortcuts['edit.toggleLock'])})`}
          aria-pressed={view.allLocked}
          onClick={() => doc.toggleSelectedLock()}
          className={`rounded p-1 disabled:opacity-40 ${view.allLocked ? 'text-amber-300' : 'text-bx-fg-3'} hover:bg-bx-raised`}
          data-testid="selection-lock"
        >
          {view.allLocked ? <Lock size={14} /> : <LockOpen size={14} />}
        </button>
        <button
          type="button"
          title={t(view.allVisible ? 'panels.visibility.hideSelected' : 'panels.visibility.showSelected')}
          onClick={visibility}
          className={`flex items-center gap-1 rounded px-1.5 py-0.5 hover:bg-bx-raised ${view.allVisible ? 'text-emerald-300' : 'text-rose-300'}`}
          data-testid="selection-visibility"
        >
          {view.allVisible ? <Eye size={14} /> : <EyeOff size={14} />}
          {t(view.allVisible ? 'panels.visibility.hide' : 'panels.visibility.show')}
        </button>
      </div>
      {group && (
        <label className="flex items-center gap-1.5">
          <span className="shrink-0 text-bx-fg-3">{t('panels.groupNameLabel')}</span>
          <CommitTextField
            key={`${group.id}:${group.name}`}
            value={group.name}
            label={t('panels.groupNameLabel')}
            onCommit={(text) => {
              const name = groupNameEntry(text, group.name);
              if (name !== null) doc.renameGroup(group.id, name);
            }}
            className="flex-1"
            testId="group-name"
          />
        </label>
      )}
      {group && view.nestedGroupCount > 0 && (
        <div className="text-bx-fg-3">{t('panels.nestedSubgroups', { count: view.nestedGroupCount })}</div>
      )}
    </div>
  );
}

function PanelPropertiesView({ view }: ViewProps) {
  const { t } = useTranslation();
  const values = selectionStyleValues(view.selected);
  if (!values) return null;
  const doc = useDocumentStore.getState();
  const mixed = t('panels.mixed');
  const single = view.single;
  return (
    <div className="space-y-2 border-b border-bx-line px-3 py-2 text-[0.75rem]" data-testid="panel-properties">
      <label className="block">
        <span className="flex justify-between text-bx-fg-3">
          <span>{t('panels.rotation')}</span>
          <span data-testid="rotation-readout">{fieldReadout(values.rotation, '°', mixed)}</span>
        </span>
        <GestureSlider
          value={values.rotation.value}
          min={-180}
          max={180}
          step={1}
          label={t('panels.rotation')}
          onCommit={(rotation) => doc.updateSelectedPanelsTransform({ rotation })}
          testId="rotation-slider"
        />
      </label>
      <button
        type="button"
        title={t('panels.borderlessHint')}
        aria-pressed={values.borderless.value && !values.borderless.mixed}
        onClick={() => doc.updateSelectedPanelsStyle({ strokeWidth: values.borderless.value ? 2.5 : 0 })}
        className={`w-full rounded px-2 py-1 ${values.borderless.value && !values.borderless.mixed ? 'bg-amber-500/25 text-amber-200' : 'bg-bx-raised text-bx-fg-2'}`}
        data-testid="borderless"
      >
        {t('panels.borderless')}
      </button>
      <label className="block">
        <span className="flex justify-between text-bx-fg-3">
          <span>{t('panels.strokeWidth')}</span>
          <span data-testid="stroke-width-readout">{fieldReadout(values.strokeWidth, 'px', mixed)}</span>
        </span>
        <GestureSlider
          value={values.strokeWidth.value}
          min={0}
          max={8}
          step={0.5}
          label={t('panels.strokeWidth')}
          onCommit={(strokeWidth) => doc.updateSelectedPanelsStyle({ strokeWidth })}
          testId="stroke-width-slider"
        />
      </label>
      <div className="flex items-center gap-3">
        <label className="flex items-center gap-1.5">
          <ColorField
            value={values.strokeColor.value}
            title={t('panels.strokeColor')}
            onCommit={(strokeColor) => doc.updateSelectedPanelsStyle({ strokeColor })}
            testId="stroke-color"
          />
          <span className="text-bx-fg-3">{t('panels.strokeColor')}</span>
          {values.strokeColor.mixed && <span className="text-bx-fg-4">({mixed})</span>}
        </label>
        <label className="flex items-center gap-1.5">
          <ColorField
            value={values.fillColor.value}
            title={t('panels.fillColor')}
            onCommit={(fillColor) => doc.updateSelectedPanelsStyle({ fillColor })}
            testId="fill-color"
          />
          <span className="text-bx-fg-3">{t('panels.fillColor')}</span>
          {values.fillColor.mixed && <span className="text-bx-fg-4">({mixed})</span>}
        </label>
      </div>
      {single && (
        <div className="-mx-3">
          <MemoSection
            key={single.id}
            title={t('memo.panelTitle')}
            text={single.memo ?? ''}
            onCommit={(text) => doc.setPanelMemo(single.id, text)}
            testId="panel-memo"
          />
        </div>
      )}
    </div>
  );
}

function SelectionActionsView({ view }: ViewProps) {
  const { t } = useTranslation();
  const gutter = usePreferencesStore((s) => s.defaultGutterMm);
  const doc = useDocumentStore.getState();
  return (
    <div className="space-y-2 px-3 py-2 text-[0.75rem]" data-testid="selection-actions">
      <div className="text-bx-fg-3">{t('panels.selectionActions')}</div>
      <div className="grid grid-cols-2 gap-1">
        <button
          type="button"
          className={btn}
          disabled={!view.canGroup}
          onClick={() => doc.groupSelected()}
          data-testid="action-group"
        >
          <GroupIcon size={12} className="mr-1 inline" />
          {t('toolbar.group')}
        </button>
        <button
          type="button"
          className={btn}
          disabled={!view.canUngroup}
          onClick={() => doc.ungroupSelected()}
          data-testid="action-ungroup"
        >
          <Ungroup size={12} className="mr-1 inline" />
          {t('toolbar.ungroup')}
        </button>
        <button type="button" className={btn} onClick={() => doc.duplicateSelected()} data-testid="action-duplicate">
          <Copy size={12} className="mr-1 inline" />
          {t('toolbar.duplicate')}
        </button>
        <button
          type="button"
          className={`${btn} text-rose-300`}
          onClick={() => doc.deleteSelected()}
          data-testid="action-delete"
        >
          <Trash2 size={12} className="mr-1 inline" />
          {t('toolbar.delete')}
        </button>
      </div>
      {view.showGutter && (
        <div data-testid="uniform-gutter">
          <div className="mb-1 text-bx-fg-3">{t('panels.gutterActions', { gutter })}</div>
          <div className="grid grid-cols-2 gap-1">
            <button
              type="button"
              className={btn}
              onClick={() => doc.applyUniformGutter('horizontal', gutter)}
              data-testid="gutter-h"
            >
              {t('panels.gutterHorizontal')}
            </button>
            <button
              type="button"
              className={btn}
              onClick={() => doc.applyUniformGutter('vertical', gutter)}
              data-testid="gutter-v"
            >
              {t('panels.gutterVertical')}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
