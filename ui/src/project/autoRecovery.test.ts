import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAssetStore, initialAssetData } from '../asset-library/assetStore';
import { createInitialDocumentState } from '../editor/documentState';
import { useDocumentStore } from '../editor/store';
import { pageSetupFromPreset } from '../model/presets';
import type { AutoRecoveryRecord } from '../model/records';
import { recoveryRecord } from '../model/testing/fixtures';
import { MemoryStorage } from '../model/testing/memoryStorage';
import { autoRecoveryTick, buildAutoRecoveryRecord, restoreAutoRecovery } from './autoRecovery';
import { createProjectStore, initialProjectData, useProjectStore } from './projectStore';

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

describe('the auto-recovery timer', () => {
  const original = useProjectStore.getState().writeAutoRecovery;
  // The app's own store keeps its record in the page's local storage here (no core).
  beforeEach(() => vi.stubGlobal('localStorage', new MemoryStorage()));
  afterEach(() => {
    useProjectStore.setState({ ...initialProjectData(), writeAutoRecovery: original });
    vi.unstubAllGlobals();
  });

  it('writes a snapshot only when the record has changed since the one kept', async () => {
    const written: number[] = [];
    useProjectStore.setState({
      securityLevel: 'l1',
      writeAutoRecovery: async (record) => {
        written.push(record.savedAt);
        await original(record);
      },
    });
    useDocumentStore.getState().resetProjectPages();
    const steps: [string, () => unknown, number[]][] = [
      ['the first tick', () => undefined, [1]],
      ['nothing changed', () => undefined, [1]],
      ['new pages', () => useDocumentStore.getState().resetProjectPages(), [1, 3]],
      ['a new project name', () => useProjectStore.setState({ projectName: 'Vol 2' }), [1, 3, 4]],
      ['the snapshot cleared', () => useProjectStore.getState().clearAutoRecovery(), [1, 3, 4, 5]],
      ['nothing changed again', () => undefined, [1, 3, 4, 5]],
    ];
    let now = 0;
    for (const [what, change, expected] of steps) {
      await change();
      await autoRecoveryTick(++now);
      expect(written, what).toEqual(expected);
    }
    expect(useProjectStore.getState().lastRecoveryAt).toBe(5);
  });

  it('writes again after a write that failed', async () => {
    let calls = 0;
    useProjectStore.setState({
      securityLevel: 'l1',
      // Failing as the store's own write does: no time kept.
      writeAutoRecovery: async () => {
        calls++;
        useProjectStore.setState({ lastRecoveryAt: null });
      },
    });
    await autoRecoveryTick(1);
    await autoRecoveryTick(2);
    expect(calls).toBe(2);
  });
});
