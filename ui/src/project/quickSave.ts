// Saving the open project to its known file without the dialog. Only a plain
// level-l1 file can be written that way: a protected project needs its secret,
// and a project without a file needs a path, so both go to the save dialog.
import { useAssetStore, type AssetData } from '../asset-library/assetStore';
import { invoke as bridgeInvoke } from '../bridge';
import type { DocumentState } from '../editor/documentState';
import { useDocumentStore } from '../editor/store';
import { buildProjectDocument } from './document';
import { gatherProjectState } from './documentStores';
import { useProjectStore, type ProjectStore } from './projectStore';

/** What the shell shows next: the save dialog, or the toast naming the file. */
export type QuickSaveOutcome =
  | { kind: 'dialog' }
  /** `clean` is false when the project changed while the file was written. */
  | { kind: 'saved'; name: string; clean: boolean };

export interface QuickSaveContext {
  invoke: (name: string, args: Record<string, unknown>) => Promise<unknown>;
  project: () => Pick<
    ProjectStore,
    | 'projectName'
    | 'projectFilePath'
    | 'securityLevel'
    | 'isArchive'
    | 'variantRoots'
    | 'activeVariantLocale'
    | 'revision'
    | 'markSavedAt'
    | 'clearAutoRecovery'
  >;
  document: () => Pick<
    DocumentState,
    'activePageId' | 'pages' | 'projectDefaultPageSetup' | 'projectDefaultPageBackground'
  >;
  assets: () => Pick<AssetData, 'assetRootDir'>;
  now: () => number;
}

const liveContext: QuickSaveContext = {
  invoke: bridgeInvoke,
  project: () => useProjectStore.getState(),
  document: () => useDocumentStore.getState(),
  assets: () => useAssetStore.getState(),
  now: () => Date.now(),
};

const PROJECT_EXT = /\.zorv$/i;

/** The file's last path segment without its extension, or the project name when that leaves nothing. */
export function savedFileName(path: string, projectName: string): string {
  const segments = path.replace(/\\/g, '/').split('/');
  const base = (segments[segments.length - 1] ?? '').replace(PROJECT_EXT, '');
  return base || projectName;
}

export async function quickSave(ctx: QuickSaveContext = liveContext): Promise<QuickSaveOutcome> {
  const project = ctx.project();
  const path = project.projectFilePath;
  if (path == null || project.securityLevel !== 'l1') return { kind: 'dialog' };
  try {
    // Read with the document it describes: a change after this point keeps the project dirty.
    const revision = project.revision;
    const text = buildProjectDocument(
      gatherProjectState(project.projectName, ctx.document(), project, ctx.assets()),
      project.isArchive,
      ctx.now(),
    );
    await ctx.invoke('save_zorv_file', {
      path,
      // As text in parts: the bridge's channel carries them beside the call and
      // narrows them in native code, faster than the page's TextEncoder.
      jsonPayload: text,
      securityLevel: 'l1',
      isArchive: project.isArchive,
      password: null,
      ownerKey: null,
    });
    const after = ctx.project();
    const clean = after.markSavedAt(revision);
    // A snapshot of changes the file does not hold must stay.
    if (clean) after.clearAutoRecovery();
    return { kind: 'saved', name: savedFileName(path, project.projectName), clean };
  } catch {
    // The dialog is where a failed save is retried and its error shown.
    return { kind: 'dialog' };
  }
}
