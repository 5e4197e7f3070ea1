// The live preview and the reader on the 200-page, 500-picture project of the dialog job, driven
// as a person drives them: the project opened through the toolbar and the project file dialog,
// the preview window opened with the toolbar's button, panels nudged with Shift+arrow keys on a
// few pages (chosen with the pages bar, selected with a click), then the reader opened with F5
// and paged with the arrow keys in single and two-page mode.
//
// The times are the page's own: from the key event in the editor (its timeStamp, taken by a
// capture listener on the window that is in place before any of the app's) to the end of the
// first draw of the preview window's canvas that holds the new state, and for the reader to the
// end of the first draw that shows the new page with its pictures. A draw is seen through the
// canvas library's clear of the stage's canvas, which starts each of its draws. The two windows
// are two web processes; their clocks are compared through Date.now() and the skew is taken out.
//
// What a snapshot weighs is read where it arrives: a broadcast channel of the bench's own and
// the core's event, in the editor's page, both carrying what the preview receives.
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { join } from 'node:path';
import { findDescendants, TreeMemory } from './memory.mjs';

const env = (name, fallback) => process.env[name] || fallback;
const EDITED_PAGES = [0, 1, 57, 128, 199];
const editsPerPage = Number(env('BENCH_PREVIEW_EDITS_PER_PAGE', 12));
const turns = Number(env('BENCH_READER_TURNS', 60));
// The preview has drawn an edit when its canvas has not changed for this long after the change.
const QUIET_MS = 300;

const KEY = { shift: '\uE008', left: '\uE012', right: '\uE014', escape: '\uE00C', f5: '\uE035' };
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// A picture's colour in the middle of the panel it covers: the centre pixel of its PNG, which
// fills the panel at the cover scale with no offset. Only the plain 8-bit RGB files without
// row filters that make_project.mjs writes are read.
function centreRed(src) {
  const png = Buffer.from(src.slice(src.indexOf(',') + 1, src.indexOf(',') + 1 + 8192), 'base64');
  const w = png.readUInt32BE(16),
    h = png.readUInt32BE(20);
  if (png[24] !== 8 || png[25] !== 2) throw new Error('a picture that is not 8-bit RGB');
  const at = png.indexOf('IDAT');
  const rows = inflateSync(png.subarray(at + 4, at + 4 + png.readUInt32BE(at - 4)));
  const stride = 1 + 3 * w,
    y = h >> 1,
    x = w >> 1;
  if (rows[y * stride] !== 0) throw new Error('a picture with row filters');
  return rows[y * stride + 1 + 3 * x];
}

// What each page shows in the middle of its panels: the picture's red, or the panel's fill.
function expectations(source) {
  const doc = JSON.parse(readFileSync(source, 'utf8'));
  const hex = (c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));
  return doc.pages.map((page) => ({
    id: page.id,
    widthMm: page.widthMm,
    heightMm: page.heightMm,
    bleedMm: page.bleedMm,
    panels: page.panels.map((panel) => {
      const xs = panel.points.filter((_, i) => i % 2 === 0),
        ys = panel.points.filter((_, i) => i % 2 === 1);
      return {
        cx: (Math.min(...xs) + Math.max(...xs)) / 2 + panel.x,
        cy: (Math.min(...ys) + Math.max(...ys)) / 2 + panel.y,
        red: panel.image ? centreRed(panel.image.src) : null,
        fill: hex(panel.fillColor),
      };
    }),
  }));
}

// Page code shared by both windows: the page's performance clock as milliseconds since the
// epoch, and its difference from Date.now() read at a tick of Date.now(), which both windows share.
const clock = `
  const hi = () => performance.timeOrigin + performance.now();
  const offset = () => {
    const d0 = Date.now();
    let d = d0;
    while (d === d0) d = Date.now();
    return hi() - d;
  };`;

// In the editor: the key and click times, and every snapshot seen by either path.
const editorProbe = `${clock}
  pb.hi = hi;
  pb.offset = offset;
  pb.inputs = [];
  // A timer set from the first listener fires once the event's handlers, and the render they
  // cause, are done.
  const input = (e) => {
    const rec = { key: e.type === 'click' ? 'click' : e.key, t: performance.timeOrigin + e.timeStamp };
    pb.inputs.push(rec);
    setTimeout(() => (rec.handled = hi()), 0);
  };
  window.addEventListener('keydown', input, true);
  window.addEventListener('click', input, true);
  pb.sent = [];
  pb.channel = new BroadcastChannel('brindlex-live-preview');
  pb.channel.onmessage = (e) => {
    if (typeof e.data?.seq === 'number') pb.sent.push({ path: 'channel', t: hi(), data: e.data });
  };
  const id = ipc.on('brindlex://preview-sync', (e) => pb.sent.push({ path: 'event', t: hi(), data: e.payload }));
  await ipc.invoke('plugin:event|listen', { event: 'brindlex://preview-sync', handler: id });
  // Long stretches of the editor's own JSON.stringify (its auto-recovery snapshot of the whole
  // document, every 15 s while the project is unsaved): they hold the page's thread.
  pb.writes = [];
  const stringify = JSON.stringify;
  JSON.stringify = function (...a) {
    const t0 = hi();
    try {
      return stringify.apply(this, a);
    } finally {
      const t1 = hi();
      if (t1 - t0 >= 10) pb.writes.push({ t0, t1 });
    }
  };
  // What a snapshot weighs as JSON (what the event carries), its pictures apart.
  pb.weigh = (d) => {
    const all = new TextEncoder().encode(stringify(d)).length;
    const pictures = Object.entries(d.images ?? {}).reduce((n, [k, v]) => n + k.length + v.length, 0);
    return { bytes: all, pictures, rest: all - pictures, pages: d.pages.length, newPictures: Object.keys(d.images ?? {}).length, cause: d.cause, seq: d.seq };
  };
  pb.take = () => {
    const inputs = pb.inputs, sent = pb.sent, writes = pb.writes;
    pb.inputs = [];
    pb.sent = [];
    pb.writes = [];
    return { inputs, writes, sent: sent.map((s) => ({ path: s.path, t: s.t, ...pb.weigh(s.data) })) };
  };`;

// In the preview: snapshot arrivals by either path, and a watch over the canvas that hashes its
// pixels after each draw of the stage, so that the first draw showing the new state is known.
const previewProbe = `${clock}
  pb.hi = hi;
  pb.offset = offset;
  pb.arrivals = [];
  pb.channel = new BroadcastChannel('brindlex-live-preview');
  pb.channel.onmessage = (e) => {
    if (typeof e.data?.seq === 'number') pb.arrivals.push({ path: 'channel', t: hi(), seq: e.data.seq });
  };
  const id = ipc.on('brindlex://preview-sync', (e) => pb.arrivals.push({ path: 'event', t: hi(), seq: e.payload?.seq }));
  await ipc.invoke('plugin:event|listen', { event: 'brindlex://preview-sync', handler: id });
  pb.hashMs = [];
  pb.hash = () => {
    const canvas = document.querySelector('[data-testid="preview-stage"] canvas');
    if (!canvas) return 'none';
    const t0 = performance.now();
    const px = new Uint32Array(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    let h = 0x811c9dc5;
    for (let i = 0; i < px.length; i++) h = Math.imul(h ^ px[i], 16777619);
    pb.hashMs.push(performance.now() - t0);
    return canvas.width + 'x' + canvas.height + ':' + (h >>> 0).toString(16);
  };
  // The canvas library clears a layer's canvas at the start of each draw and draws the whole
  // layer in the same callback: a microtask queued from the clear runs once it has drawn.
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  let queued = false;
  CanvasRenderingContext2D.prototype.clearRect = function (...a) {
    if (pb.watch && !queued && this.canvas.isConnected && this.canvas.closest('[data-testid="preview-stage"]')) {
      queued = true;
      queueMicrotask(() => {
        queued = false;
        const w = pb.watch;
        if (!w) return;
        const t = hi(); // before the hashing
        const h = pb.hash();
        w.draws++;
        const last = w.changes.length ? w.changes[w.changes.length - 1].h : w.base;
        if (h !== last) w.changes.push({ t, h });
      });
    }
    return clear.apply(this, a);
  };
  pb.arm = () => {
    pb.watch = { base: pb.hash(), changes: [], from: pb.arrivals.length, draws: 0 };
    return pb.watch.base;
  };`;

const settled = `
  const [quiet, timeout] = args;
  const w = pb.watch;
  const end = now() + timeout;
  for (;;) {
    await new Promise((ok) => setTimeout(ok, 10));
    const last = w.changes[w.changes.length - 1];
    if (last && pb.hi() - last.t > quiet) break;
    if (now() > end) break;
  }
  pb.watch = null;
  return { base: w.base, changes: w.changes, arrivals: pb.arrivals.slice(w.from), draws: w.draws };`;

// In the editor: the reader's watch. After each draw of its stage, the stage is read: the spread
// it shows (its data attribute, set on the commit) and the pixels in the middle of the shown
// pages' panels, which must be their pictures' colour or their fill.
const readerProbe = `
  const px = (canvas, x, y) => canvas.getContext('2d').getImageData(Math.round(x), Math.round(y), 1, 1).data;
  const near = (a, b) => Math.abs(a - b) <= 4;
  pb.drawn = (target) => {
    const stage = document.querySelector('[data-testid="reader-stage"]');
    if (!stage || stage.dataset.spread !== target.spread) return false;
    const canvas = stage.querySelector('canvas');
    if (!canvas) return false;
    const ratio = canvas.width / canvas.clientWidth;
    const rects = stage.dataset.rects.split(' ').map((r) => r.split(',').map(Number));
    return target.pages.every((page, k) => {
      const [tx, ty, tw, th] = rects[k];
      const FW = page.widthMm + 2 * page.bleedMm, FH = page.heightMm + 2 * page.bleedMm;
      const fullW = (tw * FW) / page.widthMm, fullH = (th * FH) / page.heightMm;
      const fullX = tx - (fullW * page.bleedMm) / FW, fullY = ty - (fullH * page.bleedMm) / FH;
      return page.panels.every((p) => {
        const c = px(canvas, (fullX + p.cx * fullW) * ratio, (fullY + p.cy * fullH) * ratio);
        return p.red === null ? near(c[0], p.fill[0]) && near(c[1], p.fill[1]) && near(c[2], p.fill[2])
          : near(c[0], p.red) && !near(c[1], p.fill[1]);
      });
    });
  };
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  let queued = false;
  CanvasRenderingContext2D.prototype.clearRect = function (...a) {
    const w = pb.turn;
    if (w && !w.drawn && !queued && this.canvas.isConnected && this.canvas.closest('[data-testid="reader-stage"]')) {
      if (w.drawStart === null) w.drawStart = pb.hi();
      queued = true;
      queueMicrotask(() => {
        queued = false;
        w.draws++;
        const t = pb.hi();
        if (pb.drawn(w.target)) w.drawn = t;
      });
    }
    return clear.apply(this, a);
  };
  // The commit: the stage's spread attribute set to the new spread.
  pb.spreadSet = new MutationObserver(() => {
    const w = pb.turn;
    if (w && w.commit === null && document.querySelector('[data-testid="reader-stage"]')?.dataset.spread === w.target.spread)
      w.commit = pb.hi();
  });
  pb.spreadSet.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-spread'] });
  pb.armTurn = (target) => {
    pb.turn = { target, commit: null, drawStart: null, drawn: null, draws: 0 };
  };`;

const turnDone = `
  const end = now() + args[0];
  while (!pb.turn.drawn && now() < end) await new Promise((ok) => setTimeout(ok, 5));
  const w = pb.turn;
  pb.turn = null;
  const keys = pb.inputs.filter((i) => i.key.startsWith('Arrow') || i.key === 'F5');
  pb.inputs = [];
  const key = keys[keys.length - 1];
  const stalls = pb.writes.filter((x) => key && x.t1 > key.t && x.t0 < (w.drawn ?? Infinity));
  pb.writes = [];
  // As JSON text: the driver failed to pass this record back as an object.
  return JSON.stringify({ stallMs: stalls.reduce((n, x) => n + x.t1 - x.t0, 0), key: key?.t ?? null, handled: key?.handled ?? null, commit: w.commit, drawStart: w.drawStart, drawn: w.drawn, draws: w.draws });`;

const q = (xs, p) => {
  const v = [...xs].sort((a, b) => a - b);
  return v[Math.max(0, Math.min(v.length - 1, Math.ceil(p * v.length) - 1))];
};
const four = (all, f = (x) => x.toFixed(0), xs = all.filter(Number.isFinite)) =>
  xs.length ? `${f(q(xs, 0))} / ${f(q(xs, 0.5))} / ${f(q(xs, 0.95))} / ${f(Math.max(...xs))}` : 'none';
const kib = (b) => (b / 1024).toFixed(1);
const MiB = 1 << 20;

export async function preview(mem, { openApp, inPage, record, notes, data, out }) {
  const source = join(data, 'project-200.json');
  const seed = join(out, 'preview-seed.zorv');
  const pages = expectations(source);
  const app = await openApp();
  const s = app.s;
  const main = await s.cmd('GET', '/window');
  const toMain = () => s.cmd('POST', '/window', { handle: main });
  let previewHandle = null;
  const toPreview = () => s.cmd('POST', '/window', { handle: previewHandle });
  const until = async (check, what, timeout = 60000) => {
    const end = Date.now() + timeout;
    for (;;) {
      const v = await check();
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await sleep(20);
    }
  };
  const sideMem = await TreeMemory.start();
  try {
    // The project, saved once as a file and opened as a person opens it.
    await inPage(
      s,
      `const bytes = await ipc.invoke('__test_file_bytes', { path: args[0] }, { bytes: true });
       const v = await ipc.invoke('save_zorv_file', { path: args[1], jsonPayload: bytes, securityLevel: 'l1',
                                                     isArchive: false, password: null, ownerKey: null });
       if (v !== null) throw new Error('the seed save answered ' + JSON.stringify(v));`,
      [source, seed],
    );
    s.answerDialogs(seed);
    await s.click('[data-testid="open-project"]');
    await s.click('[data-testid="project-pick-file"]');
    await until(
      () =>
        s.exec(`return !document.querySelector('[data-testid="project-file-dialog"]') &&
                    document.querySelectorAll('[data-testid="page-chip"]').length === 200`),
      'the project opened',
    );
    await inPage(s, editorProbe);

    // The preview window, opened from the toolbar; the first snapshot drawn.
    const webBefore = new Set(findDescendants(app.pid, 'WebKitWebProces'));
    mem.watch(app.pid);
    const editBase = await mem.mark();
    const editStart = performance.now();
    await s.click('[data-testid="live-preview-toggle"]');
    previewHandle = await until(
      async () => (await s.cmd('GET', '/window/handles')).find((h) => h !== main),
      'the preview window',
    );
    await toPreview();
    await s.ready();
    await until(
      () => s.exec(`return !!document.querySelector('[data-testid="preview-stage"] canvas')`),
      'the first snapshot drawn',
    );
    const [previewWeb] = findDescendants(app.pid, 'WebKitWebProces').filter((p) => !webBefore.has(p));
    if (previewWeb) sideMem.watch(previewWeb);
    await sideMem.mark();
    await inPage(s, previewProbe);
    await sleep(1000); // its first pictures decoded
    const clocks = [];
    const skew = async () => {
      await toMain();
      const a = await inPage(s, `return pb.offset();`);
      await toPreview();
      const b = await inPage(s, `return pb.offset();`);
      clocks.push(b - a);
      return b - a;
    };
    await skew();
    await toMain();
    const opening = (await inPage(s, `return pb.take();`)).sent;

    // One step: arm the preview's watch, give the input in the editor, wait for the preview to settle.
    const step = async (input) => {
      await toPreview();
      await inPage(s, `return pb.arm();`);
      await toMain();
      await input();
      await toPreview();
      const seen = await inPage(s, settled, [QUIET_MS, 5000]);
      await toMain();
      const { inputs, sent, writes } = await inPage(s, `return pb.take();`);
      return { ...seen, inputs, sent, writes };
    };
    const edits = [];
    const switches = [];
    for (const p of EDITED_PAGES) {
      const page = pages[p];
      const active = await s.exec(
        `return document.querySelector('[data-testid="page-chip"][data-active="true"]')?.dataset.pageId`,
      );
      if (active !== page.id) {
        const sw = await step(() => s.click(`[data-testid="page-chip"][data-page-id="${page.id}"]`));
        switches.push({ page: p, ...sw });
      }
      // A click in the middle panel selects it.
      const at = await s.exec(
        `const el = document.querySelector('[data-testid="canvas-stage"]');
         const r = el.getBoundingClientRect();
         const [x, y, w, h] = el.dataset.pageRect.split(',').map(Number);
         return { x: Math.round(r.left + x + arguments[0] * w), y: Math.round(r.top + y + arguments[1] * h) };`,
        [page.panels[1].cx, page.panels[1].cy],
      );
      await s.pointer([
        { type: 'pointerMove', origin: 'viewport', x: at.x, y: at.y, duration: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ]);
      const panelId = `[data-testid="canvas-panels"] li[data-selected="true"]`;
      const selected = await until(
        () =>
          s
            .exec(`return [...document.querySelectorAll('${panelId}')].map((li) => li.dataset.panelId)`)
            .then((ids) => ids.length && ids),
        'the panel selected',
        5000,
      );
      if (selected.length !== 1) throw new Error(`selected ${selected.join(', ')}`);
      await inPage(s, `pb.take();`);
      for (let k = 0; k < editsPerPage; k++) {
        const r = await step(() => s.keys(KEY.shift, k % 2 === 0 ? KEY.right : KEY.left));
        edits.push({ page: p, k, ...r });
      }
    }
    // Back to the first page: its pictures were sent before and are not sent again.
    const back = await step(() => s.click(`[data-testid="page-chip"][data-page-id="${pages[0].id}"]`));
    switches.push({ page: 0, ...back });
    await skew();
    const editPhase = await mem.read();
    const previewPhase = await sideMem.read();
    await toPreview();
    const hashMs = await inPage(s, `return pb.hashMs;`);
    record('preview', 'editing with the preview open', {
      ms: performance.now() - editStart,
      peak: editPhase.peak,
      base: editBase,
    });

    // The preview closed from the toolbar; the reader opened with F5.
    await toMain();
    await s.click('[data-testid="live-preview-toggle"]');
    await until(async () => (await s.cmd('GET', '/window/handles')).length === 1, 'the preview closed');
    await inPage(s, readerProbe);
    const target = (spread) => ({ spread: spread.join(','), pages: spread.map((i) => pages[i]) });
    const turnRuns = {};
    const opens = {};
    for (const mode of ['single', 'spread']) {
      const readerBase = await mem.mark();
      const t0 = performance.now();
      await inPage(s, `pb.armTurn(args[0]);`, [target([0])]);
      await s.keys(KEY.f5);
      const first = JSON.parse(await inPage(s, turnDone, [10000]));
      if (!first.drawn) throw new Error('the reader did not draw its first page');
      const reader = () => s.exec(`return { ...document.querySelector('[data-testid="reader"]').dataset }`);
      if (mode === 'spread' && (await reader()).mode !== 'spread') {
        await s.click('[data-testid="reader-spread"]');
        await until(async () => (await reader()).mode === 'spread', 'spread mode');
      }
      const rtl = (await reader()).direction === 'rtl';
      const spreads = [[0]];
      for (let t = 1; t < pages.length; t += 2)
        spreads.push(t + 1 < pages.length ? (rtl ? [t + 1, t] : [t, t + 1]) : [t]);
      const order = mode === 'single' ? pages.map((_, i) => [i]) : spreads;
      const rs = [];
      for (let i = 1; i <= turns; i++) {
        await inPage(s, `pb.armTurn(args[0]);`, [target(order[i])]);
        await s.keys(rtl ? KEY.left : KEY.right); // the next spread
        const r = JSON.parse(await inPage(s, turnDone, [5000]));
        if (!r.drawn || r.key === null) throw new Error(`turn ${i} (${mode}) not drawn: ${JSON.stringify(r)}`);
        rs.push({
          ...r,
          ms: r.drawn - r.key,
          handledMs: r.handled - r.key,
          commitMs: r.commit - r.key,
          drawMs: r.drawStart - r.key,
        });
      }
      const { peak } = await mem.read();
      record('preview', `reader, ${mode}`, {
        ms: performance.now() - t0,
        peak,
        base: readerBase,
        firstMs: first.drawn - first.key,
      });
      turnRuns[mode] = rs;
      opens[mode] = first.drawn - first.key;
      await s.keys(KEY.escape);
      await until(() => s.exec(`return !document.querySelector('[data-testid="reader"]')`), 'the reader closed');
    }

    // The figures.
    const sk = clocks.reduce((a, b) => a + b, 0) / clocks.length;
    const latency = (r, mode) => {
      const key = r.inputs.filter((i) => (mode === 'click' ? i.key === 'click' : i.key.startsWith('Arrow'))).pop();
      const changes = r.changes;
      if (!key || !changes.length) return null;
      const arrived = r.arrivals.length ? Math.min(...r.arrivals.map((a) => a.t)) - sk : null;
      const published = r.sent.length ? Math.min(...r.sent.map((x) => x.t)) : null;
      const drawn = changes[changes.length - 1].t - sk;
      const writes = r.writes.filter((w) => w.t1 > key.t && w.t0 < drawn);
      return {
        ms: drawn - key.t,
        writeMs: writes.reduce((n, w) => n + w.t1 - w.t0, 0),
        first: changes[0].t - sk - key.t,
        draws: changes.length,
        handled: key.handled - key.t,
        published: published === null ? null : published - key.t,
        arrived: arrived === null ? null : arrived - key.t,
        hash: changes[changes.length - 1].h,
      };
    };
    const lat = edits.map((r) => ({ page: r.page, k: r.k, ...latency(r, 'key'), sent: r.sent }));
    const missing = edits.filter((r) => !latency(r, 'key')).length;
    // The same state drawn the same way: after an even number of nudges the page is as it was.
    let unlike = 0;
    for (const p of EDITED_PAGES) {
      const hs = lat.filter((l) => l.page === p).map((l) => l.hash);
      for (let k = 2; k < hs.length; k++) if (hs[k] !== hs[k - 2]) unlike++;
    }
    const ms = lat.filter((l) => l.ms !== undefined);
    const perEdit = (f) => edits.map((r) => f(r.sent.filter((x) => x.path === 'event')));
    const evBytes = perEdit((xs) => xs.reduce((n, x) => n + x.bytes, 0));
    const evPictures = perEdit((xs) => xs.reduce((n, x) => n + x.pictures, 0));
    const evRest = perEdit((xs) => xs.reduce((n, x) => n + x.rest, 0));
    const evCount = perEdit((xs) => xs.length);
    const chCount = edits.map((r) => r.sent.filter((x) => x.path === 'channel').length);
    const sw = switches.map((r) => ({
      page: r.page,
      ...latency(r, 'click'),
      sent: r.sent.filter((x) => x.path === 'event'),
    }));
    const open = opening.filter((x) => x.path === 'event');
    record(
      'preview',
      'edits',
      lat.map(({ sent, ...l }) => ({ ...l, bytes: sent.filter((x) => x.path === 'event') })),
    );
    record('preview', 'page switches', sw);
    record('preview', 'turns', turnRuns);
    const lines = [
      `preview: ${edits.length} edits (Shift+arrow nudges of a selected panel, ${editsPerPage} on each of pages ${EDITED_PAGES.map((p) => p + 1).join(', ')}), ` +
        `key to the preview's canvas drawn, ms, min / median / p95 / max: ${four(ms.map((l) => l.ms))} ` +
        `(goal p95 <= 150 ms, ${
          q(
            ms.map((l) => l.ms),
            0.95,
          ) <= 150
            ? 'met'
            : 'MISSED'
        })`,
      `preview, where the time goes (ms after the key, min / median / p95 / max): the key's handling and render in the editor done ${four(ms.map((l) => l.handled))}; ` +
        `the snapshot's copy seen back in the editor page ${four(ms.map((l) => l.published))}; ` +
        `arrived in the preview ${four(ms.map((l) => l.arrived))}; first change on its canvas ${four(ms.map((l) => l.first))}`,
      `preview: edits during which the editor ran a long JSON.stringify of its own (its auto-recovery snapshot): ` +
        `${ms.filter((l) => l.writeMs > 0).length}, taking ${
          ms
            .filter((l) => l.writeMs > 0)
            .map((l) => l.writeMs.toFixed(0))
            .join(', ') || 'none'
        } ms, ` +
        `those edits ${
          ms
            .filter((l) => l.writeMs > 0)
            .map((l) => l.ms.toFixed(0))
            .join(', ') || 'none'
        } ms; without them ${four(ms.filter((l) => !l.writeMs).map((l) => l.ms))}; ` +
        `such stretches over the whole editing ${edits.flatMap((r) => r.writes).length}, ${four(edits.flatMap((r) => r.writes).map((w) => w.t1 - w.t0))} ms`,
      `preview: canvas changes per edit ${four(ms.map((l) => l.draws))}; edits without a drawn change ${missing}; settled states unlike the same state before ${unlike}; ` +
        `clock skew preview - editor ${clocks.map((c) => c.toFixed(2)).join(', ')} ms (taken out)`,
      `preview: per edit, snapshots by the event ${four(evCount)} and by the channel ${four(chCount)}; ` +
        `bytes per edit (the event's JSON), min / median / p95 / max: all ${four(evBytes, kib)} KiB, ` +
        `picture data ${four(evPictures, kib)} KiB, the rest ${four(evRest, kib)} KiB`,
      `preview: opening, ${open.length} snapshots by the event, ${kib(open.reduce((n, x) => n + x.bytes, 0))} KiB, of which pictures ` +
        `${kib(open.reduce((n, x) => n + x.pictures, 0))} KiB (${open.reduce((n, x) => n + x.newPictures, 0)} pictures); ` +
        open.map((x) => `${x.cause}: ${kib(x.bytes)} KiB, ${x.newPictures} pictures`).join('; '),
      ...sw.map(
        (r) =>
          `preview: switch to page ${r.page + 1}: drawn after ${r.ms?.toFixed(0)} ms (first change ${r.first?.toFixed(0)} ms, ${r.draws} draws); ` +
          `${r.sent.length} snapshots, ${kib(r.sent.reduce((n, x) => n + x.bytes, 0))} KiB, pictures ${kib(r.sent.reduce((n, x) => n + x.pictures, 0))} KiB (${r.sent.reduce((n, x) => n + x.newPictures, 0)} new)`,
      ),
      `preview: the probe's own hashing of the preview's canvas took ${four(hashMs, (x) => x.toFixed(1))} ms a draw, over ${hashMs.length} hashes`,
      `preview: the whole tree peaked at ${(editPhase.peak / MiB).toFixed(0)} MiB while editing (${((editPhase.peak - editBase) / MiB).toFixed(0)} MiB over the reading before the preview opened); ` +
        `the preview's web process alone ${(previewPhase.peak / MiB).toFixed(0)} MiB`,
    ];
    for (const mode of ['single', 'spread']) {
      const rs = turnRuns[mode];
      lines.push(
        `reader, ${mode}: ${rs.length} turns with the arrow key, key to the new page drawn with its pictures, ms, min / median / p95 / max: ` +
          `${four(rs.map((r) => r.ms))} (goal < 50 ms: p95 ${
            q(
              rs.map((r) => r.ms),
              0.95,
            ) < 50
              ? 'met'
              : 'MISSED'
          }, ` +
          `median ${
            q(
              rs.map((r) => r.ms),
              0.5,
            ) < 50
              ? 'met'
              : 'MISSED'
          }); F5 to the first page drawn ${opens[mode].toFixed(0)} ms; ` +
          `turns during which the editor ran a long JSON.stringify of its own: ${rs.filter((r) => r.stallMs > 0).length} ` +
          `(${
            rs
              .filter((r) => r.stallMs > 0)
              .map((r) => `${r.ms.toFixed(0)} ms with ${r.stallMs.toFixed(0)} ms of it`)
              .join(', ') || 'none'
          }); ` +
          `after the key: its handling and render done ${four(rs.map((r) => r.handledMs))}, the stage's spread attribute set ${four(rs.map((r) => r.commitMs))}, ` +
          `the canvas cleared for the draw ${four(rs.map((r) => r.drawMs))}; draws per turn ${four(rs.map((r) => r.draws))}`,
      );
    }
    notes.push(...lines);
  } finally {
    await sideMem.stop();
    await s.stop();
  }
}
