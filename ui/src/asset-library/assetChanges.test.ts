import { describe, expect, it } from 'vitest';
import { bindingTakesChanges, changeFollowUps, createBatcher } from './assetChanges';
import type { AssetChange } from './assetStore';

const ev = (kind: AssetChange['kind'], relPath: string): AssetChange => ({
  kind,
  relPath,
  absPath: `/r/${relPath}`,
  mtimeMs: 1,
});

describe('which binding takes change events', () => {
  it.each([
    [null, false],
    [{ id: 1, rootDir: '/r', source: 'native', watching: true }, true],
    [{ id: 1, rootDir: '/r', source: 'native', watching: false }, false], // its watcher never started
    [{ id: 1, rootDir: 'Shots', source: 'browser', watching: false }, false],
  ] as const)('%j: %s', (binding, expected) => {
    expect(bindingTakesChanges(binding)).toBe(expected);
  });
});

describe('what a burst leads to', () => {
  const used = new Set(['ch01/a.png', 'b.png']);
  it.each([
    {
      name: 'a removed picture that a panel shows is named',
      changes: [ev('removed', 'ch01\\a.png')],
      known: [true],
      mode: 'auto',
      out: { removedUsedName: 'a.png', reloads: [], settled: [] },
    },
    {
      name: 'an unused one goes without a word',
      changes: [ev('removed', 'c.png')],
      known: [true],
      mode: 'auto',
      out: { removedUsedName: null, reloads: [], settled: [] },
    },
    {
      name: 'a modified used picture is read again in auto mode',
      changes: [ev('modified', 'b.png')],
      known: [true],
      mode: 'auto',
      out: { removedUsedName: null, reloads: ['b.png'], settled: [] },
    },
    {
      name: 'only marked in notify mode',
      changes: [ev('modified', 'b.png'), ev('created', 'b.png')],
      known: [true, true],
      mode: 'notify',
      out: { removedUsedName: null, reloads: [], settled: [] },
    },
    {
      name: 'a known file arriving as created (saved by rename) counts as modified',
      changes: [ev('created', 'b.png')],
      known: [true],
      mode: 'auto',
      out: { removedUsedName: null, reloads: ['b.png'], settled: [] },
    },
    {
      name: 'a new file keeps its mark and is not read',
      changes: [ev('created', 'ch01/a.png')],
      known: [false],
      mode: 'auto',
      out: { removedUsedName: null, reloads: [], settled: [] },
    },
    {
      name: 'a changed file no panel shows needs no read; its mark goes',
      changes: [ev('modified', 'c.png'), ev('created', 'd.png')],
      known: [true, true],
      mode: 'auto',
      out: { removedUsedName: null, reloads: [], settled: ['c.png', 'd.png'] },
    },
    {
      name: 'one read per file, in the order of its latest event',
      changes: [ev('modified', 'b.png'), ev('modified', 'ch01/a.png'), ev('modified', 'b.png')],
      known: [true, true, true],
      mode: 'auto',
      out: { removedUsedName: null, reloads: ['ch01/a.png', 'b.png'], settled: [] },
    },
    {
      name: 'a removal after a change cancels its read',
      changes: [ev('modified', 'b.png'), ev('modified', 'c.png'), ev('removed', 'b.png'), ev('removed', 'c.png')],
      known: [true, true, true, true],
      mode: 'auto',
      out: { removedUsedName: 'b.png', reloads: [], settled: [] },
    },
    {
      name: 'the warning names the last removed used picture',
      changes: [ev('removed', 'b.png'), ev('removed', 'ch01/a.png')],
      known: [true, true],
      mode: 'notify',
      out: { removedUsedName: 'a.png', reloads: [], settled: [] },
    },
  ] as const)('$name', ({ changes, known, mode, out }) => {
    const got = changeFollowUps(changes, known, mode, used);
    expect({ ...got, reloads: got.reloads.map((c) => c.relPath) }).toEqual(out);
  });
});

describe('the batcher', () => {
  const manual = () => {
    const runs: (() => void)[] = [];
    let cancelled = 0;
    const schedule = (run: () => void) => {
      runs.push(run);
      return () => void cancelled++;
    };
    return { runs, schedule, cancelled: () => cancelled };
  };

  it('hands a thousand items over in one flush, then schedules afresh', () => {
    const m = manual();
    const flushes: number[][] = [];
    const b = createBatcher<number>((items) => flushes.push(items), m.schedule);
    for (let i = 0; i < 1000; i++) b.push(i);
    expect(m.runs).toHaveLength(1);
    m.runs[0]();
    expect(flushes.map((f) => f.length)).toEqual([1000]);
    expect(flushes[0].slice(0, 3)).toEqual([0, 1, 2]);
    b.push(7);
    expect(m.runs).toHaveLength(2);
    m.runs[1]();
    expect(flushes[1]).toEqual([7]);
  });

  it('drops what it holds when disposed', () => {
    const m = manual();
    const flushes: number[][] = [];
    const b = createBatcher<number>((items) => flushes.push(items), m.schedule);
    b.push(1);
    b.dispose();
    expect(m.cancelled()).toBe(1);
    b.push(2);
    m.runs[1]();
    expect(flushes).toEqual([[2]]);
  });
});
