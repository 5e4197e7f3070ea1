// Canvas benchmark, run on demand:  node bench/canvas/run.mjs   (after `cd ui && npm ci`)
//
// 1. A page with 60 panels holding pictures; a scripted drag of one panel with smart snap on.
//    Per drawn frame: React render time (profiler) + scene draw time. Goal: under 16 ms.
//    The same page: a resize by the se handle, a turn of the rotation knob and a pop-out brush
//    stroke, per drawn frame (goal: under 16 ms p95), and a 2,000-point stroke's commit (goal:
//    under 20 ms).
// 2. A 200-page document; switching the active page, from the store call until the new page
//    has been drawn. Goal: under 100 ms.
import { fileURLToPath } from 'node:url';
import { openHarness, stats } from '../lib/harness.mjs';

const { browser, page, server } = await openHarness(fileURLToPath(new URL('.', import.meta.url)), () => window.bench && document.querySelector('canvas'));


// ---- 60 panels with pictures -------------------------------------------------------------
await page.evaluate(async () => {
  const setup = { preset: 'b5', unit: 'mm', widthMm: 182, heightMm: 257, bleedMm: 3, safeMarginMm: 12, dpi: 300 };
  const panels = [];
  for (let i = 0; i < 60; i++) {
    const c = document.createElement('canvas');
    c.width = 1200;
    c.height = 900;
    const g = c.getContext('2d');
    const grad = g.createLinearGradient(0, 0, 1200, 900);
    grad.addColorStop(0, `hsl(${i * 6}, 70%, 40%)`);
    grad.addColorStop(1, `hsl(${i * 6 + 90}, 70%, 60%)`);
    g.fillStyle = grad;
    g.fillRect(0, 0, 1200, 900);
    g.fillStyle = '#fff';
    g.font = '200px sans-serif';
    g.fillText(String(i), 300, 500);
    const src = c.toDataURL('image/jpeg', 0.85);
    const col = i % 6;
    const row = Math.floor(i / 6);
    const x = 0.06 + col * 0.148;
    const y = 0.05 + row * 0.09;
    panels.push({
      id: `panel-${i}`, type: 'panel', name: `Zorv ${i + 1}`,
      points: [x, y, x + 0.135, y, x + 0.135, y + 0.08, x, y + 0.08], x: 0, y: 0, rotation: i % 5 === 0 ? 4 : 0,
      strokeWidth: 2.5, strokeColor: '#18181b', fillColor: '#f4f4f5', groupId: null,
      image: { src, name: `p${i}.jpg`, naturalWidth: 1200, naturalHeight: 900, offsetX: 0, offsetY: 0, scale: 1, rotation: 0, flipX: false, flipY: false },
    });
  }
  window.bench.doc.getState().loadPagesState([{ id: 'p60', name: 'Sixty', ...setup, panels, bubbles: [], groups: [] }], 'p60');
  window.bench.prefs.getState().setSmartSnap(true);
});
// Let every picture decode and the page settle.
await page.waitForTimeout(2500);

const rect = await page.evaluate(() => {
  const el = document.querySelector('[data-testid="canvas-stage"]');
  const r = el.getBoundingClientRect();
  const [x, y, w, h] = el.dataset.pageRect.split(',').map(Number);
  return { x: r.left + x, y: r.top + y, w, h };
});
const from = { x: rect.x + (0.06 + 2 * 0.148 + 0.06) * rect.w, y: rect.y + (0.05 + 4 * 0.09 + 0.04) * rect.h };
await page.mouse.move(from.x, from.y);
await page.mouse.down();
await page.mouse.move(from.x + 5, from.y + 5, { steps: 3 });
await page.evaluate(() => window.bench.reset());
for (let i = 1; i <= 120; i++) {
  await page.mouse.move(from.x + 5 + i * 2.5, from.y + 5 + Math.sin(i / 10) * 60);
}
await page.mouse.up();
const dragSamples = await page.evaluate(() => window.bench.samples.map((s) => ({ ...s })));
const drawnFrames = dragSamples.filter((s) => s.react > 0 || s.draw > 0);
console.log('drag, 60 panels with pictures (ms per drawn frame):');
console.log('  react render', stats(drawnFrames.map((s) => s.react)));
console.log('  scene draw  ', stats(drawnFrames.map((s) => s.draw)));
console.log('  total       ', stats(drawnFrames.map((s) => s.react + s.draw)));

// ---- handles on the same page: resize, knob, brush ---------------------------------------------
const handleAt = (id, name) =>
  page.evaluate(([id, name]) => {
    const r = document.querySelector('[data-testid="canvas-stage"]').getBoundingClientRect();
    const span = document.querySelector(`[data-testid="canvas-handles"] li[data-panel-id="${id}"] span[data-handle="${name}"]`);
    const [x, y] = span.dataset.at.split(',').map(Number);
    return { x: r.left + x, y: r.top + y };
  }, [id, name]);
async function measured(label, from, path) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 4, from.y + 4, { steps: 2 });
  await page.evaluate(() => window.bench.reset());
  for (let i = 1; i <= 120; i++) await page.mouse.move(...path(i));
  await page.mouse.up();
  const frames = (await page.evaluate(() => window.bench.samples.map((s) => ({ ...s })))).filter((s) => s.react > 0 || s.draw > 0);
  console.log(`${label}, 60 panels with pictures (ms per drawn frame):`);
  console.log('  total       ', stats(frames.map((s) => s.react + s.draw)));
}
await page.evaluate(() => window.bench.doc.getState().undo());
await page.mouse.click(from.x, from.y);
await page.waitForTimeout(300);
const se = await handleAt('panel-26', 'se');
await measured('resize (se handle)', se, (i) => [se.x + 4 + i * 1.5, se.y + 4 + Math.sin(i / 10) * 30]);
await page.evaluate(() => window.bench.doc.getState().undo());
const knob = await handleAt('panel-26', 'knob');
await measured('rotation knob', knob, (i) => [knob.x + 60 * Math.sin(i / 20), knob.y + 60 * (1 - Math.cos(i / 20))]);
await page.evaluate(() => window.bench.doc.getState().undo());
await page.evaluate(() => window.bench.doc.getState().setPopoutBrushMode(true));
await page.waitForTimeout(200);
await measured('brush stroke', from, (i) => [from.x + i * 2, from.y + Math.sin(i / 8) * 40]);

// A stroke of 2,000 points committed through the store, as the canvas commits it at the release.
const commit = await page.evaluate(async () => {
  const doc = window.bench.doc;
  const points = [];
  for (let i = 0; i < 2000; i++) points.push(0.3 + (i % 200) * 0.001, 0.4 + Math.floor(i / 200) * 0.004);
  const times = [];
  for (let k = 0; k < 20; k++) {
    const t0 = performance.now();
    doc.getState().addPopoutBrushStroke('panel-26', { id: `stroke-bench-${k}`, points, radiusNorm: 0.02 });
    const t1 = performance.now();
    await window.bench.nextDraw();
    times.push({ store: t1 - t0, drawn: performance.now() - t0 });
    doc.getState().undo();
    await window.bench.nextDraw();
  }
  return times;
});
console.log('2,000-point stroke commit (ms): store', stats(commit.map((t) => t.store)), 'to drawn', stats(commit.map((t) => t.drawn)));

// ---- 200 pages -------------------------------------------------------------------------------
const switches = await page.evaluate(async () => {
  const setup = { preset: 'b5', unit: 'mm', widthMm: 182, heightMm: 257, bleedMm: 3, safeMarginMm: 12, dpi: 300 };
  const pages = [];
  for (let p = 0; p < 200; p++) {
    const panels = [];
    for (let i = 0; i < 10; i++) {
      const x = 0.08 + (i % 2) * 0.42;
      const y = 0.06 + Math.floor(i / 2) * 0.18;
      panels.push({ id: `panel-${p}-${i}`, type: 'panel', name: `Zorv ${i + 1}`, points: [x, y, x + 0.4, y, x + 0.4, y + 0.16, x, y + 0.16], x: 0, y: 0, rotation: 0, strokeWidth: 2.5, strokeColor: '#18181b', fillColor: '#f4f4f5', groupId: null });
    }
    pages.push({ id: `page-${p}`, name: `Page ${p + 1}`, ...setup, panels, bubbles: [], groups: [] });
  }
  const doc = window.bench.doc.getState();
  doc.loadPagesState(pages, 'page-0');
  await window.bench.nextDraw();
  const times = [];
  for (let k = 1; k <= 60; k++) {
    const id = `page-${(k * 37) % 200}`;
    const t0 = performance.now();
    const drawn = window.bench.nextDraw();
    window.bench.doc.getState().setActivePage(id);
    await drawn;
    times.push(performance.now() - t0);
  }
  return times;
});
console.log('page switch in a 200-page document (ms, store call to drawn page):', stats(switches));

await browser.close();
server.close();
