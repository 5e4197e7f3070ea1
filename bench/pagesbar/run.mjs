// Pages bar benchmark, run on demand:  node bench/pagesbar/run.mjs   (after `cd ui && npm ci`)
//
// A 200-page document.
// 1. Opening the jump popover, from the click until the next frame after it is drawn, and
//    filtering it, from each typed search until the next frame. Goal: under 50 ms each.
// 2. Scrolling the row of page chips sideways one step per frame for 240 frames: frame
//    intervals and dropped frames (an interval over 1.5 frames). Goal: none dropped.
// 3. For scale: the bar's React render when the active page changes.
import { fileURLToPath } from 'node:url';
import { openHarness, stats } from '../lib/harness.mjs';

const { browser, page, server } = await openHarness(fileURLToPath(new URL('.', import.meta.url)), () => window.bench);


await page.evaluate(() => {
  const setup = { preset: 'b5', unit: 'mm', widthMm: 182, heightMm: 257, bleedMm: 3, safeMarginMm: 12, dpi: 300 };
  const names = ['Cover', 'Opening', 'Chase', 'Rooftop', 'Rain', 'Interlude', 'Duel', 'Aftermath'];
  const pages = [];
  for (let p = 0; p < 200; p++) {
    const name = p % 3 === 0 ? `${names[p % names.length]} ${p + 1}` : `Page ${p + 1}`;
    const page = { id: `page-${p}`, name, ...setup, panels: [], bubbles: [], groups: [] };
    if (p % 7 === 0) Object.assign(page, { locked: true, lockedAt: Date.now() });
    if (p % 5 === 0) page.memo = 'check the tones';
    pages.push(page);
  }
  window.bench.doc.getState().loadPagesState(pages, 'page-100');
  window.bench.prefs.getState().setLocale?.('en');
});
await page.waitForTimeout(500);

// In-page timing: from the action until the frame after it has been drawn.
const afterFrame = `() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)))`;

const opens = await page.evaluate(async (afterFrameSrc) => {
  const afterFrame = eval(afterFrameSrc);
  const button = document.querySelector('[data-testid="page-jump"]');
  const times = [];
  for (let k = 0; k < 30; k++) {
    const t0 = performance.now();
    button.click();
    await afterFrame();
    times.push(performance.now() - t0);
    if (!document.querySelector('[data-testid="page-jump-popover"]')) throw new Error('popover did not open');
    button.click();
    await afterFrame();
  }
  return times;
}, afterFrame);
console.log('jump popover open, 200 pages (ms, click to next frame):', stats(opens));

const filters = await page.evaluate(async (afterFrameSrc) => {
  const afterFrame = eval(afterFrameSrc);
  document.querySelector('[data-testid="page-jump"]').click();
  await afterFrame();
  const input = document.querySelector('[data-testid="page-jump-search"]');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const queries = ['p', 'p.', 'p.1', 'p.12', 'p.1', '', 'r', 'ra', 'rai', 'rain', '', '1', '19', '199', ''];
  const times = [];
  for (let round = 0; round < 4; round++) {
    for (const q of queries) {
      const t0 = performance.now();
      setValue.call(input, q);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await afterFrame();
      times.push({ q, ms: performance.now() - t0, shown: document.querySelectorAll('[data-testid="page-jump-entry"]').length });
    }
  }
  document.querySelector('[data-testid="page-jump"]').click();
  await afterFrame();
  return times;
}, afterFrame);
console.log('jump search, each typed query (ms, input to next frame):', stats(filters.map((f) => f.ms)));
console.log('  entries rendered per query (the list draws only the rows in view):', [...new Map(filters.map((f) => [f.q, f.shown]))].map(([q, n]) => `${JSON.stringify(q)}:${n}`).join(' '));

const scroll = await page.evaluate(async () => {
  const row = document.querySelector('[data-testid="page-chips"]');
  const max = row.scrollWidth - row.clientWidth;
  const intervals = [];
  let last = await new Promise((ok) => requestAnimationFrame(ok));
  for (let f = 0; f < 240; f++) {
    row.scrollLeft = ((f * 40) % (2 * max) < max ? (f * 40) % max : max - ((f * 40) % max));
    const now = await new Promise((ok) => requestAnimationFrame(ok));
    intervals.push(now - last);
    last = now;
  }
  return { intervals, rowWidth: row.clientWidth, contentWidth: row.scrollWidth };
});
const frame = stats(scroll.intervals).p50;
const dropped = scroll.intervals.filter((ms) => ms > 1.5 * frame).length;
console.log(`chip row scroll, ${scroll.contentWidth} px of chips in ${scroll.rowWidth} px, 240 frames:`);
console.log('  frame interval (ms):', stats(scroll.intervals), `dropped frames: ${dropped}`);

const switchRenders = await page.evaluate(async (afterFrameSrc) => {
  const afterFrame = eval(afterFrameSrc);
  const times = [];
  for (let k = 1; k <= 40; k++) {
    window.bench.renders.length = 0;
    window.bench.doc.getState().setActivePage(`page-${(k * 37) % 200}`);
    await afterFrame();
    times.push(window.bench.renders.reduce((a, b) => a + b, 0));
  }
  return times;
}, afterFrame);
console.log('pages bar React render on a page switch, 200 pages (ms):', stats(switchRenders));

await browser.close();
server.close();
