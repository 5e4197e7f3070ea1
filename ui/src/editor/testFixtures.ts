// Small document fixtures and a runner for action tables: each case names a
// fixture, an action, the expected pages and whether the change is recorded.
import { expect, vi } from 'vitest';
import { setDocumentChangeListener } from './actions/history';
import { createInitialDocumentState, type DocumentState } from './documentState';
import { rectPoints } from './geometry/bounds';
import type { Page, Panel } from './records';
import { panel as basePanel, page as basePage } from './testing/fixtures';

export { group, image } from './testing/fixtures';

/** A rectangular panel: `box` is x, y, width and height on the page. */
export function panel(id: string, box: [number, number, number, number], extra: Partial<Panel> = {}): Panel {
  return basePanel(id, { points: rectPoints(...box), ...extra });
}

/** A page holding `panels`. */
export function page(id: string, panels: Panel[] = [], extra: Partial<Page> = {}): Page {
  return basePage(id, { panels, ...extra });
}

export function docState(pages: Page[], extra: Partial<DocumentState> = {}): DocumentState {
  return { ...createInitialDocumentState(), pages, activePageId: pages[0].id, ...extra };
}

let clock = 1_900_000_000_000;

/** Sets the clock to a fresh millisecond (ids made from it are predictable) and returns it. */
export function freshClock(): number {
  clock += 10_000;
  vi.setSystemTime(clock);
  return clock;
}

export interface ActionCase {
  name: string;
  state: () => DocumentState;
  act: (state: DocumentState, ms: number) => DocumentState;
  /** The expected page list, built from the fixture and the clock reading; omitted: pages unchanged. */
  pages?: (before: DocumentState, ms: number) => Page[];
  recorded: boolean;
  /** Further checks on the resulting state. */
  check?: (after: DocumentState, before: DocumentState, ms: number) => void;
}

/** Runs one case: pages as expected, and one undo step plus one listener call exactly when recorded. */
export function runActionCase(c: ActionCase): void {
  const before = c.state();
  const frozen = structuredClone(before.pages);
  const ms = freshClock();
  let calls = 0;
  setDocumentChangeListener(() => {
    calls += 1;
  });
  try {
    const after = c.act(before, ms);
    expect(after.pages).toEqual(c.pages ? c.pages(before, ms) : before.pages);
    expect(after.past.length - before.past.length).toBe(c.recorded ? 1 : 0);
    expect(calls).toBe(c.recorded ? 1 : 0);
    if (c.recorded) expect(after.future).toEqual([]);
    if (!c.recorded && !c.check && after !== before) {
      // An unrecorded case without further checks is a no-op: nobody may be notified.
      expect(after).toBe(before);
    }
    // Actions never change the records they were given.
    expect(before.pages).toEqual(frozen);
    c.check?.(after, before, ms);
  } finally {
    setDocumentChangeListener(null);
  }
}

/** A local-storage stand-in; `failWrites` makes every write throw as a full storage does. */
export class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  failWrites = false;
  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    this.items.set(key, String(value));
  }
}
