// Links dragged onto the window (from a web page in a browser, say) never
// navigate it or run anything: the page keeps its state and gets only the
// drag events it always gets. Dropped files whose names are not valid UTF-8
// still reach the page, repaired.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { writeFileSync, existsSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session } from './webdriver.js';

const here = fileURLToPath(new URL('.', import.meta.url));
const sourceBinary = resolve(here, '../../build/brindlex-drag-source');
let s;
let outDir;

before(async () => {
  s = await Session.start();
  await s.ready();
  outDir = join(s.files.dir, 'written');
  await s.record('brindlex://drag-drop', '__drag');
  await s.exec(`
    window.__dom = [];
    window.__marker = 'same page';
    for (const t of ['dragenter', 'dragover', 'drop']) document.addEventListener(t, () => window.__dom.push(t));`);
});

after(async () => {
  await s?.stop();
});

// Starts the drag source with `items`, drags from it onto the main window and
// releases at (450, 390).
async function dragItems(items) {
  const source = spawn(sourceBinary, items, { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((ok) => source.stdout.once('data', ok));
    await new Promise((ok) => setTimeout(ok, 300));
    const xdo = (...args) => execFileSync('xdotool', args.map(String));
    xdo('mousemove', 1650, 90, 'sleep', 0.3, 'mousedown', 1, 'sleep', 0.3);
    for (let i = 0; i <= 10; i++) xdo('mousemove', 1650 - i * 120, 90 + i * 30, 'sleep', 0.1);
    xdo('sleep', 0.5, 'mouseup', 1, 'sleep', 1.0);
  } finally {
    source.kill();
  }
}

// What a hostile link would make the page do if it ran: mark the page and
// write a file.
const payloadScript = (name) =>
  `window.__ran=1,__BRINDLEX_IPC__.invoke('write_exported_image',{dir:'${outDir}',filename:'${name}.png',` +
  `dataBase64:'eA==',conflictStrategy:'overwrite'})`;

const links = [
  ['javascript:', () => `javascript:void(${payloadScript('js')})`],
  ['about:srcdoc', 'about:srcdoc'],
  ['another app address', 'brindlex://localhost/other'],
  ['the app page itself', 'brindlex://localhost/index.html?dropped=1'],
  ['https:', 'https://example.invalid/page'],
  ['mailto:', 'mailto:someone@example.invalid'],
];

for (const [what, link] of links) {
  test(`a dropped ${what} link neither navigates nor runs anything`, async () => {
    await s.exec(`window.__dom.length = 0`);
    await dragItems([`--link=${typeof link === 'function' ? link() : link}`]);
    await new Promise((ok) => setTimeout(ok, 700));
    assert.deepEqual(await s.exec(`return [location.href, window.__marker, window.__ran]`), [
      'brindlex://localhost/index.html',
      'same page',
      null,
    ]);
    assert.ok((await s.exec(`return window.__dom`)).includes('dragenter'), 'the page still sees the drag');
    assert.equal(existsSync(outDir) ? readdirSync(outDir).length : 0, 0, 'nothing was written');
    assert.deepEqual(s.openedUrls(), [], 'nothing was handed to the link opener');
  });
}

test('dropped files with names that are not UTF-8 reach the page repaired, with the rest of the drop', async () => {
  const good = join(s.files.dir, 'plain.png');
  writeFileSync(good, 'x');
  // "bad\xff.png": a lone 0xFF byte is never UTF-8.
  const badBytes = Buffer.concat([Buffer.from(s.files.dir + '/bad'), Buffer.from([0xff]), Buffer.from('.png')]);
  writeFileSync(badBytes, 'x');
  await s.exec(`window.__drag.length = 0`);
  await dragItems([`--hex=${badBytes.toString('hex')}`, good]);
  const drop = await s.waitFor(`return window.__drag.find((e) => e.type === 'drop')`);
  assert.deepEqual(drop.paths, [`${s.files.dir}/bad\ufffd.png`, good]);
});
