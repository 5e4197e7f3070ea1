// Steps of a person's journey through the real application, for the native tests: every step
// acts only through the window (pointer and keyboard on its controls and canvas, the fields and
// buttons of its dialogs, the scripted system file panels, the window's close request) and
// reads back what the window shows.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { Session } from './webdriver.js';

export const KEY = { SHIFT: '\uE008', CONTROL: '\uE009', ESCAPE: '\uE00C', ENTER: '\uE007' };

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

const q = (testId) => `[data-testid="${testId}"]`;

/**
 * A script that only reads the page. Under heavy load the driver has once answered a read with
 * "Could not parse script result"; a read changes nothing, so it is asked again, once.
 */
export async function read(s, script, args = []) {
  try {
    return await s.exec(script, args);
  } catch (e) {
    if (!/Could not parse script result/.test(e.message)) throw e;
    await sleep(100);
    return s.exec(script, args);
  }
}

/** Starts the app with the given data folder (local storage and the preferences live there). */
export async function startApp(dataHome) {
  const s = await Session.start({ env: { XDG_DATA_HOME: dataHome } });
  await s.ready();
  await s.waitFor(`return !!document.querySelector('[data-testid="canvas-stage"] canvas')`);
  return s;
}

/** Pictures of one colour each, written by Debian's python3-pil in one run: [{path, rgb}]. */
export function writePictures(files, size = [120, 90]) {
  for (const f of files) mkdirSync(dirname(f.path), { recursive: true });
  const script = [
    'import json, sys',
    'from PIL import Image',
    'for f in json.loads(sys.stdin.read()):',
    '    Image.new("RGB", (int(sys.argv[1]), int(sys.argv[2])), tuple(f["rgb"])).save(f["path"])',
  ].join('\n');
  execFileSync('/usr/bin/python3', ['-c', script, String(size[0]), String(size[1])], {
    input: JSON.stringify(files),
  });
}

// ---------- the page on the canvas ----------

/** Where the page lies on screen: the stage's client box and the page rectangle inside it. */
export function stage(s) {
  return s.exec(`
    const el = document.querySelector('[data-testid="canvas-stage"]');
    const r = el.getBoundingClientRect();
    const [x, y, w, h] = el.dataset.pageRect.split(',').map(Number);
    return { left: r.left + x, top: r.top + y, w, h, tool: el.dataset.tool };`);
}

/** Client point of a page-normalised point. */
export async function pagePoint(s, nx, ny) {
  const g = await stage(s);
  return { x: Math.round(g.left + nx * g.w), y: Math.round(g.top + ny * g.h) };
}

/** The panels of the shown page as the canvas mirrors them, in layer order. */
export function panels(s) {
  return s.exec(`return [...document.querySelectorAll('[data-testid="canvas-panels"] li')].map((li) => ({
    id: li.dataset.panelId,
    name: li.textContent,
    selected: li.dataset.selected === 'true',
    locked: li.dataset.locked === 'true',
    vertices: Number(li.dataset.vertices),
    imaged: li.dataset.imageScale !== undefined,
    bounds: li.dataset.bounds.split(',').map(Number),
  }))`);
}

export const centreOf = (b) => ({ nx: (b[0] + b[2]) / 2, ny: (b[1] + b[3]) / 2 });

/** A press and release at a client point, with keys held around it. */
export async function clickAt(s, p, { keys = [] } = {}) {
  await pointerWith(s, keys, [
    { type: 'pointerMove', origin: 'viewport', x: p.x, y: p.y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ]);
}

/** A left drag through client points, in `steps` moves between each pair. */
export async function dragThrough(s, points, { steps = 8, keys = [] } = {}) {
  const [first, ...rest] = points;
  const moves = [];
  let at = first;
  for (const p of rest) {
    for (let i = 1; i <= steps; i++) {
      moves.push({
        type: 'pointerMove',
        origin: 'viewport',
        x: Math.round(at.x + ((p.x - at.x) * i) / steps),
        y: Math.round(at.y + ((p.y - at.y) * i) / steps),
        duration: 16,
      });
    }
    at = p;
  }
  await pointerWith(s, keys, [
    { type: 'pointerMove', origin: 'viewport', x: first.x, y: first.y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    ...moves,
    { type: 'pointerUp', button: 0 },
  ]);
}

// Pointer actions with keys held from before the first to after the last (WebDriver ticks).
async function pointerWith(s, keys, actions) {
  const sources = [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }];
  if (keys.length > 0) {
    const pause = { type: 'pause', duration: 0 };
    const keyActions = keys.map((value) => ({ type: 'keyDown', value }));
    const pointerActions = [...keys.map(() => pause), ...actions, ...keys.map(() => pause)];
    const filler = actions.map(() => pause);
    sources[0].actions = pointerActions;
    sources.push({
      type: 'key',
      id: 'keyboard',
      actions: [...keyActions, ...filler, ...[...keys].reverse().map((value) => ({ type: 'keyUp', value }))],
    });
  }
  await s.cmd('POST', '/actions', { actions: sources });
  await s.cmd('DELETE', '/actions');
}

/** Selects panel `index` of the shown page by a click in its middle (Shift adds it to the selection). */
export async function clickPanel(s, index, { add = false } = {}) {
  const list = await panels(s);
  const { nx, ny } = centreOf(list[index].bounds);
  await clickAt(s, await pagePoint(s, nx, ny), { keys: add ? [KEY.SHIFT] : [] });
  await s.waitFor(
    `return document.querySelectorAll('[data-testid="canvas-panels"] li')[${index}]?.dataset.selected === 'true'`,
  );
}

/** Escape clears the selection (its tint would colour what is read from the canvas). */
export async function clearSelection(s) {
  await s.click(q('tool-select'));
  await s.keys(KEY.ESCAPE);
  await s.waitFor(
    `return ![...document.querySelectorAll('[data-testid="canvas-panels"] li')].some((li) => li.dataset.selected === 'true')`,
  );
}

/** The colour the canvas shows at a page-normalised point: the topmost canvas layer with paint. */
export async function colourAt(s, nx, ny) {
  return s.canvasColour(await pagePoint(s, nx, ny));
}

export const near = (got, want, tolerance = 24) =>
  Array.isArray(got) && got.every((v, i) => Math.abs(v - want[i]) <= tolerance);

/** Waits until the canvas shows `rgb` at a page point. */
export async function waitColour(s, nx, ny, rgb, { timeout = 8000 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const got = await colourAt(s, nx, ny);
    if (near(got, rgb)) return;
    if (Date.now() > end) assert.fail(`the canvas at ${nx},${ny} shows ${JSON.stringify(got)}, not ${rgb}`);
    await sleep(50);
  }
}

// ---------- pages ----------

export const pageChips = (s) =>
  s.exec(`return [...document.querySelectorAll('[data-testid="page-chip"]')].map((c) => c.dataset.pageId)`);

/** Shows page `index` with the pages bar's previous and next buttons (its strip shows only a few chips). */
export async function showPage(s, index) {
  const ids = await pageChips(s);
  for (;;) {
    const active = await s.exec(
      `return [...document.querySelectorAll('[data-testid="page-chip"]')].findIndex((c) => c.dataset.active === 'true')`,
    );
    if (active === index) return;
    await s.click(q(active < index ? 'page-next' : 'page-prev'));
    const next = ids[active < index ? active + 1 : active - 1];
    await s.waitFor(
      `return document.querySelector('[data-testid="page-chip"][data-page-id="${next}"]').dataset.active === 'true'`,
    );
  }
}

// ---------- dialogs ----------

/** Picks an option of a <select> by clicking it, as a person chooses from the list. */
export async function choose(s, selectCss, value) {
  await s.click(selectCss);
  await s.click(`${selectCss} option[value="${value}"]`);
}

/** Switches the interface language from the toolbar's language menu. */
export async function chooseLanguage(s, label) {
  await s.click(q('ui-language'));
  const i = await s.exec(
    `return [...document.querySelectorAll('[role="listbox"] [role="option"]')].findIndex((o) => o.textContent.trim() === arguments[0])`,
    [label],
  );
  assert.ok(i >= 0, `no language ${label}`);
  await s.click(`[role="listbox"] [role="option"]:nth-child(${i + 1})`);
}

/** Text of an element, or null when it is not there. */
export const textOf = (s, css) => s.exec(`return document.querySelector(arguments[0])?.textContent ?? null`, [css]);
export const valueOf = (s, css) => s.exec(`return document.querySelector(arguments[0])?.value ?? null`, [css]);

/**
 * A new project through the toolbar's button and the new-project dialog: name, page count,
 * preset from the list, a bleed from the quick buttons; the dialog's own button creates it.
 */
export async function newProject(s, { name, pages, preset, bleedMm }) {
  await s.click(q('new-project'));
  await s.waitFor(`return !!document.querySelector('[data-testid="new-project-dialog"]')`);
  await s.type(q('new-project-name'), name);
  await s.type(q('new-project-pages'), String(pages));
  await choose(s, q('page-setup-preset'), preset);
  await s.click(q(`page-setup-bleed-${bleedMm}`));
  const readout = await textOf(s, q('page-setup-readout'));
  await s.click(`form:has(${q('new-project-dialog')}) button[type="submit"]`);
  await s.waitFor(`return !document.querySelector('[data-testid="new-project-dialog"]')`);
  return readout;
}

/** Shows a tab of the left side panel: 0 the stencils, 1 the assets. */
export async function leftTab(s, index) {
  await s.click(`${q('left-panel')} [role="tab"]:nth-child(${index + 1})`);
  await s.waitFor(
    `return document.querySelector('${q('left-panel')} [role="tab"]:nth-child(${index + 1})').getAttribute('aria-selected') === 'true'`,
  );
}

/** Applies stencil card `index` of the library (custom ones first) to the shown page. */
export async function applyStencil(s, index) {
  await leftTab(s, 0);
  await s.click(`${q('stencil-library')} li[data-testid="stencil-card"]:nth-of-type(${index + 1}) > button`);
}

/** Cuts with the knife along a line between two page-normalised points. */
export async function knife(s, from, to) {
  if ((await stage(s)).tool !== 'knife') await s.click(q('tool-knife'));
  await dragThrough(s, [await pagePoint(s, ...from), await pagePoint(s, ...to)], { steps: 10 });
}

// ---------- the asset panel ----------

export const tileCss = (rel) => `[data-testid="asset-tile"][data-rel-path="${rel}"]`;

/** Binds a picture folder through the asset panel's bind button and the (scripted) folder panel. */
export async function bindAssetFolder(s, path) {
  await leftTab(s, 1);
  s.answerDialogs(path);
  await s.click(q('asset-bind'));
  await s.waitFor(
    `return document.querySelector('[data-testid="asset-root"]')?.textContent === ${JSON.stringify(path)}`,
  );
}

/** Picks a folder chip of the asset panel by its text ("All" is the first chip). */
export async function showFolder(s, name) {
  const chips = await s.exec(
    `return [...document.querySelectorAll('[data-testid="asset-folder-chip"]')].map((c) => c.textContent)`,
  );
  const i = name === null ? 0 : chips.indexOf(name);
  assert.ok(i >= 0, `no folder chip ${name} among ${chips}`);
  await s.click(`[data-testid="asset-folder-chip"]:nth-child(${i + 1})`);
  await s.waitFor(
    `return document.querySelector('[data-testid="asset-folder-chip"]:nth-child(${i + 1})').getAttribute('aria-pressed') === 'true'`,
  );
}

/** The tiles the asset grid lays out, by relative path. */
export const tilesShown = (s) =>
  s.exec(`return [...document.querySelectorAll('[data-testid="asset-tile"]')].map((t) => t.dataset.relPath)`);

/** The usage mark of a picture's tile (the panels that show it), found by searching its name; null when unused. */
export async function tileUsage(s, rel) {
  await leftTab(s, 1);
  await s.type(q('asset-search'), rel.split('/').pop());
  await s.waitFor(`return !!document.querySelector('${tileCss(rel)}')`);
  return textOf(s, `${tileCss(rel)} [data-testid="asset-usage"]`);
}

/**
 * Puts a picture into the selected panel by clicking its tile, found by typing its file name
 * into the panel's search field (the grid only lays out the tiles in view).
 */
export async function placeFromTile(s, rel) {
  await leftTab(s, 1);
  await s.type(q('asset-search'), rel.split('/').pop());
  await s.waitFor(`return !!document.querySelector('${tileCss(rel)} [data-testid="asset-place"]')`);
  await s.click(`${tileCss(rel)} [data-testid="asset-place"]`);
}

// ---------- pictures in panels ----------

/** The stored fields of a selected panel as the canvas's handle mirror carries them. */
export function panelFields(s, id) {
  return s.exec(
    `const li = document.querySelector('[data-testid="canvas-handles"] li[data-panel-id="' + arguments[0] + '"]');
     return li ? JSON.parse(li.dataset.panel) : null;`,
    [id],
  );
}

/** Frames the picture of panel `index`: framing mode on the quick bar, a drag, framing off. */
export async function framePicture(s, index, [dx, dy]) {
  await clickPanel(s, index);
  await s.click(q('quick-framing'));
  await s.waitFor(
    `return document.querySelector('[data-testid="quick-framing"]').getAttribute('aria-pressed') === 'true'`,
  );
  const { nx, ny } = centreOf((await panels(s))[index].bounds);
  await dragThrough(s, [await pagePoint(s, nx, ny), await pagePoint(s, nx + dx, ny + dy)]);
  await s.click(q('quick-framing'));
}

/** One pop-out brush dab at a page point for the picture of panel `index`, brush on and off again. */
export async function popOut(s, index, [nx, ny]) {
  await clickPanel(s, index);
  await s.click(q('quick-brush'));
  await s.waitFor(
    `return document.querySelector('[data-testid="quick-brush"]').getAttribute('aria-pressed') === 'true'`,
  );
  await clickAt(s, await pagePoint(s, nx, ny));
  await s.click(q('quick-brush'));
  await s.waitFor(
    `return document.querySelector('[data-testid="quick-brush"]').getAttribute('aria-pressed') !== 'true'`,
  );
}

// ---------- history ----------

const enabled = (s, id) => s.exec(`return !document.querySelector('[data-testid="${id}"]').disabled`);

/** Presses the toolbar's undo (or redo) button until it is disabled; answers how many times. */
export async function pressUntilDisabled(s, id, limit = 100) {
  let n = 0;
  while (await enabled(s, id)) {
    assert.ok(n < limit, `${id} is still enabled after ${limit} presses`);
    await s.click(q(id));
    n++;
  }
  return n;
}

// ---------- the window ----------

// What a window manager sends when its close button is pressed: WM_DELETE_WINDOW in a
// WM_PROTOCOLS client message (the virtual display has no window manager to do it).
const DELETE_WINDOW = `
import ctypes, sys
from ctypes import c_int, c_long, c_ulong, c_void_p, c_char_p
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = c_void_p
x.XOpenDisplay.argtypes = [c_char_p]
x.XInternAtom.restype = c_ulong
x.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("data", c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]
x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, ctypes.POINTER(Event)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("no display")
e = Event()
e.xclient.type = 33
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
`;

/** Presses the main window's close button: the window manager's close request to its toplevel. */
export function pressCloseButton(s) {
  const pid = spawnSync('pgrep', ['-P', String(s.driver.pid)], { encoding: 'utf8' })
    .stdout.trim()
    .split('\n')[0];
  assert.ok(pid, 'the app is running');
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', pid], { encoding: 'utf8' });
  const windows = found.stdout.trim().split('\n').filter(Boolean);
  assert.equal(windows.length, 1, `one window of the app is shown: ${found.stdout}${found.stderr}`);
  execFileSync('/usr/bin/python3', ['-c', DELETE_WINDOW, windows[0]]);
}

/** Whether the app process is gone (its driver has no child left). */
export function appGone(s) {
  return spawnSync('pgrep', ['-P', String(s.driver.pid)]).status !== 0;
}

// ---------- project files ----------

/**
 * Saves through the project button's dialog: name, protection level, password and whether the
 * keyring keeps it; the (scripted) system save panel answers `path`.
 */
export async function saveProjectAs(s, path, { name, level = 'l1', password, remember } = {}) {
  await s.click(q('project-button'));
  await s.waitFor(`return !!document.querySelector('[data-testid="project-file-dialog"]')`);
  if (name !== undefined) await s.type(q('project-name'), name);
  await s.click(`${q('project-file-dialog')} input[name="zorvSecurity"][value="${level}"]`);
  if (password !== undefined) await s.type(q('project-password'), password);
  if (remember !== undefined) {
    const checked = await s.exec(`return document.querySelector('[data-testid="project-remember"]').checked`);
    if (checked !== remember) await s.click(q('project-remember'));
  }
  s.answerDialogs(path);
  await s.click(q('project-save'));
  await s.waitFor(`return !document.querySelector('[data-testid="project-file-dialog"]')`);
}

/** Opens `path` through the toolbar's open button and the (scripted) system open panel. */
export async function openProject(s, path) {
  await s.click(q('open-project'));
  await s.waitFor(`return !!document.querySelector('[data-testid="project-pick-file"]')`);
  s.answerDialogs(path);
  await s.click(q('project-pick-file'));
}

/** The page-setup dialog's fields for the shown page, read and the dialog cancelled. */
export async function pageSetupShown(s) {
  await s.click(q('page-size'));
  await s.waitFor(`return !!document.querySelector('[data-testid="page-setup-dialog"]')`);
  const fields = await s.exec(`const v = (id) => document.querySelector('[data-testid="' + id + '"]').value;
    return { preset: v('page-setup-preset'), width: v('page-setup-width'), height: v('page-setup-height'),
             bleed: v('page-setup-bleed'), dpi: v('page-setup-dpi'),
             readout: document.querySelector('[data-testid="page-setup-readout"]').textContent };`);
  await s.keys(KEY.ESCAPE);
  await s.waitFor(`return !document.querySelector('[data-testid="page-setup-dialog"]')`);
  return fields;
}

// ---------- what the window shows of the whole book ----------

// Reads the shown page in one go: panels with the colour in each one's middle, layer rows, size.
const READ_PAGE = `
  const el = document.querySelector('[data-testid="canvas-stage"]');
  const box = el.getBoundingClientRect();
  const [px, py, pw, ph] = el.dataset.pageRect.split(',').map(Number);
  const ratio = window.devicePixelRatio || 1;
  const canvases = [...el.querySelectorAll('canvas')].reverse();
  const colour = (nx, ny) => {
    const r = canvases[0].getBoundingClientRect();
    const x = Math.round((box.left + px + nx * pw - r.left) * ratio);
    const y = Math.round((box.top + py + ny * ph - r.top) * ratio);
    for (const c of canvases) {
      const d = c.getContext('2d').getImageData(x, y, 1, 1).data;
      if (d[3] > 0) return [d[0], d[1], d[2]];
    }
    return null;
  };
  const panels = [...document.querySelectorAll('[data-testid="canvas-panels"] li')].map((li) => {
    const b = li.dataset.bounds.split(',').map(Number);
    return { name: li.textContent, bounds: b, locked: li.dataset.locked === 'true', selected: li.dataset.selected === 'true',
             imaged: li.dataset.imageScale !== undefined, scale: li.dataset.imageScale ?? null, colour: colour((b[0] + b[2]) / 2, (b[1] + b[3]) / 2) };
  });
  const layers = [...document.querySelectorAll('[data-testid="layer-tree"] [data-testid^="layer-row-"]')].map((r) => r.textContent);
  return { panels, layers, size: document.querySelector('[data-testid="status-size"]').textContent };`;

/** The name of the picture of `palette` ({name: rgb}) a colour is, or null. */
export function pictureNamed(palette, got) {
  let best = null;
  let bestDistance = Infinity;
  for (const [name, rgb] of Object.entries(palette)) {
    const d = Math.max(...rgb.map((v, i) => Math.abs(v - (got?.[i] ?? 999))));
    if (d < bestDistance) [best, bestDistance] = [name, d];
  }
  return bestDistance <= 6 ? best : null;
}

const round = (v) => Math.round(v * 1e4) / 1e4;

/**
 * Every page as the window shows it, page by page through the pages bar: its panels (name,
 * bounds, lock, the picture seen in its middle and its scale), the layer tree's rows, and the status bar's size.
 */
export async function bookShown(s, palette) {
  const pages = [];
  const count = (await pageChips(s)).length;
  for (let i = 0; i < count; i++) {
    await showPage(s, i);
    let page = await read(s, READ_PAGE);
    // The selection's tint colours the panels it holds.
    if (page.panels.some((p) => p.selected)) {
      await clearSelection(s);
      page = await read(s, READ_PAGE);
    }
    // Pictures are decoded and drawn a moment after the page is shown.
    const unseen = () => page.panels.some((p) => p.imaged && pictureNamed(palette, p.colour) === null);
    for (const end = Date.now() + 5000; unseen() && Date.now() < end;) {
      await sleep(50);
      page = await read(s, READ_PAGE);
    }
    pages.push({
      panels: page.panels.map((p) => ({
        name: p.name,
        bounds: p.bounds.map(round),
        locked: p.locked,
        picture: p.imaged ? pictureNamed(palette, p.colour) : null,
        scale: p.scale,
      })),
      layers: page.layers,
      size: page.size,
    });
  }
  return pages;
}
