// @vitest-environment jsdom
// The dialog with a core that answers: paths the browser tests cannot reach
// because they run without one.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { NativeTransport } from '../../bridge';
import { initialProjectData, useProjectStore } from '../../project/projectStore';
import { initialDialogData, useDialogStore } from '../dialogStore';
import { changeLanguage } from '../texts';
import { ProjectFileDialog } from './ProjectFileDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let calls: string[];
const { createObjectURL, revokeObjectURL } = URL;
const downloads: string[] = [];

/** A core whose commands answer from the table; a missing one rejects like an unknown command. */
function installCore(answers: Record<string, () => Promise<unknown>>) {
  const fake: NativeTransport = {
    label: 'main',
    os: 'linux',
    invoke: (name) => {
      calls.push(name);
      return answers[name]?.() ?? Promise.reject(`Unknown command: ${name}`);
    },
    on: () => 0,
    off: () => {},
  };
  (globalThis as Record<string, unknown>).__BRINDLEX_IPC__ = fake;
}

beforeAll(() => changeLanguage('en'));
beforeEach(() => {
  calls = [];
  downloads.length = 0;
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  useDialogStore.setState(initialDialogData());
  useProjectStore.setState({ ...initialProjectData(), projectName: 'Night Shift', isDirty: true, revision: 5 });
  // jsdom has no object URLs and does not follow download links.
  URL.createObjectURL = () => 'blob:test';
  URL.revokeObjectURL = () => {};
  document.addEventListener('click', recordDownload);
});
afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = '';
  document.removeEventListener('click', recordDownload);
  Object.assign(URL, { createObjectURL, revokeObjectURL });
  delete (globalThis as Record<string, unknown>).__BRINDLEX_IPC__;
});

function recordDownload(e: MouseEvent) {
  if (!(e.target instanceof HTMLAnchorElement)) return;
  downloads.push(e.target.download);
  e.preventDefault();
}

const byTestId = <T extends HTMLElement = HTMLElement>(id: string) =>
  host.ownerDocument.querySelector<T>(`[data-testid="${id}"]`);

function type(id: string, text: string) {
  const el = byTestId<HTMLInputElement>(id)!;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setValue.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** Lets the operation's promises (and the page's cryptography) settle. */
async function settle(until: () => boolean) {
  for (let i = 0; i < 100 && !until(); i++) {
    await act(() => new Promise((ok) => setTimeout(ok, 5)));
  }
  expect(until()).toBe(true);
}

const open = (mode: 'save' | 'archive' | 'open') => {
  act(() => root.render(<ProjectFileDialog />));
  act(() => useDialogStore.getState().setSaveModalMode(mode));
};

describe('a native save that fails', () => {
  it('shows the core text, keeps the project dirty, and downloads the copy only when asked', async () => {
    installCore({
      pick_save_zorv_path: () => Promise.resolve('/books/night.zorv'),
      save_zorv_file: () => Promise.reject('Failed to write /books/night.zorv: read-only file system'),
    });
    open('save');
    expect(byTestId('project-download-copy')).toBeNull();
    act(() => byTestId('project-save')!.click());
    await settle(() => byTestId('project-error') !== null);

    expect(byTestId('project-error')!.textContent).toBe('Failed to write /books/night.zorv: read-only file system');
    expect(useProjectStore.getState()).toMatchObject({ isDirty: true, projectFilePath: null });
    expect(useDialogStore.getState().saveModalMode).toBe('save');
    expect(downloads).toEqual([]);
    const copy = byTestId('project-download-copy')!;
    expect(copy.textContent).toBe('Download a Copy Instead');
    expect(copy.parentElement!.textContent).toContain('instead of Argon2id password hashing');

    act(() => copy.click());
    await settle(() => useDialogStore.getState().saveModalMode === null);
    expect(downloads).toEqual(['Night_Shift.zorv']);
    // The copy holds the work: the auto-recovery record goes.
    expect(calls).toEqual(['pick_save_zorv_path', 'save_zorv_file', 'clear_recovery_snapshot']);
    expect(useProjectStore.getState()).toMatchObject({ isDirty: false, projectFilePath: null, securityLevel: 'l1' });
  });

  it('a new try clears the offer, and reopening the dialog starts without it', async () => {
    let fail = true;
    installCore({
      pick_save_zorv_path: () => Promise.resolve('/books/night.zorv'),
      save_zorv_file: () => (fail ? Promise.reject('disk full') : Promise.resolve(null)),
    });
    open('save');
    act(() => byTestId('project-save')!.click());
    await settle(() => byTestId('project-download-copy') !== null);
    act(() => useDialogStore.getState().setSaveModalMode(null));
    open('save');
    expect([byTestId('project-error'), byTestId('project-download-copy')]).toEqual([null, null]);

    act(() => byTestId('project-save')!.click());
    await settle(() => byTestId('project-download-copy') !== null);
    fail = false;
    act(() => byTestId('project-save')!.click());
    await settle(() => useDialogStore.getState().saveModalMode === null);
    expect(useProjectStore.getState()).toMatchObject({ isDirty: false, projectFilePath: '/books/night.zorv' });
    expect(downloads).toEqual([]);
  });
});

describe('the form while open', () => {
  it('a new workspace name or level refills name and level and clears the error; secrets stay', async () => {
    installCore({});
    open('save');
    const radio = (level: string) =>
      byTestId('project-file-dialog')!.querySelector<HTMLInputElement>(`[value="${level}"]`)!;
    type('project-name', 'Draft');
    act(() => radio('l2').click());
    type('project-password', '   ');
    act(() => byTestId('project-save')!.click());
    await settle(() => byTestId('project-error') !== null);
    type('project-password', 'kept');

    act(() => useProjectStore.getState().setProjectMeta({ projectName: 'Renamed' }));
    expect(byTestId<HTMLInputElement>('project-name')!.value).toBe('Renamed');
    expect(radio('l1').checked).toBe(true);
    expect(byTestId('project-error')).toBeNull();

    act(() => useProjectStore.getState().setProjectMeta({ securityLevel: 'l2' }));
    expect(radio('l2').checked).toBe(true);
    expect(byTestId<HTMLInputElement>('project-password')!.value).toBe('kept');
  });
});
