import { describe, expect, it } from 'vitest';
import { createAssetStore, initialAssetData } from '../asset-library/assetStore';
import { createInitialDocumentState } from '../editor/documentState';
import { useDocumentStore } from '../editor/store';
import { pageSetupFromPreset } from '../model/presets';
import type { AutoRecoveryRecord } from '../model/records';
import { recoveryRecord } from '../model/testing/fixtures';
import { MemoryStorage } from '../model/testing/memoryStorage';
import { buildAutoRecoveryRecord, restoreAutoRecovery } from './autoRecovery';
import { createProjectStore, initialProjectData } from './projectStore';

const stores = () => ({ project: createProjectStore(() => new MemoryStorage()), assets: createAssetStore() });

describe('auto-recovery record', () => {
  it('is built from the stores with its keys in order', () => {
    const doc = { ...createInitialDocumentState(), projectDefaultPageSetup: pageSetupFromPreset('a4') };
    const built = buildAutoRecoveryRecord(doc, initialProjectData(), { ...initialAssetData(), assetRootDir: '/x' }, 99);
    expect(Object.keys(built)).toEqual([
      'projectName',
      'savedAt',
      'activePageId',
      'pages',
      'assetRootDir',
      'defaultPageSetup',
      'defaultPageBackground',
    ]);
    expect(built).toMatchObject({
      projectName: 'Untitled Manga',
      savedAt: 99,
      activePageId: 'page-1',
      assetRootDir: '/x',
      defaultPageSetup: pageSetupFromPreset('a4'),
    });
  });

  it('restoring loads pages, active page and project defaults, binds the folder and marks dirty', () => {
    const { project, assets } = stores();
    useDocumentStore.getState().resetProjectPages();
    expect(
      restoreAutoRecovery(recoveryRecord(), useDocumentStore.getState(), project.getState(), assets.getState()),
    ).toBe(true);
    const doc = useDocumentStore.getState();
    expect(doc.pages).toEqual(recoveryRecord().pages);
    expect(doc.activePageId).toBe('p2');
    expect(doc.projectDefaultPageSetup).toEqual(pageSetupFromPreset('a5'));
    expect(doc.projectDefaultPageBackground).toEqual({ color: '#111111', image: null });
    expect(doc.past).toEqual([]);
    expect([assets.getState().assetRootDir, project.getState().isDirty]).toEqual(['/art', true]);
  });

  it('restoring a record with malformed pages changes nothing', () => {
    const { project, assets } = stores();
    useDocumentStore.getState().resetProjectPages();
    const before = useDocumentStore.getState().pages;
    const bad = { ...recoveryRecord(), pages: [{ id: 'p1' }] } as unknown as AutoRecoveryRecord;
    expect(restoreAutoRecovery(bad, useDocumentStore.getState(), project.getState(), assets.getState())).toBe(false);
    expect(useDocumentStore.getState().pages).toBe(before);
    expect(project.getState().isDirty).toBe(false);
  });
});
