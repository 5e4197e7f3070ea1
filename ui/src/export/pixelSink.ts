// Where the export's page pixels go once the core has them. The page's heap is large (the
// document, the interface), so its collector lets many 36 MB pages of pixels pile up before
// it frees them; moved into a worker that is soon ended, they are freed at once.

let sink: Worker | null = null;
let sunk = 0;
// Pages a sink holds before it is ended: an idle worker never collects, ending it frees them.
const SINK_PAGES = 4;

/** Lets go of pixels the page is done with (the buffer is detached); without workers, nothing. */
export function letGoOfPixels(buffer: ArrayBuffer): void {
  if (typeof Worker !== 'function' || buffer.byteLength === 0) return;
  try {
    sink ??= new Worker(new URL('./pixelSinkWorker.ts', import.meta.url), { type: 'module' });
    sink.postMessage(null, [buffer]);
    if (++sunk >= SINK_PAGES) {
      sink.terminate();
      sink = null;
      sunk = 0;
    }
  } catch {
    // Left to the page's own collector.
  }
}
