// The preferences dialog. Always mounted, so the stamp editor and the tab survive closing;
// shown while the preference `preferencesOpen` is set. Every control writes its preference
// at once; closing only hides the dialog. Escape and the preferences shortcut close it
// through the global keyboard handler; while a shortcut is being captured, this view takes
// every key press first.
import { useCallback, useEffect, useMemo, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { Info, Keyboard, LayoutGrid, RefreshCw, Settings2, Stamp, X } from 'lucide-react';
import { ModalShell } from '../../kit';
import { usePreferencesStore, type PreferencesTab, type PreferencesWriteResult } from '../../settings/preferences';
import { isMacPlatform } from '../../settings/platform';
import { AboutTab, type AppIdentity } from './PreferencesAboutTab';
import { AssetsTab, GeneralTab } from './PreferencesGeneralTab';
import { LayoutTab } from './PreferencesLayoutTab';
import { PreferenceWritesContext, type PreferenceWrites } from './PreferencesParts';
import { ShortcutsTab } from './PreferencesShortcutsTab';
import { StampTab } from './PreferencesStampTab';
import {
  captureKeyPress,
  idleRebind,
  initialStampEditor,
  noUnsavedControls,
  noteControlWrite,
  noteRecordWrite,
  preferencesTabs,
  type BindingSteps,
  type RebindState,
} from './preferencesRules';

const tabIcons: Record<PreferencesTab, ComponentType<{ size?: number; 'aria-hidden'?: boolean }>> = {
  general: Settings2,
  layout: LayoutGrid,
  assets: RefreshCw,
  export: Stamp,
  shortcuts: Keyboard,
  about: Info,
};

const prefs = () => usePreferencesStore.getState();
const close = () => prefs().setPreferencesOpen(false);

export function PreferencesDialog({ appInfo }: { appInfo: AppIdentity | null }) {
  const { t } = useTranslation();
  const open = usePreferencesStore((s) => s.preferencesOpen);
  const tab = usePreferencesStore((s) => s.preferencesTab);
  const [rebind, setRebind] = useState<RebindState>(idleRebind);
  const [stampEditor, setStampEditor] = useState(initialStampEditor);
  const [unsaved, setUnsaved] = useState(noUnsavedControls);

  // Every close drops the capture and the pending conflict, however the dialog was closed.
  const [shownOpen, setShownOpen] = useState(open);
  if (shownOpen !== open) {
    setShownOpen(open);
    if (!open) setRebind(idleRebind);
  }

  // A write that goes through, from here or anywhere, stores every change held so far.
  useEffect(() => usePreferencesStore.onWrite((result) => setUnsaved((u) => noteRecordWrite(u, result))), []);

  const note = useCallback(
    (control: string, result: PreferencesWriteResult) => setUnsaved((u) => noteControlWrite(u, control, result)),
    [],
  );
  const writes = useMemo<PreferenceWrites>(() => ({ unsaved, note }), [unsaved, note]);

  const applySteps = useCallback(
    (steps: BindingSteps) => {
      for (const [action, combo] of steps) note(`shortcut:${action}`, prefs().setShortcut(action, combo));
    },
    [note],
  );

  // The capture: before the focused element and the global handler see the key.
  const capturing = open ? rebind.capturing : null;
  useEffect(() => {
    if (capturing === null) return;
    const onKeyDown = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const step = captureKeyPress({ capturing, conflict: null }, e, prefs().shortcuts, isMacPlatform);
      applySteps(step.steps);
      if (step.state.capturing !== capturing) setRebind(step.state);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [capturing, applySteps]);

  if (!open) return null;

  return (
    <ModalShell
      size="xl"
      className="h-[min(85vh,40rem)]"
      onBackdropClick={() => {
        if (rebind.capturing === null) close();
      }}
    >
      <PreferenceWritesContext.Provider value={writes}>
        <div
          className="flex shrink-0 items-center gap-3 border-b border-bx-line px-5 py-3"
          data-testid="preferences-dialog"
        >
          <h2 className="min-w-0 flex-1 text-[0.9375rem] font-semibold text-bx-fg-1">{t('prefs.title')}</h2>
          <button
            type="button"
            aria-label={t('prefs.close')}
            onClick={close}
            className="flex h-7 w-7 items-center justify-center rounded-md text-bx-fg-3 hover:bg-bx-raised hover:text-bx-fg-1"
            data-testid="prefs-close"
          >
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="flex min-h-0 flex-1 flex-col sm:flex-row">
          <div
            role="tablist"
            aria-orientation="vertical"
            className="bx-scroll-x-clean flex shrink-0 gap-1 border-b border-bx-line p-2 sm:w-[12rem] sm:flex-col sm:overflow-y-auto sm:border-r sm:border-b-0"
          >
            {preferencesTabs.map((id) => {
              const Icon = tabIcons[id];
              const current = tab === id;
              return (
                <button
                  key={id}
                  type="button"
                  role="tab"
                  aria-selected={current}
                  onClick={() => prefs().setPreferencesTab(id)}
                  className={`flex shrink-0 items-center gap-2 rounded-md px-2.5 py-1.5 text-left text-[0.75rem] leading-snug ${
                    current ? 'bg-amber-500/15 text-amber-200' : 'text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1'
                  }`}
                  data-testid={`prefs-tab-${id}`}
                >
                  <Icon size={14} aria-hidden />
                  <span>{t(`prefs.tabs.${id}`)}</span>
                </button>
              );
            })}
          </div>
          <div role="tabpanel" className="min-h-0 min-w-0 flex-1 overflow-y-auto px-5 py-4" data-testid="prefs-panel">
            {tab === 'general' && <GeneralTab />}
            {tab === 'layout' && <LayoutTab />}
            {tab === 'assets' && <AssetsTab />}
            {tab === 'export' && <StampTab editor={stampEditor} setEditor={setStampEditor} />}
            {tab === 'shortcuts' && <ShortcutsTab rebind={rebind} setRebind={setRebind} applySteps={applySteps} />}
            {tab === 'about' && <AboutTab appInfo={appInfo} />}
          </div>
        </div>
        <div className="flex shrink-0 justify-end border-t border-bx-line px-5 py-3">
          <button
            type="button"
            onClick={close}
            className="h-8 rounded-md bg-bx-raised px-4 text-[0.8125rem] text-bx-fg-1 hover:bg-bx-line-soft"
            data-testid="prefs-close-footer"
          >
            {t('prefs.close')}
          </button>
        </div>
      </PreferenceWritesContext.Provider>
    </ModalShell>
  );
}
