// @vitest-environment jsdom
import { act } from 'react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createInitialDocumentState } from '../editor/documentState';
import { useDocumentStore } from '../editor/store';
import { page, recoveryRecord } from '../model/testing/fixtures';
import {
  AUTO_RECOVERY_STORAGE_KEY,
  initialProjectData,
  PROTECTED_RECOVERY_MARKER_KEY,
  useProjectStore,
} from '../project/projectStore';
import { initialDialogData, useDialogStore, type UnsavedAction } from './dialogStore';
import { UnsavedChangesDialog } from './dialogs/UnsavedChangesDialog';
import { RecoveryBanner } from './RecoveryBanner';
import { SHELL_EVENTS } from './shellEvents';
import { installCore } from '../bridge/testing/fakeCore';
import { flush, rootForEachTest } from '../kit/testing/testRoot';
import { changeLanguage } from './texts';
import { useProjectGuards } from './useProjectGuards';

const view = rootForEachTest();
const toasts: string[] = [];

function Guards({ name }: { name: string }) {
  useProjectGuards(name, (text) => toasts.push(text));
  return null;
}

const render = view.render;
const stored = (key: string) => localStorage.getItem(key);
const setDirty = (dirty: boolean) => act(() => useProjectStore.getState().setDirty(dirty));

beforeAll(() => changeLanguage('en'));
beforeEach(() => {
  toasts.length = 0;
  useProjectStore.setState(initialProjectData());
  useDialogStore.setState(initialDialogData());
  useDocumentStore.setState({ ...createInitialDocumentState(), pages: [page('p1')], activePageId: 'p1' });
});

describe('auto-recovery timer', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: 1_000_000 });
  });

  it('a clean project writes nothing', () => {
    render(<Guards name="Book" />);
    act(() => vi.advanceTimersByTime(60_000));
    expect([stored(AUTO_RECOVERY_STORAGE_KEY), stored(PROTECTED_RECOVERY_MARKER_KEY)]).toEqual([null, null]);
  });

  it('a dirty project writes its snapshot 15 s after the first change, then every 15 s that saw a change', async () => {
    render(<Guards name="Book" />);
    setDirty(true);
    act(() => vi.advanceTimersByTime(14_999));
    expect(stored(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    await flush();
    const first = JSON.parse(stored(AUTO_RECOVERY_STORAGE_KEY)!);
    expect(first).toMatchObject({ savedAt: 1_015_000, activePageId: 'p1', pages: [page('p1')] });
    expect(useProjectStore.getState().lastRecoveryAt).toBe(1_015_000);
    // Nothing new: the snapshot kept stays as it is.
    act(() => vi.advanceTimersByTime(15_000));
    await flush();
    expect(JSON.parse(stored(AUTO_RECOVERY_STORAGE_KEY)!).savedAt).toBe(1_015_000);
    // A further change does not restart the timer.
    act(() => {
      useDocumentStore.setState({ pages: [page('p1'), page('p2')] });
      useProjectStore.getState().setDirty(true);
    });
    act(() => vi.advanceTimersByTime(15_000));
    await flush();
    expect(JSON.parse(stored(AUTO_RECOVERY_STORAGE_KEY)!)).toMatchObject({
      savedAt: 1_045_000,
      pages: [page('p1'), page('p2')],
    });
    expect(stored(PROTECTED_RECOVERY_MARKER_KEY)).toBeNull();
  });

  it('a project saved within 15 s never writes a snapshot', () => {
    render(<Guards name="Book" />);
    setDirty(true);
    act(() => vi.advanceTimersByTime(10_000));
    act(() => void useProjectStore.getState().markSavedAt(useProjectStore.getState().revision));
    act(() => vi.advanceTimersByTime(60_000));
    expect(stored(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
  });

  it.each(['l2', 'l3'] as const)('a dirty %s project keeps only the marker', (level) => {
    useProjectStore.setState({ securityLevel: level, projectName: 'Secret Book' });
    render(<Guards name="Secret Book" />);
    setDirty(true);
    act(() => vi.advanceTimersByTime(15_000));
    expect(stored(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    const marker = stored(PROTECTED_RECOVERY_MARKER_KEY)!;
    expect(JSON.parse(marker)).toEqual({ protected: true, savedAt: 1_015_000 });
    expect(marker).not.toContain('Secret');
  });

  it('a project that becomes protected removes the snapshot this session wrote', async () => {
    render(<Guards name="Book" />);
    setDirty(true);
    act(() => vi.advanceTimersByTime(15_000));
    await flush();
    expect(stored(AUTO_RECOVERY_STORAGE_KEY)).not.toBeNull();
    act(() => useProjectStore.setState({ securityLevel: 'l2' }));
    act(() => vi.advanceTimersByTime(15_000));
    expect(stored(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    expect(JSON.parse(stored(PROTECTED_RECOVERY_MARKER_KEY)!).savedAt).toBe(1_030_000);
  });

  it("leaves a previous session's snapshot to its banner", () => {
    localStorage.setItem(AUTO_RECOVERY_STORAGE_KEY, JSON.stringify(recoveryRecord()));
    useProjectStore.setState({ securityLevel: 'l2' });
    render(<Guards name="Book" />);
    setDirty(true);
    act(() => vi.advanceTimersByTime(15_000));
    expect(stored(AUTO_RECOVERY_STORAGE_KEY)).toBe(JSON.stringify(recoveryRecord()));
    expect(stored(PROTECTED_RECOVERY_MARKER_KEY)).not.toBeNull();
  });
});

describe('title', () => {
  it('carries the unsaved mark and asks the core for the same native title, shrugging off a refusal', async () => {
    const core = installCore({ 'plugin:window|set_title': 'not allowed' });
    render(<Guards name="Book" />);
    expect(document.title).toBe('Book — Brindlex');
    setDirty(true);
    expect(document.title).toBe('* Book — Brindlex');
    render(<Guards name="Vol 2" />);
    expect(document.title).toBe('* Vol 2 — Brindlex');
    await flush();
    expect(core.named('plugin:window|set_title').map((c) => c.args)).toEqual([
      { label: 'main', value: 'Book — Brindlex' },
      { label: 'main', value: '* Book — Brindlex' },
      { label: 'main', value: '* Vol 2 — Brindlex' },
    ]);
  });
});

describe('close guards', () => {
  const beforeUnload = () => {
    const e = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  };

  it('before-unload is cancelled only while dirty', () => {
    render(<Guards name="Book" />);
    expect(beforeUnload()).toBe(false);
    setDirty(true);
    expect(beforeUnload()).toBe(true);
    setDirty(false);
    expect(beforeUnload()).toBe(false);
  });

  it('a close request over unsaved work is cancelled and asks; over a clean project the window goes', async () => {
    const core = installCore();
    render(<Guards name="Book" />);
    await flush();
    await core.fire('brindlex://close-requested', null);
    expect(core.named('plugin:window|destroy')).toEqual([{ name: 'plugin:window|destroy', args: { label: 'main' } }]);
    expect(useDialogStore.getState().unsavedAction).toBeNull();

    setDirty(true);
    await flush();
    await core.fire('brindlex://close-requested', null);
    expect(core.named('plugin:window|destroy')).toHaveLength(1);
    expect(useDialogStore.getState().unsavedAction).toBe('close');
  });

  it('is registered again on each change of the mark or the name, one listener at a time', async () => {
    const core = installCore();
    render(<Guards name="Book" />);
    await flush();
    setDirty(true);
    await flush();
    render(<Guards name="Vol 2" />);
    await flush();
    expect(core.listeners('brindlex://close-requested')).toBe(1);
    expect(core.named('plugin:event|listen')).toHaveLength(3);
    expect(core.named('plugin:event|unlisten')).toHaveLength(2);
  });

  it('a listener that arrives after its effect was replaced is removed at once', async () => {
    const core = installCore();
    render(<Guards name="Book" />);
    setDirty(true); // before the first registration has been answered
    await flush();
    expect(core.listeners('brindlex://close-requested')).toBe(1);
  });
});

describe('quick save from its event', () => {
  it('without a file opens the save dialog', async () => {
    render(<Guards name="Book" />);
    window.dispatchEvent(new Event(SHELL_EVENTS.saveProject));
    await flush();
    expect(useDialogStore.getState().saveModalMode).toBe('save');
    expect(toasts).toEqual([]);
  });

  it('with an l1 file writes it and shows the toast', async () => {
    const core = installCore();
    useProjectStore.setState({ projectFilePath: '/w/Vol 3.ZORV', isDirty: true });
    render(<Guards name="Vol 3" />);
    window.dispatchEvent(new Event(SHELL_EVENTS.saveProject));
    await flush();
    expect(core.named('save_zorv_file')).toHaveLength(1);
    expect(toasts).toEqual(['Saved: Vol 3']);
    expect(useProjectStore.getState().isDirty).toBe(false);
    expect(useDialogStore.getState().saveModalMode).toBeNull();
  });
});

describe('unsaved-changes dialog', () => {
  const click = (id: string) => act(() => view.host.querySelector<HTMLElement>(`[data-testid="${id}"]`)!.click());
  const open = (action: UnsavedAction) => {
    useProjectStore.getState().setDirty(true);
    localStorage.setItem(AUTO_RECOVERY_STORAGE_KEY, JSON.stringify(recoveryRecord()));
    localStorage.setItem(PROTECTED_RECOVERY_MARKER_KEY, '{"protected":true,"savedAt":1}');
    useDialogStore.setState({ unsavedAction: action });
    render(<UnsavedChangesDialog />);
  };
  const state = () => {
    const d = useDialogStore.getState();
    return {
      shown: view.host.querySelector('[data-testid="unsaved-dialog"]') !== null,
      unsavedAction: d.unsavedAction,
      dirty: useProjectStore.getState().isDirty,
      stored: stored(AUTO_RECOVERY_STORAGE_KEY) !== null || stored(PROTECTED_RECOVERY_MARKER_KEY) !== null,
      newProject: d.newProjectModalOpen,
      saveModalMode: d.saveModalMode,
    };
  };
  const kept = { shown: false, unsavedAction: null, dirty: true, stored: true, newProject: false };
  const dropped = { shown: false, unsavedAction: null, dirty: false, stored: false };

  it.each([
    ['Cancel', 'new', () => click('unsaved-cancel'), { ...kept, saveModalMode: null }],
    [
      'the backdrop',
      'open',
      () =>
        act(() => {
          view.host
            .querySelector('[data-testid="modal-backdrop"]')!
            .dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
        }),
      { ...kept, saveModalMode: null },
    ],
    [
      'Escape',
      'close',
      () => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))),
      { ...kept, saveModalMode: null },
    ],
    ['Save', 'open', () => click('unsaved-save'), { ...kept, saveModalMode: 'save' }],
    ['Discard', 'new', () => click('unsaved-discard'), { ...dropped, newProject: true, saveModalMode: null }],
    ['Discard', 'open', () => click('unsaved-discard'), { ...dropped, newProject: false, saveModalMode: 'open' }],
  ] as const)('%s on a pending "%s"', (_what, action, answer, want) => {
    open(action);
    expect(state().shown).toBe(true);
    answer();
    expect(state()).toEqual(want);
  });

  it.each([
    ['without the core the page closes its window', null, 1],
    ['the core destroys the window', {}, 0],
    ['a refused destroy falls back to the page closing its window', { 'plugin:window|destroy': 'no' }, 1],
  ])('Discard on a pending close: %s', async (_name, refuse, pageCloses) => {
    const core = refuse ? installCore(refuse) : null;
    const close = vi.spyOn(window, 'close').mockImplementation(() => {});
    open('close');
    click('unsaved-discard');
    await flush();
    expect(state()).toMatchObject(dropped);
    expect(core?.named('plugin:window|destroy') ?? []).toHaveLength(core ? 1 : 0);
    expect(close).toHaveBeenCalledTimes(pageCloses);
  });
});

describe('recovery banner', () => {
  const banner = () => view.host.querySelector('[data-testid="recovery-banner"]');
  const buttons = () => [...view.host.querySelectorAll('button')].map((b) => b.dataset.testid);

  it('with only the protected marker says why nothing can be restored and offers Dismiss', async () => {
    localStorage.setItem(PROTECTED_RECOVERY_MARKER_KEY, '{"protected":true,"savedAt":5}');
    render(<RecoveryBanner />);
    await flush();
    expect(banner()!.textContent).toContain('Auto-Recovery is off for protected projects');
    expect(buttons()).toEqual(['recovery-dismiss']);
    act(() => view.host.querySelector<HTMLElement>('[data-testid="recovery-dismiss"]')!.click());
    expect(banner()).toBeNull();
    expect(stored(PROTECTED_RECOVERY_MARKER_KEY)).toBeNull();
  });

  it('a snapshot takes precedence over the marker and can be restored', async () => {
    localStorage.setItem(PROTECTED_RECOVERY_MARKER_KEY, '{"protected":true,"savedAt":5}');
    localStorage.setItem(AUTO_RECOVERY_STORAGE_KEY, JSON.stringify(recoveryRecord()));
    render(<RecoveryBanner />);
    await flush();
    expect(banner()!.textContent).toContain('An Auto-Recovery snapshot');
    expect(buttons()).toEqual(['recovery-restore', 'recovery-dismiss']);
    act(() => view.host.querySelector<HTMLElement>('[data-testid="recovery-restore"]')!.click());
    expect(banner()).toBeNull();
    expect(useDocumentStore.getState().pages).toEqual(recoveryRecord().pages);
    expect(useProjectStore.getState().isDirty).toBe(true);
    expect(stored(AUTO_RECOVERY_STORAGE_KEY)).not.toBeNull(); // overwritten by the next timed write
  });

  it('an unreadable marker and no snapshot show nothing', async () => {
    localStorage.setItem(PROTECTED_RECOVERY_MARKER_KEY, 'garbage');
    render(<RecoveryBanner />);
    await flush();
    expect(banner()).toBeNull();
  });

  /** A core whose recovery reads wait until the test answers them. */
  function slowRecoveryCore() {
    const reads = new Map<string, (text: string | null) => void>();
    const calls: string[] = [];
    vi.stubGlobal('__BRINDLEX_IPC__', {
      label: 'main',
      os: 'linux',
      invoke: (name: string) => {
        calls.push(name);
        if (name.startsWith('read_recovery_')) return new Promise((answer) => reads.set(name, answer));
        return Promise.resolve(null);
      },
      on: () => 1,
      off: () => {},
    });
    return { reads, calls };
  }

  it("with the core the record is read from the core's file and the banner shows when it answers", async () => {
    const core = slowRecoveryCore();
    render(<RecoveryBanner />);
    await flush();
    expect(banner()).toBeNull();
    expect(core.calls).toEqual(['read_recovery_snapshot']);
    await act(async () => core.reads.get('read_recovery_snapshot')!(JSON.stringify(recoveryRecord())));
    expect(banner()!.textContent).toContain('An Auto-Recovery snapshot');
    act(() => view.host.querySelector<HTMLElement>('[data-testid="recovery-restore"]')!.click());
    expect(useDocumentStore.getState().pages).toEqual(recoveryRecord().pages);
    expect(localStorage.length).toBe(0);
  });

  it('with the core and no file record the marker file is asked for next, and Dismiss clears both', async () => {
    const core = slowRecoveryCore();
    render(<RecoveryBanner />);
    await act(async () => core.reads.get('read_recovery_snapshot')!(null));
    expect(banner()).toBeNull();
    await act(async () => core.reads.get('read_recovery_marker')!('{"protected":true,"savedAt":5}'));
    expect(buttons()).toEqual(['recovery-dismiss']);
    act(() => view.host.querySelector<HTMLElement>('[data-testid="recovery-dismiss"]')!.click());
    await flush();
    expect(banner()).toBeNull();
    expect(core.calls).toEqual(['read_recovery_snapshot', 'read_recovery_marker', 'clear_recovery_snapshot']);
  });
});
