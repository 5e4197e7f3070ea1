import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { at, dragWith, fixturePage, handlesOf, near, openEditor, panels, pictureOf, rectPanel, stageState, undoEnabled } from '../lib/editor.js';

const env = useServedBrowser();

async function undoAll(page) {
  while (await undoEnabled(page)) await page.getByTestId('undo').click();
}

async function select(page, nx, ny) {
  const p = await at(page, nx, ny);
  await page.mouse.click(p.x, p.y);
}

test('each resize handle, with and without Shift and Alt, is one undo step', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.3, 0.3, 0.3, 0.2)])] });
  await select(page, 0.45, 0.4);
  const s = await stageState(page);
  const pull = 0.05 * s.page.w;
  const out = { nw: [-1, -1], n: [0, -1], ne: [1, -1], e: [1, 0], se: [1, 1], s: [0, 1], sw: [-1, 1], w: [-1, 0] };
  for (const [h, [ux, uy]] of Object.entries(out)) {
    for (const keys of [[], ['Shift'], ['Alt']]) {
      const before = (await panels(page))[0].bounds;
      const hs = await handlesOf(page, 'a');
      // Corners pulled further across than down, so Shift's proportions show.
      await dragWith(page, hs[h], { x: hs[h].x + ux * pull * 1.6, y: hs[h].y + uy * pull * 0.5 }, { keys });
      const b = (await panels(page))[0].bounds;
      const w = b[2] - b[0];
      const hgt = b[3] - b[1];
      const label = `${h} ${keys.join('+') || 'plain'}`;
      if (keys[0] === 'Shift' && h.length === 2) near(w / hgt, 1.5, 0.002, `${label} keeps proportions`);
      else if (h.length === 2) assert.ok(Math.abs(w / hgt - 1.5) > 0.05, `${label} changes proportions`);
      if (keys[0] === 'Alt') {
        near((b[0] + b[2]) / 2, 0.45, 1e-6, `${label} keeps the centre x`);
        near((b[1] + b[3]) / 2, 0.4, 1e-6, `${label} keeps the centre y`);
      } else {
        // The opposite side stays put.
        if (ux > 0) near(b[0], before[0], 1e-9, `${label} left`);
        if (ux < 0) near(b[2], before[2], 1e-9, `${label} right`);
        if (uy > 0) near(b[1], before[1], 1e-9, `${label} top`);
        if (uy < 0) near(b[3], before[3], 1e-9, `${label} bottom`);
      }
      // One gesture, one undo step.
      await page.getByTestId('undo').click();
      assert.deepEqual((await panels(page))[0].bounds, before, `${label} undone`);
      assert.equal(await undoEnabled(page), false, `${label}: exactly one step`);
    }
  }
  // A click on a handle without movement records nothing.
  const hs = await handlesOf(page, 'a');
  await page.mouse.click(hs.se.x, hs.se.y);
  assert.equal(await undoEnabled(page), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the knob turns the panel, Shift in 15-degree steps; the lower left is stored as -135', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.3, 0.3, 0.3, 0.2)])] });
  await select(page, 0.45, 0.4);
  const c = await at(page, 0.45, 0.4);
  let hs = await handlesOf(page, 'a');
  const r = 80;
  const dir = (deg) => ({ x: c.x + r * Math.sin((deg * Math.PI) / 180), y: c.y - r * Math.cos((deg * Math.PI) / 180) });
  await dragWith(page, hs.knob, dir(37));
  hs = await handlesOf(page, 'a');
  near(hs.panel.rotation, 37, 0.1, 'free angle');
  await dragWith(page, hs.knob, dir(37), { keys: ['Shift'] });
  assert.equal((await handlesOf(page, 'a')).panel.rotation, 30);
  hs = await handlesOf(page, 'a');
  await dragWith(page, hs.knob, dir(222), { keys: ['Shift'] });
  assert.equal((await handlesOf(page, 'a')).panel.rotation, -135);
  // Three gestures, three steps.
  for (let i = 0; i < 3; i++) await page.getByTestId('undo').click();
  assert.equal((await handlesOf(page, 'a')).panel.rotation, 0);
  assert.equal(await undoEnabled(page), false);
  await page.close();
});

test('vertex editing on a rotated panel: drag, insert on an edge, remove with Alt and the right button', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, {
    pages: [fixturePage([rectPanel('a', 0.3, 0.3, 0.3, 0.2, { rotation: 20 })])],
  });
  const c = await at(page, 0.45, 0.4);
  await page.mouse.dblclick(c.x, c.y);
  let hs = await handlesOf(page, 'a');
  assert.ok(hs['vertex-0'] && !hs.se, `vertex handles, no frame: ${JSON.stringify(hs)}`);
  const stay = [hs['vertex-0'], hs['vertex-2'], hs['vertex-3']];
  const to = { x: hs['vertex-1'].x + 40, y: hs['vertex-1'].y - 30 };
  await dragWith(page, hs['vertex-1'], to);
  hs = await handlesOf(page, 'a');
  // The dragged vertex is under the pointer and the others have not moved on screen.
  near(hs['vertex-1'].x, to.x, 0.01);
  near(hs['vertex-1'].y, to.y, 0.01);
  [hs['vertex-0'], hs['vertex-2'], hs['vertex-3']].forEach((p, i) => {
    near(p.x, stay[i].x, 0.01, `vertex ${i} x`);
    near(p.y, stay[i].y, 0.01, `vertex ${i} y`);
  });

  // The last edge appends a fifth vertex; the right button removes it again, and Alt another.
  await page.mouse.click(hs['edge-3'].x, hs['edge-3'].y);
  hs = await handlesOf(page, 'a');
  assert.equal(hs.panel.points.length, 10);
  await page.mouse.click(hs['vertex-4'].x, hs['vertex-4'].y, { button: 'right' });
  assert.equal((await handlesOf(page, 'a')).panel.points.length, 8);
  hs = await handlesOf(page, 'a');
  await page.keyboard.down('Alt');
  await page.mouse.click(hs['vertex-0'].x, hs['vertex-0'].y);
  await page.keyboard.up('Alt');
  hs = await handlesOf(page, 'a');
  assert.equal(hs.panel.points.length, 6);
  // A triangle keeps its three vertices.
  await page.mouse.click(hs['vertex-0'].x, hs['vertex-0'].y, { button: 'right' });
  assert.equal((await handlesOf(page, 'a')).panel.points.length, 6);
  assert.equal(await page.getByRole('menu').count(), 0);
  // Drag, insert, two removals: four steps.
  for (let i = 0; i < 4; i++) await page.getByTestId('undo').click();
  assert.equal(await undoEnabled(page), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the picture centre handle pans the picture of a rotated panel with the pointer; one undo step', async () => {
  const { page } = await openEditor(env.browser, env.server, {
    pages: [fixturePage([rectPanel('a', 0.3, 0.3, 0.3, 0.2, { rotation: 30, image: { ...pictureOf(), rotation: 90 } })])],
  });
  await select(page, 0.45, 0.4);
  let hs = await handlesOf(page, 'a');
  const from = hs['image-centre'];
  await dragWith(page, from, { x: from.x + 30, y: from.y + 20 });
  hs = await handlesOf(page, 'a');
  near(hs['image-centre'].x, from.x + 30, 0.05);
  near(hs['image-centre'].y, from.y + 20, 0.05);
  near(hs.panel.x, 0, 0);
  await page.getByTestId('undo').click();
  assert.equal(await undoEnabled(page), false);
  await page.close();
});

test('window-level release: a resize ends when the button comes up outside the canvas', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([rectPanel('a', 0.3, 0.3, 0.3, 0.2)])] });
  await select(page, 0.45, 0.4);
  const s = await stageState(page);
  const hs = await handlesOf(page, 'a');
  await page.mouse.move(hs.e.x, hs.e.y);
  await page.mouse.down();
  await page.mouse.move(s.left + s.width + 60, hs.e.y, { steps: 6 });
  await page.mouse.up();
  assert.equal((await stageState(page)).gesture, 'none');
  assert.ok((await panels(page))[0].bounds[2] > 0.6);
  await page.getByTestId('undo').click();
  assert.equal(await undoEnabled(page), false);
  await undoAll(page);
  await page.close();
});
