// Saving and opening project files: through the native core when it is there,
// else with the in-page container. The project file dialog calls these with
// its fields and shows what they answer; the stores, the native calls and the
// download are passed in so tests can stand in for them.
import { invoke as bridgeInvoke, isCoreAvailable } from '../bridge';
import { useAssetStore, type AssetActions, type AssetData } from '../asset-library/assetStore';
import type { DocumentState } from '../editor/documentState';
import { useDocumentStore, type DocumentActions } from '../editor/store';
import { areWellFormedPages } from '../model/recordChecks';
import { trimWhiteSpace } from '../model/whiteSpace';
import { usePreferencesStore, type Preferences, type PreferencesActions } from '../settings/preferences';
import {
  buildProjectDocument,
  INVALID_PAYLOAD_ERROR,
  parseProjectPayload,
  readProjectPayload,
  type ProjectPayload,
} from './document';
import { applyOpenedDocument, gatherProjectState } from './documentStores';
import { offerDownload } from './download';
import { withHeldPictures } from './heldPictures';
import {
  buildFallbackContainer,
  openFallbackContainer,
  readFallbackContainerHeader,
  type ContainerInfo,
  type LoadedContainer,
} from './pageContainer';
import { DEFAULT_PROJECT_NAME, useProjectStore, type ProjectStore, type SecurityLevel } from './projectStore';

export const DEFAULT_FILE_STEM = 'brindlex-project';
export const PROJECT_FILE_EXT = '.zorv';
export const ARCHIVE_SUFFIX = '-bundle';
export const KEYCHAIN_PREFIX = 'zorv:';

export type Invoke = <T>(name: string, args: Record<string, unknown>) => Promise<T>;

type ProjectPort = Pick<
  ProjectStore,
  | 'projectName'
  | 'revision'
  | 'variantRoots'
  | 'activeVariantLocale'
  | 'setProjectMeta'
  | 'setDirty'
  | 'markSavedAt'
  | 'clearAutoRecovery'
>;
type DocumentPort = Pick<
  DocumentState,
  'activePageId' | 'pages' | 'projectDefaultPageSetup' | 'projectDefaultPageBackground'
> &
  Pick<DocumentActions, 'loadPagesState'>;
type AssetPort = Pick<AssetData, 'assetRootDir'> & Pick<AssetActions, 'setAssetRootDir'>;
type PrefsPort = Pick<Preferences, 'defaultProjectDir' | 'lastProjectDir'> &
  Pick<PreferencesActions, 'setDefaultProjectDir' | 'setLastProjectDir'>;

/** What the operations touch. The getters are read afresh at each step, so a store's current state is seen. */
export interface ProjectFileDeps {
  invoke: Invoke;
  coreAvailable: () => boolean;
  project: () => ProjectPort;
  document: () => DocumentPort;
  assets: () => AssetPort;
  prefs: () => PrefsPort;
  download: (bytes: Uint8Array<ArrayBuffer>, fileName: string) => void;
  /** Closes the dialog after a success. */
  close: () => void;
}

export function projectFileDeps(close: () => void): ProjectFileDeps {
  return {
    invoke: bridgeInvoke,
    coreAvailable: isCoreAvailable,
    project: () => useProjectStore.getState(),
    document: () => useDocumentStore.getState(),
    assets: () => useAssetStore.getState(),
    prefs: () => usePreferencesStore.getState(),
    download: (bytes, fileName) => offerDownload(bytes, fileName),
    close,
  };
}

/** An error for the dialog's error box: one of its own texts, or a text to show as it is. */
export type DialogError = { key: 'project.errorPasswordRequired' | 'project.errorOwnerKeyRequired' } | { text: string };

/** The dialog's fields an operation reads. */
export interface SecretFields {
  password: string;
  ownerKey: string;
}
export interface SaveFields extends SecretFields {
  name: string;
  level: SecurityLevel;
  remember: boolean;
}

/**
 * An error as the user sees it: a native answer exactly as given; an error of
 * the page as its kind, a colon and its message. Empty when there is no text.
 */
export function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error || (typeof err === 'object' && err !== null && 'name' in err && 'message' in err)) {
    const { name, message } = err as { name: unknown; message: unknown };
    const kind = typeof name === 'string' && name !== '' ? name : 'Error';
    return typeof message === 'string' && message !== '' ? `${kind}: ${message}` : kind;
  }
  return err == null ? '' : String(err);
}

/** The folder of a path: up to the last "/" or "\"; none without one, or when it is the first character. */
export function dirnameOf(path: string): string | null {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut > 0 ? path.slice(0, cut) : null;
}

/** The file name the save panel proposes: the name with runs of white space as "_", "-bundle" for an archive. */
export function proposedFileName(name: string, isArchive: boolean): string {
  const stem = name.trim() || DEFAULT_FILE_STEM;
  return `${stem.replace(/\s+/g, '_')}${isArchive ? ARCHIVE_SUFFIX : ''}${PROJECT_FILE_EXT}`;
}

/** Under which id the keychain keeps a project's password: its path exactly as the picker gave it. */
export function keychainKeyId(path: string): string {
  return KEYCHAIN_PREFIX + path;
}

/** Where both pickers start: the default project folder, else the last one used. */
export function startFolder(prefs: Pick<Preferences, 'defaultProjectDir' | 'lastProjectDir'>): string | null {
  return prefs.defaultProjectDir || prefs.lastProjectDir || null;
}

function rememberFolder(deps: ProjectFileDeps, path: string): void {
  const dir = dirnameOf(path);
  if (dir !== null) deps.prefs().setLastProjectDir(dir);
}

export type SaveOutcome =
  /** Written natively (`path`) or offered as a download (`path` null); the dialog was closed. */
  | { kind: 'saved'; path: string | null }
  | { kind: 'cancelled' }
  | { kind: 'invalid'; error: DialogError }
  /** `offerCopy`: the native save failed and the in-page copy may be offered instead. */
  | { kind: 'failed'; error: DialogError; offerCopy: boolean };

export interface SaveOptions {
  /** Writes level "l1" whatever the dialog's level ("Save Unlocked Copy"). */
  forceL1?: boolean;
  /** Builds the in-page container and downloads it, without the native core. */
  inPage?: boolean;
}

/**
 * Saves the project in mode "save" or "archive". A native failure is reported
 * and leaves the project as it was; the in-page copy is made only when asked
 * for (`inPage`) or when there is no core.
 */
export async function submitProjectSave(
  fields: SaveFields,
  isArchive: boolean,
  deps: ProjectFileDeps,
  { forceL1 = false, inPage = false }: SaveOptions = {},
): Promise<SaveOutcome> {
  const level: SecurityLevel = forceL1 ? 'l1' : fields.level;
  if (level === 'l2' && trimWhiteSpace(fields.password) === '') {
    return { kind: 'invalid', error: { key: 'project.errorPasswordRequired' } };
  }
  if (level === 'l3' && trimWhiteSpace(fields.ownerKey) === '') {
    return { kind: 'invalid', error: { key: 'project.errorOwnerKeyRequired' } };
  }

  const trimmedName = fields.name.trim();
  const project = deps.project();
  // Read with the document: a change made while the save runs keeps the project dirty.
  const revision = project.revision;
  const documentText = buildProjectDocument(
    gatherProjectState(trimmedName || DEFAULT_PROJECT_NAME, deps.document(), project, deps.assets()),
    isArchive,
  );
  const fileName = proposedFileName(fields.name, isArchive);

  const finish = (path: string | null) => {
    const current = deps.project();
    current.setProjectMeta({
      projectName: trimmedName || current.projectName,
      securityLevel: level,
      isArchive,
      ...(path !== null ? { projectFilePath: path } : {}),
    });
    if (deps.project().markSavedAt(revision)) deps.project().clearAutoRecovery();
    deps.close();
  };

  const download = async (): Promise<void> => {
    const secret = level === 'l2' ? fields.password : fields.ownerKey;
    const text = await withHeldPictures(documentText.toJSON());
    const bytes = await buildFallbackContainer(text, level, isArchive, secret);
    deps.download(bytes, fileName);
    finish(null);
  };

  const downloadOrFail = async (first: string): Promise<SaveOutcome> => {
    try {
      await download();
      return { kind: 'saved', path: null };
    } catch (err) {
      return { kind: 'failed', error: { text: first || errorText(err) }, offerCopy: false };
    }
  };

  if (inPage || !deps.coreAvailable()) return downloadOrFail('');

  let path: string | null;
  try {
    path = await deps.invoke<string | null>('pick_save_zorv_path', {
      defaultName: fileName,
      defaultDir: startFolder(deps.prefs()),
    });
  } catch (err) {
    // No panel could be shown: said as any native failure is, with the copy as a second choice.
    return { kind: 'failed', error: { text: errorText(err) }, offerCopy: true };
  }
  if (typeof path !== 'string') return { kind: 'cancelled' };

  try {
    rememberFolder(deps, path);
    await deps.invoke('save_zorv_file', {
      path,
      // As text in parts: the bridge's channel carries them beside the call and
      // narrows them in native code, faster than the page's TextEncoder.
      jsonPayload: documentText,
      securityLevel: level,
      isArchive,
      password: level === 'l2' ? fields.password : null,
      ownerKey: level === 'l3' ? fields.ownerKey : null,
    });
    if (level === 'l2' && fields.remember) {
      await deps
        .invoke('keyring_store_secret', { keyId: keychainKeyId(path), secret: fields.password })
        .catch(() => undefined);
    }
    finish(path);
    return { kind: 'saved', path };
  } catch (err) {
    return { kind: 'failed', error: { text: errorText(err) }, offerCopy: true };
  }
}

const isLevel = (v: unknown): v is SecurityLevel => v === 'l1' || v === 'l2' || v === 'l3';

/** A document taken from a file; pages the editor could not show are refused before anything changes. */
function readDocument(jsonPayload: unknown): ProjectPayload {
  // The core sends the document itself, its pictures' strings beside it; a
  // page-written file's document, or one that is not JSON, comes as text.
  const payload = typeof jsonPayload === 'string' ? parseProjectPayload(jsonPayload) : readProjectPayload(jsonPayload);
  if (!areWellFormedPages(payload.pages)) throw new Error(INVALID_PAYLOAD_ERROR);
  return payload;
}

function applyDocument(
  payload: ProjectPayload,
  info: ContainerInfo,
  fallbackLevel: SecurityLevel,
  projectFilePath: string | null,
  deps: ProjectFileDeps,
): void {
  applyOpenedDocument(payload, deps.document(), deps.project());
  deps.project().setProjectMeta({
    projectName: typeof payload.projectName === 'string' ? payload.projectName : DEFAULT_PROJECT_NAME,
    projectFilePath,
    securityLevel: isLevel(info.securityLevel) ? info.securityLevel : fallbackLevel,
    isArchive: info.isArchive === true,
  });
}

/** Opens a file through the native core with the given secret, else the dialog's field of the level. Throws. */
export async function loadProjectFile(
  path: string,
  level: SecurityLevel,
  fields: SecretFields,
  deps: ProjectFileDeps,
  secret?: string,
): Promise<void> {
  const answer = await deps.invoke<Omit<LoadedContainer, 'jsonPayload'> & { jsonPayload: unknown }>('load_zorv_file', {
    path,
    password: level === 'l2' ? (secret ?? fields.password) : null,
    ownerKey: level === 'l3' ? fields.ownerKey : null,
  });
  const payload = readDocument(answer?.jsonPayload);
  applyDocument(payload, answer, level, path, deps);
  deps.assets().setAssetRootDir(typeof payload.assetRootDir === 'string' ? payload.assetRootDir : null);
  deps.project().setDirty(false);
  deps.close();
}

/** Opens a page-written file's bytes: the file has no path the program knows, and the asset folder stays. */
async function openInPage(bytes: Uint8Array<ArrayBuffer>, secret: string | null, deps: ProjectFileDeps) {
  const loaded = await openFallbackContainer(bytes, secret);
  applyDocument(readDocument(loaded.jsonPayload), loaded, loaded.securityLevel, null, deps);
  deps.project().setDirty(false);
  deps.close();
}

export type OpenOutcome =
  | { kind: 'opened' }
  | { kind: 'cancelled' }
  /** A locked file waits for its secret: a native path, or the bytes of a chosen file. */
  | { kind: 'pending'; level: SecurityLevel; path: string | null; bytes: Uint8Array<ArrayBuffer> | null }
  | { kind: 'failed'; error: DialogError };

/** The native open button: pick, read the header, open an "l1" file or one whose password the keychain has. */
export async function pickAndOpenProject(fields: SecretFields, deps: ProjectFileDeps): Promise<OpenOutcome> {
  let path: string | null;
  let level: SecurityLevel;
  try {
    path = await deps.invoke<string | null>('pick_open_zorv_path', { defaultDir: startFolder(deps.prefs()) });
    if (typeof path !== 'string') return { kind: 'cancelled' };
    rememberFolder(deps, path);
    const info = await deps.invoke<ContainerInfo>('inspect_zorv_header', { path });
    level = isLevel(info?.securityLevel) ? info.securityLevel : 'l1';
    if (level === 'l1') {
      await loadProjectFile(path, 'l1', fields, deps);
      return { kind: 'opened' };
    }
  } catch (err) {
    return { kind: 'failed', error: { text: errorText(err) } };
  }
  if (level === 'l2') {
    const secret = await deps
      .invoke<string | null>('keyring_get_secret', { keyId: keychainKeyId(path) })
      .catch(() => null);
    if (typeof secret === 'string') {
      try {
        await loadProjectFile(path, 'l2', fields, deps, secret);
        return { kind: 'opened' };
      } catch {
        // The remembered password no longer fits: ask for it, without a message.
      }
    }
  }
  return { kind: 'pending', level, path, bytes: null };
}

/** A file chosen in the page's file input. */
export async function openBrowserProjectFile(file: Blob, deps: ProjectFileDeps): Promise<OpenOutcome> {
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const { securityLevel } = readFallbackContainerHeader(bytes);
    if (securityLevel !== 'l1') return { kind: 'pending', level: securityLevel, path: null, bytes };
    await openInPage(bytes, null, deps);
    return { kind: 'opened' };
  } catch (err) {
    return { kind: 'failed', error: { text: errorText(err) } };
  }
}

export interface PendingFile {
  level: SecurityLevel;
  path: string | null;
  bytes: Uint8Array<ArrayBuffer> | null;
}

/** "Unlock & Open" for the pending file, with the secret typed for its level. A failure keeps it pending. */
export async function unlockPendingProject(
  pending: PendingFile,
  fields: SecretFields,
  deps: ProjectFileDeps,
): Promise<OpenOutcome> {
  try {
    if (pending.path !== null) await loadProjectFile(pending.path, pending.level, fields, deps);
    else if (pending.bytes !== null) {
      await openInPage(pending.bytes, pending.level === 'l2' ? fields.password : fields.ownerKey, deps);
    } else return { kind: 'cancelled' };
    return { kind: 'opened' };
  } catch (err) {
    return { kind: 'failed', error: { text: errorText(err) } };
  }
}

/** "Change": a chosen folder becomes the default project folder; a cancel or a failure changes nothing. */
export async function changeProjectFolder(deps: ProjectFileDeps): Promise<void> {
  try {
    const dir = await deps.invoke<string | null>('pick_asset_folder', {});
    if (typeof dir === 'string') deps.prefs().setDefaultProjectDir(dir);
  } catch {
    // Nothing to tell: the folder row simply stays as it was.
  }
}
