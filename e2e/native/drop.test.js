// Files dragged from another application onto the window: the page gets the
// framework's drag-drop events with the paths, DOM drag events still arrive,
// and the drop never navigates the window away from the app.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session } from './webdriver.js';

const here = fileURLToPath(new URL('.', import.meta.url));
const sourceBinary = resolve(here, '../../build/brindlex-drag-source');
let s;
let source;
let files;

before(async () => {
  s = await Session.start();
  await s.ready();
  files = [join(s.files.dir, 'page one.png'), join(s.files.dir, 'ü.png')];
  for (const f of files) writeFileSync(f, 'x');
  source = spawn(sourceBinary, files, { stdio: ['ignore', 'pipe', 'inherit'] });
  await s.record('brindlex://drag-drop', '__drag');
  await new Promise((ok) => source.stdout.once('data', ok));
  await s.exec(`
    window.__dom = [];
    window.__prevent = true;
    for (const t of ['dragenter', 'dragover', 'drop']) {
      document.addEventListener(t, (e) => { window.__dom.push(t); if (window.__prevent) e.preventDefault(); });
    }`);
  await new Promise((ok) => setTimeout(ok, 500));
});

after(async () => {
  source?.kill();
  await s?.stop();
});

// Presses on the source window (top right) and releases at (450, 390) in the main window.
function dragOnce() {
  const xdo = (...args) => execFileSync('xdotool', args.map(String));
  xdo('mousemove', 1650, 90, 'sleep', 0.3, 'mousedown', 1, 'sleep', 0.3);
  for (let i = 0; i <= 10; i++) xdo('mousemove', 1650 - i * 120, 90 + i * 30, 'sleep', 0.1);
  xdo('sleep', 0.5, 'mouseup', 1, 'sleep', 0.5);
}

test('a drop hands the page the dropped paths and keeps the DOM drag events', async () => {
  dragOnce();
  const drag = await s.waitFor(`return window.__drag.some((e) => e.type === 'drop') && window.__drag`);
  assert.equal(drag[0].type, 'enter');
  assert.ok(drag.some((e) => e.type === 'over'));
  const drop = drag.at(-1);
  assert.deepEqual(drop, { type: 'drop', paths: files, position: { x: 450, y: 390 } });
  assert.deepEqual([...new Set(await s.exec(`return window.__dom`))], ['dragenter', 'dragover', 'drop']);
});

test('a drop the page does not take never navigates the window', async () => {
  await s.exec(`window.__drag.length = 0; window.__prevent = false; window.__marker = 'same page'`);
  dragOnce();
  await s.waitFor(`return window.__drag.some((e) => e.type === 'drop')`);
  await new Promise((ok) => setTimeout(ok, 500));
  assert.deepEqual(await s.exec(`return [location.href, window.__marker]`), [
    'brindlex://localhost/index.html',
    'same page',
  ]);
});
