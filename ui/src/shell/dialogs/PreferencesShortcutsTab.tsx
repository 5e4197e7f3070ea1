// The preferences dialog's "shortcuts" tab: the preset, the pending conflict, and one
// rebinding button per visible action. The capture itself listens in PreferencesDialog.
import { useTranslation } from 'react-i18next';
import { AlertTriangle, RotateCcw } from 'lucide-react';
import { usePreferencesStore } from '../../settings/preferences';
import {
  formatShortcutLabel,
  hiddenShortcutActions,
  shortcutGroups,
  shortcutPresetKeys,
  type ShortcutAction,
} from '../../settings/shortcuts';
import { shortcutActionTextKey, shortcutGroupTextKey } from '../texts';
import {
  resolveConflict,
  switchShortcutPreset,
  toggleCapture,
  type BindingSteps,
  type RebindState,
} from './preferencesRules';
import { UnsavedNotice, selectClass, smallButtonClass, usePreferenceWrites } from './PreferencesParts';

const prefs = () => usePreferencesStore.getState();

export function ShortcutsTab({
  rebind,
  setRebind,
  applySteps,
}: {
  rebind: RebindState;
  setRebind: (next: RebindState) => void;
  applySteps: (steps: BindingSteps) => void;
}) {
  const { t } = useTranslation();
  const { note } = usePreferenceWrites();
  const shortcuts = usePreferencesStore((s) => s.shortcuts);
  const preset = usePreferencesStore((s) => s.shortcutPreset);
  const { conflict, capturing } = rebind;

  const decide = (choice: 'overwrite' | 'cancel') => {
    const step = resolveConflict(rebind, choice);
    applySteps(step.steps);
    setRebind(step.state);
  };

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-2">
        <label className="flex min-w-0 flex-1 items-center gap-2 text-[0.75rem] text-bx-fg-2">
          <span className="shrink-0">{t('prefs.shortcuts.presetLabel')}</span>
          <select
            value={preset}
            onChange={(e) => {
              const next = switchShortcutPreset(rebind, e.target.value);
              if (next.preset === null) return;
              note('shortcuts', prefs().applyShortcutPreset(next.preset));
              setRebind(next.state);
            }}
            className={`${selectClass} min-w-0 flex-1`}
            data-testid="prefs-shortcut-preset"
          >
            {shortcutPresetKeys.map((key) => (
              <option key={key} value={key}>
                {t(`prefs.shortcuts.presets.${key}`)}
              </option>
            ))}
          </select>
        </label>
        <button
          type="button"
          onClick={() => {
            note('shortcuts', prefs().resetShortcuts());
            setRebind({ ...rebind, conflict: null });
          }}
          className={smallButtonClass}
          data-testid="prefs-shortcut-reset"
        >
          <RotateCcw size={13} aria-hidden />
          {t('prefs.shortcuts.reset')}
        </button>
      </div>
      <UnsavedNotice control="shortcuts" />

      {conflict && (
        <div
          role="alert"
          className="space-y-2 rounded-md border border-amber-400/60 bg-amber-500/10 p-2.5 text-[0.75rem] text-amber-200"
          data-testid="prefs-shortcut-conflict"
        >
          <p className="flex items-start gap-1.5">
            <AlertTriangle size={14} className="mt-px shrink-0" aria-hidden />
            <span>
              {t('prefs.shortcuts.conflictMessage', {
                combo: formatShortcutLabel(conflict.combo),
                action: t(shortcutActionTextKey(conflict.conflictAction)),
              })}
            </span>
          </p>
          <div className="flex justify-end gap-2">
            <button
              type="button"
              onClick={() => decide('cancel')}
              className={smallButtonClass}
              data-testid="prefs-shortcut-cancel"
            >
              {t('prefs.shortcuts.cancel')}
            </button>
            <button
              type="button"
              onClick={() => decide('overwrite')}
              className="h-7 rounded-md bg-amber-500 px-3 font-medium text-black hover:bg-amber-400"
              data-testid="prefs-shortcut-overwrite"
            >
              {t('prefs.shortcuts.overwrite')}
            </button>
          </div>
        </div>
      )}

      {shortcutGroups.map((group) => (
        <section key={group.key} className="space-y-1">
          <h3 className="text-[0.6875rem] font-semibold tracking-wider text-bx-fg-3 uppercase">
            {t(shortcutGroupTextKey(group.key))}
          </h3>
          <ul className="divide-y divide-bx-line rounded-md border border-bx-line-soft">
            {group.actions
              .filter((action) => !hiddenShortcutActions.includes(action))
              .map((action) => (
                <ShortcutRow
                  key={action}
                  action={action}
                  label={formatShortcutLabel(shortcuts[action])}
                  capturing={capturing === action}
                  onClick={() => setRebind(toggleCapture(rebind, action))}
                />
              ))}
          </ul>
        </section>
      ))}
    </div>
  );
}

function ShortcutRow({
  action,
  label,
  capturing,
  onClick,
}: {
  action: ShortcutAction;
  label: string;
  capturing: boolean;
  onClick: () => void;
}) {
  const { t } = useTranslation();
  return (
    <li className="px-2.5 py-1.5" data-testid={`prefs-shortcut-row-${action}`}>
      <div className="flex items-center gap-2">
        <span className="min-w-0 flex-1 text-[0.75rem] text-bx-fg-2">{t(shortcutActionTextKey(action))}</span>
        <button
          type="button"
          title={t('prefs.shortcuts.clickToEdit')}
          aria-pressed={capturing}
          onClick={onClick}
          className={`min-h-7 max-w-[60%] shrink-0 rounded-md border px-2 py-0.5 font-mono text-[0.75rem] ${
            capturing
              ? 'animate-pulse border-amber-400 bg-amber-500/20 text-amber-200'
              : 'border-bx-line-soft bg-bx-deep text-bx-fg-1 hover:border-bx-fg-4'
          }`}
          data-testid={`prefs-shortcut-${action}`}
        >
          {capturing ? t('prefs.shortcuts.pressKey') : label}
        </button>
      </div>
      <UnsavedNotice control={`shortcut:${action}`} />
    </li>
  );
}
