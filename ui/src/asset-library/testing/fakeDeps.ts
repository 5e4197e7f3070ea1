// A stand-in for the stores and the core, for the asset operations' tests: the asset store is
// real; the document and project stores record the calls made to them; commands answer from
// a table of handlers, or hang until a test settles them.
import type { Page } from '../../model/records';
import type { VariantLocale } from '../../project/projectStore';
import type { SyncMode } from '../../settings/preferences';
import type { AssetDeps, DocumentAccess, ProjectAccess } from '../assetOperations';
import { createAssetStore, type AssetEntry } from '../assetStore';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Pending {
  name: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

export function folderEntry(relPath: string, extra: Partial<AssetEntry> = {}): AssetEntry {
  const slash = relPath.lastIndexOf('/');
  return {
    relPath,
    absPath: `/root/${relPath}`,
    name: relPath.slice(slash + 1),
    folder: slash < 0 ? '' : relPath.slice(0, slash),
    mtimeMs: 1,
    sizeBytes: 1,
    thumbDataUrl: `data:thumb/${relPath}`,
    ...extra,
  };
}

export const full = (path: string) => ({
  dataUrl: `data:image/png;base64,${path}`,
  naturalWidth: 40,
  naturalHeight: 30,
});

/** A page of panels; `pictures` gives each panel's asset path (null: no picture). */
export function pageOf(id: string, pictures: (string | null)[]): Page {
  return {
    id,
    panels: pictures.map((p, i) => ({
      id: `${id}-${i}`,
      image:
        p === null
          ? null
          : { src: `old:${p}`, name: p.split('/').pop()!, assetRelPath: p, naturalWidth: 1, naturalHeight: 1 },
    })),
  } as unknown as Page;
}

export function fakeDeps(options: { handlers?: Record<string, Handler>; pages?: Page[]; syncMode?: SyncMode } = {}) {
  const handlers = { ...options.handlers };
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const pending: Pending[] = [];
  const notices: string[] = [];
  const docCalls: unknown[][] = [];
  let reloadCount = 1;

  const documents: DocumentAccess = {
    pages: options.pages ?? [pageOf('p1', [null, null])],
    activePageId: (options.pages ?? [])[0]?.id ?? 'p1',
    selectedIds: [],
    setPanelImage: (...a) => void docCalls.push(['setPanelImage', ...a]),
    jumpToPanel: (...a) => void docCalls.push(['jumpToPanel', ...a]),
    reloadPanelsByAssetPath: (...a) => {
      docCalls.push(['reloadPanelsByAssetPath', ...a]);
      return reloadCount;
    },
    applyVariantAssets: (map) => {
      docCalls.push(['applyVariantAssets', Object.fromEntries(map)]);
      return { updated: map.size, missing: 0 };
    },
  };
  const project: ProjectAccess & { activeVariantLocale: VariantLocale; isDirty: boolean } = {
    variantRoots: {},
    activeVariantLocale: 'zh-TW',
    isDirty: false,
    setVariantRoot: (locale, dir) => {
      project.variantRoots = { ...project.variantRoots, [locale]: dir };
    },
    setActiveVariantLocale: (locale) => {
      project.activeVariantLocale = locale;
    },
    setDirty: (dirty) => {
      project.isDirty = dirty;
    },
  };
  const preferences = { syncMode: options.syncMode ?? 'auto' };
  const assets = createAssetStore();

  const deps: AssetDeps = {
    invoke: <T>(name: string, args: Record<string, unknown> = {}) => {
      calls.push({ name, args });
      const handler = handlers[name];
      if (handler) return Promise.resolve().then(() => handler(args)) as Promise<T>;
      return new Promise<T>((resolve, reject) =>
        pending.push({ name, args, resolve: resolve as (v: unknown) => void, reject }),
      );
    },
    assets,
    documents: { getState: () => documents },
    project: { getState: () => project },
    preferences: { getState: () => preferences },
    notify: (text) => void notices.push(text),
    t: (key, values) => (values ? `${key} ${JSON.stringify(values)}` : key),
  };

  return {
    deps,
    assets,
    documents,
    project,
    preferences,
    calls,
    pending,
    notices,
    docCalls,
    handlers,
    /** Commands called with `name`, their arguments in order. */
    called: (name: string) => calls.filter((c) => c.name === name).map((c) => c.args),
    setReloadCount: (n: number) => {
      reloadCount = n;
    },
    /** Lets every settled command's continuation run. */
    settle: () => new Promise((r) => setTimeout(r, 0)),
  };
}
