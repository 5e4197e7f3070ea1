// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { changeLanguage } from '../../shell/texts';
import { useDocumentStore } from '../store';
import { page, panel } from '../../model/testing/fixtures';
import { StencilLibrary } from './StencilLibrary';
import { STENCILS_STORAGE_KEY, useStencilStore } from './stencilStore';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

const buttons = (title: string) => [...container.querySelectorAll<HTMLButtonElement>(`button[title="${title}"]`)];
const submit = () => container.querySelector<HTMLButtonElement>('button[type="submit"]')!;

beforeAll(() => changeLanguage('en'));

beforeEach(() => {
  useStencilStore.setState({ customStencils: [] });
  useDocumentStore.getState().loadPagesState([page('p1', [panel('a', [0.1, 0.1, 0.3, 0.3])])]);
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  act(() => root.render(<StencilLibrary />));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

describe('stencil library', () => {
  it('lists the built-ins by their labels and says when there are no saved stencils', () => {
    expect(container.textContent).toContain('No saved stencils yet. Arrange panels and save above.');
    expect(buttons('Apply to current page').map((b) => b.textContent)).toEqual([
      'Single Full Panel (Knife Ready)',
      '4-Zorv Vertical',
      '3-Tier Classic',
      '5-Panel Manga',
      '2x2 Equal Grid',
      'Action Slash 3-Panel',
    ]);
    expect(buttons('Delete stencil')).toHaveLength(0);
  });

  it('saves the page under the default name, lists it first and can delete it', () => {
    act(() => submit().click());
    const saved = useStencilStore.getState().customStencils;
    expect(saved.map((s) => s.name)).toEqual(['Custom Stencil 1']);
    expect(localStorage.getItem(STENCILS_STORAGE_KEY)).toContain('Custom Stencil 1');
    expect(buttons('Apply to current page')[0].textContent).toBe('Custom Stencil 1');
    act(() => buttons('Delete stencil')[0].click());
    expect(useStencilStore.getState().customStencils).toEqual([]);
  });

  it('disables saving while the page has no visible panel', () => {
    expect(submit().disabled).toBe(false);
    act(() => useDocumentStore.getState().togglePanelVisibility('a'));
    expect(submit().disabled).toBe(true);
  });

  it('applies a stencil to the page or as a new page', () => {
    act(() => buttons('Apply to current page')[4].click());
    expect(useDocumentStore.getState().pages[0].panels).toHaveLength(4);
    act(() => buttons('Create new page with stencil')[1].click());
    const { pages, activePageId } = useDocumentStore.getState();
    expect(pages).toHaveLength(2);
    expect(pages[1].panels).toHaveLength(4);
    expect(activePageId).toBe(pages[1].id);
  });
});
