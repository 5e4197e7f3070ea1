import { describe, expect, it } from 'vitest';
import { createInitialDocumentState } from '../editor/documentState';
import { image, page, panel, recoveryRecord } from '../model/testing/fixtures';
import { MemoryStorage } from '../model/testing/memoryStorage';
import { parseProjectPayload } from './document';
import {
  AUTO_RECOVERY_STORAGE_KEY,
  createProjectStore,
  PROTECTED_RECOVERY_MARKER_KEY,
  type ProjectData,
} from './projectStore';
import { quickSave, savedFileName, type QuickSaveContext } from './quickSave';

interface Call {
  name: string;
  args: Record<string, unknown>;
}

/**
 * A dirty project with a stored snapshot, the given project fields, and a core
 * that answers `save_zorv_file` with `answer` (a rejection when it is an Error).
 * `during` runs while the core holds the call.
 */
function setup(fields: Partial<ProjectData>, answer: unknown = null, during?: (s: ReturnType<typeof stores>) => void) {
  const s = stores();
  s.project.setState(fields);
  s.project.getState().setDirty(true);
  s.project.getState().writeAutoRecovery(recoveryRecord());
  const calls: Call[] = [];
  const ctx: QuickSaveContext = {
    invoke: async (name, args) => {
      calls.push({ name, args });
      during?.(s);
      if (answer instanceof Error) throw answer;
      return answer;
    },
    project: () => s.project.getState(),
    document: () => s.document,
    assets: () => ({ assetRootDir: '/art' }),
    now: () => 42,
  };
  return { ...s, calls, ctx };
}

function stores() {
  const storage = new MemoryStorage();
  const project = createProjectStore(() => storage);
  const document = {
    ...createInitialDocumentState(),
    pages: [page('p1', [panel('a', [0.1, 0.1, 0.4, 0.4], { image: image({ assetRelPath: 'cast/hero.png' }) })])],
    activePageId: 'p1',
  };
  return { storage, project, document };
}

// The document as the core receives it: one string, whatever parts the page gave the bridge.
const sentText = (call: Call) => (JSON.parse(JSON.stringify(call.args)) as { jsonPayload: string }).jsonPayload;

describe('quickSave', () => {
  it.each([
    ['no file yet', { projectFilePath: null }],
    ['a password-protected file', { projectFilePath: '/w/a.zorv', securityLevel: 'l2' as const }],
    ['an owner-key file', { projectFilePath: '/w/a.zorv', securityLevel: 'l3' as const }],
  ])('%s opens the save dialog and writes nothing', async (_name, fields) => {
    const { ctx, calls, project, storage } = setup(fields);
    expect(await quickSave(ctx)).toEqual({ kind: 'dialog' });
    expect(calls).toEqual([]);
    expect(project.getState().isDirty).toBe(true);
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).not.toBeNull();
  });

  it.each([
    ['/w/Vol 1.zorv', 'Vol 1'],
    ['C:\\w\\Vol 2.ZORV', 'Vol 2'],
    ['/w/.Zorv', 'Night Shift'], // nothing left of the file name: the project's name
  ])('writes %s as a plain file, marks it clean and names %s', async (path, name) => {
    const { ctx, calls, project, storage, document } = setup({ projectFilePath: path, projectName: 'Night Shift' });
    storage.setItem(PROTECTED_RECOVERY_MARKER_KEY, '{"protected":true,"savedAt":1}');
    expect(await quickSave(ctx)).toEqual({ kind: 'saved', name, clean: true });
    expect(calls.map((c) => c.name)).toEqual(['save_zorv_file']);
    const { jsonPayload, ...rest } = calls[0].args;
    expect(jsonPayload).toBeDefined();
    expect(rest).toEqual({ path, securityLevel: 'l1', isArchive: false, password: null, ownerKey: null });
    const doc = parseProjectPayload(sentText(calls[0]));
    expect(doc).toMatchObject({ projectName: 'Night Shift', savedAt: 42, isArchive: false, assetRootDir: '/art' });
    expect(doc.pages).toEqual(document.pages);
    expect(doc).not.toHaveProperty('embeddedAssets');
    expect(project.getState().isDirty).toBe(false);
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).toBeNull();
    expect(storage.getItem(PROTECTED_RECOVERY_MARKER_KEY)).toBeNull();
  });

  it('sends the name as stored, untrimmed, and non-ASCII text intact', async () => {
    const { ctx, calls } = setup({ projectFilePath: '/w/a.zorv', projectName: '  夜勤 ' });
    await quickSave(ctx);
    expect(parseProjectPayload(sentText(calls[0])).projectName).toBe('  夜勤 ');
  });

  it('keeps an archive an archive, with its pictures inside', async () => {
    const { ctx, calls } = setup({ projectFilePath: '/w/book-bundle.zorv', isArchive: true });
    expect(await quickSave(ctx)).toMatchObject({ kind: 'saved', name: 'book-bundle' });
    expect(calls[0].args.isArchive).toBe(true);
    const doc = parseProjectPayload(sentText(calls[0]));
    expect(doc.isArchive).toBe(true);
    expect(Object.keys(doc.embeddedAssets ?? {})).toEqual(['cast/hero.png']);
  });

  it('a failed write opens the dialog and leaves the project dirty with its snapshot', async () => {
    const { ctx, project, storage } = setup({ projectFilePath: '/w/a.zorv' }, new Error('Save task failed: disk full'));
    expect(await quickSave(ctx)).toEqual({ kind: 'dialog' });
    expect(project.getState().isDirty).toBe(true);
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).not.toBeNull();
  });

  it('an edit while the file is written keeps the project dirty and its snapshot', async () => {
    const { ctx, project, storage } = setup({ projectFilePath: '/w/a.zorv' }, null, (s) =>
      s.project.getState().setDirty(true),
    );
    expect(await quickSave(ctx)).toEqual({ kind: 'saved', name: 'a', clean: false });
    expect(project.getState().isDirty).toBe(true);
    expect(storage.getItem(AUTO_RECOVERY_STORAGE_KEY)).not.toBeNull();
  });
});

describe('savedFileName', () => {
  it.each([
    ['/a/b/Book.zorv', 'x', 'Book'],
    ['Book.zorv.zorv', 'x', 'Book.zorv'],
    ['/a/b/', 'x', 'x'],
    ['/a/notes.zorv.bak', 'x', 'notes.zorv.bak'],
  ])('%s -> %s', (path, name, want) => {
    expect(savedFileName(path, name)).toBe(want);
  });
});
