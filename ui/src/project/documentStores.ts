// Between the project document and the stores: gathering the project for a
// save and applying an opened document.
import { useAssetStore, type AssetData } from '../asset-library/assetStore';
import type { DocumentState } from '../editor/documentState';
import { useDocumentStore, type DocumentActions } from '../editor/store';
import { isWellFormedBackground, isWellFormedPageSetup } from '../model/recordChecks';
import type { ProjectPayload, ProjectState } from './document';
import {
  initialProjectData,
  useProjectStore,
  type ProjectActions,
  type ProjectData,
  type VariantLocale,
} from './projectStore';

const VARIANT_LOCALES: readonly VariantLocale[] = ['ja', 'zh-TW', 'en'];
const isVariantLocale = (v: unknown): v is VariantLocale => VARIANT_LOCALES.includes(v as VariantLocale);

/** The project state `buildProjectPayload` takes, from the document, project and asset stores. */
export function gatherProjectState(
  projectName: string,
  document: Pick<
    DocumentState,
    'activePageId' | 'pages' | 'projectDefaultPageSetup' | 'projectDefaultPageBackground'
  > = useDocumentStore.getState(),
  project: Pick<ProjectData, 'variantRoots' | 'activeVariantLocale'> = useProjectStore.getState(),
  assets: Pick<AssetData, 'assetRootDir'> = useAssetStore.getState(),
): ProjectState {
  return {
    projectName,
    assetRootDir: assets.assetRootDir,
    variantRoots: project.variantRoots,
    activeVariantLocale: project.activeVariantLocale,
    activePageId: document.activePageId,
    pages: document.pages,
    defaultPageSetup: document.projectDefaultPageSetup,
    defaultPageBackground: document.projectDefaultPageBackground,
  };
}

/** The document's variant folders: language code to folder text; anything else is dropped. */
function variantRootsOf(value: unknown): Partial<Record<VariantLocale, string>> {
  const roots: Partial<Record<VariantLocale, string>> = {};
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return roots;
  for (const [locale, dir] of Object.entries(value)) {
    if (isVariantLocale(locale) && typeof dir === 'string') roots[locale] = dir;
  }
  return roots;
}

/**
 * Loads an opened document into the stores: its pages, active page and
 * project defaults, and its language-variant folders and active variant, so
 * nothing of the previous project's variants carries over.
 */
export function applyOpenedDocument(
  payload: ProjectPayload,
  document: Pick<DocumentActions, 'loadPagesState'> = useDocumentStore.getState(),
  project: Pick<ProjectActions, 'setProjectMeta'> = useProjectStore.getState(),
): void {
  document.loadPagesState(
    payload.pages,
    payload.activePageId,
    isWellFormedPageSetup(payload.defaultPageSetup) ? payload.defaultPageSetup : null,
    isWellFormedBackground(payload.defaultPageBackground) ? payload.defaultPageBackground : null,
  );
  project.setProjectMeta({
    variantRoots: variantRootsOf(payload.variantRoots),
    activeVariantLocale: isVariantLocale(payload.activeVariantLocale)
      ? payload.activeVariantLocale
      : initialProjectData().activeVariantLocale,
  });
}
