// Document store benchmark: a large document, the cost of one recorded edit and
// the memory that 50 undo snapshots add.
//
//   cd ui && node --expose-gc node_modules/vite-node/vite-node.mjs ../bench/editor/store-bench.ts
//
// Document: 200 pages, 2,000 panels, 500 framed pictures of 200 KB data URLs.
// Goals: one recorded edit under 2 ms; 50 snapshots add under 10 % to the
// document's heap.
import { randomBytes } from 'node:crypto';
import { performance } from 'node:perf_hooks';
import { mapPanels, replacePage } from '../../ui/src/editor/actions/common';
import type { DocumentState } from '../../ui/src/editor/documentState';
import { rectPoints } from '../../ui/src/model/geometry/bounds';
import type { Page, Panel } from '../../ui/src/model/records';
import { pushHistory, setDocumentChangeListener, useDocumentStore } from '../../ui/src/editor/store';
import { image, page as pageOf, panel as panelOf } from '../../ui/src/model/testing/fixtures';

const PAGES = 200;
const PANELS_PER_PAGE = 10;
const PICTURES = 500;
const DATA_URL_BYTES = 200 * 1024;

const gc = (globalThis as { gc?: () => void }).gc;
if (!gc) {
  console.error('Run with node --expose-gc (see the header of this file).');
  process.exit(1);
}

function heap(): number {
  for (let i = 0; i < 4; i++) gc!();
  return process.memoryUsage().heapUsed;
}

const mb = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(1)} MB`;

function dataUrl(): string {
  const prefix = 'data:image/png;base64,';
  const raw = randomBytes(Math.ceil(((DATA_URL_BYTES - prefix.length) * 3) / 4));
  return (prefix + raw.toString('base64')).slice(0, DATA_URL_BYTES);
}

function buildDocument(): Page[] {
  const pages: Page[] = [];
  let pictures = 0;
  for (let p = 0; p < PAGES; p++) {
    const panels: Panel[] = [];
    for (let k = 0; k < PANELS_PER_PAGE; k++) {
      const x = 0.05 + (k % 2) * 0.46;
      const y = 0.05 + Math.floor(k / 2) * 0.18;
      const panel = panelOf(`panel-${p}-${k}`, { name: `Zorv ${k + 1}`, points: rectPoints(x, y, 0.42, 0.16) });
      // Every fourth panel frames a picture: 500 in all.
      if ((p * PANELS_PER_PAGE + k) % 4 === 0 && pictures < PICTURES) {
        pictures++;
        panel.image = image({ src: dataUrl(), name: `art-${pictures}.png`, assetRelPath: `art/art-${pictures}.png` });
      }
      panels.push(panel);
    }
    pages.push(pageOf(`page-${p}`, { name: `Page ${p + 1}`, panels }));
  }
  return pages;
}

/** A recorded move of one panel, built the way the store's panel actions build their changes. */
function movePanel(state: DocumentState, pageId: string, panelId: string, dx: number, dy: number): DocumentState {
  const page = state.pages.find((p) => p.id === pageId)!;
  const next = mapPanels(page, (p) => (p.id === panelId ? { ...p, x: p.x + dx, y: p.y + dy } : p));
  return { ...state, ...pushHistory(state, replacePage(state.pages, next), [panelId], pageId), editingPanelId: null };
}

function stats(samples: number[]): string {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  const over = s.filter((t) => t >= 2).length;
  return (
    `median ${at(0.5).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms, max ${s[s.length - 1].toFixed(3)} ms, ` +
    `${over} of ${s.length} at 2 ms or more`
  );
}

let changes = 0;
setDocumentChangeListener(() => changes++);

const empty = heap();
{
  const pages = buildDocument();
  useDocumentStore.getState().loadPagesState(pages, pages[0].id);
}
const withDocument = heap();
const documentBytes = withDocument - empty;
const state0 = useDocumentStore.getState();
console.log(
  `document: ${state0.pages.length} pages, ${state0.pages.reduce((n, p) => n + p.panels.length, 0)} panels, ` +
    `${state0.pages.reduce((n, p) => n + p.panels.filter((x) => x.image).length, 0)} pictures; heap ${mb(documentBytes)}`,
);

// Memory: 50 recorded edits spread over the document (each on a page with pictures).
for (let i = 0; i < 50; i++) {
  const page = useDocumentStore.getState().pages[(i * 4) % PAGES];
  useDocumentStore.setState(movePanel(useDocumentStore.getState(), page.id, page.panels[0].id, 0.001, 0.001));
}
const withHistory = heap();
console.log(
  `50 undo snapshots (moves): +${mb(withHistory - withDocument)} = ` +
    `${(((withHistory - withDocument) / documentBytes) * 100).toFixed(3)} % of the document`,
);

// The same through real store actions: lock toggles and knife cuts on pages with pictures.
useDocumentStore.setState({ past: [], future: [] });
const beforeActions = heap();
for (let i = 0; i < 25; i++) {
  const page = useDocumentStore.getState().pages[(i * 8) % PAGES];
  useDocumentStore.setState({ activePageId: page.id });
  useDocumentStore.getState().togglePanelLock(page.panels[1].id);
  useDocumentStore.getState().slicePanelsByKnife({ x: 0, y: 0.13 }, { x: 1, y: 0.13 }, 4);
}
const afterActions = heap();
console.log(
  `50 undo snapshots (25 lock toggles + 25 knife cuts): +${mb(afterActions - beforeActions)} = ` +
    `${(((afterActions - beforeActions) / documentBytes) * 100).toFixed(3)} % of the document`,
);

// Time of one recorded edit, history full, after a warm-up so the figures do not include compilation.
for (let i = 0; i < 1000; i++) {
  const page = useDocumentStore.getState().pages[i % PAGES];
  useDocumentStore.setState(movePanel(useDocumentStore.getState(), page.id, page.panels[0].id, 0, 0.0001));
}
const moveTimes: number[] = [];
for (let i = 0; i < 5000; i++) {
  const page = useDocumentStore.getState().pages[i % PAGES];
  const panel = page.panels[i % page.panels.length];
  const t0 = performance.now();
  useDocumentStore.setState(movePanel(useDocumentStore.getState(), page.id, panel.id, 0.0001, 0));
  moveTimes.push(performance.now() - t0);
}
console.log(`recorded move of a panel: ${stats(moveTimes)}`);

const lockTimes: number[] = [];
for (let i = 0; i < 5000; i++) {
  const page = useDocumentStore.getState().pages[i % PAGES];
  useDocumentStore.setState({ activePageId: page.id });
  const t0 = performance.now();
  useDocumentStore.getState().togglePanelLock(page.panels[0].id);
  lockTimes.push(performance.now() - t0);
}
console.log(`togglePanelLock: ${stats(lockTimes)}`);

const knifeTimes: number[] = [];
for (let i = 0; i < 400; i++) {
  const page = useDocumentStore.getState().pages[i % PAGES];
  useDocumentStore.setState({ activePageId: page.id });
  const y = 0.06 + (i % 7) * 0.002;
  const t0 = performance.now();
  useDocumentStore.getState().slicePanelsByKnife({ x: 0, y }, { x: 1, y }, 0.2);
  knifeTimes.push(performance.now() - t0);
}
console.log(`slicePanelsByKnife across a page: ${stats(knifeTimes)}`);

const undoTimes: number[] = [];
for (let i = 0; i < 50; i++) {
  const t0 = performance.now();
  useDocumentStore.getState().undo();
  undoTimes.push(performance.now() - t0);
}
console.log(`undo: ${stats(undoTimes)}`);

// For comparison: what a deep structured copy of the page list per snapshot would cost.
{
  const before = heap();
  const t0 = performance.now();
  const copy = structuredClone(useDocumentStore.getState().pages);
  const t = performance.now() - t0;
  const added = heap() - before;
  console.log(`for comparison, one structured clone of all pages: ${t.toFixed(1)} ms, +${mb(added)} (${copy.length} pages)`);
}
console.log(`change listener calls: ${changes}`);
