// @vitest-environment jsdom
import { act } from 'react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createInitialDocumentState } from '../editor/documentState';
import { useDocumentStore } from '../editor/store';
import { page } from '../model/testing/fixtures';
import { usePreferencesStore } from '../settings/preferences';
import { initialDialogData, useDialogStore } from './dialogStore';
import { LivePreviewToggle } from './LivePreviewToggle';
import { installCore } from '../bridge/testing/fakeCore';
import { flush, rootForEachTest } from '../kit/testing/testRoot';
import { changeLanguage } from './texts';
import {
  documentChangeShows,
  preferencesChangeShows,
  previewWindowArgs,
  toggleLivePreview,
  useLivePreviewSync,
} from './useLivePreviewSync';

const view = rootForEachTest();

function Editor() {
  useLivePreviewSync();
  return <LivePreviewToggle />;
}

const button = () => view.host.querySelector<HTMLButtonElement>('[data-testid="live-preview-toggle"]')!;

beforeAll(() => changeLanguage('en'));
beforeEach(() => {
  useDialogStore.setState(initialDialogData());
  useDocumentStore.setState({ ...createInitialDocumentState(), pages: [page('p1'), page('p2')], activePageId: 'p1' });
  usePreferencesStore.setState({ livePreviewBounds: null, readingDirection: 'rtl', locale: 'en' });
});

describe('the toggle', () => {
  it('opens the window with the stored bounds, and closes it', async () => {
    const core = installCore();
    usePreferencesStore.setState({ livePreviewBounds: { x: 10, y: 20.5, width: 800, height: 600 } });
    toggleLivePreview();
    await flush();
    expect(useDialogStore.getState().livePreviewOpen).toBe(true);
    expect(core.named('open_live_preview_window').map((c) => c.args)).toEqual([
      { x: 10, y: 20.5, width: 800, height: 600 },
    ]);
    toggleLivePreview();
    await flush();
    expect(useDialogStore.getState().livePreviewOpen).toBe(false);
    expect(core.named('close_live_preview_window')).toHaveLength(1);
  });

  it.each([
    ['nothing stored', null, { x: null, y: null, width: null, height: null }],
    ['part of it', { x: 5, width: 700 }, { x: 5, y: null, width: 700, height: null }],
    [
      'texts and odd values',
      { x: '5', y: NaN, width: Infinity, height: 600 },
      { x: null, y: null, width: null, height: 600 },
    ],
    ['not a record', 'far away', { x: null, y: null, width: null, height: null }],
  ])('sends %s as numbers or nulls', (_, bounds, args) => {
    expect(previewWindowArgs(bounds)).toEqual(args);
  });

  it.each([
    ['without the core', false],
    ['when the core cannot make the window', true],
  ])('opens a browser window %s, and the flag stays', async (_, withCore) => {
    if (withCore) installCore({ open_live_preview_window: 'Failed creating preview window: no display' });
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    toggleLivePreview();
    await flush();
    expect(open).toHaveBeenCalledWith(`${window.location.pathname}?mode=preview`, 'brindlex-preview');
    expect(useDialogStore.getState().livePreviewOpen).toBe(true);
    // Closing finds no window to close; that failure is ignored too.
    toggleLivePreview();
    await flush();
    expect(useDialogStore.getState().livePreviewOpen).toBe(false);
  });

  it('the toolbar button names its shortcut and is pressed while the preview is open', async () => {
    installCore();
    await view.render(<Editor />);
    expect(button().title).toBe('Toggle Dual-Monitor Live Preview Window (F6)');
    expect(button().textContent).toBe('Dual Monitor');
    expect(button().getAttribute('aria-pressed')).toBe('false');
    await act(() => button().click());
    expect(button().getAttribute('aria-pressed')).toBe('true');
    await act(() => button().click());
    expect(button().getAttribute('aria-pressed')).toBe('false');
  });
});

describe('what publishes', () => {
  const doc = createInitialDocumentState();
  it.each([
    ['the pages', { ...doc, pages: [...doc.pages] }, true],
    ['the active page', { ...doc, activePageId: 'other' }, true],
    ['the default background', { ...doc, projectDefaultPageBackground: { color: '#000', image: null } }, true],
    ['the selection only', { ...doc, selectedIds: ['x'] }, false],
    ['the zoom only', { ...doc, zoom: 2 }, false],
  ])('a change of %s: %s', (_, next, shows) => {
    expect(documentChangeShows(next, doc)).toBe(shows);
  });

  it.each([
    [{ readingDirection: 'ltr', locale: 'en' }, true],
    [{ readingDirection: 'rtl', locale: 'ja' }, true],
    [{ readingDirection: 'rtl', locale: 'en' }, false],
  ] as const)('preferences %j: %s', (next, shows) => {
    expect(preferencesChangeShows(next, { readingDirection: 'rtl', locale: 'en' })).toBe(shows);
  });
});

describe('while the preview is open', () => {
  it('publishes 60 ms after a change that shows, never for the selection', async () => {
    vi.useFakeTimers();
    const core = installCore();
    await view.render(<Editor />);
    await act(() => useDialogStore.getState().setLivePreviewOpen(true));
    await act(() => vi.advanceTimersByTimeAsync(60));
    expect(core.emitted('brindlex://preview-sync')).toHaveLength(1); // the flag turning true
    await act(() => useDocumentStore.setState({ selectedIds: ['x'] }));
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(core.emitted('brindlex://preview-sync')).toHaveLength(1);
    await act(() => usePreferencesStore.getState().setLocale('ja'));
    await act(() => vi.advanceTimersByTimeAsync(59));
    expect(core.emitted('brindlex://preview-sync')).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    const sync = core.emitted('brindlex://preview-sync');
    expect(sync).toHaveLength(2);
    expect(sync[1].args.payload).toMatchObject({ locale: 'ja', pageIds: ['p1', 'p2'] });
  });

  it('answers a ready preview at once, stores its bounds, and notices when its window is gone', async () => {
    const core = installCore();
    await view.render(<Editor />);
    await act(() => button().click());
    expect(core.listeners('brindlex://preview-ready')).toBeGreaterThan(0);
    await core.fire('brindlex://preview-ready', { subscription: 's1' });
    expect(core.emitted('brindlex://preview-sync').map((c) => (c.args.payload as { cause: string }).cause)).toEqual([
      'ready',
    ]);
    await core.fire('brindlex://preview-bounds', { x: 40, y: 50, width: 700, height: 500 });
    expect(usePreferencesStore.getState().livePreviewBounds).toEqual({ x: 40, y: 50, width: 700, height: 500 });
    expect(JSON.parse(localStorage.getItem('brindlex-settings-v1')!).state.livePreviewBounds).toEqual({
      x: 40,
      y: 50,
      width: 700,
      height: 500,
    });
    // Another window going changes nothing; the preview's own close button clears the flag.
    await core.fire('brindlex://window-destroyed', { label: 'automation-2' });
    expect(button().getAttribute('aria-pressed')).toBe('true');
    await core.fire('brindlex://window-destroyed', { label: 'live-preview' });
    expect(button().getAttribute('aria-pressed')).toBe('false');
    expect(core.listeners('brindlex://preview-ready')).toBe(0);
    // One toggle opens it again.
    await act(() => button().click());
    expect(core.named('open_live_preview_window')).toHaveLength(2);
  });
});
