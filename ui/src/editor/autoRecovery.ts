// The auto-recovery snapshot as the shell writes and restores it.
import type { DocumentState } from './documentState';
import { areWellFormedPages, isWellFormedBackground, isWellFormedPageSetup } from '../model/recordChecks';
import { useDocumentStore, type DocumentActions } from './store';
import { useWorkspaceStore, type AutoRecoveryRecord, type WorkspaceActions, type WorkspaceData } from './workspaceStore';

type DocumentSource = Pick<
  DocumentState,
  'activePageId' | 'pages' | 'projectDefaultPageSetup' | 'projectDefaultPageBackground'
>;

/** A snapshot of the open project; the page list is held by reference, the store never changes it in place. */
export function buildAutoRecoveryRecord(
  document: DocumentSource,
  workspace: Pick<WorkspaceData, 'projectName' | 'assetRootDir'>,
  now: number = Date.now(),
): AutoRecoveryRecord {
  return {
    projectName: workspace.projectName,
    savedAt: now,
    activePageId: document.activePageId,
    pages: document.pages,
    assetRootDir: workspace.assetRootDir,
    defaultPageSetup: document.projectDefaultPageSetup,
    defaultPageBackground: document.projectDefaultPageBackground,
  };
}

/** Writes a fresh snapshot of the current stores (the shell's timer while the project is dirty). */
export function writeAutoRecoveryNow(now: number = Date.now()): void {
  const workspace = useWorkspaceStore.getState();
  workspace.writeAutoRecovery(buildAutoRecoveryRecord(useDocumentStore.getState(), workspace, now));
}

/**
 * Restores a snapshot: its pages, active page and the project defaults it
 * carries, its asset folder, and the dirty mark. A snapshot whose pages the
 * editor could not show is refused (false) and nothing changes.
 */
export function restoreAutoRecovery(
  record: AutoRecoveryRecord,
  document: Pick<DocumentActions, 'loadPagesState'> = useDocumentStore.getState(),
  workspace: Pick<WorkspaceActions, 'setAssetRootDir' | 'setDirty'> = useWorkspaceStore.getState(),
): boolean {
  if (!areWellFormedPages(record.pages)) return false;
  document.loadPagesState(
    record.pages,
    record.activePageId,
    isWellFormedPageSetup(record.defaultPageSetup) ? record.defaultPageSetup : null,
    isWellFormedBackground(record.defaultPageBackground) ? record.defaultPageBackground : null,
  );
  workspace.setAssetRootDir(typeof record.assetRootDir === 'string' ? record.assetRootDir : null);
  workspace.setDirty(true);
  return true;
}
