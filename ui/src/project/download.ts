// Hands bytes to the user as a file download, the page's only way to write a
// file without the native core. The desktop shell turns it into a save panel.

/**
 * Kept alive a while after the click: the download (or the save panel the
 * desktop shell shows for it) reads the object URL after the click returns.
 */
export const REVOKE_DELAY_MS = 60_000;

export function offerDownload(
  bytes: Uint8Array<ArrayBuffer>,
  fileName: string,
  doc: Document = document,
  later: (fn: () => void, ms: number) => unknown = setTimeout,
): void {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = doc.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  doc.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    later(() => URL.revokeObjectURL(url), REVOKE_DELAY_MS);
  }
}
