// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createInitialDocumentState } from '../editor/documentState';
import { useDocumentStore } from '../editor/store';
import { formatDateTimeLong, formatDateTimeShort } from '../model/pageHelpers';
import { image, page, panel } from '../model/testing/fixtures';
import { initialProjectData, useProjectStore } from '../project/projectStore';
import { usePreferencesStore } from '../settings/preferences';
import { StatusBar } from './StatusBar';
import { changeLanguage } from './texts';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
beforeAll(() => changeLanguage('en'));
beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  useDocumentStore.setState(createInitialDocumentState());
  useProjectStore.setState(initialProjectData());
  usePreferencesStore.setState({ rulerUnit: 'mm', dpiWarningThreshold: 300 });
});
afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = '';
});

const field = (id: string) => host.querySelector(`[data-testid="${id}"]`);
const text = (id: string) => field(id)?.textContent ?? null;
const show = () => act(() => root.render(<StatusBar />));
const setPages = (pages: ReturnType<typeof page>[], activePageId = pages[0]?.id ?? '') =>
  act(() => useDocumentStore.setState({ pages, activePageId }));

const inside: [number, number, number, number] = [0.2, 0.2, 0.3, 0.3];
const lowRes = image({ naturalWidth: 100, naturalHeight: 100 });

describe('StatusBar', () => {
  it('summarises the active page, the view and the save state', () => {
    setPages(
      [
        page(
          'a',
          [
            panel('x', inside, { image: lowRes }),
            panel('y', inside, { visible: false }),
            panel('z', inside, { locked: true }),
          ],
          {
            pageNumber: 12,
            name: 'Cover',
            memo: ' check the tail ',
          },
        ),
        page('b'),
        page('c'),
      ],
      'a',
    );
    show();
    expect(text('status-position')).toBe('P.12/3 · Cover');
    expect(field('status-memo')?.getAttribute('aria-label')).toBe('Page Memo');
    expect(field('status-page-lock')).toBeNull();
    expect(text('status-size')).toBe('|182×257mm · 300 DPI');
    expect(text('status-counts')).toBe('|Panels: 3Images: 1/3Hidden: 11');
    expect(text('status-hidden')).toBe('Hidden: 1');
    expect(text('status-locked')).toBe('1');
    expect(text('status-preflight')).toBe('1 Warning(s)');
    expect(text('status-cursor')).toBe('Cursor —');
    expect(text('status-zoom')).toBe('100%');
    expect(field('status-variant')).toBeNull();
    expect(text('status-save')).toBe('Saved');
  });

  it('follows the stores: pointer, zoom, unit, variants, unsaved changes', () => {
    setPages([page('a')]);
    show();
    expect(text('status-preflight')).toBe('Preflight OK');
    act(() => useDocumentStore.getState().setCursorNorm({ x: 0.5, y: 0.25 }));
    expect(text('status-cursor')).toBe('Cursor 94mm, 66mm');
    act(() => void usePreferencesStore.getState().setRulerUnit('cm'));
    expect(text('status-cursor')).toBe('Cursor 9.4cm, 6.6cm');
    act(() => useDocumentStore.getState().setCursorNorm({ x: 0.25, y: 0.5 }));
    expect(text('status-cursor')).toBe('Cursor 4.7cm, 13.2cm');
    act(() => useDocumentStore.getState().setCursorNorm(null));
    expect(text('status-cursor')).toBe('Cursor —');
    act(() => useDocumentStore.getState().zoomIn());
    expect(text('status-zoom')).toBe('115%');
    act(() => useProjectStore.getState().setVariantRoot('ja', '/art/ja'));
    act(() => useProjectStore.getState().setActiveVariantLocale('ja'));
    expect(text('status-variant')).toBe('JA');
    act(() => useProjectStore.getState().setDirty(true));
    expect(text('status-save')).toBe('● Unsaved changes');
  });

  it('a locked page shows its lock time and no locked count', () => {
    const at = new Date(2024, 4, 6, 7, 8, 9).getTime();
    setPages([page('a', [panel('x', inside), panel('y', inside)], { locked: true, lockedAt: at })]);
    show();
    const chip = field('status-page-lock');
    expect(chip?.textContent).toBe(formatDateTimeShort(at));
    expect(chip?.getAttribute('title')).toBe(`Locked at ${formatDateTimeLong(at)}`);
    expect(field('status-locked')).toBeNull();
    expect(field('status-memo')).toBeNull();
  });

  it('a locked page without a lock time names the lock instead', () => {
    setPages([page('a', { locked: true })]);
    show();
    expect(field('status-page-lock')?.textContent).toBe('Page Locked');
    expect(field('status-page-lock')?.getAttribute('title')).toBe('Page Locked');
  });

  it('a px page shows its pixels with the bleed', () => {
    setPages([page('a', { unit: 'px', dpi: 350 })]);
    show();
    expect(text('status-size')).toBe('|2591×3624px · 350 DPI');
  });

  it('without pages there is no bar', () => {
    setPages([], 'a');
    show();
    expect(field('status-bar')).toBeNull();
  });
});
