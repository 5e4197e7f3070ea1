import { describe, expect, it } from 'vitest';
import { createAssetStore } from '../asset-library/assetStore';
import { pageSetupFromPreset } from '../model/presets';
import type { Page } from '../model/records';
import { image, page, panel } from '../model/testing/fixtures';
import { MemoryStorage } from '../model/testing/memoryStorage';
import { buildProjectPayload } from './document';
import { buildFallbackContainer, INVALID_CONTAINER_ERROR, readFallbackContainerHeader } from './pageContainer';
import {
  changeProjectFolder,
  dirnameOf,
  errorText,
  keychainKeyId,
  loadProjectFile,
  openBrowserProjectFile,
  pickAndOpenProject,
  proposedFileName,
  startFolder,
  submitProjectSave,
  unlockPendingProject,
  type ProjectFileDeps,
  type SaveFields,
} from './projectFiles';
import { AUTO_RECOVERY_STORAGE_KEY, createProjectStore, type ProjectData, type SecurityLevel } from './projectStore';

type Handler = (args: Record<string, unknown>) => unknown;
const reject = (text: string) => () => Promise.reject(text);

const ownPages = (): Page[] => [page('p1', [panel('a', [0.1, 0.1, 0.3, 0.3], { image: image() })])];

/** The stores of a dirty project "Night Shift" with a recovery snapshot, and a scripted core. */
function harness({
  core = true,
  commands = {},
  project = {},
  prefs = {},
}: {
  core?: boolean;
  commands?: Record<string, Handler>;
  project?: Partial<ProjectData>;
  prefs?: { defaultProjectDir?: string | null; lastProjectDir?: string | null };
} = {}) {
  const storage = new MemoryStorage({ [AUTO_RECOVERY_STORAGE_KEY]: '{"snapshot":true}' });
  const projectStore = createProjectStore(() => storage);
  projectStore.setState({ projectName: 'Night Shift', isDirty: true, revision: 3, ...project });
  const assetStore = createAssetStore();
  assetStore.setState({ assetRootDir: '/art' });
  const loads: unknown[][] = [];
  const documentState = {
    activePageId: 'p1',
    pages: ownPages(),
    projectDefaultPageSetup: pageSetupFromPreset('b5'),
    projectDefaultPageBackground: { color: '#ffffff', image: null },
    loadPagesState: (...args: unknown[]) => void loads.push(args),
  };
  const prefsState = {
    defaultProjectDir: null as string | null,
    lastProjectDir: null as string | null,
    ...prefs,
    setDefaultProjectDir(dir: string | null) {
      prefsState.defaultProjectDir = dir;
      return { saved: true as const };
    },
    setLastProjectDir(dir: string | null) {
      prefsState.lastProjectDir = dir;
      return { saved: true as const };
    },
  };
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const downloads: { bytes: Uint8Array; fileName: string }[] = [];
  let closed = 0;
  const deps: ProjectFileDeps = {
    invoke: async <T>(name: string, args: Record<string, unknown>) => {
      calls.push({ name, args });
      const handler = commands[name];
      if (!handler) throw `no such command: ${name}`;
      return (await handler(args)) as T;
    },
    coreAvailable: () => core,
    project: () => projectStore.getState(),
    document: () => documentState,
    assets: () => assetStore.getState(),
    prefs: () => prefsState,
    download: (bytes, fileName) => void downloads.push({ bytes, fileName }),
    close: () => void closed++,
  };
  const meta = () => {
    const { projectName, projectFilePath, securityLevel, isArchive, isDirty } = projectStore.getState();
    return { projectName, projectFilePath, securityLevel, isArchive, isDirty };
  };
  return {
    deps,
    calls,
    names: () => calls.map((c) => c.name),
    downloads,
    loads,
    closed: () => closed,
    project: projectStore,
    assets: assetStore,
    prefs: prefsState,
    meta,
    hasSnapshot: () => storage.getItem(AUTO_RECOVERY_STORAGE_KEY) !== null,
  };
}

const fields = (patch: Partial<SaveFields> = {}): SaveFields => ({
  name: 'Night Shift',
  level: 'l1',
  password: '',
  remember: true,
  ownerKey: '',
  ...patch,
});

/** The document a native save was handed, from its bytes. */
// The document as the core receives it: one string, whatever parts the page gave the bridge.
const savedText = (args: Record<string, unknown>) =>
  (JSON.parse(JSON.stringify(args)) as { jsonPayload: string }).jsonPayload;
const savedDocument = (args: Record<string, unknown>) => JSON.parse(savedText(args));

const savePanel = (path: string | null) => ({
  pick_save_zorv_path: () => path,
  save_zorv_file: () => null,
  keyring_store_secret: () => null,
});

describe('helpers', () => {
  it.each([
    ['/home/mika/comics/night.zorv', '/home/mika/comics'],
    ['C:\\Users\\mika\\night.zorv', 'C:\\Users\\mika'],
    ['/home/mika\\odd name.zorv', '/home/mika'],
    ['C:\\Users/mika\\night.zorv', 'C:\\Users/mika'],
    ['night.zorv', null],
    ['/night.zorv', null],
    ['\\night.zorv', null],
    ['//night.zorv', '/'],
    ['', null],
  ])('dirnameOf %j is %j', (path, dir) => {
    expect(dirnameOf(path)).toBe(dir);
  });

  it.each([
    ['Night Shift', false, 'Night_Shift.zorv'],
    ['Night Shift', true, 'Night_Shift-bundle.zorv'],
    ['', false, 'brindlex-project.zorv'],
    [' \t ', true, 'brindlex-project-bundle.zorv'],
    ['  Vol \t  2 \n Final  ', false, 'Vol_2_Final.zorv'],
    ['Untitled Manga', false, 'Untitled_Manga.zorv'],
    ['夜勤\u3000第一話', false, '夜勤_第一話.zorv'],
  ])('the proposed file name of %j (archive %s) is %j', (name, archive, file) => {
    expect(proposedFileName(name, archive)).toBe(file);
  });

  it('the keychain key id is the path exactly as picked', () => {
    expect(keychainKeyId('/home/mika/My Night.zorv')).toBe('zorv:/home/mika/My Night.zorv');
    expect(keychainKeyId('C:\\a\\b.zorv')).toBe('zorv:C:\\a\\b.zorv');
  });

  it.each([
    [{ defaultProjectDir: '/default', lastProjectDir: '/last' }, '/default'],
    [{ defaultProjectDir: null, lastProjectDir: '/last' }, '/last'],
    [{ defaultProjectDir: '', lastProjectDir: '/last' }, '/last'],
    [{ defaultProjectDir: null, lastProjectDir: null }, null],
  ])('the pickers start in %j: %j', (prefs, dir) => {
    expect(startFolder(prefs)).toBe(dir);
  });

  it.each([
    [
      'Failed to decrypt .zorv (wrong password or corrupted file)',
      'Failed to decrypt .zorv (wrong password or corrupted file)',
    ],
    [new Error('Invalid .zorv binary container'), 'Error: Invalid .zorv binary container'],
    [new DOMException('', 'OperationError'), 'OperationError'],
    [new DOMException('The operation failed', 'OperationError'), 'OperationError: The operation failed'],
    [new SyntaxError('Unexpected token'), 'SyntaxError: Unexpected token'],
    ['', ''],
    [null, ''],
  ])('an error %j reads %j', (err, text) => {
    expect(errorText(err)).toBe(text);
  });
});

describe('saving natively', () => {
  it('writes the document at the chosen path and marks the project saved there', async () => {
    const h = harness({ commands: savePanel('/books/night/Night_Shift.zorv'), prefs: { lastProjectDir: '/last' } });
    const outcome = await submitProjectSave(fields({ name: '  Night Shift 2 ' }), false, h.deps);
    expect(outcome).toEqual({ kind: 'saved', path: '/books/night/Night_Shift.zorv' });
    expect(h.calls[0]).toEqual({
      name: 'pick_save_zorv_path',
      args: { defaultName: 'Night_Shift_2.zorv', defaultDir: '/last' },
    });
    const save = h.calls[1];
    expect(save.name).toBe('save_zorv_file');
    expect(typeof savedText(save.args)).toBe('string');
    expect({ ...save.args, jsonPayload: undefined }).toEqual({
      path: '/books/night/Night_Shift.zorv',
      jsonPayload: undefined,
      securityLevel: 'l1',
      isArchive: false,
      password: null,
      ownerKey: null,
    });
    const doc = savedDocument(save.args);
    expect([doc.projectName, doc.isArchive, doc.assetRootDir, doc.pages]).toEqual([
      'Night Shift 2',
      false,
      '/art',
      ownPages(),
    ]);
    expect(h.names()).toEqual(['pick_save_zorv_path', 'save_zorv_file']);
    expect(h.meta()).toEqual({
      projectName: 'Night Shift 2',
      projectFilePath: '/books/night/Night_Shift.zorv',
      securityLevel: 'l1',
      isArchive: false,
      isDirty: false,
    });
    expect(h.hasSnapshot()).toBe(false);
    expect(h.prefs.lastProjectDir).toBe('/books/night');
    expect(h.closed()).toBe(1);
    expect(h.downloads).toEqual([]);
  });

  it('an archive carries its pictures, is proposed as "-bundle" and stays an archive in the store', async () => {
    const h = harness({ commands: savePanel('/books/b.zorv'), prefs: { defaultProjectDir: '/default' } });
    await submitProjectSave(fields(), true, h.deps);
    expect(h.calls[0].args).toEqual({ defaultName: 'Night_Shift-bundle.zorv', defaultDir: '/default' });
    expect(h.calls[1].args.isArchive).toBe(true);
    expect(Object.keys(savedDocument(h.calls[1].args).embeddedAssets)).toEqual(['hero.png']);
    expect(h.meta().isArchive).toBe(true);
  });

  it('an empty name writes "Untitled Manga", proposes the default file name and keeps the workspace name', async () => {
    const h = harness({ commands: savePanel('/books/x.zorv') });
    await submitProjectSave(fields({ name: ' \t ' }), false, h.deps);
    expect(h.calls[0].args.defaultName).toBe('brindlex-project.zorv');
    expect(savedDocument(h.calls[1].args).projectName).toBe('Untitled Manga');
    expect(h.meta().projectName).toBe('Night Shift');
  });

  it('level l2 sends the password as typed and remembers it in the keychain', async () => {
    const h = harness({ commands: savePanel('/books/n.zorv') });
    await submitProjectSave(fields({ level: 'l2', password: '  open sesame ', ownerKey: 'unused' }), false, h.deps);
    expect(h.calls[1].args).toMatchObject({ securityLevel: 'l2', password: '  open sesame ', ownerKey: null });
    expect(h.calls[2]).toEqual({
      name: 'keyring_store_secret',
      args: { keyId: 'zorv:/books/n.zorv', secret: '  open sesame ' },
    });
    expect(h.meta().securityLevel).toBe('l2');
  });

  it.each([
    ['remember off: the keychain is not asked', false, () => null, ['pick_save_zorv_path', 'save_zorv_file']],
    [
      'a failed keychain store does not fail the save',
      true,
      reject('OS keyring store error: locked'),
      ['pick_save_zorv_path', 'save_zorv_file', 'keyring_store_secret'],
    ],
  ])('%s', async (_, remember, store, names) => {
    const h = harness({ commands: { ...savePanel('/books/n.zorv'), keyring_store_secret: store } });
    const outcome = await submitProjectSave(fields({ level: 'l2', password: 'pw', remember }), false, h.deps);
    expect(outcome.kind).toBe('saved');
    expect(h.names()).toEqual(names);
    expect([h.meta().isDirty, h.closed()]).toEqual([false, 1]);
  });

  it('level l3 sends the owner key and no password', async () => {
    const h = harness({ commands: savePanel('/books/n.zorv') });
    await submitProjectSave(fields({ level: 'l3', password: 'pw', ownerKey: ' OWNER-KEY ' }), false, h.deps);
    expect(h.calls[1].args).toMatchObject({ securityLevel: 'l3', password: null, ownerKey: ' OWNER-KEY ' });
    expect(h.names()).not.toContain('keyring_store_secret');
  });

  it('"Save Unlocked Copy" writes level l1 and switches the workspace to that file', async () => {
    const h = harness({
      commands: savePanel('/books/copy.zorv'),
      project: { securityLevel: 'l2', projectFilePath: '/books/locked.zorv' },
    });
    await submitProjectSave(fields({ level: 'l2', password: '' }), false, h.deps, { forceL1: true });
    expect(h.calls[1].args).toMatchObject({ securityLevel: 'l1', password: null, ownerKey: null });
    expect(h.meta()).toMatchObject({ securityLevel: 'l1', projectFilePath: '/books/copy.zorv' });
  });

  it('a cancelled save panel changes nothing and keeps the dialog open', async () => {
    const h = harness({ commands: savePanel(null) });
    const before = h.meta();
    expect(await submitProjectSave(fields({ level: 'l2', password: 'pw' }), false, h.deps)).toEqual({
      kind: 'cancelled',
    });
    expect(h.names()).toEqual(['pick_save_zorv_path']);
    expect([h.meta(), h.hasSnapshot(), h.closed(), h.prefs.lastProjectDir]).toEqual([before, true, 0, null]);
  });

  it('a file chosen in the root folder does not change the last folder', async () => {
    const h = harness({ commands: savePanel('/n.zorv'), prefs: { lastProjectDir: '/last' } });
    await submitProjectSave(fields(), false, h.deps);
    expect(h.prefs.lastProjectDir).toBe('/last');
  });

  it('a change made while the file is written leaves the project dirty and the snapshot kept', async () => {
    const h = harness({
      commands: {
        ...savePanel('/books/n.zorv'),
        save_zorv_file: () => {
          h.project.getState().setDirty(true);
          return null;
        },
      },
    });
    expect((await submitProjectSave(fields(), false, h.deps)).kind).toBe('saved');
    expect(h.meta()).toMatchObject({ projectFilePath: '/books/n.zorv', isDirty: true });
    expect(h.hasSnapshot()).toBe(true);
    expect(h.closed()).toBe(1);
  });
});

describe('validation', () => {
  it.each<[string, SecurityLevel, Partial<SaveFields>, string]>([
    ['an empty password', 'l2', { password: '' }, 'project.errorPasswordRequired'],
    ['a password of spaces', 'l2', { password: '   ' }, 'project.errorPasswordRequired'],
    ['a password of ideographic and em spaces', 'l2', { password: '\u3000\u2003' }, 'project.errorPasswordRequired'],
    // NEL is White_Space to the core but not to String.prototype.trim.
    ['an owner key of a next-line character', 'l3', { ownerKey: '\u0085' }, 'project.errorOwnerKeyRequired'],
    ['an empty owner key with a password', 'l3', { password: 'pw', ownerKey: '' }, 'project.errorOwnerKeyRequired'],
  ])('%s at level %s is refused before anything is asked', async (_, level, patch, key) => {
    const h = harness({ commands: savePanel('/books/n.zorv') });
    const outcome = await submitProjectSave(fields({ level, ...patch }), false, h.deps);
    expect(outcome).toEqual({ kind: 'invalid', error: { key } });
    expect([h.calls, h.downloads, h.closed(), h.meta().isDirty]).toEqual([[], [], 0, true]);
  });

  it('the forced level l1 needs no secret', async () => {
    const h = harness({ commands: savePanel('/books/n.zorv') });
    const outcome = await submitProjectSave(fields({ level: 'l3', ownerKey: ' ' }), false, h.deps, { forceL1: true });
    expect(outcome.kind).toBe('saved');
  });
});

describe('a failed native save', () => {
  const failing = { ...savePanel('/books/n.zorv'), save_zorv_file: reject('Failed to write /books/n.zorv: disk full') };

  it('shows the native text, keeps the project dirty and the dialog open, and offers the copy', async () => {
    const h = harness({ commands: failing, project: { projectFilePath: '/books/old.zorv' } });
    const before = h.meta();
    const outcome = await submitProjectSave(fields({ level: 'l2', password: 'pw' }), false, h.deps);
    expect(outcome).toEqual({
      kind: 'failed',
      error: { text: 'Failed to write /books/n.zorv: disk full' },
      offerCopy: true,
    });
    expect(h.names()).toEqual(['pick_save_zorv_path', 'save_zorv_file']);
    expect([h.meta(), h.hasSnapshot(), h.closed(), h.downloads]).toEqual([before, true, 0, []]);
  });

  it('the copy, when asked for, is the in-page container under the proposed name', async () => {
    const h = harness({ commands: failing, project: { projectFilePath: '/books/old.zorv' } });
    const outcome = await submitProjectSave(
      fields({ name: 'Night Shift 2', level: 'l2', password: 'pw' }),
      true,
      h.deps,
      {
        inPage: true,
      },
    );
    expect(outcome).toEqual({ kind: 'saved', path: null });
    expect(h.calls).toEqual([]);
    expect(h.downloads.map((d) => d.fileName)).toEqual(['Night_Shift_2-bundle.zorv']);
    expect(readFallbackContainerHeader(h.downloads[0].bytes)).toEqual({ securityLevel: 'l2', isArchive: true });
    expect(h.meta()).toEqual({
      projectName: 'Night Shift 2',
      projectFilePath: '/books/old.zorv',
      securityLevel: 'l2',
      isArchive: true,
      isDirty: false,
    });
    expect([h.hasSnapshot(), h.closed()]).toEqual([false, 1]);
  });

  it('a save panel that cannot be shown is an error with the copy offered, not a silent download', async () => {
    const h = harness({ commands: { pick_save_zorv_path: reject('No display') } });
    expect(await submitProjectSave(fields(), false, h.deps)).toEqual({
      kind: 'failed',
      error: { text: 'No display' },
      offerCopy: true,
    });
    expect(h.downloads).toEqual([]);
  });
});

describe('without the core', () => {
  it('downloads the in-page container at once and asks the core nothing', async () => {
    const h = harness({ core: false });
    const outcome = await submitProjectSave(fields({ level: 'l3', ownerKey: 'K' }), false, h.deps);
    expect(outcome).toEqual({ kind: 'saved', path: null });
    expect(h.calls).toEqual([]);
    expect(h.downloads.map((d) => d.fileName)).toEqual(['Night_Shift.zorv']);
    expect(readFallbackContainerHeader(h.downloads[0].bytes)).toEqual({ securityLevel: 'l3', isArchive: false });
    expect(h.meta()).toMatchObject({ securityLevel: 'l3', projectFilePath: null, isDirty: false });
  });

  it('a secret the container trims to nothing shows the container error and changes nothing', async () => {
    // A byte-order mark is no White_Space, so it passes the field check; the container trims it.
    const h = harness({ core: false });
    const outcome = await submitProjectSave(fields({ level: 'l2', password: '\ufeff' }), false, h.deps);
    expect(outcome).toEqual({ kind: 'failed', error: { text: 'Error: Secret required for L2' }, offerCopy: false });
    expect([h.downloads, h.closed(), h.meta().isDirty]).toEqual([[], 0, true]);
  });
});

/** A native load answer for a document "Opened" of one page "q1" with its own asset folder and variants. */
function openedDocument(extra: Record<string, unknown> = {}) {
  const text = buildProjectPayload(
    {
      projectName: 'Opened',
      assetRootDir: '/opened-art',
      variantRoots: { ja: '/ja' },
      activeVariantLocale: 'ja',
      activePageId: 'q1',
      pages: [page('q1')],
      defaultPageSetup: pageSetupFromPreset('a5'),
    },
    false,
  );
  return { ...JSON.parse(text), ...extra };
}
const answer = (level: SecurityLevel, isArchive = false, doc = openedDocument()) => ({
  jsonPayload: JSON.stringify(doc),
  securityLevel: level,
  isArchive,
});

const openPanel = (path: string | null, level: SecurityLevel, more: Record<string, Handler> = {}) => ({
  pick_open_zorv_path: () => path,
  inspect_zorv_header: () => ({ securityLevel: level, isArchive: false }),
  load_zorv_file: () => answer(level),
  ...more,
});

const secrets = { password: 'typed pw', ownerKey: 'typed key' };

describe('opening natively', () => {
  // The core answers the document itself; a document it could not check comes as text.
  it.each([
    ['as text', (a: ReturnType<typeof answer>) => a],
    ['as the document itself', (a: ReturnType<typeof answer>) => ({ ...a, jsonPayload: JSON.parse(a.jsonPayload) })],
  ])(
    'an l1 file opens at once (%s): pages, name, path, level, archive mark, asset folder, variants, clean',
    async (_, form) => {
      const h = harness({
        commands: openPanel('/books/night/opened.zorv', 'l1', { load_zorv_file: () => form(answer('l1', true)) }),
        prefs: { lastProjectDir: '/last' },
      });
      expect(await pickAndOpenProject(secrets, h.deps)).toEqual({ kind: 'opened' });
      expect(h.calls).toEqual([
        { name: 'pick_open_zorv_path', args: { defaultDir: '/last' } },
        { name: 'inspect_zorv_header', args: { path: '/books/night/opened.zorv' } },
        { name: 'load_zorv_file', args: { path: '/books/night/opened.zorv', password: null, ownerKey: null } },
      ]);
      expect(h.loads).toEqual([[[page('q1')], 'q1', pageSetupFromPreset('a5'), null]]);
      expect(h.meta()).toEqual({
        projectName: 'Opened',
        projectFilePath: '/books/night/opened.zorv',
        securityLevel: 'l1',
        isArchive: true,
        isDirty: false,
      });
      expect(h.project.getState()).toMatchObject({ variantRoots: { ja: '/ja' }, activeVariantLocale: 'ja' });
      expect(h.assets.getState().assetRootDir).toBe('/opened-art');
      expect(h.prefs.lastProjectDir).toBe('/books/night');
      // The snapshot stays: it belongs to the work before the open.
      expect([h.hasSnapshot(), h.closed()]).toEqual([true, 1]);
    },
  );

  it('a cancelled open panel does nothing', async () => {
    const h = harness({ commands: openPanel(null, 'l1') });
    expect(await pickAndOpenProject(secrets, h.deps)).toEqual({ kind: 'cancelled' });
    expect([h.names(), h.closed(), h.loads]).toEqual([['pick_open_zorv_path'], 0, []]);
  });

  it('an l2 file whose password the keychain has opens without asking', async () => {
    const h = harness({ commands: openPanel('/books/l2.zorv', 'l2', { keyring_get_secret: () => 'kept pw' }) });
    expect(await pickAndOpenProject(secrets, h.deps)).toEqual({ kind: 'opened' });
    expect(h.calls.slice(2)).toEqual([
      { name: 'keyring_get_secret', args: { keyId: 'zorv:/books/l2.zorv' } },
      { name: 'load_zorv_file', args: { path: '/books/l2.zorv', password: 'kept pw', ownerKey: null } },
    ]);
    expect(h.meta()).toMatchObject({ securityLevel: 'l2', projectFilePath: '/books/l2.zorv', isDirty: false });
  });

  it.each<[string, SecurityLevel, Record<string, Handler>, string[]]>([
    [
      'an l2 file whose kept password no longer fits',
      'l2',
      { keyring_get_secret: () => 'old pw', load_zorv_file: reject('Failed to decrypt .zorv') },
      ['keyring_get_secret', 'load_zorv_file'],
    ],
    ['an l2 file with nothing in the keychain', 'l2', { keyring_get_secret: () => null }, ['keyring_get_secret']],
    [
      'an l2 file on a machine without a keychain',
      'l2',
      { keyring_get_secret: reject('OS keyring init error: no bus') },
      ['keyring_get_secret'],
    ],
    ['an l3 file', 'l3', {}, []],
  ])('%s waits for its secret, without a message', async (_, level, more, asked) => {
    const h = harness({ commands: openPanel('/books/locked.zorv', level, more) });
    expect(await pickAndOpenProject(secrets, h.deps)).toEqual({
      kind: 'pending',
      level,
      path: '/books/locked.zorv',
      bytes: null,
    });
    expect(h.names().slice(2)).toEqual(asked);
    expect([h.loads, h.closed(), h.meta().isDirty]).toEqual([[], 0, true]);
  });

  it.each([
    [
      'the header cannot be read',
      { inspect_zorv_header: reject('Invalid .zorv file: too short') },
      'Invalid .zorv file: too short',
    ],
    ['the l1 file does not open', { load_zorv_file: reject('Failed to decrypt .zorv') }, 'Failed to decrypt .zorv'],
    [
      'the document is not a project',
      { load_zorv_file: () => ({ jsonPayload: '{"schemaVersion":2}', securityLevel: 'l1', isArchive: false }) },
      'Error: Invalid .zorv project payload',
    ],
    [
      'the document itself is not a project',
      { load_zorv_file: () => ({ jsonPayload: { schemaVersion: 2 }, securityLevel: 'l1', isArchive: false }) },
      'Error: Invalid .zorv project payload',
    ],
    [
      'there is no document',
      { load_zorv_file: () => ({ jsonPayload: null, securityLevel: 'l1', isArchive: false }) },
      'Error: Invalid .zorv project payload',
    ],
    [
      'the pages could not be shown',
      { load_zorv_file: () => answer('l1', false, openedDocument({ pages: [{ id: 'q1', panels: 'none' }] })) },
      'Error: Invalid .zorv project payload',
    ],
  ])('%s: its text is shown and nothing changes', async (_, more, text) => {
    const h = harness({ commands: openPanel('/books/bad.zorv', 'l1', more) });
    expect(await pickAndOpenProject(secrets, h.deps)).toEqual({ kind: 'failed', error: { text } });
    expect([h.loads, h.closed(), h.meta().projectName]).toEqual([[], 0, 'Night Shift']);
  });

  it('unlock takes the field of the level; a failure keeps the file pending for another try', async () => {
    let tries = 0;
    const h = harness({
      commands: {
        load_zorv_file: () =>
          ++tries === 1 ? Promise.reject('Failed to decrypt .zorv (wrong password or corrupted file)') : answer('l3'),
      },
    });
    const pending = { level: 'l3' as const, path: '/books/l3.zorv', bytes: null };
    expect(await unlockPendingProject(pending, { password: 'pw', ownerKey: 'wrong' }, h.deps)).toEqual({
      kind: 'failed',
      error: { text: 'Failed to decrypt .zorv (wrong password or corrupted file)' },
    });
    expect([h.loads, h.closed()]).toEqual([[], 0]);
    expect(await unlockPendingProject(pending, { password: 'pw', ownerKey: 'right' }, h.deps)).toEqual({
      kind: 'opened',
    });
    expect(h.calls.map((c) => c.args)).toEqual([
      { path: '/books/l3.zorv', password: null, ownerKey: 'wrong' },
      { path: '/books/l3.zorv', password: null, ownerKey: 'right' },
    ]);
    expect(h.meta()).toMatchObject({ securityLevel: 'l3', projectFilePath: '/books/l3.zorv', isDirty: false });
  });

  it('loadProjectFile of an l2 file without a given secret uses the password field', async () => {
    const h = harness({ commands: { load_zorv_file: () => answer('l2') } });
    await loadProjectFile('/b/x.zorv', 'l2', secrets, h.deps);
    expect(h.calls[0].args).toEqual({ path: '/b/x.zorv', password: 'typed pw', ownerKey: null });
  });
});

describe('opening a file chosen in the page', () => {
  const fileOf = async (level: SecurityLevel, secret?: string, isArchive = false) =>
    new Blob([await buildFallbackContainer(JSON.stringify(openedDocument()), level, isArchive, secret)]);

  it('an l1 file opens at once, without a path and without touching the asset folder', async () => {
    const h = harness({ project: { projectFilePath: '/books/before.zorv' } });
    expect(await openBrowserProjectFile(await fileOf('l1', undefined, true), h.deps)).toEqual({ kind: 'opened' });
    expect(h.calls).toEqual([]);
    expect(h.loads).toHaveLength(1);
    expect(h.meta()).toEqual({
      projectName: 'Opened',
      projectFilePath: null,
      securityLevel: 'l1',
      isArchive: true,
      isDirty: false,
    });
    expect(h.assets.getState().assetRootDir).toBe('/art');
    expect(h.closed()).toBe(1);
  });

  it('an l2 file waits for its password; a wrong one fails with the platform error, the right one opens', async () => {
    const h = harness();
    const outcome = await openBrowserProjectFile(await fileOf('l2', 'pw'), h.deps);
    expect(outcome).toMatchObject({ kind: 'pending', level: 'l2', path: null });
    if (outcome.kind !== 'pending') return;
    const wrong = await unlockPendingProject(outcome, { password: 'nope', ownerKey: '' }, h.deps);
    expect(wrong).toMatchObject({ kind: 'failed', error: { text: expect.stringMatching(/^OperationError/) } });
    expect(h.loads).toEqual([]);
    const empty = await unlockPendingProject(outcome, { password: ' ', ownerKey: 'pw' }, h.deps);
    expect(empty).toEqual({ kind: 'failed', error: { text: 'Error: Secret required for L2' } });
    expect(await unlockPendingProject(outcome, { password: ' pw ', ownerKey: '' }, h.deps)).toEqual({
      kind: 'opened',
    });
    expect(h.meta()).toMatchObject({ projectName: 'Opened', securityLevel: 'l2', isDirty: false });
  });

  it('an l3 file unlocks with the owner key', async () => {
    const h = harness();
    const outcome = await openBrowserProjectFile(await fileOf('l3', 'KEY'), h.deps);
    if (outcome.kind !== 'pending') throw new Error(`not pending: ${outcome.kind}`);
    expect(await unlockPendingProject(outcome, { password: 'KEY?', ownerKey: 'KEY' }, h.deps)).toEqual({
      kind: 'opened',
    });
  });

  it.each([
    ['a text file', new Blob(['not a project at all, just some text here']), `Error: ${INVALID_CONTAINER_ERROR}`],
    ['an empty file', new Blob([]), `Error: ${INVALID_CONTAINER_ERROR}`],
  ])('%s is refused with the container error', async (_, file, text) => {
    const h = harness();
    expect(await openBrowserProjectFile(file, h.deps)).toEqual({ kind: 'failed', error: { text } });
    expect([h.loads, h.closed()]).toEqual([[], 0]);
  });
});

describe('the default project folder', () => {
  it.each<[string, Handler, string | null]>([
    ['a chosen folder becomes the default', () => '/books', '/books'],
    ['a cancelled panel changes nothing', () => null, '/before'],
    ['a failure changes nothing', reject('No display'), '/before'],
  ])('%s', async (_, pick, dir) => {
    const h = harness({ commands: { pick_asset_folder: pick }, prefs: { defaultProjectDir: '/before' } });
    await changeProjectFolder(h.deps);
    expect(h.calls).toEqual([{ name: 'pick_asset_folder', args: {} }]);
    expect(h.prefs.defaultProjectDir).toBe(dir);
  });
});

it('a document written by a save opens again with the same pages', async () => {
  const h = harness({ core: false });
  await submitProjectSave(fields({ level: 'l2', password: 'pw' }), false, h.deps);
  const opened = harness();
  const outcome = await openBrowserProjectFile(
    new Blob([h.downloads[0].bytes as Uint8Array<ArrayBuffer>]),
    opened.deps,
  );
  if (outcome.kind !== 'pending') throw new Error('not pending');
  await unlockPendingProject(outcome, { password: 'pw', ownerKey: '' }, opened.deps);
  expect(opened.loads[0][0]).toEqual(ownPages());
});
