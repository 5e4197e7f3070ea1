import { afterEach, describe, expect, it, vi } from 'vitest';
import { letGoOfPixels } from './pixelSink';

class FakeWorker {
  static made: FakeWorker[] = [];
  posted: { message: unknown; transfer: Transferable[] }[] = [];
  terminated = false;
  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(message: unknown, transfer: Transferable[]) {
    this.posted.push({ message, transfer });
  }
  terminate() {
    this.terminated = true;
  }
}

describe('letGoOfPixels', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('moves the pixels into a worker that is ended every few pages, so none of them piles up', () => {
    FakeWorker.made = [];
    vi.stubGlobal('Worker', FakeWorker);
    const buffers = Array.from({ length: 9 }, () => new ArrayBuffer(16));
    for (const b of buffers) letGoOfPixels(b);
    letGoOfPixels(new ArrayBuffer(0)); // nothing to move
    expect(FakeWorker.made.map((w) => [w.posted.length, w.terminated])).toEqual([
      [4, true],
      [4, true],
      [1, false],
    ]);
    expect(FakeWorker.made.flatMap((w) => w.posted.flatMap((p) => p.transfer))).toEqual(buffers);
  });

  it('does nothing where there are no workers', () => {
    vi.stubGlobal('Worker', undefined);
    const b = new ArrayBuffer(8);
    expect(() => letGoOfPixels(b)).not.toThrow();
    expect(b.byteLength).toBe(8);
  });
});
