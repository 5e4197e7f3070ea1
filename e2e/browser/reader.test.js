import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, B5, fixturePage, near, openEditor, panels, pictureOf, rectPanel } from '../lib/editor.js';
import { rgbPng } from '../lib/png.js';

const env = useServedBrowser();

// Each page carries one panel of its own colour, so the reader's canvas tells the pages apart.
const COLOURS = ['#e11d48', '#2563eb', '#16a34a', '#f59e0b', '#7c3aed', '#0891b2'];
const rgbOf = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

function book(n) {
  return Array.from({ length: n }, (_, i) =>
    fixturePage([rectPanel(`k${i + 1}`, 0.2, 0.2, 0.6, 0.6, { fillColor: COLOURS[i % COLOURS.length] })], {
      id: `pg-${i + 1}`,
      name: `Page ${i + 1}`,
    }),
  );
}

async function openBook(n, { prefs = {}, pages = book(n) } = {}) {
  return openEditor(env.browser, env.server, { prefs, pages });
}

const reader = (page) => page.getByTestId('reader');
const label = (page) => page.getByTestId('reader-page-label').textContent();

async function readerState(page) {
  return page.getByTestId('reader-stage').evaluate((el) => {
    const r = el.getBoundingClientRect();
    const rects = (el.dataset.rects || '').split(' ').filter(Boolean).map((s) => s.split(',').map(Number));
    return {
      left: r.left,
      top: r.top,
      spread: el.dataset.spread.split(',').map(Number),
      rects: rects.map(([tx, ty, tw, th]) => ({ tx, ty, tw, th })),
      direction: el.closest('[data-testid="reader"]').dataset.direction,
      mode: el.closest('[data-testid="reader"]').dataset.mode,
    };
  });
}

/** The colour the reader's canvas shows at a client point. */
async function readerPixel(page, x, y) {
  return page.getByTestId('reader-stage').evaluate(
    (el, [x, y]) => {
      const canvas = el.querySelector('canvas');
      const r = canvas.getBoundingClientRect();
      const ratio = canvas.width / r.width;
      const d = canvas.getContext('2d').getImageData(Math.round((x - r.left) * ratio), Math.round((y - r.top) * ratio), 1, 1).data;
      return [d[0], d[1], d[2]];
    },
    [x, y],
  );
}

/** Client position, in the reader, of a page-normalised point (full page with bleed) of the shown page at `slot`. */
async function readerPoint(page, slot, nx, ny) {
  const s = await readerState(page);
  const { tx, ty, tw, th } = s.rects[slot];
  const fw = B5.widthMm + 2 * B5.bleedMm;
  const fh = B5.heightMm + 2 * B5.bleedMm;
  return {
    x: s.left + tx + ((nx * fw - B5.bleedMm) / B5.widthMm) * tw,
    y: s.top + ty + ((ny * fh - B5.bleedMm) / B5.heightMm) * th,
  };
}

/** The pages the reader draws, left to right, told by their panel's colour. */
async function drawnPages(page) {
  const s = await readerState(page);
  const out = [];
  for (let slot = 0; slot < s.rects.length; slot++) {
    const p = await readerPoint(page, slot, 0.5, 0.5);
    const rgb = await readerPixel(page, p.x, p.y);
    const i = COLOURS.findIndex((c) => rgbOf(c).every((v, k) => Math.abs(v - rgb[k]) <= 2));
    out.push(i < 0 ? `? ${rgb}` : i + 1);
  }
  return out;
}

/** Waits until the reader shows this label and its canvas draws these pages. */
async function expectShown(page, text, pageNumbers) {
  await page.waitForFunction((t) => document.querySelector('[data-testid="reader-page-label"]')?.textContent === t, text);
  assert.deepEqual(await drawnPages(page), pageNumbers, text);
}

test('the toolbar opens the reader; single pages turn by arrows, buttons and wheel; Escape closes it', async () => {
  const { page, errors } = await openBook(5);
  const button = page.getByTestId('reader-open');
  assert.equal(await button.getAttribute('title'), 'Reader Preview (F5)');
  await button.click();
  await reader(page).waitFor();
  assert.equal(await page.getByRole('dialog', { name: 'Fullscreen Reader Preview' }).count(), 1);
  const s = await readerState(page);
  assert.equal(s.mode, 'single');
  assert.equal(s.direction, 'rtl');
  await expectShown(page, 'P.1 / 5', [1]);

  // Right to left: the left arrow goes on, the right arrow back; the first page holds.
  await page.keyboard.press('ArrowRight');
  await expectShown(page, 'P.1 / 5', [1]);
  await page.keyboard.press('ArrowLeft');
  await expectShown(page, 'P.2 / 5', [2]);
  await page.getByTestId('reader-left').click();
  await expectShown(page, 'P.3 / 5', [3]);
  await page.getByTestId('reader-right').click();
  await expectShown(page, 'P.2 / 5', [2]);

  // One wheel event per spread; up goes back.
  const mid = await readerPoint(page, 0, 0.5, 0.5);
  await page.mouse.move(mid.x, mid.y);
  for (let i = 0; i < 5; i++) await page.mouse.wheel(0, 40);
  await expectShown(page, 'P.5 / 5', [5]);
  await page.mouse.wheel(0, -40);
  await expectShown(page, 'P.4 / 5', [4]);

  // The trimmed page fills the stage height between the margins, with the trim aspect.
  const { rects } = await readerState(page);
  near(rects[0].th, 900 - 56 - 32, 1e-6, 'page height');
  near(rects[0].tw / rects[0].th, B5.widthMm / B5.heightMm, 1e-9, 'trim aspect');

  await page.keyboard.press('Escape');
  await reader(page).waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
  await page.close();
});

test('F5 opens spreads that pair right to left, or left to right; F5 closes and it stays closed', async () => {
  const { page, errors } = await openBook(5);
  await page.keyboard.press('F5');
  await reader(page).waitFor();
  await page.getByTestId('reader-spread').click();
  await expectShown(page, 'P.1 / 5', [1]);
  await page.keyboard.press('ArrowLeft');
  await expectShown(page, 'P.3 · P.2 / 5', [3, 2]);
  await page.keyboard.press('ArrowLeft');
  await expectShown(page, 'P.5 · P.4 / 5', [5, 4]);
  assert.deepEqual((await readerState(page)).spread, [4, 3]);
  await page.keyboard.press('ArrowLeft'); // the last spread holds
  await expectShown(page, 'P.5 · P.4 / 5', [5, 4]);

  // Left to right: the same spread, mirrored, and the arrows swap their roles.
  await page.getByTestId('reader-ltr').click();
  await expectShown(page, 'P.4 · P.5 / 5', [4, 5]);
  await page.keyboard.press('ArrowLeft');
  await expectShown(page, 'P.2 · P.3 / 5', [2, 3]);
  await page.keyboard.press('ArrowRight');
  await expectShown(page, 'P.4 · P.5 / 5', [4, 5]);
  // Two pages side by side with the gap between them, centred on the stage.
  const { rects } = await readerState(page);
  near(rects[1].tx - (rects[0].tx + rects[0].tw), 14, 1e-6, 'gap');
  near(rects[0].tx, 1440 - (rects[1].tx + rects[1].tw), 1e-6, 'centred');

  await page.keyboard.press('F5');
  await reader(page).waitFor({ state: 'detached' });
  // The key that closed it did not reach the editor's shortcut and open it again.
  await page.waitForTimeout(150);
  assert.equal(await reader(page).count(), 0);

  // Reopened: the preference's direction again, the first spread, the mode chosen last time.
  await page.keyboard.press('F5');
  await reader(page).waitFor();
  const s = await readerState(page);
  assert.deepEqual([s.direction, s.mode], ['rtl', 'spread']);
  await expectShown(page, 'P.1 / 5', [1]);
  await page.getByTestId('reader-exit').click();
  await reader(page).waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
  await page.close();
});

test('the preference sets the direction the reader opens with; the photoshop preset opens it with F', async () => {
  const { page } = await openBook(3, { prefs: { readingDirection: 'ltr', shortcutPreset: 'photoshop' } });
  assert.equal(await page.getByTestId('reader-open').getAttribute('title'), 'Reader Preview (F)');
  await page.keyboard.press('f');
  await reader(page).waitFor();
  assert.equal((await readerState(page)).direction, 'ltr');
  await page.keyboard.press('ArrowRight');
  await expectShown(page, 'P.2 / 3', [2]);
  await page.getByTestId('reader-rtl').click();
  await page.keyboard.press('Escape');
  await reader(page).waitFor({ state: 'detached' });
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('brindlex-settings-v1')).state.readingDirection);
  assert.equal(stored, 'ltr');
  await page.close();
});

test('while the reader is open no key edits the document behind it', async () => {
  const { page, errors } = await openBook(3);
  const a = await at(page, 0.5, 0.5);
  await page.mouse.click(a.x, a.y);
  assert.deepEqual((await panels(page)).filter((p) => p.selected).map((p) => p.id), ['k1']);
  // One edit, so that an undo would have something to take back.
  await page.keyboard.press('ArrowRight');
  const before = await panels(page);
  const undoWas = await page.getByTestId('undo').isEnabled();

  await page.getByTestId('reader-open').click();
  await reader(page).waitFor();
  for (const key of ['Delete', 'Backspace', 'Control+z', 'Control+Shift+z', 'ArrowUp', 'ArrowDown', ']', 'Alt+Equal', 'Control+a', 'Control+d', 'Control+c', 'Control+v', 'PageDown', 'Control+Shift+N', 'p']) {
    await page.keyboard.press(key);
  }
  // Tabbing around never leaves the reader, so typing lands in no field behind it.
  for (let i = 0; i < 25; i++) {
    await page.keyboard.press('Tab');
    assert.ok(await reader(page).evaluate((el) => el.contains(document.activeElement)), `focus stays in the reader after ${i + 1} tabs`);
  }
  await page.keyboard.type('Zorv99');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.type('42');
  assert.equal(await reader(page).count(), 1, 'still open');
  await page.keyboard.press('Escape');
  await reader(page).waitFor({ state: 'detached' });

  assert.deepEqual(await panels(page), before);
  assert.equal(await page.getByTestId('undo').isEnabled(), undoWas);
  assert.equal(await page.getByTestId('canvas-stage').getAttribute('data-tool'), 'select');
  // The editor's keys work again once it is closed.
  await page.keyboard.press('Delete');
  assert.equal((await panels(page)).length, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('an edit that reaches the document while the reader is open shows at once, and so does one made before opening', async () => {
  const { page, errors } = await openBook(2);
  /** Paper just left of a page-normalised x on the panel's middle line, and what lies just right of it. */
  const edge = async (nx) => {
    const l = await readerPoint(page, 0, nx - 0.01, 0.5);
    const r = await readerPoint(page, 0, nx + 0.01, 0.5);
    return [await readerPixel(page, l.x, l.y), await readerPixel(page, r.x, r.y)];
  };
  const paper = [255, 255, 255];
  const colour = rgbOf(COLOURS[0]);

  // A drag on the canvas that is still running when F5 opens the reader ends over the reader,
  // and the move it commits then is drawn straight away.
  const from = await at(page, 0.5, 0.5);
  const to = await at(page, 0.6, 0.5);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, from.y, { steps: 4 });
  await page.keyboard.press('F5');
  await reader(page).waitFor();
  await expectShown(page, 'P.1 / 2', [1]);
  assert.deepEqual(await edge(0.2), [paper, colour], 'the panel where it was before the drag');
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
  const moved = (await panels(page)).find((p) => p.id === 'k1').bounds[0];
  near(moved, 0.3, 0.01, 'the drag ended');
  await page.waitForFunction(
    ([x, y]) => {
      const canvas = document.querySelector('[data-testid="reader-stage"] canvas');
      const r = canvas.getBoundingClientRect();
      const ratio = canvas.width / r.width;
      const d = canvas.getContext('2d').getImageData(Math.round((x - r.left) * ratio), Math.round((y - r.top) * ratio), 1, 1).data;
      return d[0] === 255 && d[1] === 255 && d[2] === 255;
    },
    Object.values(await readerPoint(page, 0, 0.25, 0.5)),
  );
  assert.deepEqual(await edge(moved), [paper, colour], 'the panel where the drag left it');
  await page.keyboard.press('Escape');
  await reader(page).waitFor({ state: 'detached' });

  // Edited while closed: a page added and the first panel deleted show on the next opening.
  await page.getByTestId('canvas-stage').click({ position: { x: 5, y: 5 } });
  const p = await at(page, 0.75, 0.5);
  await page.mouse.click(p.x, p.y);
  await page.keyboard.press('Delete');
  await page.keyboard.press('Control+Shift+N');
  await page.keyboard.press('F5');
  await reader(page).waitFor();
  assert.equal(await label(page), 'P.1 / 3');
  const centre = await readerPoint(page, 0, 0.5, 0.5);
  assert.deepEqual(await readerPixel(page, centre.x, centre.y), [255, 255, 255], 'the deleted panel is gone');
  assert.deepEqual(errors, []);
  await page.close();
});

test('hidden panels and the bleed never show; the window size is followed while open', async () => {
  const pages = [
    fixturePage(
      [
        rectPanel('shown', 0.2, 0.2, 0.3, 0.3, { fillColor: COLOURS[1] }),
        rectPanel('hidden', 0.55, 0.2, 0.3, 0.3, { fillColor: COLOURS[0], visible: false }),
        rectPanel('in-group', 0.2, 0.6, 0.3, 0.3, { fillColor: COLOURS[0], groupId: 'g' }),
        // Covers the bleed only: the left 3 mm of the full page.
        rectPanel('bleed', 0, 0, 3 / 188, 1, { fillColor: COLOURS[0], strokeWidth: 0 }),
      ],
      { id: 'pg-1', groups: [{ id: 'g', name: 'g', childIds: ['in-group'], parentGroupId: null, visible: false }] },
    ),
  ];
  const { page } = await openEditor(env.browser, env.server, { pages });
  await page.keyboard.press('F5');
  await reader(page).waitFor();
  const px = async (nx, ny) => readerPixel(page, ...Object.values(await readerPoint(page, 0, nx, ny)));
  assert.deepEqual(await px(0.35, 0.35), rgbOf(COLOURS[1]));
  assert.deepEqual(await px(0.7, 0.35), [255, 255, 255], 'hidden panel');
  assert.deepEqual(await px(0.35, 0.75), [255, 255, 255], 'panel of a hidden group');
  // Just inside the trim edge is paper; just outside it is the reader's black.
  const s = await readerState(page);
  const r = s.rects[0];
  assert.deepEqual(await readerPixel(page, s.left + r.tx + 2, s.top + r.ty + r.th / 2), [255, 255, 255], 'trim edge');
  assert.deepEqual(await readerPixel(page, s.left + r.tx - 2, s.top + r.ty + r.th / 2), [0, 0, 0], 'outside the trim');

  await page.setViewportSize({ width: 1000, height: 700 });
  await page.waitForFunction(() => document.querySelector('[data-testid="reader-stage"] canvas')?.getBoundingClientRect().width === 1000);
  near((await readerState(page)).rects[0].th, 700 - 56 - 32, 1e-6, 'height after the resize');
  await page.close();
});

test('pictures show on every page turned to, in single pages and in spreads', async () => {
  const png = (hex) => `data:image/png;base64,${rgbPng(40, 30, () => rgbOf(hex)).toString('base64')}`;
  const pages = COLOURS.slice(0, 5).map((c, i) =>
    fixturePage([rectPanel(`k${i + 1}`, 0.2, 0.2, 0.6, 0.6, { image: { ...pictureOf(), src: png(c), naturalWidth: 40, naturalHeight: 30 } })], {
      id: `pg-${i + 1}`,
    }),
  );
  const { page, errors } = await openEditor(env.browser, env.server, { pages });
  await page.keyboard.press('F5');
  await reader(page).waitFor();
  /** Waits until each slot of the shown spread shows the picture of the page it should. */
  const expectPictures = async (pageNumbers) => {
    const s = await readerState(page);
    assert.deepEqual(s.spread.map((i) => i + 1), pageNumbers);
    const points = [];
    for (let slot = 0; slot < pageNumbers.length; slot++) points.push(await readerPoint(page, slot, 0.5, 0.5));
    const want = pageNumbers.map((n) => rgbOf(COLOURS[n - 1]));
    await page.waitForFunction(
      ([points, want]) => {
        const canvas = document.querySelector('[data-testid="reader-stage"] canvas');
        const r = canvas.getBoundingClientRect();
        const ratio = canvas.width / r.width;
        const g = canvas.getContext('2d');
        return points.every((p, i) => {
          const d = g.getImageData(Math.round((p.x - r.left) * ratio), Math.round((p.y - r.top) * ratio), 1, 1).data;
          return want[i].every((v, k) => Math.abs(v - d[k]) <= 2);
        });
      },
      [points, want],
      { timeout: 3000 },
    );
  };
  // The pictures of the shown spread and its neighbours are held decoded, and no others.
  const held = (n) =>
    page.waitForFunction((n) => document.querySelector('[data-testid="reader"]').dataset.decodedPictures === String(n), n, {
      timeout: 3000,
    });
  await expectPictures([1]);
  await held(2);
  for (const [n, near] of [[2, 3], [3, 3], [4, 3], [5, 2]]) {
    await page.keyboard.press('ArrowLeft');
    await expectPictures([n]);
    await held(near);
  }
  await page.getByTestId('reader-spread').click();
  await expectPictures([5, 4]);
  await held(4);
  await page.keyboard.press('ArrowRight');
  await expectPictures([3, 2]);
  await page.keyboard.press('ArrowRight');
  await expectPictures([1]);
  assert.deepEqual(errors, []);
  await page.close();
});
