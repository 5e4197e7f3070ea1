// The scale job: the whole book (200 A4 pages, 500 pictures of 2480 × 3508 px) through one
// journey from the page, in a fresh app each run: opened through the toolbar and the file
// dialog, a knife cut drawn with the pointer, saved through the project dialog, exported to
// a print PDF through the export dialog. Each step timed in the page with the peak of each
// process (core, web, network); beside the same steps' anchors on the same files: zstd -d
// and zstd -3 of the document (open and save), img2pdf of the pages the export renders.
import { existsSync, mkdirSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import {
  bookPath,
  bookSeed,
  byRole,
  exportOnce,
  installHooks,
  measured,
  median,
  ownLine,
  renderedPages,
  roles,
  splitLines,
  three,
} from './export.mjs';

const MiB = 1 << 20;
const GB3 = 3e9;
const sec = (ms) => (ms / 1000).toFixed(2);
const mib = (b) => (b / MiB).toFixed(0);
const panels = `return document.querySelectorAll('[data-testid="canvas-panels"] li').length`;

// A knife stroke down the middle of the page, across its three panels, with pointer actions;
// timed in the page from the button's release until the cut pieces are listed and painted.
async function knifeCut(ctx, app) {
  const s = app.s;
  await s.click('[data-testid="tool-knife"]');
  await s.waitFor(`return document.querySelector('[data-testid="canvas-stage"]').dataset.tool === 'knife'`);
  const rect = await s.exec(`
    const el = document.querySelector('[data-testid="canvas-stage"]');
    const r = el.getBoundingClientRect();
    const [x, y, w, h] = el.dataset.pageRect.split(',').map(Number);
    return { x: r.left + x, y: r.top + y, w, h };`);
  const at = (nx, ny) => ({
    x: Math.round(rect.x + nx * rect.w),
    y: Math.round(rect.y + ny * rect.h),
  });
  const from = at(0.5, 0.02),
    mid = at(0.5, 0.5),
    to = at(0.5, 0.98);
  ctx.mem.watch(app.pid);
  const base = await ctx.mem.mark();
  const before = await ctx.inPage(
    s,
    `pb.knifeUp = null;
     window.addEventListener('pointerup', () => { pb.knifeUp ??= performance.now(); }, { capture: true, once: true });
     ${panels};`,
  );
  await s.pointer([
    {
      type: 'pointerMove',
      origin: 'viewport',
      x: from.x,
      y: from.y,
      duration: 0,
    },
    { type: 'pointerDown', button: 0 },
    {
      type: 'pointerMove',
      origin: 'viewport',
      x: mid.x,
      y: mid.y,
      duration: 100,
    },
    {
      type: 'pointerMove',
      origin: 'viewport',
      x: to.x,
      y: to.y,
      duration: 100,
    },
    { type: 'pointerUp', button: 0 },
  ]);
  const r = await ctx.inPage(
    s,
    `${ctx.dialogSteps}
     const count = () => { ${panels}; };
     await until(() => pb.knifeUp !== null && count() > args[0], 'the cut');
     await painted();
     return { ms: now() - pb.knifeUp, panels: count() };`,
    [before],
  );
  const { peak, procs } = await ctx.mem.read();
  return { ...r, before, peak, base, own: byRole(app, procs) };
}

async function journey(ctx, seed, i) {
  const dir = join(ctx.out, 'scale');
  const saved = join(dir, `saved-${i}.zorv`);
  const app = await ctx.openApp();
  try {
    await installHooks(ctx, app);
    app.s.answerDialogs(seed);
    const open = await measured(ctx, app, ctx.openThroughDialog);
    if (open.pages !== 200) throw new Error(`the opened book shows ${open.pages} pages`);
    const knife = await knifeCut(ctx, app);
    app.s.answerDialogs(saved);
    const save = await measured(ctx, app, ctx.saveThroughDialog);
    if (!existsSync(saved)) throw new Error('the project dialog wrote no file');
    const exp = await exportOnce(ctx, app, join(dir, 'pdf'));
    if (exp.pages !== 200) throw new Error(`the marks show ${exp.pages} pages encoded, not 200`);
    const steps = { open, knife, save, export: exp };
    for (const [step, r] of Object.entries(steps)) ctx.record('scale', step, r);
    const own = {};
    for (const role of Object.keys(roles)) own[role] = Math.max(...Object.values(steps).map((r) => r.own[role]));
    const whole = open.ms + knife.ms + save.ms + exp.ms;
    ctx.record('scale', 'journey', {
      ms: whole,
      own,
      rendering: exp.render + exp.encode,
      savedBytes: statSync(saved).size,
    });
  } finally {
    await app.s.stop();
  }
}

export async function scaleJob(ctx) {
  const { mem, runs, out, record, notes, have, results } = ctx;
  for (const [tool, pkg] of [
    ['zstd', 'zstd'],
    ['img2pdf', 'img2pdf'],
  ])
    if (!have(tool)) throw new Error(`${tool} is not installed (apt-get install ${pkg})`);
  const doc = bookPath(ctx.data);
  const seed = await bookSeed(ctx);
  // The JPEG pages the export renders, for img2pdf (captured once, by the export job or here).
  const rendered = join(out, 'rendered');
  let jpgs = existsSync(rendered) ? readdirSync(rendered).filter((n) => n.endsWith('.jpg')) : [];
  if (jpgs.length !== 200) {
    const app = await ctx.openApp();
    try {
      app.s.answerDialogs(seed);
      await ctx.inPage(app.s, ctx.openThroughDialog);
      await installHooks(ctx, app);
      await renderedPages(ctx, app);
    } finally {
      await app.s.stop();
    }
    jpgs = readdirSync(rendered).filter((n) => n.endsWith('.jpg'));
  }
  jpgs = jpgs.sort().map((n) => join(rendered, n));
  const dir = join(out, 'scale');
  mkdirSync(dir, { recursive: true });
  const zst = join(dir, 'book.json.zst'),
    back = join(dir, 'book2.json'),
    img2pdfOut = join(dir, 'img2pdf.pdf');
  for (let i = 0; i < runs; i++)
    await ctx.interleaved(
      i,
      async () => {
        record('scale', 'zstd -3', await ctx.anchor(mem, ['zstd', '-3', '-f', doc, '-o', zst]));
        record('scale', 'zstd -d', await ctx.anchor(mem, ['zstd', '-d', '-f', zst, '-o', back]));
        record('scale', 'img2pdf', await ctx.anchor(mem, ['img2pdf', ...jpgs, '-o', img2pdfOut]));
      },
      () => journey(ctx, seed, i),
    );
  if (statSync(back).size !== statSync(doc).size) throw new Error('zstd -d gave back another size');
  const s = results.scale;
  const med = (side, f = (r) => r.ms) => median(s[side].map(f));
  const anchors = med('zstd -d') + med('zstd -3') + med('img2pdf') + med('journey', (r) => r.rendering);
  const x = med('journey') / anchors;
  const worst = Math.max(...s.journey.map((r) => Math.max(...Object.values(r.own))));
  // Stricter, when the export job ran in the same sitting: the encoding anchored by cjpeg too.
  const floor = results.export?.['cjpeg floor'];
  const strict = floor
    ? med('zstd -d') + med('zstd -3') + med('img2pdf') + med('export', (r) => r.render) + median(floor.map((r) => r.ms))
    : null;
  notes.push(
    `scale: the journey ${sec(med('journey'))} s / (zstd -d ${sec(med('zstd -d'))} + zstd -3 ${sec(med('zstd -3'))} + ` +
      `img2pdf ${sec(med('img2pdf'))} + the page's rendering ${sec(med('journey', (r) => r.rendering))} s), medians = ` +
      `${x.toFixed(2)}x (goal <= 2x) ${x <= 2 ? 'met' : 'MISSED'}; the highest process peak ${mib(worst)} MiB ` +
      `(goal <= 3 GB = 2861 MiB) ${worst <= GB3 ? 'met' : 'MISSED'}`,
    ...(strict
      ? [
          `scale: with the encoding anchored by the export job's cjpeg floor (${sec(median(floor.map((r) => r.ms)))} s) ` +
            `and only the drawing (${sec(med('export', (r) => r.render))} s) as the page's own: ` +
            `${(med('journey') / strict).toFixed(2)}x (goal <= 2x) ${med('journey') <= 2 * strict ? 'met' : 'MISSED'}`,
        ]
      : []),
    `scale: document ${(statSync(doc).size / MiB).toFixed(1)} MiB, zstd -3 ${(statSync(zst).size / MiB).toFixed(1)} MiB, ` +
      `saved project ${(s.journey.at(-1).savedBytes / MiB).toFixed(1)} MiB, img2pdf's PDF ${(statSync(img2pdfOut).size / MiB).toFixed(1)} MiB, ` +
      `ours ${(s.export.at(-1).pdfBytes / MiB).toFixed(1)} MiB; the knife made ${s.knife[0].before} panels ${s.knife[0].panels}`,
    '| step | time s, min / median / max | per process peak MiB, min / median / max |',
    '|---|---|---|',
    ...['open', 'knife', 'save', 'export', 'journey'].map(
      (step) =>
        `| ${step} | ${three(
          sec,
          s[step].map((r) => r.ms),
        )} | ${ownLine(s[step])} |`,
    ),
    ...['zstd -d', 'zstd -3', 'img2pdf'].map(
      (a) =>
        `| ${a} | ${three(
          sec,
          s[a].map((r) => r.ms),
        )} | ${three(
          mib,
          s[a].map((r) => r.peak),
        )} |`,
    ),
    'scale: the export inside the journey:',
    '| phase | s, min / median / max | ms per page |',
    '|---|---|---|',
    ...splitLines(s.export),
  );
}
