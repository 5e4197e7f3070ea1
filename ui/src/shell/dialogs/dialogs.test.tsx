// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createInitialDocumentState } from '../../editor/documentState';
import { useDocumentStore } from '../../editor/store';
import { pageSetupFromPreset } from '../../model/presets';
import { page } from '../../model/testing/fixtures';
import { usePreferencesStore } from '../../settings/preferences';
import { initialDialogData, useDialogStore } from '../dialogStore';
import { changeLanguage } from '../texts';
import { NewProjectDialog } from './NewProjectDialog';
import { PageSetupDialog } from './PageSetupDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
beforeAll(() => changeLanguage('en'));
beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  useDocumentStore.setState(createInitialDocumentState());
  useDialogStore.setState(initialDialogData());
  usePreferencesStore.setState({ defaultPreset: 'b5', defaultBleedMm: 3 });
});
afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = '';
});

const value = (id: string) => (host.querySelector(`[data-testid="${id}"]`) as HTMLInputElement).value;
const sizes = () => [value('page-setup-width'), value('page-setup-height'), value('page-setup-bleed')];

describe('the forms fill again when their source changes while open', () => {
  it('new project: a changed default preset or bleed refills the form', () => {
    act(() => useDialogStore.setState({ newProjectModalOpen: true }));
    act(() => root.render(<NewProjectDialog />));
    expect(sizes()).toEqual(['182', '257', '3']);
    act(() => usePreferencesStore.setState({ defaultBleedMm: 1.5 }));
    expect(sizes()).toEqual(['182', '257', '1.5']);
    act(() => usePreferencesStore.setState({ defaultPreset: 'webtoon_800' }));
    expect(sizes()).toEqual(['800', '2560', '0']);
    act(() => useDialogStore.setState({ newProjectModalOpen: false }));
    expect(host.querySelector('[role="dialog"]')).toBeNull();
  });

  it('page setup: another active page refills the form with its values', () => {
    const a = page('a', [], { ...pageSetupFromPreset('a4') });
    const b = page('b', [], { ...pageSetupFromPreset('screen_720p') });
    act(() => useDocumentStore.setState({ pages: [a, b], activePageId: 'a' }));
    act(() => root.render(<PageSetupDialog open onClose={() => {}} />));
    expect(sizes()).toEqual(['210', '297', '3']);
    act(() => useDocumentStore.getState().setActivePage('b'));
    expect(sizes()).toEqual(['1280', '720', '0']);
  });
});
