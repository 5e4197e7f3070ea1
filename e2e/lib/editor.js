// Helpers for driving the editor in the built page: opening it with stored preferences or a
// document to restore, reading what the canvas shows, and pointer positions on the page.
import assert from 'node:assert/strict';

export const B5 = { preset: 'b5', unit: 'mm', widthMm: 182, heightMm: 257, bleedMm: 3, safeMarginMm: 12, dpi: 300 };

export function rectPanel(id, x, y, w, h, extra = {}) {
  return {
    id,
    type: 'panel',
    name: id,
    points: [x, y, x + w, y, x + w, y + h, x, y + h],
    x: 0,
    y: 0,
    rotation: 0,
    strokeWidth: 2.5,
    strokeColor: '#18181b',
    fillColor: '#f4f4f5',
    groupId: null,
    ...extra,
  };
}

/** A small picture for a panel, as a data URL. */
export function pictureOf(color = '#e11d48') {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><rect width="400" height="300" fill="${color}"/></svg>`;
  return {
    src: `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`,
    name: 'pic.png',
    naturalWidth: 400,
    naturalHeight: 300,
    offsetX: 0,
    offsetY: 0,
    scale: 1,
    rotation: 0,
    flipX: false,
    flipY: false,
  };
}

export function fixturePage(panels = [], extra = {}) {
  return { id: 'page-fixture', name: 'Fixture', ...B5, panels, bubbles: [], groups: [], ...extra };
}

/**
 * Opens the editor. `prefs` is stored as the preferences record; `pages` is offered as an
 * auto-recovery snapshot and restored through the banner, as a user would.
 */
export async function openEditor(browser, server, { prefs = {}, pages = null, viewport = { width: 1440, height: 900 }, query = '' } = {}) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript(
    ([p, pg]) => {
      if (sessionStorage.getItem('bx-seeded')) return;
      sessionStorage.setItem('bx-seeded', '1');
      localStorage.clear();
      localStorage.setItem('brindlex-settings-v1', JSON.stringify({ state: { locale: 'en', ...p }, version: 0 }));
      if (pg) {
        localStorage.setItem(
          'brindlex-autorecovery-v1',
          JSON.stringify({ projectName: 'Fixture', savedAt: Date.now(), activePageId: pg[0].id, pages: pg, assetRootDir: null }),
        );
      }
    },
    [prefs, pages],
  );
  await page.goto(server.url + query);
  if (query.includes('mode=preview')) return { page, errors };
  await page.getByTestId('app-shell').waitFor();
  if (pages) {
    await page.getByTestId('recovery-banner').getByRole('button', { name: 'Restore' }).click();
    await page.getByTestId('recovery-banner').waitFor({ state: 'detached' });
  }
  await page.getByTestId('canvas-stage').locator('canvas').first().waitFor();
  return { page, errors };
}

/** The panels the canvas shows, from its text mirror. */
export async function panels(page) {
  return page.getByTestId('canvas-panels').locator('li').evaluateAll((lis) =>
    lis.map((li) => ({
      id: li.dataset.panelId,
      name: li.textContent,
      selected: li.dataset.selected === 'true',
      locked: li.dataset.locked === 'true',
      vertices: Number(li.dataset.vertices),
      imageScale: li.dataset.imageScale === undefined ? null : Number(li.dataset.imageScale),
      bounds: li.dataset.bounds.split(',').map(Number),
    })),
  );
}

export async function stageState(page) {
  return page.getByTestId('canvas-stage').evaluate((el) => {
    const r = el.getBoundingClientRect();
    const [x, y, w, h] = el.dataset.pageRect.split(',').map(Number);
    const [panX, panY] = el.dataset.pan.split(',').map(Number);
    return {
      left: r.left,
      top: r.top,
      width: r.width,
      height: r.height,
      page: { x, y, w, h },
      zoom: Number(el.dataset.zoom),
      panX,
      panY,
      tool: el.dataset.tool,
      gesture: el.dataset.gesture,
      guides: el.dataset.snapGuides ?? '',
    };
  });
}

/** Client position of a page-normalised point. */
export async function at(page, nx, ny) {
  const s = await stageState(page);
  return { x: s.left + s.page.x + nx * s.page.w, y: s.top + s.page.y + ny * s.page.h };
}

export async function drag(page, from, to, { steps = 12, button = 'left' } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button });
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up({ button });
}

/** The handles the canvas shows for a panel, by name, in client px; and the panel's stored fields. */
export async function handlesOf(page, id) {
  const s = await stageState(page);
  return page.getByTestId('canvas-handles').evaluate(
    (ul, [id, left, top]) => {
      const li = ul.querySelector(`li[data-panel-id="${id}"]`);
      if (!li) return null;
      const out = { panel: JSON.parse(li.dataset.panel) };
      for (const span of li.querySelectorAll('span')) {
        const [x, y] = span.dataset.at.split(',').map(Number);
        out[span.dataset.handle] = { x: left + x, y: top + y };
      }
      return out;
    },
    [id, s.left, s.top],
  );
}

/** A left drag with keys held from before the press to after the release. */
export async function dragWith(page, from, to, { keys = [], steps = 8 } = {}) {
  await page.mouse.move(from.x, from.y);
  for (const k of keys) await page.keyboard.down(k);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
  for (const k of keys) await page.keyboard.up(k);
}

/** The colour the canvas shows at a client point, as [r, g, b]. */
export async function pixelAt(page, x, y) {
  return page.getByTestId('canvas-stage').evaluate(
    (el, [x, y]) => {
      const r = el.getBoundingClientRect();
      const canvas = el.querySelector('canvas');
      const ratio = canvas.width / canvas.getBoundingClientRect().width;
      const d = canvas.getContext('2d').getImageData(Math.round((x - r.left) * ratio), Math.round((y - r.top) * ratio), 1, 1).data;
      return [d[0], d[1], d[2]];
    },
    [x, y],
  );
}

/**
 * The colour at a client point once the canvas shows `want`, or what it shows after `timeout`:
 * the canvas draws a change on a later frame, not at once.
 */
export async function settledPixelAt(page, x, y, want, { timeout = 3000 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const got = await pixelAt(page, x, y);
    if (got.every((v, i) => v === want[i]) || Date.now() > end) return got;
    await page.waitForTimeout(50);
  }
}

export async function undoEnabled(page) {
  return !(await page.getByTestId('undo').isDisabled());
}

export function near(actual, expected, eps = 1e-6, msg = '') {
  assert.ok(Math.abs(actual - expected) <= eps, `${msg} expected ${expected}, got ${actual}`);
}
