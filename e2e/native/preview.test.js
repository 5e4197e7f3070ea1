// The live-preview window of the real executable: opened and closed from the toolbar, sized
// and placed as stored, fed by the editor, and gone with the main window. What the preview
// shows is read from its canvas and its hidden text mirror.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { Session } from './webdriver.js';

let s;
let main;

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

async function until(check, what, { timeout = 10000 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

async function startEditor() {
  const session = await Session.start();
  await session.ready();
  await session.waitFor(`return !!document.querySelector('[data-testid="canvas-stage"] canvas')`);
  return session;
}

before(async () => {
  s = await startEditor();
  main = await s.cmd('GET', '/window');
});

after(async () => {
  await s?.stop();
});

const handles = () => s.cmd('GET', '/window/handles');
const toMain = () => s.cmd('POST', '/window', { handle: main });
const pressed = () =>
  s.exec(`return document.querySelector('[data-testid="live-preview-toggle"]').getAttribute('aria-pressed')`);

/** Clicks the toolbar's button in the main window and waits for the preview window to come or go. */
async function toggle(expectOpen) {
  await toMain();
  await s.click('[data-testid="live-preview-toggle"]');
  await until(async () => (await handles()).length === (expectOpen ? 2 : 1), `${expectOpen ? 'a' : 'no'} preview`);
}

/** Makes the preview window the current one, once its page runs. */
async function toPreview() {
  const handle = await until(async () => (await handles()).find((h) => h !== main), 'the preview window');
  await s.cmd('POST', '/window', { handle });
  await s.ready();
  await s.waitFor(`return !!document.querySelector('[data-testid="live-preview"]')`);
}

const previewLabel = () =>
  s.exec(`return document.querySelector('[data-testid="preview-label"]')?.textContent ?? null`);
const previewPanels = () =>
  s.exec(`return [...document.querySelectorAll('[data-testid="preview-pages"] li')].map((li) => li.dataset.panels)`);
// Pixels of the panels' outline colour (#18181b) on the preview's canvas.
const outlinePixels = () =>
  s.exec(`
    const canvas = document.querySelector('[data-testid="preview-stage"] canvas');
    if (!canvas) return 0;
    const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] < 40 && d[i + 1] < 40 && d[i + 2] < 45 && d[i + 3] > 200) n++;
    return n;`);

test('the toolbar opens a 960 × 760 preview that shrinks to no less than 480 × 360, closes it and opens a new one', async () => {
  assert.equal(await pressed(), 'false');
  await toggle(true);
  assert.equal(await pressed(), 'true');
  await toPreview();
  assert.deepEqual(await s.exec(`return [location.href, __BRINDLEX_IPC__.label]`), [
    'brindlex://localhost/index.html?mode=preview',
    'live-preview',
  ]);
  assert.deepEqual(await s.invoke('plugin:window|title', {}), { ok: true, value: 'Brindlex — Live Preview' });
  assert.deepEqual(await s.invoke('plugin:window|inner_size', {}), { ok: true, value: { width: 960, height: 760 } });
  await until(async () => (await previewLabel()) === 'P.1 / 1', 'the first snapshot');
  assert.deepEqual(await previewPanels(), ['Zorv 1\nZorv 2\nZorv 3']);
  await s.cmd('POST', '/window/rect', { width: 300, height: 200 });
  const small = await s.cmd('GET', '/window/rect');
  assert.deepEqual([small.width, small.height], [480, 360]);

  await toggle(false);
  assert.equal(await pressed(), 'false');
  await toggle(true);
  await toPreview();
  await until(async () => (await previewLabel()) === 'P.1 / 1', 'a snapshot in the new window');
  await toggle(false);
});

test('a panel drawn in the editor appears in the preview', async () => {
  await toggle(true);
  await toPreview();
  await until(async () => (await previewLabel()) === 'P.1 / 1', 'the first snapshot');
  const outlineBefore = await until(outlinePixels, 'the panels drawn');

  await toMain();
  const rect = await s.exec(`
    const el = document.querySelector('[data-testid="canvas-stage"]');
    const r = el.getBoundingClientRect();
    const [x, y, w, h] = el.dataset.pageRect.split(',').map(Number);
    return { x: r.left + x, y: r.top + y, w, h };`);
  const from = { x: Math.round(rect.x + 0.3 * rect.w), y: Math.round(rect.y + 0.925 * rect.h) };
  const to = { x: Math.round(rect.x + 0.7 * rect.w), y: Math.round(rect.y + 0.99 * rect.h) };
  await s.click('[data-testid="tool-panel"]');
  await s.pointer([
    { type: 'pointerMove', origin: 'viewport', x: from.x, y: from.y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', origin: 'viewport', x: to.x, y: to.y, duration: 150 },
    { type: 'pointerUp', button: 0 },
  ]);
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length === 4`);

  await toPreview();
  await until(async () => (await previewPanels())[0] === 'Zorv 1\nZorv 2\nZorv 3\nZorv 4', 'the new panel');
  await until(async () => (await outlinePixels()) > outlineBefore + 100, 'its outline on the canvas');
  await toggle(false);
});

test('moved and resized, the preview reopens where it was; a place off every monitor reopens on one', async () => {
  await toggle(true);
  await toPreview();
  await until(async () => (await previewLabel()) !== null, 'the first snapshot');
  await s.cmd('POST', '/window/rect', { x: 200, y: 150 });
  await s.cmd('POST', '/window/rect', { width: 700, height: 500 });
  await s.cmd('POST', '/window/rect', { x: 210, y: 160 });
  await toMain();
  const stored = () =>
    s.exec(`return JSON.parse(localStorage.getItem('brindlex-settings-v1') ?? '{}').state?.livePreviewBounds ?? null`);
  await until(async () => (await stored())?.x === 210, 'the bounds stored');
  assert.deepEqual(await stored(), { x: 210, y: 160, width: 700, height: 500 });

  await toggle(false);
  await toggle(true);
  await toPreview();
  assert.deepEqual(await s.invoke('plugin:window|outer_position', {}), { ok: true, value: { x: 210, y: 160 } });
  assert.deepEqual(await s.invoke('plugin:window|inner_size', {}), { ok: true, value: { width: 700, height: 500 } });

  // A second monitor to the right, as the screen of 1920 × 1200 has none: the stored place is off it.
  await s.cmd('POST', '/window/rect', { x: 2600, y: 1500 });
  await toMain();
  await until(async () => (await stored())?.x === 2600, 'the place off the screen stored');
  await toggle(false);
  await toggle(true);
  await toPreview();
  assert.deepEqual(await s.invoke('plugin:window|outer_position', {}), {
    ok: true,
    value: { x: 1920 - 700, y: 1200 - 500 },
  });
  assert.deepEqual(await s.invoke('plugin:window|inner_size', {}), { ok: true, value: { width: 700, height: 500 } });
  await toggle(false);
});

test("the preview's own close button clears the toolbar's state, and one click opens it again", async () => {
  await toggle(true);
  await toPreview();
  // The request its close button makes; the window may be gone before the script's answer.
  await s
    .exec(`setTimeout(() => __BRINDLEX_IPC__.invoke('plugin:window|close', {}), 50); return true`)
    .catch(() => undefined);
  await until(async () => (await handles()).length === 1, 'the preview gone');
  await toMain();
  await until(async () => (await pressed()) === 'false', 'the button no longer pressed');
  await toggle(true);
  assert.equal(await pressed(), 'true');
  await toggle(false);
});

test('closing the main window closes the preview with it, and the application ends', async () => {
  const own = await startEditor();
  try {
    const ownMain = await own.cmd('GET', '/window');
    await own.click('[data-testid="live-preview-toggle"]');
    await until(async () => (await own.cmd('GET', '/window/handles')).length === 2, 'the preview');
    const app = () => spawnSync('pgrep', ['-P', String(own.driver.pid)], { encoding: 'utf8' }).stdout.trim();
    assert.notEqual(app(), '');
    // A clean project lets the close request through (the same request as the close button).
    await own.cmd('POST', '/window', { handle: ownMain });
    await own
      .exec(`setTimeout(() => __BRINDLEX_IPC__.invoke('plugin:window|close', {}), 50); return true`)
      .catch(() => undefined);
    await until(() => app() === '', 'the application to end', { timeout: 15000 });
  } finally {
    await own.stop();
  }
});
