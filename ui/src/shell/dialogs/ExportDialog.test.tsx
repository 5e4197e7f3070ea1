// @vitest-environment jsdom
// The export dialog's own rules with a core that answers: what shows, what closes it, and the
// conflict prompt.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, beforeEach, describe, expect, it, onTestFinished } from 'vitest';
import type { NativeTransport } from '../../bridge';
import { createInitialDocumentState } from '../../editor/documentState';
import { useDocumentStore } from '../../editor/store';
import { initialExportDialogData, useExportDialogStore } from '../../export/exportDialogStore';
import { page } from '../../model/testing/fixtures';
import { initialProjectData, useProjectStore } from '../../project/projectStore';
import { initialDialogData, useDialogStore } from '../dialogStore';
import { changeLanguage } from '../texts';
import { ExportDialog } from './ExportDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let calls: { name: string; args: unknown }[];

function installCore(answers: Record<string, () => unknown>) {
  const fake: NativeTransport = {
    label: 'main',
    os: 'linux',
    invoke: async (name, args) => {
      calls.push({ name, args });
      if (!answers[name]) throw `Command ${name} not found`;
      return answers[name]();
    },
    on: () => 0,
    off: () => {},
  };
  (globalThis as Record<string, unknown>).__BRINDLEX_IPC__ = fake;
}

const $ = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const click = (id: string) => act(() => $(id)!.click());
const open = () => act(() => useDialogStore.getState().setExportModalOpen(true));
/** Presses Escape; answers whether the dialog took the key. */
const escape = () => {
  const e = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
  act(() => void document.body.dispatchEvent(e));
  return e.defaultPrevented;
};
const settle = () => act(() => new Promise((ok) => setTimeout(ok, 20)));

beforeAll(() => changeLanguage('en'));
beforeEach(() => {
  calls = [];
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  useDialogStore.setState(initialDialogData());
  useExportDialogStore.setState(initialExportDialogData());
  useProjectStore.setState({ ...initialProjectData(), projectName: 'Demo' });
  useDocumentStore.setState({
    ...createInitialDocumentState(),
    pages: [page('p1', { name: 'One' }), page('p2', { name: 'Two', locked: true })],
    activePageId: 'p1',
  });
  act(() => root.render(<ExportDialog />));
});
afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = '';
  delete (globalThis as Record<string, unknown>).__BRINDLEX_IPC__;
});

describe('ExportDialog', () => {
  it('shows itself from the flag and checks every page again at each opening', () => {
    expect($('export-dialog')).toBeNull();
    open();
    const checks = () => [...document.querySelectorAll<HTMLInputElement>('[data-testid="export-page-check"]')];
    expect(checks().map((c) => c.checked)).toEqual([true, true]);
    act(() => checks()[0].click());
    expect($('export-selected-count')!.textContent).toBe('1 page(s) selected');
    expect($('export-name-preview')!.textContent).toBe('Demo_P02.png');
    click('export-cancel');
    expect($('export-dialog')).toBeNull();
    open();
    expect(checks().map((c) => c.checked)).toEqual([true, true]);
  });

  it('while a run is going, neither the buttons, the backdrop nor Escape close it, and the run button is busy', () => {
    open();
    act(() => useExportDialogStore.getState().updateRun({ busy: true, progress: { current: 1, total: 2 } }));
    click('export-close');
    click('export-cancel');
    act(() => void $('modal-backdrop')!.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true })));
    escape();
    expect($('export-dialog')).not.toBeNull();
    expect($('export-run')!.textContent).toBe('Exporting...');
    expect(($('export-run') as HTMLButtonElement).disabled).toBe(true);
    expect(useExportDialogStore.getState().run).toMatchObject({ busy: true, progress: { current: 1, total: 2 } });
    act(() => useExportDialogStore.getState().updateRun({ busy: false }));
    act(() => void $('modal-backdrop')!.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true })));
    expect($('export-dialog')).toBeNull();
  });

  it('Escape closes it like the other dialogs, and leaves the key alone while it is closed', () => {
    open();
    expect(escape()).toBe(true);
    expect($('export-dialog')).toBeNull();
    expect(useDialogStore.getState().exportModalOpen).toBe(false);
    // Closed, the key goes on to the editor (which clears the selection with it).
    expect(escape()).toBe(false);
    // Something nearer that took the key first (a menu in the dialog) keeps the dialog open.
    open();
    const taken = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    taken.preventDefault();
    act(() => void window.dispatchEvent(taken));
    expect($('export-dialog')).not.toBeNull();
  });

  it('lists existing files, then writes into the folder chosen first and shows what went wrong', async () => {
    installCore({ pick_export_folder: () => '/out', check_export_conflicts: () => ['Demo_P01.png'] });
    const { getContext } = HTMLCanvasElement.prototype;
    HTMLCanvasElement.prototype.getContext = () => null;
    onTestFinished(() => void (HTMLCanvasElement.prototype.getContext = getContext));
    open();
    click('export-run');
    await settle();
    expect($('export-conflicts')!.textContent).toContain('1 existing file(s) found in destination:');
    expect($('export-conflict-names')!.textContent).toBe('Demo_P01.png');
    calls.length = 0;
    click('export-resolve-overwrite');
    await settle();
    expect(calls.map((c) => c.name)).not.toContain('pick_export_folder');
    // A canvas without a 2D context: the renderer's refusal reaches the dialog's error box.
    expect($('export-error')!.textContent).toBe('Error: 2D canvas context unavailable');
    expect($('export-conflicts')).toBeNull();
  });

  it('a choice changed under the conflict prompt removes it', async () => {
    installCore({ pick_export_folder: () => '/out', check_export_conflicts: () => ['Demo_P01.png'] });
    open();
    click('export-run');
    await settle();
    expect($('export-conflicts')).not.toBeNull();
    click('export-format-jpg');
    expect($('export-conflicts')).toBeNull();
  });
});
