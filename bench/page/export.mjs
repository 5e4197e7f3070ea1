// The export job: a 200-page A4 book whose panels frame 500 pictures of 2480 × 3508 px,
// exported to a print PDF through the export dialog as a person does it (Mod+E, print PDF,
// the scripted folder panel, the run button, until the dialog shows the count), beside the
// floor of JPEG-encoding the same rendered pages with cjpeg at the export's quality.
// The page's own phases are timed by hooks the bench installs in the page (no product code
// knows of them): the export canvas's context taken (a page's drawing starts), getImageData called and returned
// (its pixels read), the pixels copied into the buffer they are sent in. The pixels then go to
// the core, which encodes them while the page draws the next ones, so the encoding is not a
// phase of the page's timeline: it is timed on its own afterwards (the same pixels sent to
// encode_export_page one page at a time, from the page). The native side is seen from the
// disk: the PDF's birth time is when the core starts writing its temporary file, so the tail
// is from the last page's pixels copied to that moment (the last pages' encoding, the PDF
// command's arguments read, the PDF assembled) and the native write from it to the answer
// (write, fsync, rename).
import { existsSync, mkdirSync, readdirSync, renameSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';

const CONTROL = '\uE009';
export const PRINT_QUALITY = 92; // the dialog's default quality; print PDFs use at least 92
const MiB = 1 << 20;

const sorted = (dir, ext) =>
  existsSync(dir)
    ? readdirSync(dir)
        .filter((n) => n.endsWith(ext))
        .sort()
        .map((n) => join(dir, n))
    : [];
const fresh = (dir) => {
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  return dir;
};

// The book made by bench/page/run (make_pictures.py, then make_project.mjs ... a4).
export const bookPath = (data) => join(data, 'book-a4.json');

// The book as a project file, saved once by the command in an app of its own so that the
// apps measured hold only what opening it through the dialog puts there.
export async function bookSeed(ctx) {
  const source = bookPath(ctx.data);
  const seed = join(ctx.out, 'book', 'seed.zorv');
  if (existsSync(seed) && statSync(seed).mtimeMs > statSync(source).mtimeMs) return seed;
  mkdirSync(join(ctx.out, 'book'), { recursive: true });
  const app = await ctx.openApp();
  try {
    await ctx.inPage(
      app.s,
      `const bytes = await ipc.invoke('__test_file_bytes', { path: args[0] }, { bytes: true });
       const v = await ipc.invoke('save_zorv_file', { path: args[1], jsonPayload: bytes, securityLevel: 'l1',
                                                     isArchive: false, password: null, ownerKey: null });
       if (v !== null) throw new Error('the seed save answered ' + JSON.stringify(v));`,
      [source, seed],
    );
  } finally {
    await app.s.stop();
  }
  return seed;
}

// Memory of one action: the app's tree summed, and each process's own peak.
export const roles = {
  core: null,
  web: 'WebKitWebProces',
  network: 'WebKitNetworkPr',
};
export async function measured(ctx, app, body, args = []) {
  ctx.mem.watch(app.pid);
  const base = await ctx.mem.mark();
  const ownBase = byRole(app, (await ctx.mem.read()).procs);
  const r = await ctx.inPage(app.s, body, args);
  const { peak, procs } = await ctx.mem.read();
  return { ...r, peak, base, own: byRole(app, procs), ownBase };
}

// The highest peak of each role's processes.
export function byRole(app, procs) {
  const own = {};
  for (const [role, comm] of Object.entries(roles)) {
    const mine = procs.filter((p) => (comm ? p.comm === comm : p.pid === app.pid));
    own[role] = mine.length ? Math.max(...mine.map((p) => p.peak)) : 0;
  }
  return own;
}

// Hooks in the page: marks of each export phase while `pb.timing`, and with `pb.capture`
// each rendered page's pixels written as PPM (for cjpeg); the JPEG pages the export made are
// taken from its PDF afterwards.
const hooks = `
  if (pb.hooked) return;
  pb.hooked = true;
  pb.marks = [];
  pb.writes = [];
  const mark = (kind) => { if (pb.timing) pb.marks.push([kind, performance.now()]); };
  const write = (filename, bytes) => ipc.invoke('write_exported_image',
    { dir: pb.captureDir, filename, dataBase64: bytes, conflictStrategy: 'overwrite' });
  const name = (n, ext) => 'page' + String(n).padStart(3, '0') + ext;
  const capturePixels = (rgba, w, h) => {
    const head = new TextEncoder().encode('P6\\n' + w + ' ' + h + '\\n255\\n');
    const ppm = new Uint8Array(head.length + w * h * 3);
    ppm.set(head);
    for (let i = 0, o = head.length; i < rgba.length; i += 4) {
      ppm[o++] = rgba[i]; ppm[o++] = rgba[i + 1]; ppm[o++] = rgba[i + 2];
    }
    pb.writes.push(write(name(pb.captured++, '.ppm'), ppm).catch((e) => { pb.captureError = String(e); }));
  };
  // A page's drawing starts when the export's renderer takes its canvas's context (one
  // canvas takes every page, so its making marks only the first).
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, settings) {
    if (kind === '2d' && settings?.willReadFrequently) mark('canvas');
    return getContext.call(this, kind, settings);
  };
  const getImageData = CanvasRenderingContext2D.prototype.getImageData;
  CanvasRenderingContext2D.prototype.getImageData = function (x, y, w, h, settings) {
    mark('read');
    const data = getImageData.call(this, x, y, w, h, settings);
    mark('pixels');
    if (pb.capture) capturePixels(data.data, w, h);
    return data;
  };
  // The read pixels copied into the buffer they are sent in.
  const TypedArray = Object.getPrototypeOf(Uint8Array.prototype);
  const set = TypedArray.set;
  TypedArray.set = function (source, offset) {
    const r = set.call(this, source, offset);
    if (source instanceof Uint8ClampedArray && this.length > 1 << 20) mark('copied');
    return r;
  };`;
export const installHooks = (ctx, app) => ctx.inPage(app.s, hooks);

// Mod+E, then print PDF chosen in the dialog (untimed: the choice is not the job).
export async function exportDialogOpen(s) {
  const open = `return !!document.querySelector('[data-testid="export-dialog"]')`;
  if (!(await s.exec(open))) {
    await s.keys(CONTROL, 'e');
    await s.waitFor(open);
  }
  await s.click('[data-testid="export-format-pdf"]');
  await s.click('[data-testid="export-pdf-mode-print"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="export-crop-marks"]')`);
}

// The run button until the dialog shows its count (the PDF is synced by then).
export const runExport = (dialogSteps) => `${dialogSteps}
  const q = (id) => document.querySelector('[data-testid="' + id + '"]');
  pb.marks = [];
  pb.timing = true;
  const t0 = now();
  press('export-run');
  await until(() => q('export-run').disabled, 'the run starting');
  const shown = await until(() => !q('export-run').disabled && (q('export-success') || q('export-error')), 'the export');
  const t1 = now();
  pb.timing = false;
  if (shown.dataset.testid === 'export-error') throw new Error('the export failed: ' + shown.textContent);
  return { ms: t1 - t0, t0, t1, origin: performance.timeOrigin, marks: pb.marks, text: shown.textContent };`;

// One export through the dialog into a fresh folder; the phases worked out from the marks.
export async function exportOnce(ctx, app, folder) {
  fresh(folder);
  await exportDialogOpen(app.s);
  app.s.answerDialogs(folder);
  const r = await measured(ctx, app, runExport(ctx.dialogSteps));
  await ctx.inPage(app.s, `await Promise.all(pb.writes); pb.writes = [];`);
  const [pdf] = sorted(folder, '.pdf');
  if (!pdf) throw new Error(`the export wrote no PDF into ${folder}: ${r.text}`);
  if (!/\b1\b/.test(r.text)) throw new Error(`the dialog's count: ${r.text}`);
  const { marks, ...rest } = r;
  return {
    ...rest,
    ...phases(r, statSync(pdf).birthtimeMs),
    pdfBytes: statSync(pdf).size,
    pdf,
  };
}

// Each page, its marks matched by their order: its drawing begun (the canvas context taken) →
// getImageData called (drawing: the wait for its pictures, read and decoded while the page
// before was drawn, and the drawing), the call (pixels read), its return → the pixels copied
// (copy), the copy → the next page's drawing begun (waiting: the send, the pages in flight).
// Before the first page the folder panel and the checks.
export function phases(r, birthEpoch) {
  const at = { canvas: [], read: [], pixels: [], copied: [] };
  for (const [kind, t] of r.marks) at[kind]?.push(t);
  const pages = Math.min(at.canvas.length, at.read.length, at.pixels.length, at.copied.length);
  let render = 0,
    read = 0,
    copy = 0,
    wait = 0;
  for (let k = 0; k < pages; k++) {
    render += at.read[k] - at.canvas[k];
    read += at.pixels[k] - at.read[k];
    copy += at.copied[k] - at.pixels[k];
    if (k + 1 < pages) wait += at.canvas[k + 1] - at.copied[k];
  }
  const lastCopied = at.copied[pages - 1];
  const tail = r.origin + lastCopied < birthEpoch ? birthEpoch - (r.origin + lastCopied) : NaN;
  const write = r.origin + r.t1 - birthEpoch;
  const before = at.canvas[0] - r.t0;
  return {
    pages,
    before,
    render,
    read,
    copy,
    wait,
    tail,
    write,
    // The rest of the page's part of the run beside the drawing (the scale job adds the two).
    encode: r.ms - before - write - render,
  };
}

const sec = (ms) => (ms / 1000).toFixed(2);
const mib = (b) => (b / MiB).toFixed(0);
const statsOf = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  return { min: v[0], median: v[v.length >> 1], max: v[v.length - 1] };
};
export const three = (f, xs) => {
  const s = statsOf(xs);
  return `${f(s.min)} / ${f(s.median)} / ${f(s.max)}`;
};
export const median = (xs) => statsOf(xs).median;

// The split of a list of export runs, per page and whole, as table lines.
export function splitLines(rs) {
  const lines = [];
  const ms = (v) => v.toFixed(0);
  for (const [key, what] of [
    ['before', 'before the first page (folder panel, checks)'],
    ['render', 'drawing (the canvas context taken to its pixels asked for: the pictures decoded, then drawn)'],
    ['read', 'pixels read (getImageData)'],
    ['copy', 'pixels copied into the buffer sent'],
    ['wait', 'waiting (the send, pages in flight, the next drawing not done)'],
    ['tail', 'tail (last pixels copied to the PDF file begun: last encodes, PDF assembled)'],
    ['write', 'native write (file begun to the answer shown)'],
    ['ms', 'whole run'],
  ])
    lines.push(
      `| ${what} | ${three(
        sec,
        rs.map((r) => r[key]),
      )} | ${three(
        ms,
        rs.map((r) => r[key] / r.pages),
      )} |`,
    );
  return lines;
}

export const ownLine = (rs) =>
  Object.keys(roles)
    .map(
      (role) =>
        `${role} ${three(
          mib,
          rs.map((r) => r.own[role]),
        )}`,
    )
    .join('; ');

// The rendered pages, once: an export run with the capture hooks writes each page's pixels
// as PPM; the JPEG pages the export made are its PDF's images.
export async function renderedPages(ctx, app) {
  const dir = join(ctx.out, 'rendered');
  const ppms = sorted(dir, '.ppm'),
    jpgs = sorted(dir, '.jpg');
  if (ppms.length === 200 && jpgs.length === 200) return { ppms, jpgs };
  fresh(dir);
  await ctx.inPage(app.s, `pb.captureDir = args[0]; pb.captured = 0; pb.capture = true; pb.captureError = null;`, [
    dir,
  ]);
  let pdf;
  try {
    ({ pdf } = await exportOnce(ctx, app, join(ctx.out, 'export', 'capture')));
  } finally {
    const error = await ctx.inPage(app.s, `pb.capture = false; return pb.captureError;`);
    if (error) throw new Error(`capturing the rendered pages: ${error}`);
  }
  const x = ctx.spawnSync('pdfimages', ['-j', pdf, join(dir, 'img')], { encoding: 'utf8' });
  if (x.status !== 0) throw new Error(`pdfimages -j: ${x.stdout}${x.stderr}`);
  sorted(dir, '.jpg').forEach((f, i) => renameSync(f, join(dir, 'page' + String(i).padStart(3, '0') + '.jpg')));
  const got = { ppms: sorted(dir, '.ppm'), jpgs: sorted(dir, '.jpg') };
  if (got.ppms.length !== 200 || got.jpgs.length !== 200)
    throw new Error(`captured ${got.ppms.length} PPM and ${got.jpgs.length} JPEG pages, not 200`);
  return got;
}

// The core's encoding of a page as the page meets it: the pixels of `n` rendered pages (from
// their PPM, made RGBA untimed) sent to encode_export_page one at a time, each answered
// before the next is sent; the staged pages released after.
const encodeProbe = `
  const [paths, quality] = args;
  const ms = [];
  for (const path of paths) {
    const ppm = await ipc.invoke('__test_file_bytes', { path }, { bytes: true });
    let at = 0, fields = [];
    while (fields.length < 4) {
      let end = at;
      while (ppm[end] > 32) end++;
      if (end > at) fields.push(new TextDecoder().decode(ppm.subarray(at, end)));
      at = end + 1;
    }
    const [, w, h] = fields.map(Number);
    const rgba = new Uint8Array(w * h * 4);
    for (let i = 0, o = at; i < rgba.length; i += 4) {
      rgba[i] = ppm[o++]; rgba[i + 1] = ppm[o++]; rgba[i + 2] = ppm[o++]; rgba[i + 3] = 255;
    }
    const t0 = now();
    const a = await ipc.invoke('encode_export_page', { rgba, width: w, height: h, format: 'jpeg', quality });
    ms.push(now() - t0);
    await ipc.invoke('release_staged_bytes', { handles: [a.staged] });
  }
  return { ms };`;
export const coreEncodeMs = async (ctx, app, ppms, n = 20) =>
  (await ctx.inPage(app.s, encodeProbe, [ppms.slice(0, n), PRINT_QUALITY / 100])).ms;

// The floor: cjpeg over the 200 pages at the export's quality, one after another.
export const cjpegLoop = (outDir, quality, ppms) => [
  'bash',
  '-c',
  'out=$1 q=$2; shift 2; for f; do cjpeg -quality "$q" -outfile "$out/${f##*/}.jpg" "$f" || exit 1; done',
  'cjpeg-loop',
  outDir,
  String(quality),
  ...ppms,
];

export async function exportJob(ctx) {
  const { mem, runs, out, record, notes, have } = ctx;
  if (!have('cjpeg')) throw new Error('cjpeg is not installed (apt-get install libjpeg-turbo-progs)');
  const seed = await bookSeed(ctx);
  const app = await ctx.openApp();
  try {
    app.s.answerDialogs(seed);
    const opened = await ctx.inPage(app.s, ctx.openThroughDialog);
    if (opened.pages !== 200) throw new Error(`the opened book shows ${opened.pages} pages`);
    await installHooks(ctx, app);
    const t0 = performance.now();
    const { ppms, jpgs } = await renderedPages(ctx, app);
    notes.push(`export: the rendered pages captured as PPM and JPEG in ${sec(performance.now() - t0)} s (untimed)`);
    const floorDir = join(out, 'export', 'cjpeg');
    for (let i = 0; i < runs; i++)
      await ctx.interleaved(
        i,
        async () => {
          fresh(floorDir);
          record('export', 'cjpeg floor', await ctx.anchor(mem, cjpegLoop(floorDir, PRINT_QUALITY, ppms)));
        },
        async () => {
          const r = await exportOnce(ctx, app, join(out, 'export', 'ours'));
          if (r.pages !== 200) throw new Error(`the marks show ${r.pages} pages encoded, not 200`);
          record('export', 'print PDF (dialog)', r);
        },
      );
    const ours = ctx.results.export['print PDF (dialog)'],
      floor = ctx.results.export['cjpeg floor'];
    const x = median(ours.map((r) => r.ms)) / median(floor.map((r) => r.ms));
    const worst = Math.max(...ours.map((r) => Math.max(r.own.core, r.own.web, r.own.network)));
    const ppmBytes = ppms.reduce((n, f) => n + statSync(f).size, 0),
      jpgBytes = jpgs.reduce((n, f) => n + statSync(f).size, 0);
    const encodeMs = await coreEncodeMs(ctx, app, ppms);
    const check = have('qpdf')
      ? ctx.spawnSync('qpdf', ['--check', ours.at(-1).pdf], {
          encoding: 'utf8',
        })
      : null;
    if (check && check.status !== 0) throw new Error(`qpdf --check: ${check.stdout}${check.stderr}`);
    notes.push(
      `export: whole run / cjpeg floor, medians = ${x.toFixed(2)}x (goal <= 2x) ${x <= 2 ? 'met' : 'MISSED'}; ` +
        `the highest process peak ${mib(worst)} MiB (goal < 1.5 GB = 1431 MiB) ${worst < 1.5e9 ? 'met' : 'MISSED'}`,
      `export: per process peak MiB (min / median / max): ${ownLine(ours)}; ` +
        `just before the run: ${ownLine(ours.map((r) => ({ own: r.ownBase })))}`,
      `export: the book opened through the dialog in ${sec(opened.ms)} s; rendered pages ${(ppmBytes / MiB).toFixed(0)} MiB ` +
        `of PPM, ${(jpgBytes / MiB).toFixed(1)} MiB of JPEG; our PDF ${(ours.at(-1).pdfBytes / MiB).toFixed(1)} MiB` +
        (check ? ', qpdf --check clean' : ''),
      `export: the core's encoding of one page, sent from the page and answered (${encodeMs.length} pages one at a ` +
        `time), ms min / median / max: ${three((v) => v.toFixed(0), encodeMs)}`,
      '| phase | s, min / median / max | ms per page |',
      '|---|---|---|',
      ...splitLines(ours),
    );
  } finally {
    await app.s.stop();
  }
}
