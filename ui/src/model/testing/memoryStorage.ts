// A local-storage stand-in for the stores that persist, with the failures a real one has.

/** The error a full local storage throws on a write. */
export function quotaExceeded(): DOMException {
  return new DOMException('The quota has been exceeded.', 'QuotaExceededError');
}

export class MemoryStorage implements Storage {
  readonly items: Map<string, string>;
  /** Writes that went through. */
  writes = 0;
  /** While set, every write throws it. */
  refuse: unknown = null;
  /** While true, every read throws. */
  failReads = false;

  constructor(initial: Record<string, string> = {}) {
    this.items = new Map(Object.entries(initial));
  }
  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    if (this.failReads) throw new Error('read refused');
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    if (this.refuse) throw this.refuse;
    this.writes++;
    this.items.set(key, String(value));
  }
}
