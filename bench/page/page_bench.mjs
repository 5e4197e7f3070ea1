// The jobs a user waits for, timed from the page of the test build through
// the real bridge to the bytes on disk, each beside the tool a user would
// take instead, run in the same sitting on the same files and disk:
//   project  save and open of a generated project document (l1), against zstd -3 / zstd -d
//   dialog   a 200-page project saved and opened through the project file dialog, against the commands alone
//   assets   the asset panel bound to 10,000 pictures: first thumbnail, search, filters, a burst of new files
//   pdf      a PDF of 200 JPEG pages held in the page, against img2pdf
//   webtoon  60 PNG pages held in the page cut into JPEG slices, against webtoon-vips.sh
//   scan     a warm scan of 10,000 cached thumbnails, answer parsed in the page
//   preview  edits reaching the live preview window, and the reader's page turns (preview.mjs)
//   export   a 200-page A4 book to a print PDF through the export dialog, against cjpeg (export.mjs)
//   scale    the same book opened, cut, saved and exported, against zstd and img2pdf (scale.mjs)
// Memory is the resident size summed over each side's process tree (for us
// the app with its web processes), sampled every ~10 ms.
// Run: bash bench/page/run [job ...]   (see README.md)
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { Session, testBinary } from '../../e2e/native/webdriver.js';
import { TreeMemory, findDescendants } from './memory.mjs';
import { preview } from './preview.mjs';
import { exportJob } from './export.mjs';
import { scaleJob } from './scale.mjs';

const env = (name, fallback) => process.env[name] || fallback;
const runs = Number(env('BENCH_RUNS', 5));
const data = env('BENCH_DATA', null);
const out = env('BENCH_OUT', null);
const anchors = env('BENCH_ANCHORS', null);
const bin = env('BENCH_BIN', null); // the build folder, for bench_assets
const docMB = Number(env('BENCH_DOC_MB', 200));
if (!data || !out) throw new Error('BENCH_DATA and BENCH_OUT must be set (bench/page/run sets them)');
const jobs = process.argv.slice(2).length ? process.argv.slice(2) : ['project', 'pdf', 'webtoon', 'scan'];

const MiB = 1 << 20;
const sorted = (dir, ext) =>
  readdirSync(dir)
    .filter((n) => n.endsWith(ext))
    .sort()
    .map((n) => join(dir, n));
const have = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
const count = (dir, re) => (existsSync(dir) ? readdirSync(dir).filter((n) => re.test(n)).length : 0);
const fresh = (dir) => {
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  return dir;
};

// Code run in the page: the body of an async function of `args`, with
// `ipc`, `now` and the page's own store `pb` at hand.
async function inPage(s, body, args = []) {
  const r = await s.execAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const ipc = __BRINDLEX_IPC__, now = () => performance.now();
     const pb = (globalThis.__pageBench ??= {});
     (async () => { ${body} })().then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`,
    args,
  );
  if (!r.ok) throw new Error(r.e);
  return r.v;
}

// One app for one job: its process (the root of its tree) found under the driver.
// Its TMPDIR (the thumbnail cache) is on the same disk as the outputs.
const appTmp = join(out, 'app-tmp');
async function openApp() {
  const s = await Session.start({ env: { TMPDIR: fresh(appTmp) } });
  await s.ready();
  await s.cmd('POST', '/timeouts', { script: 3600000 });
  const [pid] = findDescendants(s.driver.pid, basename(testBinary).slice(0, 15));
  if (!pid) throw new Error('cannot find the app process under WebKitWebDriver');
  const refused = await inPage(
    s,
    `try { await ipc.invoke('__test_file_bytes', { path: args[0] }, { bytes: true }); return null; }
     catch (e) { return String(e); }`,
    [join(out, 'no-such-file')],
  );
  if (!refused || !refused.includes('No such file')) throw new Error(`a missing input file gave: ${refused}`);
  return { s, pid };
}

// Our side: the page times its own action; memory from just before it.
async function ours(mem, app, body, args) {
  mem.watch(app.pid);
  const base = await mem.mark();
  const r = await inPage(app.s, body, args);
  const { peak } = await mem.read();
  return { ...r, peak, base };
}

// The anchor: a whole process (tree) from spawn to exit.
async function anchor(mem, argv) {
  const t0 = performance.now();
  const child = spawn(argv[0], argv.slice(1), { stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise((ok) => child.once('exit', (code, signal) => ok({ code, signal, t: performance.now() })));
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  mem.watch(child.pid);
  await mem.mark();
  const { code, signal, t } = await exited;
  const { peak } = await mem.read();
  mem.watch(0);
  if (code !== 0) throw new Error(`${argv.join(' ')} failed (${code ?? signal}): ${err.slice(0, 2000)}`);
  return { ms: t - t0, peak, base: 0 };
}

// Writes still in the page cache go to the disk between measurements, untimed:
// otherwise a side that leaves its output unsynced (the anchors) hands its
// write-back to whichever side runs next.
const settleDisk = () => spawnSync('sync');

// Both sides of one run, the order alternating from run to run.
async function interleaved(i, a, b) {
  const [first, second] = i % 2 === 0 ? [a, b] : [b, a];
  settleDisk();
  await first();
  settleDisk();
  await second();
}

const results = {};
const record = (job, side, r) => ((results[job] ??= {})[side] ??= []).push(r);
const notes = [];

async function project(mem) {
  const doc = join(data, `doc-${docMB}.json`);
  const dir = fresh(join(out, 'project'));
  const zorv = join(dir, 'doc.zorv');
  const zst = join(dir, 'doc.json.zst');
  const back = join(dir, 'doc2.json');
  if (!have('zstd')) throw new Error('zstd is not installed (apt-get install zstd)');
  const docBytes = statSync(doc).size;
  const app = await openApp();
  try {
    await inPage(
      app.s,
      `pb.docBytes = await ipc.invoke('__test_file_bytes', { path: args[0] }, { bytes: true });
       pb.doc = new TextDecoder().decode(pb.docBytes);`,
      [doc],
    );
    const save = `const t0 = now();
      const payload = args[1] ? new TextEncoder().encode(pb.doc) : pb.doc;
      const t1 = now();
      const v = await ipc.invoke('save_zorv_file', { path: args[0], jsonPayload: payload, securityLevel: 'l1',
                                                    isArchive: false, password: null, ownerKey: null });
      const t2 = now();
      if (v !== null) throw new Error('save answered ' + JSON.stringify(v));
      return { ms: t2 - t0, encode: t1 - t0, call: t2 - t1 };`;
    // As the app opens a project: the answer as a value (through the channel the
    // document comes parsed, its pictures beside it, each only decoded).
    const open = `const t0 = now();
      const r = await ipc.invoke('load_zorv_file', { path: args[0], password: null, ownerKey: null });
      const t1 = now();
      // The core sends the document itself with its pictures beside it; as text only what it could not check.
      const doc = typeof r.jsonPayload === 'string' ? JSON.parse(r.jsonPayload) : r.jsonPayload;
      const t2 = now();
      if (!doc || !Array.isArray(doc.pages) || !doc.pages.length) throw new Error('the document came back changed');
      return { ms: t2 - t0, invoke: t1 - t0, parse: t2 - t1 };`;
    // The answer's JSON text as bytes: the command and the transfer alone.
    const openRaw = `const t0 = now();
      pb.raw = await ipc.invoke('load_zorv_file', { path: args[0], password: null, ownerKey: null }, { bytes: true });
      return { ms: now() - t0, bytes: pb.raw.length };`;
    // Where the time goes in the page: the document's UTF-8 decoded alone, and
    // the raw answer decoded and parsed, one step at a time.
    const split = `const t0 = now();
      const decoded = new TextDecoder().decode(pb.docBytes);
      const t1 = now();
      const text = new TextDecoder().decode(pb.raw);
      const t2 = now();
      const r = JSON.parse(text);
      const t3 = now();
      const doc = JSON.parse(r.jsonPayload);
      const t4 = now();
      const same = args[0] ? r.jsonPayload === pb.doc && decoded === pb.doc : null;
      pb.raw = null;
      return { decodeDocument: t1 - t0, decodeAnswer: t2 - t1, parseAnswer: t3 - t2, parseDocument: t4 - t3,
               pages: doc.pages.length, same };`;
    for (let i = 0; i < runs; i++) {
      await interleaved(
        i,
        async () => record('project', 'zstd -3', await anchor(mem, ['zstd', '-3', '-f', doc, '-o', zst])),
        async () => {
          record('project', 'save (string)', await ours(mem, app, save, [zorv, false]));
          record('project', 'save (bytes)', await ours(mem, app, save, [zorv, true]));
        },
      );
      await interleaved(
        i,
        async () => record('project', 'zstd -d', await anchor(mem, ['zstd', '-d', '-f', zst, '-o', back])),
        async () => {
          record('project', 'open', await ours(mem, app, open, [zorv]));
          record('project', 'open (raw bytes)', await ours(mem, app, openRaw, [zorv]));
          const sp = await inPage(app.s, split, [i === 0]);
          if (sp.same === false) throw new Error('the opened document differs from the saved one');
          record('project', 'open split', sp);
        },
      );
      if (statSync(back).size !== docBytes) throw new Error('zstd -d gave back another size');
    }
    notes.push(
      `project: document ${(docBytes / MiB).toFixed(1)} MiB; ours ${(statSync(zorv).size / MiB).toFixed(1)} MiB, ` +
        `zstd ${(statSync(zst).size / MiB).toFixed(1)} MiB`,
    );
  } finally {
    await app.s.stop();
  }
}

// Waits in the page for the dialog to finish: `until` polls every few ms.
const dialogSteps = `
  const until = async (f, what) => {
    for (const end = now() + 240000; now() < end; await new Promise((ok) => setTimeout(ok, 2))) {
      const error = document.querySelector('[data-testid="project-error"]');
      if (error) throw new Error(what + ': ' + error.textContent);
      const v = f();
      if (v) return v;
    }
    throw new Error('timed out: ' + what);
  };
  const press = (id) => {
    const el = document.querySelector('[data-testid="' + id + '"]');
    if (!el) throw new Error('no ' + id + ' in the page');
    el.click();
  };
  const dialogGone = () => !document.querySelector('[data-testid="project-file-dialog"]');
  const painted = () => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));`;

// A project opened as a person does it: the toolbar's open button, the dialog's choose-file
// button and the scripted file panel, until the dialog has closed and the page is drawn.
const openThroughDialog = `${dialogSteps}
  const t0 = now();
  press('open-project');
  await until(() => document.querySelector('[data-testid="project-pick-file"]'), 'the open dialog');
  press('project-pick-file');
  await until(dialogGone, 'the open');
  await painted();
  return { ms: now() - t0, pages: document.querySelectorAll('[data-testid="page-chip"]').length };`;

// Saved likewise: the toolbar's project button, the dialog's save button and the file panel.
const saveThroughDialog = `${dialogSteps}
  const t0 = now();
  press('project-button');
  await until(() => document.querySelector('[data-testid="project-save"]'), 'the save dialog');
  press('project-save');
  await until(dialogGone, 'the save');
  return { ms: now() - t0 };`;

// A project of 200 pages with 500 pictures saved and reopened as a person does it: the
// toolbar, the project file dialog and the (scripted) file panel, until the dialog has
// closed and the page is drawn; beside the two native commands alone, given the same
// document (already bytes) from the page.
async function dialog(mem) {
  const source = join(data, 'project-200.json');
  const dir = fresh(join(out, 'dialog'));
  const seed = join(dir, 'seed.zorv');
  const saved = join(dir, 'saved.zorv');
  const direct = join(dir, 'direct.zorv');
  const docBytes = statSync(source).size;
  const app = await openApp();
  const [web] = findDescendants(app.pid, 'WebKitWebProces');
  if (!web) throw new Error('cannot find the web process under the app');
  const pageMem = await TreeMemory.start();
  try {
    await inPage(
      app.s,
      `pb.docBytes = await ipc.invoke('__test_file_bytes', { path: args[0] }, { bytes: true });
       const v = await ipc.invoke('save_zorv_file', { path: args[1], jsonPayload: pb.docBytes, securityLevel: 'l1',
                                                     isArchive: false, password: null, ownerKey: null });
       if (v !== null) throw new Error('the seed save answered ' + JSON.stringify(v));`,
      [source, seed],
    );
    const commands = `const t0 = now();
      const r = await ipc.invoke('load_zorv_file', { path: args[0], password: null, ownerKey: null });
      const t1 = now();
      const v = await ipc.invoke('save_zorv_file', { path: args[1], jsonPayload: pb.docBytes, securityLevel: 'l1',
                                                    isArchive: false, password: null, ownerKey: null });
      const t2 = now();
      if (v !== null || !r.jsonPayload) throw new Error('the commands answered ' + JSON.stringify(v));
      return { ms: t2 - t0, open: t1 - t0, save: t2 - t1 };`;
    // Both sides at once: the app's tree and the page's own process.
    const both = async (body, args) => {
      pageMem.watch(web);
      const pageBase = await pageMem.mark();
      const r = await ours(mem, app, body, args);
      const { peak: pagePeak } = await pageMem.read();
      return { ...r, pagePeak, pageBase };
    };
    for (let i = 0; i < runs; i++) {
      await interleaved(
        i,
        async () => record('dialog', 'commands alone', await both(commands, [seed, direct])),
        async () => {
          app.s.answerDialogs(seed);
          const o = await both(openThroughDialog, []);
          if (o.pages !== 200) throw new Error(`the opened project shows ${o.pages} pages`);
          record('dialog', 'open (dialog)', o);
          app.s.answerDialogs(saved);
          record('dialog', 'save (dialog)', await both(saveThroughDialog, []));
          if (!existsSync(saved)) throw new Error('the dialog wrote no file');
        },
      );
    }
    notes.push(
      `dialog: document ${(docBytes / MiB).toFixed(1)} MiB; the file ${(statSync(saved).size / MiB).toFixed(1)} MiB`,
    );
  } finally {
    await pageMem.stop();
    await app.s.stop();
  }
}

// The asset panel on the 10,000-picture corpus, as a person meets it: binding the folder
// through the panel's button and the (scripted) folder panel until the first thumbnail is
// drawn, typing a search, choosing filters, and a burst of 1,000 new files on disk reaching
// the list (how many times the panel's part of the page changed on the way).
async function assets(mem) {
  const root = join(data, 'assets', 'warm');
  const burst = join(root, 'burst');
  rmSync(burst, { recursive: true, force: true });
  const sample = readFileSync(join(root, 'folder_00', 'panel_00000.png'));
  const app = await openApp();
  const steps = `${dialogSteps}
    const count = (f) => Number(document.querySelector('[data-testid="asset-filter-' + f + '"] [data-testid="asset-filter-count"]')?.textContent);
    const tiles = () => document.querySelectorAll('[data-testid="asset-tile"]');
    const type = (text) => {
      const input = document.querySelector('[data-testid="asset-search"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };`;
  const bind = `${steps}
    if (document.querySelector('[data-testid="asset-unbind"]')) {
      press('asset-unbind');
      await until(() => tiles().length === 0, 'the unbind');
    }
    await until(() => document.querySelector('[data-testid="asset-bind"]')?.disabled === false, 'the bind button');
    const t0 = now();
    press('asset-bind');
    await until(() => [...document.querySelectorAll('[data-testid="asset-tile"] img')].some((i) => i.complete && i.naturalWidth > 0), 'the first thumbnail');
    const first = now() - t0;
    await until(() => count('all') === 10000, 'the whole list');
    return { ms: first, all: now() - t0, inPage: tiles().length };`;
  // One search or filter: from the input to the grid showing its answer, painted.
  const narrow = `${steps}
    const [kind, value, want] = args;
    const t0 = now();
    if (kind === 'search') type(value); else press('asset-filter-' + value);
    // want: 0, the empty note; a few, every tile a match; else the whole grid again.
    const shown = () => want === 0 ? !!document.querySelector('[data-testid="asset-empty"]')
      : want <= 10 ? tiles().length > 0 && [...tiles()].every((t) => t.dataset.relPath.includes(value))
      : tiles().length > 10;
    await until(shown, kind + ' ' + value);
    const answer = now() - t0;
    await painted();
    return { ms: now() - t0, answer, inPage: tiles().length };`;
  const watch = `pb.commits = 0;
    pb.observer = new MutationObserver(() => pb.commits++);
    pb.observer.observe(document.querySelector('[data-testid="asset-panel"]'), { subtree: true, childList: true, characterData: true, attributes: true });
    pb.t0 = performance.now();`;
  const arrived = `${steps}
    await until(() => count('all') === 11000, 'the burst');
    pb.observer.disconnect();
    return { ms: now() - pb.t0, commits: pb.commits };`;
  try {
    // The first bind makes the 10,000 thumbnails; waited for from here, a call at a time.
    app.s.answerDialogs(root);
    const t0 = performance.now();
    await inPage(app.s, `${steps} press('asset-bind');`);
    await app.s.waitFor(
      `return Number(document.querySelector('[data-testid="asset-filter-all"] [data-testid="asset-filter-count"]')?.textContent) === 10000`,
      { timeout: 3600000 },
    );
    notes.push(`assets: the first bind, which made the thumbnails, listed them all after ${sec(performance.now() - t0)} s`);
    for (let i = 0; i < runs; i++) {
      app.s.answerDialogs(root);
      record('assets', 'bind, first thumbnail (warm)', await ours(mem, app, bind));
      record('assets', 'search "panel_0012"', await ours(mem, app, narrow, ['search', 'panel_0012', 10]));
      record('assets', 'search cleared', await ours(mem, app, narrow, ['search', '', 10000]));
      record('assets', 'filter "used" (none)', await ours(mem, app, narrow, ['filter', 'used', 0]));
      record('assets', 'filter "all"', await ours(mem, app, narrow, ['filter', 'all', 10000]));
      await inPage(app.s, watch);
      mkdirSync(burst);
      for (let n = 0; n < 1000; n++) writeFileSync(join(burst, `new_${String(n).padStart(4, '0')}.png`), sample);
      record('assets', 'burst of 1,000 new files', await inPage(app.s, arrived));
      rmSync(burst, { recursive: true, force: true });
      await inPage(app.s, `${steps} await until(() => count('all') === 10000, 'the burst removed');`);
    }
  } finally {
    rmSync(burst, { recursive: true, force: true });
    await app.s.stop();
  }
}

async function pdf(mem) {
  const files = sorted(join(data, 'jpeg'), '.jpg');
  if (files.length !== 200) throw new Error(`expected 200 JPEG pages in ${data}/jpeg, found ${files.length}`);
  const bytes = files.reduce((n, f) => n + statSync(f).size, 0);
  const dir = fresh(join(out, 'pdf'));
  const img2pdf = have('img2pdf');
  if (!img2pdf) notes.push('pdf: img2pdf is not installed: no anchor (apt-get install img2pdf)');
  const app = await openApp();
  try {
    const held = await inPage(
      app.s,
      `pb.jpegs = [];
       for (const path of args[0]) pb.jpegs.push(await ipc.invoke('__test_file_bytes', { path }, { bytes: true }));
       return pb.jpegs.reduce((n, b) => n + b.length, 0);`,
      [files],
    );
    if (held !== bytes) throw new Error(`the page holds ${held} bytes of ${bytes}`);
    const body = `const t0 = now();
      const pages = pb.jpegs.map((jpgBase64) => ({ jpgBase64, widthPx: 2480, heightPx: 3508, widthMm: 182,
                                                  heightMm: 257, bleedMm: 3 }));
      const r = await ipc.invoke('export_pdf_from_images', { outputDir: args[0], filename: 'book.pdf', pages,
        mode: 'digital', readingDirection: 'rtl', spreadLayout: false, conflictStrategy: 'overwrite' });
      if (r.skipped) throw new Error('skipped');
      return { ms: now() - t0 };`;
    for (let i = 0; i < runs; i++)
      await interleaved(
        i,
        async () => {
          if (!img2pdf) return;
          const to = fresh(join(dir, 'img2pdf'));
          record('pdf', 'img2pdf', await anchor(mem, ['img2pdf', ...files, '-o', join(to, 'book.pdf')]));
        },
        async () => record('pdf', 'brindlex', await ours(mem, app, body, [fresh(join(dir, 'ours'))])),
      );
    const book = join(dir, 'ours', 'book.pdf');
    const size = statSync(book).size;
    if (size < bytes) throw new Error(`the PDF (${size} bytes) is smaller than its pages`);
    const check = have('qpdf') ? spawnSync('qpdf', ['--check', book], { encoding: 'utf8' }) : null;
    if (check && check.status !== 0) throw new Error(`qpdf --check: ${check.stdout}${check.stderr}`);
    notes.push(
      `pdf: JPEG pages ${(bytes / MiB).toFixed(1)} MiB, our PDF ${(size / MiB).toFixed(1)} MiB` +
        (check ? ', qpdf --check clean' : ''),
    );
    results.pdf.jpegBytes = bytes;
  } finally {
    await app.s.stop();
  }
}

async function webtoon(mem) {
  const inDir = join(data, 'png');
  const files = sorted(inDir, '.png');
  if (files.length !== 60) throw new Error(`expected 60 PNG pages in ${inDir}, found ${files.length}`);
  const dir = fresh(join(out, 'webtoon'));
  const script = anchors && join(anchors, 'webtoon-vips.sh');
  const vips = have('vips') && script && existsSync(script);
  if (!vips)
    notes.push(
      `webtoon: no anchor: ${!have('vips') ? 'vips is not installed (apt-get install libvips-tools)' : `no ${script}`}`,
    );
  const app = await openApp();
  try {
    await inPage(
      app.s,
      `pb.pngs = [];
       for (const path of args[0]) pb.pngs.push(await ipc.invoke('__test_file_bytes', { path }, { bytes: true }));`,
      [files],
    );
    const body = `const t0 = now();
      const r = await ipc.invoke('export_webtoon_slices', { dir: args[0], baseName: 'ch01', ext: 'jpg', jpgQuality: 90,
        sliceHeight: 1280, pageImagesBase64: pb.pngs, conflictStrategy: 'overwrite' });
      return { ms: now() - t0, slices: r.length };`;
    for (let i = 0; i < runs; i++)
      await interleaved(
        i,
        async () => {
          if (!vips) return;
          const to = fresh(join(dir, 'vips'));
          const r = await anchor(mem, ['bash', script, inDir, to, '1280']);
          record('webtoon', 'webtoon-vips.sh', { ...r, slices: count(to, /^slice_\d+\.jpg$/) });
        },
        async () => {
          const to = fresh(join(dir, 'ours'));
          const r = await ours(mem, app, body, [to]);
          record('webtoon', 'brindlex', { ...r, files: count(to, /^ch01_\d+\.jpg$/) });
        },
      );
    for (const r of results.webtoon.brindlex)
      if (r.slices !== 563 || r.files !== 563) throw new Error(`ours wrote ${r.files} slices, answered ${r.slices}`);
    for (const r of results.webtoon['webtoon-vips.sh'] ?? [])
      if (r.slices !== 563) throw new Error(`webtoon-vips.sh wrote ${r.slices} slices`);
    notes.push(`webtoon: 563 slices on each side${vips ? '' : ' (ours only)'}`);
  } finally {
    await app.s.stop();
  }
}

async function scan(mem) {
  const root = join(data, 'assets', 'warm');
  const app = await openApp();
  try {
    const body = `const t0 = now();
      const r = await ipc.invoke('scan_asset_folder', { rootDir: args[0] });
      return { ms: now() - t0, entries: r.length };`;
    // The first scan makes the thumbnails (into the app's own TMPDIR, on the same disk).
    const fill = await ours(mem, app, body, [root]);
    if (fill.entries !== 10000) throw new Error(`the scan found ${fill.entries} of 10,000 images`);
    notes.push(`scan: the first scan, which made the 10,000 thumbnails, took ${(fill.ms / 1000).toFixed(2)} s`);
    // Where the time goes: the answer's bytes alone, then their decoding and
    // parsing in the page, and the scan in a process of its own without the bridge.
    const raw = `const t0 = now();
      pb.raw = await ipc.invoke('scan_asset_folder', { rootDir: args[0] }, { bytes: true });
      return { ms: now() - t0, bytes: pb.raw.length };`;
    const split = `const t0 = now();
      const text = new TextDecoder().decode(pb.raw);
      const t1 = now();
      const v = JSON.parse(text);
      const t2 = now();
      pb.raw = null;
      return { decode: t1 - t0, parse: t2 - t1, entries: v.length };`;
    const alone = bin && join(bin, 'bench_assets');
    for (let i = 0; i < runs; i++) {
      const r = await ours(mem, app, body, [root]);
      if (r.entries !== 10000) throw new Error(`the scan found ${r.entries} of 10,000 images`);
      record('scan', 'brindlex', r);
      record('scan', 'answer as bytes', await ours(mem, app, raw, [root]));
      record('scan', 'split', await inPage(app.s, split));
      if (alone && existsSync(alone)) {
        const p = spawnSync(alone, ['scan', root], { encoding: 'utf8', env: { ...process.env, TMPDIR: appTmp } });
        const m = /seconds ([\d.]+) entries (\d+)/.exec(p.stdout);
        if (!m || Number(m[2]) !== 10000) throw new Error(`bench_assets scan: ${p.stdout}${p.stderr}`);
        record('scan', 'core alone', { ms: Number(m[1]) * 1000 });
      }
    }
  } finally {
    await app.s.stop();
  }
}

// The table: min / median / max of each figure.
const stats = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  return { min: v[0], median: v[v.length >> 1], max: v[v.length - 1] };
};
const three = (f, rs, pick) => {
  const s = stats(rs.map(pick));
  return `${f(s.min)} / ${f(s.median)} / ${f(s.max)}`;
};
const sec = (ms) => (ms / 1000).toFixed(2);
const mib = (b) => (b / MiB).toFixed(0);

function table() {
  const lines = [
    '| job | side | time s (min / median / max) | peak MiB, summed tree | increase over baseline MiB | runs |',
    '|---|---|---|---|---|---|',
  ];
  for (const [job, sides] of Object.entries(results))
    for (const [side, rs] of Object.entries(sides)) {
      if (!Array.isArray(rs) || rs[0].peak === undefined) continue;
      const cells = [
        three(sec, rs, (r) => r.ms),
        three(mib, rs, (r) => r.peak),
        three(mib, rs, (r) => r.peak - r.base),
      ];
      lines.push(`| ${job} | ${side} | ${cells.join(' | ')} | ${rs.length} |`);
    }
  return lines.join('\n');
}

const median = (rs, f = (r) => r.ms) => stats(rs.map(f)).median;
function goals() {
  const lines = [];
  const ratio = (job, a, b, goal, what = 'time') => {
    const A = results[job]?.[a],
      B = results[job]?.[b];
    if (!A) return;
    if (!B) return lines.push(`${job}: ${a} vs ${b}: no anchor figures (goal ${what} <= ${goal}x)`);
    const x = median(A) / median(B);
    lines.push(`${job}: ${a} / ${b} median time = ${x.toFixed(2)}x (goal <= ${goal}x) ${x <= goal ? 'met' : 'MISSED'}`);
  };
  ratio('project', 'save (string)', 'zstd -3', 2);
  ratio('project', 'save (bytes)', 'zstd -3', 2);
  ratio('project', 'open', 'zstd -d', 2);
  ratio('project', 'open (raw bytes)', 'zstd -d', 2);
  const sp = results.project?.['open split'];
  if (sp) {
    const f = (k) => sec(median(sp, (r) => r[k]));
    const save = results.project['save (bytes)'];
    lines.push(
      `project, in the page (medians): open: TextDecoder of the document ${f('decodeDocument')} s, ` +
        `JSON.parse of the document ${sec(median(results.project.open, (r) => r.parse))} s; ` +
        `the raw answer's TextDecoder ${f('decodeAnswer')} s and JSON.parse ${f('parseAnswer')} s; ` +
        `save as bytes: TextEncoder ${sec(median(save, (r) => r.encode))} s, the call ${sec(median(save, (r) => r.call))} s`,
    );
  }
  const d = results.dialog;
  if (d?.['commands alone'] && d['open (dialog)']) {
    const ui = median(d['open (dialog)']) + median(d['save (dialog)']);
    const x = ui / median(d['commands alone']);
    const pagePeak = Math.max(...[...d['open (dialog)'], ...d['save (dialog)']].map((r) => r.pagePeak));
    lines.push(
      `dialog: open + save through the dialog / the two commands alone, medians = ${x.toFixed(2)}x (goal <= 1.5x) ` +
        `${x <= 1.5 ? 'met' : 'MISSED'}; the page process's peak ${mib(pagePeak)} MiB`,
    );
  }
  const a = results.assets;
  if (a) {
    const bindMs = median(a['bind, first thumbnail (warm)']);
    const narrowKeys = ['search "panel_0012"', 'search cleared', 'filter "used" (none)', 'filter "all"'];
    const narrowMs = Math.max(...narrowKeys.map((k) => median(a[k], (r) => r.answer)));
    const paintedMs = Math.max(...narrowKeys.map((k) => median(a[k])));
    const b = a['burst of 1,000 new files'];
    lines.push(
      `assets: first thumbnail after a warm bind ${sec(bindMs)} s (goal < 1 s) ${bindMs < 1000 ? 'met' : 'MISSED'}; ` +
        `slowest search or filter, the grid showing its answer ${narrowMs.toFixed(0)} ms (goal < 50 ms) ` +
        `${narrowMs < 50 ? 'met' : 'MISSED'}, painted two frames later ${paintedMs.toFixed(0)} ms; ` +
        `tiles in the page ${a['filter "all"'][0].inPage} of 10,000; ` +
        `the burst of 1,000 new files reached the list in ${sec(median(b))} s with ${median(b, (r) => r.commits)} changes of the panel`,
    );
  }
  ratio('pdf', 'brindlex', 'img2pdf', 0.5);
  if (results.pdf?.brindlex) {
    const rs = results.pdf.brindlex,
      j = results.pdf.jpegBytes;
    const peak = median(rs, (r) => r.peak),
      inc = median(rs, (r) => r.peak - r.base);
    lines.push(
      `pdf: memory, median: increase ${(inc / j).toFixed(2)}x the JPEG bytes (goal <= 2x) ${inc <= 2 * j ? 'met' : 'MISSED'}; ` +
        `whole tree ${(peak / j).toFixed(2)}x (app, page and its JPEGs included)`,
    );
  }
  ratio('webtoon', 'brindlex', 'webtoon-vips.sh', 0.6);
  const w = results.webtoon;
  if (w?.brindlex && w['webtoon-vips.sh']) {
    const x = median(w.brindlex, (r) => r.peak - r.base) / median(w['webtoon-vips.sh'], (r) => r.peak);
    lines.push(
      `webtoon: memory of the command / vips' peak = ${x.toFixed(2)}x (goal <= 4x) ${x <= 4 ? 'met' : 'MISSED'}`,
    );
  }
  const sc = results.scan;
  if (sc?.brindlex) {
    const m = median(sc.brindlex) / 1000;
    lines.push(`scan: warm scan median ${m.toFixed(3)} s (goal < 0.3 s) ${m < 0.3 ? 'met' : 'MISSED'}`);
    const f = (k) => sec(median(sc.split, (r) => r[k]));
    lines.push(
      `scan, medians: the answer as bytes ${sec(median(sc['answer as bytes']))} s ` +
        `(${(sc['answer as bytes'][0].bytes / MiB).toFixed(1)} MiB), its TextDecoder ${f('decode')} s, ` +
        `JSON.parse ${f('parse')} s` +
        (sc['core alone']
          ? `; the scan and its JSON in a process of their own ${sec(median(sc['core alone']))} s`
          : ''),
    );
  }
  return lines.join('\n');
}

const mem = await TreeMemory.start();
try {
  // Jobs in modules of their own get the helpers here.
  const ctx = { mem, runs, data, out, record, notes, results, have, openApp, inPage, anchor, interleaved };
  Object.assign(ctx, { dialogSteps, openThroughDialog, saveThroughDialog, spawnSync });
  const all = { project, dialog, assets, pdf, webtoon, scan, export: () => exportJob(ctx), scale: () => scaleJob(ctx) };
  all.preview = (m) => preview(m, { openApp, inPage, record, notes, data, out });
  for (const job of jobs) {
    if (!all[job]) throw new Error(`unknown job ${job}; jobs: ${Object.keys(all).join(', ')}`);
    console.error(`== ${job}`);
    await all[job](mem);
  }
} finally {
  await mem.stop();
}
console.log(table());
console.log('');
console.log(goals());
console.log('');
for (const n of notes) console.log(n);
writeFileSync(join(out, 'results.json'), JSON.stringify({ runs, results, notes }, null, 1));
