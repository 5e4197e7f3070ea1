// The export dialog in a plain browser (no core): PNG and JPEG pages come as downloads, one
// per chosen page in page order, named by the template; PDF and webtoon are refused with the
// browser notice. Driven from the toolbar and the dialog's own controls.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { useServedBrowser } from '../lib/browser.js';
import { fixturePage, openEditor, rectPanel } from '../lib/editor.js';
import { rgbPng } from '../lib/png.js';

const env = useServedBrowser();

// At 254 dpi a millimetre is 10 px: a 20 × 30 mm page with 2 mm bleed is 200 × 300 px trimmed,
// 240 × 340 px with the bleed.
const small = { preset: 'custom', widthMm: 20, heightMm: 30, bleedMm: 2, safeMarginMm: 2, dpi: 254 };
const pages = ['Opening', 'Chase', 'Ending'].map((name, i) => ({
  ...fixturePage([rectPanel(`p${i}`, 0.2, 0.2, 0.6, 0.6, { fillColor: ['#ff0000', '#00ff00', '#0000ff'][i] })]),
  ...small,
  id: `page-${i + 1}`,
  name,
}));

const dialog = (page) => page.getByTestId('export-dialog');

async function openExport(page) {
  await page.getByTestId('export-open').click();
  await dialog(page).waitFor();
}

/** Presses the run button and gathers the downloads it starts until the dialog reports success. */
async function runAndCollect(page) {
  const downloads = [];
  const onDownload = (d) => downloads.push(d);
  page.on('download', onDownload);
  await page.getByTestId('export-run').click();
  const done = await page.getByTestId('export-success').textContent();
  page.off('download', onDownload);
  const files = [];
  for (const d of downloads) files.push({ name: d.suggestedFilename(), bytes: await readFile(await d.path()) });
  return { done, files };
}

function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// Width and height from the first start-of-frame marker of a JPEG file.
function jpegSize(bytes) {
  assert.equal(bytes.readUInt16BE(0), 0xffd8);
  for (let i = 2; i < bytes.length; ) {
    const marker = bytes.readUInt16BE(i);
    if (marker >= 0xffc0 && marker <= 0xffc2) return [bytes.readUInt16BE(i + 7), bytes.readUInt16BE(i + 5)];
    i += 2 + bytes.readUInt16BE(i + 2);
  }
  throw new Error('no frame header');
}

test('PNG pages download one by one in page order with the template names and the page size', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages });
  // The shortcut opens the same dialog as the toolbar button, whose title names it.
  assert.equal(await page.getByTestId('export-open').getAttribute('title'), 'Export (Ctrl+E)');
  await page.keyboard.press('Control+e');
  await dialog(page).waitFor();
  assert.equal(await page.getByTestId('export-name-preview').textContent(), 'Untitled_Manga_P01.png');
  assert.equal(await page.getByTestId('export-selected-count').textContent(), '3 page(s) selected');
  assert.equal(await page.getByTestId('export-scale-readout').textContent(), '200px (max 200px)');

  const plain = await runAndCollect(page);
  assert.equal(plain.done, 'Export complete! Wrote 3 file(s).');
  assert.deepEqual(
    plain.files.map((f) => f.name),
    ['Untitled_Manga_P01.png', 'Untitled_Manga_P02.png', 'Untitled_Manga_P03.png'],
  );
  for (const f of plain.files) assert.deepEqual(pngSize(f.bytes), [200, 300]);

  // The bleed widens the page; half scale halves it. Unchecking a page leaves it out.
  await page.getByTestId('export-include-bleed').check();
  assert.equal(await page.getByTestId('export-scale-readout').textContent(), '240px (max 240px)');
  await page.getByTestId('export-scale-50').click();
  await page.locator('[data-testid="export-page-check"][data-page-id="page-2"]').uncheck();
  const scaled = await runAndCollect(page);
  assert.equal(scaled.done, 'Export complete! Wrote 2 file(s).');
  assert.deepEqual(
    scaled.files.map((f) => [f.name, ...pngSize(f.bytes)]),
    [
      ['Untitled_Manga_P01.png', 120, 170],
      ['Untitled_Manga_P03.png', 120, 170],
    ],
  );
  assert.deepEqual(errors, []);
  await page.close();
});

test('JPEG pages of a custom range follow the template tokens; the preview shows the first name', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages });
  await openExport(page);
  await page.getByTestId('export-format-jpg').click();
  await page.getByTestId('export-range-custom').click();
  await page.getByTestId('export-custom-range').fill('3, 1');
  assert.equal(await page.getByTestId('export-selected-count').textContent(), '2 page(s) selected');
  await page.getByTestId('export-template').fill('{pageName}-');
  await page.locator('[data-testid="export-token"][data-token="{page:02d}"]').click();
  await page.locator('[data-testid="export-token"][data-token="{lang}"]').click();
  assert.equal(await page.getByTestId('export-template').inputValue(), '{pageName}-{page:02d}{lang}');
  assert.equal(await page.getByTestId('export-name-preview').textContent(), 'Opening-01zh-TW.jpg');

  const { done, files } = await runAndCollect(page);
  assert.equal(done, 'Export complete! Wrote 2 file(s).');
  assert.deepEqual(
    files.map((f) => [f.name, ...jpegSize(f.bytes)]),
    [
      ['Opening-01zh-TW.jpg', 200, 300],
      ['Ending-03zh-TW.jpg', 200, 300],
    ],
  );
  // An unreadable range selects nothing, and running says so.
  await page.getByTestId('export-custom-range').fill('x');
  await page.getByTestId('export-run').click();
  assert.equal(await page.getByTestId('export-error').textContent(), 'Please select at least 1 page to export');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a template that gives two pages one name stops before any download', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages });
  await openExport(page);
  await page.getByTestId('export-template').fill('cover');
  let downloads = 0;
  page.on('download', () => downloads++);
  await page.getByTestId('export-run').click();
  assert.equal(
    await page.getByTestId('export-error').textContent(),
    'P.1 and P.2 would both be written as "cover.png". Add a page number or page name token to the filename template.',
  );
  assert.equal(await page.getByTestId('export-run').isEnabled(), true);
  assert.equal(downloads, 0);
  await page.close();
});

test('PDF and webtoon are refused with the browser notice, and options stay from one opening to the next', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages });
  await openExport(page);
  let downloads = 0;
  page.on('download', () => downloads++);
  for (const format of ['pdf', 'webtoon']) {
    await page.getByTestId(`export-format-${format}`).click();
    await page.getByTestId('export-run').click();
    assert.equal(
      await page.getByTestId('export-error').textContent(),
      'Browser preview only supports PNG / JPG downloads. Use desktop app for PDF and Webtoon slicing.',
    );
  }
  assert.equal(downloads, 0);
  await page.getByTestId('export-cancel').click();
  await dialog(page).waitFor({ state: 'detached' });
  await openExport(page);
  // The format is kept; the error of the last opening is not.
  assert.equal(await page.getByTestId('export-format-webtoon').getAttribute('aria-pressed'), 'true');
  assert.equal(await page.getByTestId('export-error').count(), 0);
  await page.close();
});

/** The colour of a pixel of a downloaded picture, decoded by the page. */
function pixelOf(page, bytes, x, y) {
  return page.evaluate(
    async ([b64, x, y]) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
    },
    [bytes.toString('base64'), x, y],
  );
}

test('a stamp picked from a file is drawn where the grid puts it, and is saved and removed as a preset', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: pages.slice(0, 1) });
  await openExport(page);
  await page.getByTestId('export-stamp-on').check();
  // A file that is no picture is refused with its name.
  await page.getByTestId('export-stamp-file').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hi') });
  assert.equal(
    await page.getByTestId('export-error').textContent(),
    'Unsupported format "notes.txt": only PNG / JPG / WebP / BMP are supported',
  );
  const logo = rgbPng(40, 20, () => [250, 200, 0]);
  await page.getByTestId('export-stamp-file').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: logo });
  await page.getByTestId('export-stamp-thumb').waitFor();
  await page.getByTestId('export-stamp-pos-top-left').click();
  await page.getByTestId('export-stamp-margin').fill('0');
  await page.getByTestId('export-stamp-scale').fill('40');
  await page.getByTestId('export-stamp-opacity').fill('1');

  const { files } = await runAndCollect(page);
  assert.equal(files.length, 1);
  // 40 % of the 200 px page is an 80 × 40 stamp at the top-left corner; the paper beside it stays white.
  assert.deepEqual(await pixelOf(page, files[0].bytes, 5, 5), [250, 200, 0]);
  assert.deepEqual(await pixelOf(page, files[0].bytes, 75, 35), [250, 200, 0]);
  assert.deepEqual(await pixelOf(page, files[0].bytes, 85, 5), [255, 255, 255]);

  // Saved as a preset named after the picture, it is offered by the selector and kept in the preferences.
  await page.getByTestId('export-stamp-save').click();
  assert.equal(await page.getByTestId('export-stamp-name').inputValue(), 'logo');
  const options = page.getByTestId('export-stamp-preset').locator('option');
  assert.deepEqual(await options.allTextContents(), ['Choose saved stamp preset...', 'logo (top-left)']);
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('brindlex-settings-v1')).state.exportStampPresets);
  assert.deepEqual(
    (await stored()).map((p) => [p.name, p.imageName, p.position, p.scalePct, p.marginPct, p.opacity]),
    [['logo', 'logo.png', 'top-left', 40, 0, 1]],
  );
  await page.getByTestId('export-stamp-delete').click();
  assert.deepEqual(await stored(), []);
  assert.deepEqual(await options.allTextContents(), ['Choose saved stamp preset...']);
  assert.deepEqual(errors, []);
  await page.close();
});
