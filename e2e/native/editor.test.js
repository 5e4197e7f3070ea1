// The editor in the real executable: the shell mounts, and a panel drawn with real pointer
// input through WebDriver shows on the canvas and in the undo history.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session } from './webdriver.js';

let s;

before(async () => {
  s = await Session.start();
  await s.ready();
  await s.waitFor(`return !!document.querySelector('[data-testid="canvas-stage"] canvas')`);
});

after(async () => {
  await s?.stop();
});

const panelCount = () => s.exec(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length`);

const click = (css) => s.click(css);

test('the window shows the editor frame with the default page and the page title', async () => {
  // A fresh profile starts in Traditional Chinese; the title carries no unsaved mark yet.
  assert.match(await s.exec(`return document.title`), /^[^*].* — Brindlex$/);
  assert.equal(await s.exec(`return !!document.querySelector('[data-testid="toolbar"]')`), true);
  assert.equal(await panelCount(), 3); // the default first page
  // The shell asked the core for its information once on mount.
  await s.waitFor(`return document.querySelector('[data-testid="app-shell"]').dataset.appVersion === '1.0.1'`);
});

test('a panel drawn with pointer actions is added, selected, and undone in one step', async () => {
  const rect = await s.exec(`
    const el = document.querySelector('[data-testid="canvas-stage"]');
    const r = el.getBoundingClientRect();
    const [x, y, w, h] = el.dataset.pageRect.split(',').map(Number);
    return { x: r.left + x, y: r.top + y, w, h };`);
  // The empty strip below the default panels, and out past the page's right edge.
  const from = { x: Math.round(rect.x + 0.3 * rect.w), y: Math.round(rect.y + 0.925 * rect.h) };
  const to = { x: Math.round(rect.x + 1.05 * rect.w), y: Math.round(rect.y + 0.99 * rect.h) };
  await click('[data-testid="tool-panel"]');
  await click('[data-testid="shape-triangle"]');
  await s.pointer([
    { type: 'pointerMove', origin: 'viewport', x: from.x, y: from.y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerMove', origin: 'viewport', x: Math.round((from.x + to.x) / 2), y: Math.round((from.y + to.y) / 2), duration: 100 },
    { type: 'pointerMove', origin: 'viewport', x: to.x, y: to.y, duration: 100 },
    { type: 'pointerUp', button: 0 },
  ]);
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length === 4`);
  const made = await s.exec(`
    const li = [...document.querySelectorAll('[data-testid="canvas-panels"] li')].pop();
    return { name: li.textContent, vertices: li.dataset.vertices, selected: li.dataset.selected,
             tool: document.querySelector('[data-testid="canvas-stage"]').dataset.tool, title: document.title };`);
  assert.match(made.title, /^\* .* — Brindlex$/);
  delete made.title;
  assert.deepEqual(made, { name: 'Zorv 4', vertices: '3', selected: 'true', tool: 'select' });
  await click('[data-testid="undo"]');
  assert.equal(await panelCount(), 3);
  assert.equal(await s.exec(`return document.querySelector('[data-testid="undo"]').disabled`), true);
});
