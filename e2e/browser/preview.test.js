// The live preview without the core: the editor's toggle opens it as a browser window of the
// same context, and the two pages talk over the broadcast channel alone. What the preview
// shows is read from its canvas and its hidden text mirror.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, fixturePage, openEditor, pictureOf, rectPanel } from '../lib/editor.js';

const env = useServedBrowser();

const RED = [225, 29, 72];
const BLUE = [37, 99, 235];

const book = () => [
  fixturePage(
    [rectPanel('a1', 0.1, 0.1, 0.4, 0.3, { image: pictureOf('#e11d48') }), rectPanel('a2', 0.55, 0.55, 0.3, 0.3)],
    { id: 'pA', name: 'A' },
  ),
  fixturePage([rectPanel('b1', 0.2, 0.2, 0.5, 0.5)], { id: 'pB', name: 'B' }),
  fixturePage(
    [rectPanel('c1', 0.1, 0.1, 0.4, 0.3, { image: pictureOf('#2563eb') }), rectPanel('c2', 0.55, 0.55, 0.3, 0.3)],
    { id: 'pC', name: 'C' },
  ),
];

/** How many pixels of the preview's canvas are near the colour. */
function colourCount(preview, [r, g, b]) {
  return preview.getByTestId('preview-stage').evaluate(
    (el, [r, g, b]) => {
      const canvas = el.querySelector('canvas');
      if (!canvas) return 0;
      const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4)
        if (Math.abs(d[i] - r) < 12 && Math.abs(d[i + 1] - g) < 12 && Math.abs(d[i + 2] - b) < 12) n++;
      return n;
    },
    [r, g, b],
  );
}

/** The pages the preview draws, from its mirror: id and visible panel names. */
function shown(preview) {
  return preview
    .getByTestId('preview-pages')
    .locator('li')
    .evaluateAll((lis) => lis.map((li) => [li.dataset.pageId, li.dataset.panels]));
}

async function until(check, what, seen) {
  let last;
  for (let i = 0; i < 200; i++) {
    if (await check()) return;
    if (seen) last = await seen();
    await new Promise((ok) => setTimeout(ok, 25));
  }
  assert.fail(`timed out waiting for ${what}${last === undefined ? '' : `: ${last}`}`);
}

const label = (preview) => preview.getByTestId('preview-label').textContent();

async function untilLabel(preview, text) {
  const now = async () => ((await preview.getByTestId('preview-label').count()) > 0 ? label(preview) : '(no label)');
  await until(async () => (await now()) === text, text, now);
}

// The editor in a context of its own, where the test may open further pages.
async function openInContext(options) {
  const context = await env.browser.newContext({ viewport: { width: 1440, height: 900 } });
  return openEditor({ newPage: () => context.newPage() }, env.server, options);
}

async function openWithPreview() {
  const { page, errors } = await openInContext({ pages: book() });
  const [preview] = await Promise.all([page.waitForEvent('popup'), page.getByTestId('live-preview-toggle').click()]);
  const previewErrors = [];
  preview.on('pageerror', (e) => previewErrors.push(String(e)));
  await preview.getByTestId('live-preview').waitFor();
  return { page, preview, errors: [...errors], previewErrors };
}

/** Makes page n (from 0) the editor's active page and waits until its canvas shows it. */
async function goToPage(page, n) {
  await page.getByTestId('page-chip').nth(n).click();
  const first = book()[n].panels[0]?.id;
  await until(
    async () => (await page.getByTestId('canvas-panels').locator('li').first().getAttribute('data-panel-id')) === first,
    `page ${n + 1} in the editor`,
  );
  await page.waitForTimeout(100);
}

// The editor's window comes to the front, as when the user clicks into it.
async function deletePanelAt(page, nx, ny) {
  await page.bringToFront();
  const p = await at(page, nx, ny);
  await page.mouse.click(p.x, p.y);
  await page.keyboard.press('Delete');
}

test('the toggle opens the preview as a browser window; it mirrors the editor as it changes', async () => {
  const { page, preview, errors, previewErrors } = await openWithPreview();
  assert.equal(new URL(preview.url()).pathname + new URL(preview.url()).search, '/?mode=preview');
  assert.equal(await preview.evaluate(() => window.name), 'brindlex-preview');
  assert.equal(await page.getByTestId('live-preview-toggle').getAttribute('aria-pressed'), 'true');

  await untilLabel(preview, 'P.1 / 3');
  assert.deepEqual(await shown(preview), [['pA', 'a1\na2']]);
  await until(async () => (await colourCount(preview, RED)) > 500, 'the picture of page 1');

  // An edit and a page switch in the editor reach the preview.
  await deletePanelAt(page, 0.7, 0.7);
  await until(async () => (await shown(preview))[0]?.[1] === 'a1', 'a2 gone');
  await goToPage(page, 2);
  await untilLabel(preview, 'P.3 / 3');
  await until(async () => (await colourCount(preview, BLUE)) > 500, 'the picture of page 3');
  assert.equal(await colourCount(preview, RED), 0);
  assert.deepEqual(await shown(preview), [['pC', 'c1\nc2']]);

  // The interface language follows the editor's.
  assert.equal(await preview.getByText('Dual-Monitor Live Preview').count(), 1);
  await page.getByRole('combobox', { name: 'UI Language' }).click();
  await page.getByRole('listbox', { name: 'UI Language' }).getByRole('option', { name: '日本語' }).click();
  await preview.getByText('デュアルモニター ライブプレビュー').waitFor();

  // Toggled off, nothing more is published.
  await page.getByTestId('live-preview-toggle').click();
  assert.equal(await page.getByTestId('live-preview-toggle').getAttribute('aria-pressed'), 'false');
  await goToPage(page, 0);
  await new Promise((ok) => setTimeout(ok, 300));
  assert.equal(await label(preview), 'P.3 / 3');

  // F6 toggles it too, and the browser window of that name is used again.
  const popups = [];
  page.on('popup', (p) => popups.push(p));
  await page.bringToFront();
  await page.keyboard.press('F6');
  assert.equal(await page.getByTestId('live-preview-toggle').getAttribute('aria-pressed'), 'true');
  await untilLabel(preview, 'P.1 / 3');
  assert.deepEqual(popups, []);
  assert.deepEqual([...errors, ...previewErrors], []);
  await page.context().close();
});

test("spread, direction and follow are the preview's own; the editor's direction wins at its next change", async () => {
  const { page, preview } = await openWithPreview();
  await goToPage(page, 2);
  await untilLabel(preview, 'P.3 / 3');
  await preview.getByTestId('preview-spread').click();
  await untilLabel(preview, 'P.3 · P.2 / 3');
  assert.deepEqual(await shown(preview), [
    ['pC', 'c1\nc2'],
    ['pB', 'b1'],
  ]);
  await preview.getByTestId('preview-ltr').click();
  await untilLabel(preview, 'P.2 · P.3 / 3');
  await deletePanelAt(page, 0.7, 0.7);
  const pc = async () => (await shown(preview)).find(([id]) => id === 'pC')?.[1];
  await until(async () => (await pc()) === 'c1', 'c2 gone from the preview');
  await untilLabel(preview, 'P.3 · P.2 / 3');
  assert.equal(await preview.getByTestId('preview-rtl').getAttribute('aria-pressed'), 'true');

  // Not following, the preview keeps its spread, and still gets the edits made on it.
  await preview.getByTestId('preview-follow').click();
  assert.equal(await preview.getByTestId('preview-follow').getAttribute('aria-pressed'), 'false');
  await goToPage(page, 0);
  await new Promise((ok) => setTimeout(ok, 300));
  assert.equal(await label(preview), 'P.3 · P.2 / 3');
  await goToPage(page, 1);
  await deletePanelAt(page, 0.4, 0.4);
  await until(async () => (await shown(preview))[1]?.[1] === '', 'b1 gone from the shown spread');
  assert.equal(await label(preview), 'P.3 · P.2 / 3');

  await goToPage(page, 0);
  await preview.getByTestId('preview-follow').click();
  await untilLabel(preview, 'P.1 / 3');
  await page.context().close();
});

test('picture data crosses the channel once, and only for the pages the preview can show', async () => {
  const { page, errors } = await openInContext({ pages: book() });
  // A third page of the same origin listens on the channel as the preview does.
  const observer = await page.context().newPage();
  await observer.goto(`${env.server.url}nothing-here`);
  await observer.evaluate(() => {
    window.seen = [];
    new BroadcastChannel('brindlex-live-preview').onmessage = (e) => {
      if (!Array.isArray(e.data?.pages)) return;
      window.seen.push({
        pages: e.data.pages.map((p) => p.id),
        pictures: Object.values(e.data.images).map((url) => decodeURIComponent(url).match(/fill="(#\w+)"/)?.[1]),
        cause: e.data.cause,
      });
    };
  });
  const seen = () => observer.evaluate(() => window.seen);
  const [preview] = await Promise.all([page.waitForEvent('popup'), page.getByTestId('live-preview-toggle').click()]);
  await untilLabel(preview, 'P.1 / 3');
  await until(async () => (await seen()).some((s) => s.cause === 'ready'), 'the answer to the preview');
  const ready = (await seen()).find((s) => s.cause === 'ready');
  assert.deepEqual(ready, { pages: ['pA'], pictures: ['#e11d48'], cause: 'ready' });

  const before = (await seen()).length;
  await deletePanelAt(page, 0.7, 0.7);
  await until(async () => (await seen()).length > before, 'the edit');
  assert.deepEqual((await seen()).slice(before), [{ pages: ['pA'], pictures: [], cause: 'change' }]);

  const mid = (await seen()).length;
  await goToPage(page, 2);
  await until(async () => (await seen()).length > mid, 'the page switch');
  assert.deepEqual((await seen()).slice(mid), [{ pages: ['pB', 'pC'], pictures: ['#2563eb'], cause: 'change' }]);
  assert.deepEqual(errors, []);
  await page.context().close();
});

test('a preview opened on its own waits in the start language, and the editor answers it', async () => {
  const { page } = await openInContext({ pages: book() });
  const lone = await page.context().newPage();
  await lone.goto(`${env.server.url}?mode=preview`);
  await lone.getByTestId('preview-waiting').waitFor();
  assert.equal(await lone.getByTestId('preview-waiting').textContent(), '正在等待主編輯器同步...');
  // It announced itself before the editor listened; the editor's next snapshot reaches it.
  const [popup] = await Promise.all([page.waitForEvent('popup'), page.getByTestId('live-preview-toggle').click()]);
  await untilLabel(popup, 'P.1 / 3');
  await untilLabel(lone, 'P.1 / 3');
  await until(async () => (await colourCount(lone, RED)) > 500, 'the picture in the lone preview');
  assert.equal(await lone.getByTestId('preview-waiting').count(), 0);
  await page.context().close();
});
