// Exported PDFs read with poppler's pdfinfo.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

/** Millimetres in PDF points. */
export const pt = (mm) => (mm * 72) / 25.4;

/** pdfinfo's page count and each page's media and trim boxes, in points. */
export function pdfBoxes(path) {
  const out = execFileSync('pdfinfo', ['-box', '-f', '1', '-l', '99', path], { encoding: 'utf8' });
  const pages = Number(/^Pages:\s+(\d+)/m.exec(out)[1]);
  const box = (name) =>
    [...out.matchAll(new RegExp(`^Page\\s+\\d+ ${name}:\\s+(.+)$`, 'gm'))].map((m) => m[1].trim().split(/\s+/).map(Number));
  return { pages, media: box('MediaBox'), trim: box('TrimBox') };
}

/** Asserts a box is the expected one to a hundredth of a point. */
export const nearBox = (actual, expected, msg) =>
  assert.ok(
    actual.length === expected.length && actual.every((v, i) => Math.abs(v - expected[i]) < 0.01),
    `${msg}: ${actual} vs ${expected}`,
  );
