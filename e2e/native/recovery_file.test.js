// The auto-recovery snapshot of a project far larger than the web view's local storage takes
// (5 MiB of text per origin): kept in a file of the app's data folder, it survives a crash and
// the banner brings its picture back whole.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { noisePng } from '../lib/png.js';
import { Session } from './webdriver.js';

const work = mkdtempSync(join(tmpdir(), 'brindlex-recovery-'));
// Restarts share the data folder, as a user's do.
const dataHome = join(work, 'data');
const recordFile = join(dataHome, 'org.brindlex.studio', 'autorecovery.json');
const LOCAL_STORAGE_LIMIT = 5 * 1024 * 1024;
let s;

const start = () => Session.startEditor(dataHome);

before(async () => {
  s = await start();
});

after(async () => {
  await s?.stop();
  rmSync(work, { recursive: true, force: true });
});

const readRecord = () => JSON.parse(readFileSync(recordFile, 'utf8'));
const pictures = (record) =>
  record.pages.flatMap((p) => p.panels.filter((panel) => panel.image).map((panel) => [panel.id, panel.image.src]));

// The record file once it holds a snapshot written after `after` (ms since the epoch).
async function snapshotAfter(after) {
  const end = Date.now() + 40000;
  for (;;) {
    if (existsSync(recordFile)) {
      try {
        const record = readRecord();
        if (record.savedAt > after) return record;
      } catch {
        // Never half-written: the file is replaced whole. Read again.
      }
    }
    if (Date.now() > end) throw new Error('no auto-recovery snapshot was written');
    await new Promise((ok) => setTimeout(ok, 500));
  }
}

async function clickFirstPanel() {
  const at = await s.exec(`
    const stage = document.querySelector('[data-testid="canvas-stage"]');
    const r = stage.getBoundingClientRect();
    const [px, py, pw, ph] = stage.dataset.pageRect.split(',').map(Number);
    const [x1, y1, x2, y2] = document.querySelector('[data-testid="canvas-panels"] li').dataset.bounds.split(',').map(Number);
    return { x: Math.round(r.left + px + ((x1 + x2) / 2) * pw), y: Math.round(r.top + py + ((y1 + y2) / 2) * ph) };`);
  await s.pointer([
    { type: 'pointerMove', origin: 'viewport', x: at.x, y: at.y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ]);
}

const pictured = (id) =>
  s.exec(`return document.querySelector('[data-testid="canvas-panels"] li[data-panel-id="${id}"]')?.dataset.imageScale !== undefined`);

test('a snapshot far over the local-storage limit is kept in a file and restored after a crash', async () => {
  const picture = join(work, 'noise.png');
  writeFileSync(picture, noisePng(2000, 2000));
  const placedAt = Date.now();
  await clickFirstPanel();
  await s.cmd('POST', `/element/${await s.element('[data-testid="canvas-image-input"]')}/value`, { text: picture });
  await s.waitFor(`return [...document.querySelectorAll('[data-testid="canvas-panels"] li')].some((li) => li.dataset.imageScale)`, {
    timeout: 30000,
  });
  await s.waitFor(`return document.title.startsWith('* ')`);

  // The first snapshot comes 15 s after the change.
  const written = await snapshotAfter(placedAt);
  const [[panelId, src]] = pictures(written);
  assert.match(src, /^data:image\//);
  assert.ok(src.length > LOCAL_STORAGE_LIMIT, `the picture is ${src.length} characters, over what local storage takes`);
  assert.equal(statSync(recordFile).mode & 0o777, 0o600);
  assert.equal(await s.exec(`return localStorage.getItem('brindlex-autorecovery-v1')`), null);

  await s.killApp();
  s = await start();
  await s.waitFor(`return !!document.querySelector('[data-testid="recovery-banner"]')`);
  assert.equal(await pictured(panelId), false, 'nothing is restored before the user asks');
  const restoredAt = Date.now();
  await s.click('[data-testid="recovery-restore"]');
  await s.waitFor(`return document.querySelector('[data-testid="canvas-panels"] li[data-panel-id="${panelId}"]')?.dataset.imageScale !== undefined`, {
    timeout: 30000,
  });
  assert.match(await s.exec(`return document.title`), /^\* /);

  // The restored work is dirty again; its next snapshot holds the very same picture.
  const again = await snapshotAfter(restoredAt);
  assert.deepEqual(pictures(again), [[panelId, src]]);
});

test('dismissing the banner removes the record file', async () => {
  await s.killApp();
  s = await start();
  await s.waitFor(`return !!document.querySelector('[data-testid="recovery-banner"]')`);
  await s.click('[data-testid="recovery-dismiss"]');
  await s.waitFor(`return !document.querySelector('[data-testid="recovery-banner"]')`);
  const end = Date.now() + 5000;
  while (existsSync(recordFile) && Date.now() < end) await new Promise((ok) => setTimeout(ok, 100));
  assert.equal(existsSync(recordFile), false);
  await s.stop();
  s = await start();
  await new Promise((ok) => setTimeout(ok, 1000));
  assert.equal(await s.exec(`return !!document.querySelector('[data-testid="recovery-banner"]')`), false);
});
