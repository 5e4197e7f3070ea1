// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { offerDownload } from './download';

const { createObjectURL, revokeObjectURL } = URL;
afterEach(() => Object.assign(URL, { createObjectURL, revokeObjectURL }));

describe('offerDownload', () => {
  it('clicks a download link to the bytes and revokes the URL only later', () => {
    const blobs: Blob[] = [];
    // jsdom has no object URLs; these stand in for them.
    URL.createObjectURL = (blob: Blob) => (blobs.push(blob), `blob:test/${blobs.length}`);
    const revoke = vi.fn();
    URL.revokeObjectURL = revoke;
    const clicks: { href: string; download: string; inDocument: boolean }[] = [];
    document.addEventListener('click', (e) => {
      const a = e.target as HTMLAnchorElement;
      clicks.push({ href: a.href, download: a.download, inDocument: document.body.contains(a) });
      e.preventDefault();
    });
    const timers: { fn: () => void; ms: number }[] = [];

    offerDownload(Uint8Array.of(0x5a, 0x4f, 0x52, 0x56), 'Night_Shift.zorv', document, (fn, ms) =>
      timers.push({ fn, ms }),
    );

    expect(clicks).toEqual([{ href: 'blob:test/1', download: 'Night_Shift.zorv', inDocument: true }]);
    expect(blobs[0].type).toBe('application/octet-stream');
    expect(blobs[0].size).toBe(4);
    expect(document.querySelectorAll('a')).toHaveLength(0);
    expect(revoke).not.toHaveBeenCalled();
    expect(timers).toHaveLength(1);
    expect(timers[0].ms).toBeGreaterThanOrEqual(10_000);
    timers[0].fn();
    expect(revoke).toHaveBeenCalledWith('blob:test/1');
  });
});
