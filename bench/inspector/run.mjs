// Inspector benchmark, run on demand:  node bench/inspector/run.mjs   (after `cd ui && npm ci`)
//
// A 200-page document with 2,000 panels (10 a page, some grouped, some with pictures). Each
// sample changes the selection (one panel, a group, several panels, another page's panel
// after switching page, nothing) and times the store call until the inspector is committed
// and laid out. Goal: under 16 ms.
import { fileURLToPath } from 'node:url';
import { openHarness, stats } from '../lib/harness.mjs';

const { browser, page, server } = await openHarness(fileURLToPath(new URL('.', import.meta.url)), () => window.bench && document.querySelector('[data-testid=inspector]'));


const result = await page.evaluate(async () => {
  const setup = { preset: 'b5', unit: 'mm', widthMm: 182, heightMm: 257, bleedMm: 3, safeMarginMm: 12, dpi: 300 };
  const picture = { src: 'data:image/png;base64,AAAA', name: 'p.png', naturalWidth: 1600, naturalHeight: 1200, offsetX: 0, offsetY: 0, scale: 1, rotation: 0, flipX: false, flipY: false };
  const pages = [];
  for (let p = 0; p < 200; p++) {
    const panels = [];
    for (let i = 0; i < 10; i++) {
      const x = 0.05 + (i % 2) * 0.47;
      const y = 0.04 + Math.floor(i / 2) * 0.19;
      panels.push({
        id: `p${p}-${i}`, type: 'panel', name: `Panel ${i + 1}`,
        points: [x, y, x + 0.43, y, x + 0.43, y + 0.17, x, y + 0.17],
        x: 0, y: 0, rotation: i * 3, strokeWidth: 2.5, strokeColor: '#18181b', fillColor: '#f4f4f5',
        groupId: i < 4 ? `g${p}` : null,
        image: i % 3 === 0 ? { ...picture } : null,
        memo: i === 5 ? 'note' : '',
      });
    }
    pages.push({ id: `page-${p}`, name: `P${p}`, ...setup, panels, bubbles: [], groups: [{ id: `g${p}`, name: 'Group', childIds: [`p${p}-0`, `p${p}-1`, `p${p}-2`, `p${p}-3`], parentGroupId: null }] });
  }
  const { doc, measure } = window.bench;
  doc.getState().loadPagesState(pages, 'page-0');
  await new Promise((ok) => setTimeout(ok, 200));
  const samples = { single: [], group: [], several: [], clear: [], pageSwitch: [] };
  const react = [];
  for (let round = 0; round < 40; round++) {
    const p = (round * 7) % 200;
    const run = async (key, fn) => {
      const m = await measure(fn);
      samples[key].push(m.total);
      react.push(m.react);
      await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
    };
    await run('pageSwitch', () => doc.getState().setActivePage(`page-${p}`));
    await run('single', () => doc.getState().selectExact(`p${p}-${round % 10}`));
    await run('group', () => doc.getState().selectGroup(`g${p}`));
    await run('several', () => doc.getState().setSelection([`p${p}-4`, `p${p}-6`, `p${p}-9`]));
    await run('clear', () => doc.getState().clearSelection());
  }
  return { samples, react };
});

const out = Object.fromEntries(Object.entries(result.samples).map(([k, v]) => [k, stats(v)]));
const all = stats(Object.values(result.samples).flat());
console.log('inspector redraw after a selection change (ms, store call → committed and laid out), 200 pages / 2,000 panels');
console.table(out);
console.log('all changes:', all, ' React render alone:', stats(result.react));
console.log(all.p95 < 16 ? 'goal met (p95 < 16 ms)' : 'goal NOT met (p95 ≥ 16 ms)');
await browser.close();
server.close();
