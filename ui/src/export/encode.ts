// Encoding a rendered page for the native writers: as Base64 text, or as bytes for the
// bridge's binary path. An encoder that gives nothing back (a canvas too large for the
// web view, a zero-sized one) is an error, never an empty file.

export type ExportMimeType = 'image/png' | 'image/jpeg';

export const DEFAULT_ENCODE_QUALITY = 0.92;

/** Quality within 0 … 1; a value that is not a number gives the default. */
function encodeQuality(quality: number): number {
  if (typeof quality !== 'number' || Number.isNaN(quality)) return DEFAULT_ENCODE_QUALITY;
  return Math.min(1, Math.max(0, quality));
}

export function emptyEncodingError(canvas: Pick<HTMLCanvasElement, 'width' | 'height'>, mimeType: string): Error {
  return new Error(
    `Encoding the page as ${mimeType} produced no data (canvas ${canvas.width} × ${canvas.height} px); ` +
      'try a smaller output scale',
  );
}

/** A data URL's payload: everything after the first comma, or the whole text when there is none. */
export function stripDataUrlPrefix(text: string): string {
  const comma = text.indexOf(',');
  return comma < 0 ? text : text.slice(comma + 1);
}

/** The canvas encoded by the web view's data-URL encoder, as Base64 without the data-URL prefix. */
export function canvasToBase64(
  canvas: HTMLCanvasElement,
  mimeType: ExportMimeType,
  quality: number = DEFAULT_ENCODE_QUALITY,
): string {
  const base64 = stripDataUrlPrefix(canvas.toDataURL(mimeType, encodeQuality(quality)));
  if (base64 === '') throw emptyEncodingError(canvas, mimeType);
  return base64;
}

/** The canvas encoded as file bytes, for the bridge's binary path (no Base64 on the way). */
export async function canvasToBytes(
  canvas: HTMLCanvasElement,
  mimeType: ExportMimeType,
  quality: number = DEFAULT_ENCODE_QUALITY,
): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, mimeType, encodeQuality(quality)));
  if (!blob || blob.size === 0) throw emptyEncodingError(canvas, mimeType);
  const bytes = new Uint8Array(await blob.arrayBuffer());
  if (bytes.length === 0) throw emptyEncodingError(canvas, mimeType);
  return bytes;
}

/** The canvas's RGBA pixels as getImageData gives them (straight alpha), for the core's encoder. */
export function canvasPixels(canvas: HTMLCanvasElement): Uint8ClampedArray {
  const ctx = canvas.getContext('2d');
  if (!ctx)
    throw new Error(`Reading the page's pixels failed: no 2D context (canvas ${canvas.width} × ${canvas.height} px)`);
  return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
}
