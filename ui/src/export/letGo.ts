/**
 * Frees a buffer's bytes at once by detaching it (`transfer(0)`). Left to the collector, 36 MB
 * pages and megabyte pictures pile up in a heap as large as an open book's before it frees them.
 * A buffer that cannot be detached (one a native caller still holds) is left to the collector.
 */
export function letGoOf(buffer: ArrayBuffer): void {
  const transfer = (buffer as { transfer?: (length: number) => ArrayBuffer }).transfer;
  if (typeof transfer !== 'function' || buffer.byteLength === 0) return;
  try {
    transfer.call(buffer, 0);
  } catch {
    // Not detachable: the collector takes it.
  }
}
