// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createInitialDocumentState } from '../editor/documentState';
import { useDocumentStore } from '../editor/store';
import { page, panel } from '../model/testing/fixtures';
import { usePreferencesStore } from '../settings/preferences';
import '../shell/texts';
import { FullscreenReader } from './FullscreenReader';

// The drawing itself needs a real canvas (the browser tests look at it); here each shown page
// is a plain element, so what the reader chooses to show can be read.
vi.mock('react-konva', () => ({
  Stage: ({ children }: { children: React.ReactNode }) => <div data-testid="konva-stage">{children}</div>,
  Layer: ({ children }: { children: React.ReactNode }) => <>{children}</>,
}));
vi.mock('../page-render/TrimmedPageView', () => ({
  TrimmedPageView: ({ page }: { page: { id: string } }) => <i data-page-id={page.id} />,
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
const onClose = vi.fn();
const render = (open: boolean) => act(() => root.render(<FullscreenReader open={open} onClose={onClose} />));
const q = (id: string) => host.querySelector(`[data-testid="${id}"]`) as HTMLElement | null;
const label = () => q('reader-page-label')?.textContent;
const shownIds = () => [...host.querySelectorAll('[data-page-id]')].map((el) => el.getAttribute('data-page-id'));
const click = (id: string) => act(() => q(id)!.click());
const key = (k: string, target: EventTarget = document.activeElement ?? document.body) => {
  const e = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
  act(() => void target.dispatchEvent(e));
  return e;
};
const doc = () => useDocumentStore.getState();
const pagesOf = (n: number) => Array.from({ length: n }, (_, i) => page(`p${i + 1}`, [panel(`a${i + 1}`)]));

beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  onClose.mockClear();
  useDocumentStore.setState({ ...createInitialDocumentState(), pages: pagesOf(5), activePageId: 'p1' });
  usePreferencesStore.setState({ readingDirection: 'rtl' });
});

afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = '';
});

describe('closed', () => {
  it('draws nothing and takes no key', () => {
    render(false);
    expect(host.innerHTML).toBe('');
    expect(key('Escape', document.body).defaultPrevented).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('paging', () => {
  it('5 pages in single mode: P.1 / 5, ArrowLeft in rtl goes on, ArrowRight at the start holds', () => {
    render(true);
    expect(label()).toBe('P.1 / 5');
    expect(shownIds()).toEqual(['p1']);
    key('ArrowRight');
    expect(label()).toBe('P.1 / 5');
    key('ArrowLeft');
    expect(label()).toBe('P.2 / 5');
    expect(shownIds()).toEqual(['p2']);
  });

  it('spread mode in rtl pairs right to left; the side buttons follow the direction', () => {
    render(true);
    click('reader-spread');
    expect(shownIds()).toEqual(['p1']);
    click('reader-left');
    expect(shownIds()).toEqual(['p3', 'p2']);
    click('reader-left');
    expect(label()).toBe('P.5 · P.4 / 5');
    click('reader-left'); // the last spread holds
    expect(label()).toBe('P.5 · P.4 / 5');
    click('reader-ltr');
    expect(label()).toBe('P.4 · P.5 / 5');
    click('reader-right'); // still the last spread
    click('reader-left');
    expect(label()).toBe('P.2 · P.3 / 5');
  });

  it('one wheel event, one spread, with no throttling', () => {
    useDocumentStore.setState({ pages: pagesOf(20) });
    render(true);
    const wheel = (deltaY: number) =>
      act(() => void q('reader')!.dispatchEvent(new WheelEvent('wheel', { deltaY, bubbles: true, cancelable: true })));
    for (let i = 0; i < 12; i++) wheel(4);
    expect(label()).toBe('P.13 / 20');
    wheel(-1);
    wheel(0);
    expect(label()).toBe('P.12 / 20');
  });
});

describe('live document', () => {
  it('shows pages added, changed and removed while it is open', () => {
    render(true);
    key('ArrowLeft');
    act(() => doc().setActivePage('p5'));
    act(() => doc().addPage(null, 'after'));
    expect(label()).toBe('P.2 / 6');
    act(() => doc().setPageNumber('p2', 40));
    expect(label()).toBe('P.40 / 6');
    act(() => doc().deletePage('p2'));
    expect(shownIds()).toEqual(['p3']);
    expect(label()).toMatch(/ \/ 5$/);
  });

  it('at the last spread, an undo that removes pages moves it to the new last spread, and it stays there', () => {
    useDocumentStore.setState({ pages: pagesOf(4) });
    render(true);
    click('reader-spread');
    act(() => doc().setActivePage('p4'));
    act(() => doc().addPage(null, 'after'));
    act(() => doc().addPage(null, 'after'));
    // 6 pages: [0] [2,1] [4,3] [5]
    for (let i = 0; i < 5; i++) key('ArrowLeft');
    expect(label()).toBe('P.6 / 6');
    act(() => doc().undo());
    act(() => doc().undo());
    expect(label()).toBe('P.4 / 4');
    act(() => doc().redo());
    act(() => doc().redo());
    expect(label()).toBe('P.5 · P.4 / 6');
  });
});

describe('state across openings', () => {
  it('a direction picked here leaves the preference alone; reopening starts over from the first spread', () => {
    render(true);
    click('reader-spread');
    click('reader-ltr');
    click('reader-right');
    expect(label()).toBe('P.2 · P.3 / 5');
    expect(usePreferencesStore.getState().readingDirection).toBe('rtl');

    render(false);
    render(true);
    expect(q('reader')!.dataset.direction).toBe('rtl');
    expect(q('reader')!.dataset.mode).toBe('spread'); // the mode chosen last time remains
    expect(label()).toBe('P.1 / 5');
  });

  it('follows the preference when it changes while open', () => {
    render(true);
    click('reader-ltr');
    act(() => void usePreferencesStore.setState({ readingDirection: 'ltr' }));
    act(() => void usePreferencesStore.setState({ readingDirection: 'rtl' }));
    expect(q('reader')!.dataset.direction).toBe('rtl');
  });
});

describe('keys and focus', () => {
  it('Escape and F5 close it; a held key closes only once', () => {
    render(true);
    expect(key('Escape').defaultPrevented).toBe(true);
    expect(key('F5').defaultPrevented).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(2);
    const held = new KeyboardEvent('keydown', { key: 'F5', repeat: true, bubbles: true, cancelable: true });
    act(() => void document.body.dispatchEvent(held));
    expect(held.defaultPrevented).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('takes the focus, keeps Tab among its controls and gives the focus back when it closes', () => {
    const opener = document.createElement('button');
    document.body.appendChild(opener);
    opener.focus();
    render(true);
    expect(document.activeElement).toBe(q('reader'));
    const controls = [...q('reader')!.querySelectorAll('button')];
    key('Tab');
    expect(document.activeElement).toBe(controls[0]);
    const back = new KeyboardEvent('keydown', { key: 'Tab', shiftKey: true, bubbles: true, cancelable: true });
    act(() => void controls[0].dispatchEvent(back));
    expect(document.activeElement).toBe(controls[controls.length - 1]);

    // A field behind the reader that gets the focus loses it again at once, and takes no key.
    const field = document.createElement('input');
    document.body.appendChild(field);
    act(() => field.focus());
    expect(document.activeElement).toBe(q('reader'));
    expect(key('x', field).defaultPrevented).toBe(true);

    render(false);
    expect(document.activeElement).toBe(opener);
  });
});
