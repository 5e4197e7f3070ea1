// The auto-recovery snapshot as the shell writes and restores it.
import { useAssetStore, type AssetActions, type AssetData } from '../asset-library/assetStore';
import type { DocumentState } from '../editor/documentState';
import { useDocumentStore, type DocumentActions } from '../editor/store';
import { areWellFormedPages, isWellFormedBackground, isWellFormedPageSetup } from '../model/recordChecks';
import type { AutoRecoveryRecord } from '../model/records';
import { useProjectStore, type ProjectActions, type ProjectData } from './projectStore';

type DocumentSource = Pick<
  DocumentState,
  'activePageId' | 'pages' | 'projectDefaultPageSetup' | 'projectDefaultPageBackground'
>;

/** A snapshot of the open project; the page list is held by reference, the store never changes it in place. */
export function buildAutoRecoveryRecord(
  document: DocumentSource,
  project: Pick<ProjectData, 'projectName'>,
  assets: Pick<AssetData, 'assetRootDir'>,
  now: number = Date.now(),
): AutoRecoveryRecord {
  return {
    projectName: project.projectName,
    savedAt: now,
    activePageId: document.activePageId,
    pages: document.pages,
    assetRootDir: assets.assetRootDir,
    defaultPageSetup: document.projectDefaultPageSetup,
    defaultPageBackground: document.projectDefaultPageBackground,
  };
}

const currentRecord = (now: number) =>
  buildAutoRecoveryRecord(useDocumentStore.getState(), useProjectStore.getState(), useAssetStore.getState(), now);

// The snapshot last written: a tick that finds the same record writes nothing
// (a large book's snapshot is hundreds of MB, and turning it into text holds
// up the page).
let lastWritten: AutoRecoveryRecord | null = null;

const sameRecord = (a: AutoRecoveryRecord, b: AutoRecoveryRecord) =>
  (Object.keys(a) as (keyof AutoRecoveryRecord)[]).every((k) => k === 'savedAt' || a[k] === b[k]);

/** Writes a fresh snapshot of the current stores (the shell's timer while the project is dirty). */
export async function writeAutoRecoveryNow(now: number = Date.now()): Promise<void> {
  const record = currentRecord(now);
  await useProjectStore.getState().writeAutoRecovery(record);
  // Only a snapshot that is the one kept now: a failed write or a clear leaves the time elsewhere.
  lastWritten = useProjectStore.getState().lastRecoveryAt === record.savedAt ? record : null;
}

export const AUTO_RECOVERY_INTERVAL_MS = 15_000;

/**
 * One tick of the timer that runs while the project is dirty. A protected
 * project leaves no plaintext copy: it removes a snapshot this session wrote
 * and keeps only the marker that says unsaved protected work existed.
 */
export function autoRecoveryTick(now: number = Date.now()): Promise<void> {
  const project = useProjectStore.getState();
  if (project.securityLevel === 'l1') {
    const last = lastWritten;
    if (last && project.lastRecoveryAt === last.savedAt && sameRecord(last, currentRecord(now))) {
      return Promise.resolve();
    }
    return writeAutoRecoveryNow(now);
  }
  // Both calls leave in this order, and the core applies them in the order they came.
  if (project.lastRecoveryAt !== null) void project.clearAutoRecovery();
  return project.writeProtectedRecoveryMarker(now);
}

/**
 * Restores a snapshot: its pages, active page and the project defaults it
 * carries, its asset folder, and the dirty mark. A snapshot whose pages the
 * editor could not show is refused (false) and nothing changes.
 */
export function restoreAutoRecovery(
  record: AutoRecoveryRecord,
  document: Pick<DocumentActions, 'loadPagesState'> = useDocumentStore.getState(),
  project: Pick<ProjectActions, 'setDirty'> = useProjectStore.getState(),
  assets: Pick<AssetActions, 'setAssetRootDir'> = useAssetStore.getState(),
): boolean {
  if (!areWellFormedPages(record.pages)) return false;
  document.loadPagesState(
    record.pages,
    record.activePageId,
    isWellFormedPageSetup(record.defaultPageSetup) ? record.defaultPageSetup : null,
    isWellFormedBackground(record.defaultPageBackground) ? record.defaultPageBackground : null,
  );
  assets.setAssetRootDir(typeof record.assetRootDir === 'string' ? record.assetRootDir : null);
  project.setDirty(true);
  return true;
}
