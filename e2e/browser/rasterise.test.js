// The export rasteriser in Chromium: what renderPageToCanvas draws, read back pixel by pixel,
// and the encoders. The page under test is a blank page holding only the export modules,
// bundled here from ui/src with the interface's own Vite, so the product carries no hook.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { rgbPng } from '../lib/png.js';
import { launchBrowser } from '../lib/browser.js';

const uiDir = resolve(fileURLToPath(new URL('.', import.meta.url)), '../../ui');

async function bundleExportModules() {
  const vite = await import(pathToFileURL(createRequire(resolve(uiDir, 'package.json')).resolve('vite')).href);
  const dir = await mkdtemp(join(tmpdir(), 'bx-rasterise-'));
  try {
    const entry = join(dir, 'entry.ts');
    const modules = ['export/rasterise.ts', 'export/encode.ts', 'export/letGo.ts', 'model/geometry/shapes.ts'];
    await writeFile(entry, modules.map((f) => `export * from ${JSON.stringify(resolve(uiDir, 'src', f))};\n`).join(''));
    const result = await vite.build({
      configFile: false,
      root: uiDir,
      logLevel: 'warn',
      publicDir: false,
      build: { write: false, minify: false, lib: { entry, formats: ['iife'], name: 'BxExport', fileName: 'bx' } },
    });
    return (Array.isArray(result) ? result[0] : result).output[0].code;
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

let code;
let browser;
before(async () => {
  browser = await launchBrowser();
  code = await bundleExportModules();
});
after(async () => {
  await browser?.close();
});

async function exportPage() {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.setContent('<!doctype html><html><body></body></html>');
  await page.addScriptTag({ content: code });
  return { page, errors };
}

// At 254 dpi a millimetre is 10 px, so page sizes read as pixels.
function pageRecord(widthPx, heightPx, bleedPx, panels = [], extra = {}) {
  return {
    id: 'page-x',
    name: 'X',
    preset: 'custom',
    unit: 'mm',
    widthMm: widthPx / 10,
    heightMm: heightPx / 10,
    bleedMm: bleedPx / 10,
    safeMarginMm: 0,
    dpi: 254,
    panels,
    bubbles: [],
    groups: [],
    ...extra,
  };
}

/** A panel from a polygon in pixels of a full page `fullW` × `fullH`. */
function panelPx(id, fullW, fullH, pointsPx, extra = {}) {
  return {
    id,
    type: 'panel',
    name: id,
    points: pointsPx.map((v, i) => v / (i % 2 === 0 ? fullW : fullH)),
    x: 0,
    y: 0,
    rotation: 0,
    strokeWidth: 0,
    strokeColor: '#000000',
    fillColor: '#dddddd',
    groupId: null,
    ...extra,
  };
}

const rectPx = (x, y, w, h) => [x, y, x + w, y, x + w, y + h, x, y + h];

const dataUrl = (png) => `data:image/png;base64,${png.toString('base64')}`;
const RED = [255, 0, 0];
const GREEN = [0, 255, 0];
const BLUE = [0, 0, 255];
const YELLOW = [255, 255, 0];
const MAGENTA = [255, 0, 255];
const WHITE = [255, 255, 255];
const FILL = [221, 221, 221];
const DARK = [51, 51, 51];
// 40 x 30, one colour per quarter: the picture's corners are told apart.
const QUARTERS = dataUrl(rgbPng(40, 30, (x, y) => (y < 15 ? (x < 20 ? RED : GREEN) : x < 20 ? BLUE : YELLOW)));
const SOLID_MAGENTA = dataUrl(rgbPng(40, 30, () => MAGENTA));

function picture(src, extra = {}) {
  return {
    src,
    name: 'pic.png',
    naturalWidth: 40,
    naturalHeight: 30,
    offsetX: 0,
    offsetY: 0,
    scale: 1,
    rotation: 0,
    flipX: false,
    flipY: false,
    ...extra,
  };
}

const OPTIONS = {
  scaleRatio: 1,
  includeBleed: false,
  includeHidden: false,
  transparentBackground: false,
  includeCropMarks: false,
  defaultBackground: { color: '#ffffff', image: null },
  stamp: null,
};

/** Renders and reads back the canvas size and the [r, g, b, a] of each pixel asked for. */
async function render(page, record, options, points = []) {
  return page.evaluate(
    async ([rec, opts, pts]) => {
      const canvas = await window.BxExport.renderPageToCanvas(rec, opts);
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const at = ([x, y]) => Array.from(data.slice((y * canvas.width + x) * 4, (y * canvas.width + x) * 4 + 4));
      let nonWhite = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] < 255 || data[i + 1] < 255 || data[i + 2] < 255) nonWhite++;
      return { width: canvas.width, height: canvas.height, pixels: pts.map(at), nonWhite };
    },
    [record, { ...OPTIONS, ...options }, points],
  );
}

const rgb = (px) => px.slice(0, 3);

function assertNear(actual, expected, eps, msg) {
  assert.ok(
    actual.length === expected.length && actual.every((v, i) => Math.abs(v - expected[i]) <= eps),
    `${msg}: expected ${JSON.stringify(expected)} ±${eps}, got ${JSON.stringify(actual)}`,
  );
}

test('canvas sizes with and without the bleed and at each scale; without it the trim corner is the origin', async () => {
  const { page, errors } = await exportPage();
  // 200 x 300 trimmed, 10 px bleed: 220 x 320 in full. One panel fills the top-left bleed
  // corner, another starts exactly at the trim corner.
  const rec = pageRecord(200, 300, 10, [
    panelPx('bleed-corner', 220, 320, rectPx(0, 0, 10, 10), { fillColor: '#ff0000' }),
    panelPx('trim-corner', 220, 320, rectPx(10, 10, 20, 20), { fillColor: '#00ff00' }),
  ]);
  const sizes = [];
  for (const [scaleRatio, includeBleed] of [
    [1, true],
    [1, false],
    [0.5, true],
    [0.5, false],
    [0, true],
    [2, false],
  ]) {
    const r = await render(page, rec, { scaleRatio, includeBleed });
    sizes.push([scaleRatio, includeBleed, r.width, r.height]);
  }
  assert.deepEqual(sizes, [
    [1, true, 220, 320],
    [1, false, 200, 300],
    [0.5, true, 110, 160],
    [0.5, false, 100, 150],
    [0, true, 2, 3],
    [2, false, 200, 300],
  ]);

  const full = await render(page, rec, { includeBleed: true }, [
    [5, 5],
    [15, 15],
    [100, 200],
  ]);
  assert.deepEqual(full.pixels.map(rgb), [RED, GREEN, WHITE]);
  const trimmed = await render(page, rec, { includeBleed: false }, [
    [0, 0],
    [19, 19],
    [20, 20],
  ]);
  assert.deepEqual(trimmed.pixels.map(rgb), [GREEN, GREEN, WHITE]);
  const half = await render(page, rec, { includeBleed: false, scaleRatio: 0.5 }, [
    [0, 0],
    [9, 9],
    [10, 10],
  ]);
  assert.deepEqual(half.pixels.map(rgb), [GREEN, GREEN, WHITE]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('panels of every shape fill their polygon; turned and moved panels land where they are placed', async () => {
  const { page, errors } = await exportPage();
  const shapes = ['rect', 'triangle', 'parallelogram', 'trapezoid', 'hexagon', 'circle'];
  // A 600 x 400 page, no bleed; each shape in its own 100 x 100 box.
  const panels = await page.evaluate(
    (list) =>
      list.map((shape, i) => {
        const x = 0.05 + (i % 3) * 0.3;
        const y = 0.1 + Math.floor(i / 3) * 0.45;
        return { shape, points: window.BxExport.buildShapePolygon(shape, x, y, x + 1 / 6, y + 1 / 4) };
      }),
    shapes,
  );
  const rec = pageRecord(
    600,
    400,
    0,
    panels.map(({ shape, points }, i) => ({
      ...panelPx(shape, 600, 400, []),
      points,
      fillColor: ['#ff0000', '#00ff00', '#0000ff', '#ffff00', '#ff00ff', '#333333'][i],
    })),
  );
  const boxes = shapes.map((_, i) => [30 + (i % 3) * 180, 40 + Math.floor(i / 3) * 180]);
  const probes = boxes.flatMap(([x, y]) => [
    [x + 50, y + 50], // the centre
    [x + 3, y + 3], // the box's top-left corner
  ]);
  const r = await render(page, rec, {}, probes);
  const colours = [RED, GREEN, BLUE, YELLOW, MAGENTA, DARK];
  shapes.forEach((shape, i) => {
    assert.deepEqual(rgb(r.pixels[2 * i]), colours[i], `${shape} centre`);
    // Only the rectangle reaches the corner of its box.
    assert.deepEqual(rgb(r.pixels[2 * i + 1]), shape === 'rect' ? colours[i] : WHITE, `${shape} box corner`);
  });

  // A 100 x 20 bar turned by 90 degrees about its centre (100, 100) stands upright; a moved
  // copy shifts by its translation.
  const bar = pageRecord(200, 200, 0, [
    panelPx('turned', 200, 200, rectPx(50, 90, 100, 20), { rotation: 90, fillColor: '#ff0000' }),
    panelPx('moved', 200, 200, rectPx(0, 0, 20, 20), { x: 0.5, y: 0.75, fillColor: '#0000ff' }),
  ]);
  const t = await render(page, bar, {}, [
    [100, 60],
    [100, 140],
    [60, 100],
    [140, 100],
    [110, 160],
    [10, 10],
  ]);
  assert.deepEqual(t.pixels.map(rgb), [RED, RED, WHITE, WHITE, BLUE, WHITE]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('outlines are strokeWidth pixels on a 540 px wide page: 4 px at 1080, 2 px at 540', async () => {
  const { page, errors } = await exportPage();
  // 1000 x 500 trimmed with 40 px bleed: 1080 x 580 in full. The top edge lies at y = 100.
  const rec = pageRecord(1000, 500, 40, [
    panelPx('framed', 1080, 580, rectPx(100, 100, 400, 200), { strokeWidth: 2, strokeColor: '#000000' }),
  ]);
  const column = (y0, y1, x) => Array.from({ length: y1 - y0 + 1 }, (_, i) => [x, y0 + i]);
  const dark = (px) => px[0] < 128;
  const full = await render(page, rec, { includeBleed: true }, column(95, 105, 300));
  assert.deepEqual(
    full.pixels.map(dark),
    [false, false, false, true, true, true, true, false, false, false, false],
    'rows 98 to 101',
  );
  const half = await render(page, rec, { includeBleed: true, scaleRatio: 0.5 }, column(46, 53, 150));
  assert.deepEqual(half.pixels.map(dark), [false, false, false, true, true, false, false, false], 'rows 49 and 50');
  assert.deepEqual(errors, []);
  await page.close();
});

test("a framed picture: its corners in the panel's corners, flipped, turned, moved, clipped", async () => {
  const { page, errors } = await exportPage();
  // A 4:3 panel of 80 x 60 px at (20, 20) on a 200 x 300 page: a 40 x 30 picture at scale 1
  // covers it exactly.
  const corners = [
    [22, 22],
    [97, 22],
    [22, 77],
    [97, 77],
  ];
  const outside = [
    [10, 50],
    [110, 50],
  ];
  const framed = (extra, panelExtra = {}) =>
    pageRecord(200, 300, 0, [
      panelPx('p', 200, 300, rectPx(20, 20, 80, 60), { image: picture(QUARTERS, extra), ...panelExtra }),
    ]);
  const cases = [
    ['as placed', {}, {}, [RED, GREEN, BLUE, YELLOW]],
    ['flipX', { flipX: true }, {}, [GREEN, RED, YELLOW, BLUE]],
    ['flipY', { flipY: true }, {}, [BLUE, YELLOW, RED, GREEN]],
    ['turned 180', { rotation: 180 }, {}, [YELLOW, BLUE, GREEN, RED]],
    // Scaled up about its centre the corners keep their quarters, and the picture stays in the panel.
    ['scale 2', { scale: 2 }, {}, [RED, GREEN, BLUE, YELLOW]],
    // Moved right by half the box: its left quarter starts at x = 60, the panel's fill shows left of it.
    ['offsetX 0.5', { offsetX: 0.5 }, {}, [FILL, RED, FILL, BLUE]],
  ];
  for (const [name, extra, panelExtra, want] of cases) {
    const r = await render(page, framed(extra, panelExtra), {}, [...corners, ...outside]);
    assert.deepEqual(r.pixels.slice(0, 4).map(rgb), want, name);
    assert.deepEqual(r.pixels.slice(4).map(rgb), [WHITE, WHITE], `${name}: nothing outside the panel`);
  }

  // The panel turned by 90 degrees clockwise takes its picture along: the picture's top-left
  // quarter is now top right. The turned panel spans (30, 10) to (90, 90).
  const turned = await render(page, framed({}, { rotation: 90 }), {}, [
    [87, 13],
    [87, 87],
    [33, 87],
    [33, 13],
  ]);
  assert.deepEqual(turned.pixels.map(rgb), [RED, GREEN, YELLOW, BLUE], 'turned with its panel');

  // A source that does not decode is left out; the panel's fill stays.
  const broken = await render(page, framed({ src: 'data:image/png;base64,AAAA' }), {}, corners);
  assert.deepEqual(broken.pixels.map(rgb), [FILL, FILL, FILL, FILL]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('pages drawn one after another into one canvas, their pictures read ahead: each as if drawn alone', async () => {
  const { page, errors } = await exportPage();
  const framed = pageRecord(200, 300, 0, [
    panelPx('p', 200, 300, rectPx(20, 20, 80, 60), {
      image: picture(QUARTERS),
      fillColor: '#ff0000',
    }),
  ]);
  const smaller = pageRecord(100, 150, 0, [panelPx('q', 100, 150, rectPx(50, 50, 20, 20), { fillColor: '#0000ff' })]);
  const spots = [
    [22, 22],
    [97, 77],
    [55, 55],
    [5, 5],
  ];
  const r = await page.evaluate(
    async ([first, second, opts, pts]) => {
      const { renderPageToCanvas, loadPagePictures } = window.BxExport;
      const read = (c) => {
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        return {
          size: [c.width, c.height],
          pixels: pts.map(([x, y]) =>
            x < c.width && y < c.height
              ? Array.from(data.slice((y * c.width + x) * 4, (y * c.width + x) * 4 + 4))
              : null,
          ),
        };
      };
      const ahead = loadPagePictures(first, opts);
      const canvas = await renderPageToCanvas(first, opts, { pictures: ahead });
      const one = read(canvas);
      // The next page transparent, smaller, into the same canvas: nothing of the first may show.
      const again = await renderPageToCanvas(second, { ...opts, transparentBackground: true }, { canvas });
      const two = read(again);
      return { same: again === canvas, one, two };
    },
    [framed, smaller, OPTIONS, spots],
  );
  assert.equal(r.same, true);
  assert.deepEqual(r.one.size, [200, 300]);
  assert.deepEqual(
    r.one.pixels.map((px) => px && rgb(px)),
    [RED, YELLOW, BLUE, WHITE],
  );
  assert.deepEqual(r.two.size, [100, 150]);
  assert.deepEqual(r.two.pixels, [
    [0, 0, 0, 0],
    [0, 0, 0, 0],
    [0, 0, 255, 255],
    [0, 0, 0, 0],
  ]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the pop-out layer: brushed pop-outs and enabled cut-outs above every panel, disabled ones clipped', async () => {
  const { page, errors } = await exportPage();
  const W = 200;
  const H = 300;
  const record = ({ brushEnabled, overlayEnabled }) =>
    pageRecord(W, H, 0, [
      // Panel A at (20, 20) frames its picture at scale 2 (160 x 120 about (60, 50)) and brushes
      // a circle of 8 px around (120, 30), outside A and over panel B, which comes later.
      panelPx('a', W, H, rectPx(20, 20, 80, 60), {
        image: picture(QUARTERS, { scale: 2 }),
        popoutBrushStrokes: [{ id: 'stroke-1', points: [120 / W, 30 / H], radiusNorm: 8 / W }],
        ...(brushEnabled === undefined ? {} : { popoutBrushEnabled: brushEnabled }),
      }),
      panelPx('b', W, H, rectPx(105, 20, 45, 25), { fillColor: '#333333' }),
      // Panel C carries a cut-out at scale 2 (160 x 120 about (60, 180)); panel D comes later.
      panelPx('c', W, H, rectPx(20, 150, 80, 60), {
        popoutOverlay: { ...picture(SOLID_MAGENTA, { scale: 2 }), enabled: overlayEnabled },
      }),
      panelPx('d', W, H, rectPx(110, 150, 40, 60), { fillColor: '#333333' }),
    ]);
  const probes = [
    [120, 30], // inside the brushed circle, over B
    [140, 40], // in B, outside the circle
    [22, 22], // A's own picture
    [120, 180], // in D, under C's cut-out
    [10, 180], // on the page, under C's cut-out
    [60, 180], // in C
  ];
  const on = await render(page, record({ brushEnabled: undefined, overlayEnabled: true }), {}, probes);
  assert.deepEqual(on.pixels.map(rgb), [GREEN, DARK, RED, MAGENTA, MAGENTA, MAGENTA]);
  const off = await render(page, record({ brushEnabled: false, overlayEnabled: false }), {}, probes);
  assert.deepEqual(off.pixels.map(rgb), [DARK, DARK, RED, DARK, WHITE, MAGENTA]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('crop marks: 3 px outside each trim corner, only with the bleed and a bleed of at least 6 px', async () => {
  const { page, errors } = await exportPage();
  const dark = (px) => px[0] < 200;
  // 10 px bleed: marks 8 px long, 1 px wide, centred on the trim lines x, y = 10 and 210 / 310.
  const rec = pageRecord(200, 300, 10);
  const probes = [
    [3, 9], // top-left, horizontal mark: the line at y = 10 covers rows 9 and 10
    [3, 10],
    [9, 3], // top-left, vertical mark
    [10, 3],
    [7, 10], // the 3 px gap at the corner, across and down
    [10, 7],
    [10, 10], // the trim corner itself
    [3, 12], // beside the mark
    [216, 310], // bottom-right, horizontal
    [210, 316], // bottom-right, vertical
    [216, 9], // top-right, horizontal
    [9, 316], // bottom-left, vertical
  ];
  const marked = await render(page, rec, { includeBleed: true, includeCropMarks: true }, probes);
  assert.deepEqual(marked.pixels.map(dark), [
    true,
    true,
    true,
    true,
    false,
    false,
    false,
    false,
    true,
    true,
    true,
    true,
  ]);
  assert.ok(marked.nonWhite > 0);

  // 6 px of bleed is the least that holds marks (4.8 px long, from x = 3 out to x = -1.8).
  const six = await render(page, pageRecord(200, 300, 6), { includeBleed: true, includeCropMarks: true }, [
    [1, 5],
    [1, 6],
    [4, 6],
  ]);
  assert.deepEqual(six.pixels.map(dark), [true, true, false]);
  for (const [name, rec2, options] of [
    ['5 px of bleed', pageRecord(200, 300, 10), { includeBleed: true, includeCropMarks: true, scaleRatio: 0.5 }],
    ['without the bleed', rec, { includeBleed: false, includeCropMarks: true }],
    ['not asked for', rec, { includeBleed: true, includeCropMarks: false }],
  ]) {
    assert.equal((await render(page, rec2, options)).nonWhite, 0, name);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('backgrounds: colour, the project default, transparency, a picture that covers, contains or tiles', async () => {
  const { page, errors } = await exportPage();
  const withBg = (background, panels = []) => pageRecord(200, 300, 10, panels, { background });
  const plain = await render(page, withBg({ color: '#0000ff', image: null }), { includeBleed: true }, [[1, 1]]);
  assert.deepEqual(plain.pixels.map(rgb), [BLUE]);
  const fallback = await render(
    page,
    pageRecord(200, 300, 10),
    { defaultBackground: { color: '#00ff00', image: null } },
    [[1, 1]],
  );
  assert.deepEqual(fallback.pixels.map(rgb), [GREEN]);
  const empty = await render(page, withBg({ color: '', image: null }), {}, [[1, 1]]);
  assert.deepEqual(empty.pixels.map(rgb), [WHITE]);

  const panel = panelPx('p', 220, 320, rectPx(50, 50, 40, 40), { fillColor: '#ff0000' });
  const clear = await render(
    page,
    withBg({ color: '#0000ff', image: null }, [panel]),
    { transparentBackground: true },
    [
      [1, 1],
      [50, 50],
    ],
  );
  assert.deepEqual(clear.pixels, [
    [0, 0, 0, 0],
    [255, 0, 0, 255],
  ]);

  // Left half red, right half blue, 100 x 100.
  const halves = dataUrl(rgbPng(100, 100, (x) => (x < 50 ? RED : BLUE)));
  const image = (fit, extra = {}) => ({
    src: halves,
    name: 'bg.png',
    naturalWidth: 100,
    naturalHeight: 100,
    fit,
    opacity: 1,
    ...extra,
  });
  // Full page 220 x 320: cover makes it 320 x 320 from x = -50, contain 220 x 220 from y = 50.
  const cover = await render(page, withBg({ color: '#00ff00', image: image('cover') }), { includeBleed: true }, [
    [10, 160],
    [210, 160],
    [150, 2],
  ]);
  assert.deepEqual(cover.pixels.map(rgb), [RED, BLUE, BLUE]);
  const contain = await render(page, withBg({ color: '#00ff00', image: image('contain') }), { includeBleed: true }, [
    [10, 160],
    [210, 160],
    [110, 20],
  ]);
  assert.deepEqual(contain.pixels.map(rgb), [RED, BLUE, GREEN]);
  const faint = await render(
    page,
    withBg({ color: '#ffffff', image: image('cover', { opacity: 0.5 }) }),
    { includeBleed: true },
    [[10, 160]],
  );
  assertNear(rgb(faint.pixels[0]), [255, 128, 128], 2, 'half opacity over white');

  // A 10 x 10 tile, red in its top-left 5 x 5: the pattern keeps 10 px at every scale and starts at the
  // full page's corner, so on the trimmed canvas it begins 10 px (scale 1) or 5 px (scale 0.5) in.
  const tile = dataUrl(rgbPng(10, 10, (x, y) => (x < 5 && y < 5 ? RED : WHITE)));
  const tiled = withBg({
    color: '#ffffff',
    image: { src: tile, name: 't.png', naturalWidth: 10, naturalHeight: 10, fit: 'tile', opacity: 1 },
  });
  const probes = [
    [2, 2],
    [7, 7],
    [12, 2],
    [22, 22],
  ];
  const t1 = await render(page, tiled, { scaleRatio: 1 }, probes);
  assert.deepEqual(t1.pixels.map(rgb), [RED, WHITE, RED, RED]);
  const t2 = await render(page, tiled, { scaleRatio: 0.5 }, probes);
  assert.deepEqual(t2.pixels.map(rgb), [WHITE, RED, WHITE, WHITE]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('hidden panels and groups are left out unless includeHidden', async () => {
  const { page, errors } = await exportPage();
  const red = { fillColor: '#ff0000' };
  const rec = pageRecord(200, 300, 0, [
    panelPx('own', 200, 300, rectPx(0, 0, 20, 20), { ...red, visible: false }),
    panelPx('grouped', 200, 300, rectPx(40, 0, 20, 20), { ...red, groupId: 'inner' }),
    panelPx('shown', 200, 300, rectPx(80, 0, 20, 20), red),
  ]);
  rec.groups = [
    { id: 'outer', name: 'outer', childIds: ['inner'], parentGroupId: null, visible: false },
    { id: 'inner', name: 'inner', childIds: ['grouped'], parentGroupId: 'outer' },
  ];
  const probes = [
    [10, 10],
    [50, 10],
    [90, 10],
  ];
  const hidden = await render(page, rec, {}, probes);
  assert.deepEqual(hidden.pixels.map(rgb), [WHITE, WHITE, RED]);
  const all = await render(page, rec, { includeHidden: true }, probes);
  assert.deepEqual(all.pixels.map(rgb), [RED, RED, RED]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the stamp goes over everything at its rectangle, never fully transparent', async () => {
  const { page, errors } = await exportPage();
  const stampSrc = dataUrl(rgbPng(20, 10, () => BLUE));
  const stamp = (extra) => ({
    name: 'mark',
    src: stampSrc,
    naturalWidth: 20,
    naturalHeight: 10,
    position: 'bottom-right',
    marginPct: 5,
    scalePct: 20,
    opacity: 1,
    ...extra,
  });
  // On the 200 x 300 trimmed canvas: 40 x 20 at (150, 265), over a panel that covers the corner.
  const rec = pageRecord(200, 300, 10, [panelPx('p', 220, 320, rectPx(100, 200, 120, 120), { fillColor: '#ff0000' })]);
  const probes = [
    [150, 265],
    [189, 284],
    [149, 265],
    [150, 264],
    [190, 285],
  ];
  const r = await render(page, rec, { stamp: stamp() }, probes);
  assert.deepEqual(r.pixels.map(rgb), [BLUE, BLUE, RED, RED, RED]);
  const faint = await render(page, rec, { stamp: stamp({ opacity: 0 }) }, [[160, 270]]);
  assertNear(rgb(faint.pixels[0]), [242, 0, 13], 2, 'opacity 0 draws at 0.05');
  // Placed on the canvas as exported: with the bleed, 44 x 22 at (165, 282) of 220 x 320.
  const bleed = await render(page, rec, { stamp: stamp(), includeBleed: true }, [
    [165, 282],
    [164, 282],
  ]);
  assert.deepEqual(bleed.pixels.map(rgb), [BLUE, RED]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('encoding: PNG and JPEG as Base64 and as bytes; an encoder that yields nothing is an error', async () => {
  const { page, errors } = await exportPage();
  const rec = pageRecord(200, 300, 10, [panelPx('p', 220, 320, rectPx(20, 20, 80, 60), { fillColor: '#ff0000' })]);
  const out = await page.evaluate(async (r) => {
    const { renderPageToCanvas, canvasToBase64, canvasToBytes } = window.BxExport;
    const canvas = await renderPageToCanvas(r, {
      scaleRatio: 1,
      includeBleed: true,
      includeHidden: false,
      transparentBackground: false,
      includeCropMarks: false,
      defaultBackground: { color: '#ffffff', image: null },
      stamp: null,
    });
    const head = (bytes) => Array.from(bytes.slice(0, 24));
    const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const png64 = canvasToBase64(canvas, 'image/png');
    const jpg64 = canvasToBase64(canvas, 'image/jpeg', 0.9);
    const pngBytes = await canvasToBytes(canvas, 'image/png');
    const jpgBytes = await canvasToBytes(canvas, 'image/jpeg', 0.9);
    const empty = document.createElement('canvas');
    empty.width = 0;
    const failures = [];
    try {
      canvasToBase64(empty, 'image/png');
    } catch (e) {
      failures.push(String(e));
    }
    await canvasToBytes(empty, 'image/jpeg').catch((e) => failures.push(String(e)));
    return {
      png64: head(fromBase64(png64)),
      jpg64: head(fromBase64(jpg64)),
      png: head(pngBytes),
      jpg: head(jpgBytes),
      pngSame: png64 === btoa(String.fromCharCode(...pngBytes)),
      isBytes: pngBytes instanceof Uint8Array,
      failures,
    };
  }, rec);
  const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
  for (const bytes of [out.png64, out.png]) {
    assert.deepEqual(bytes.slice(0, 8), PNG_SIGNATURE);
    // IHDR width and height: the full page.
    assert.deepEqual(bytes.slice(16, 24), [0, 0, 0, 220, 0, 0, 1, 64]);
  }
  for (const bytes of [out.jpg64, out.jpg]) assert.deepEqual(bytes.slice(0, 3), [0xff, 0xd8, 0xff]);
  assert.equal(out.pngSame, true, 'both forms carry the same PNG');
  assert.equal(out.isBytes, true);
  assert.deepEqual(out.failures, [
    'Error: Encoding the page as image/png produced no data (canvas 0 × 150 px); try a smaller output scale',
    'Error: Encoding the page as image/jpeg produced no data (canvas 0 × 150 px); try a smaller output scale',
  ]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a canvas without a 2D context rejects the render with its own text', async () => {
  const { page } = await exportPage();
  const message = await page.evaluate(async () => {
    HTMLCanvasElement.prototype.getContext = () => null;
    return window.BxExport.renderPageToCanvas(
      {
        id: 'p',
        name: 'p',
        preset: 'custom',
        unit: 'mm',
        widthMm: 10,
        heightMm: 10,
        bleedMm: 0,
        safeMarginMm: 0,
        dpi: 254,
        panels: [],
        bubbles: [],
        groups: [],
      },
      {
        scaleRatio: 1,
        includeBleed: false,
        includeHidden: false,
        transparentBackground: false,
        includeCropMarks: false,
        defaultBackground: { color: '#fff', image: null },
        stamp: null,
      },
    ).then(
      () => 'resolved',
      (e) => e.message,
    );
  });
  assert.equal(message, '2D canvas context unavailable');
  await page.close();
});

test("a page's read pixels are freed at once; a buffer that cannot be detached is left as it is", async () => {
  const { page, errors } = await exportPage();
  const r = await page.evaluate(() => {
    const ctx = Object.assign(document.createElement('canvas'), { width: 64, height: 32 }).getContext('2d');
    const pixels = ctx.getImageData(0, 0, 64, 32).data;
    const before = pixels.byteLength;
    BxExport.letGoOf(pixels.buffer);
    const memory = new WebAssembly.Memory({ initial: 1 });
    let threw = false;
    try {
      BxExport.letGoOf(memory.buffer);
    } catch {
      threw = true;
    }
    return { before, after: pixels.byteLength, wasm: memory.buffer.byteLength, threw };
  });
  assert.deepEqual(r, { before: 64 * 32 * 4, after: 0, wasm: 65536, threw: false });
  assert.deepEqual(errors, []);
  await page.close();
});
