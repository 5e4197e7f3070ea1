// Files the page builds itself (a Blob behind an <a download> link) reach the
// user as downloads, saved where the save panel says; nothing else a page
// links to is ever downloaded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import {
  appendFileSync,
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { Session } from './webdriver.js';

let s;
let out;
let server;
const hits = [];

before(async () => {
  s = await Session.start();
  await s.ready();
  out = join(s.files.dir, 'out');
  mkdirSync(out);
  writeFileSync(s.files.dialogs, '');
  server = createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, {
      'content-type': 'application/octet-stream',
      'content-disposition': 'attachment; filename=x.zorv',
    });
    res.end('from the network');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
});

after(async () => {
  await s?.stop();
  server?.close();
});

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Every byte value first, then a few MB of a sequence that the page and the
// test both compute.
const SIZE = 4 * 1024 * 1024 + 3;
function knownBytes(size, seed) {
  const bytes = new Uint8Array(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i++) {
    if (i < 256) {
      bytes[i] = i;
      continue;
    }
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    bytes[i] = x & 255;
  }
  return bytes;
}

// Builds the bytes in the page and clicks a link to them, as the interface
// offers a project it wrote itself.
function downloadFromPage(name, seed, { size = SIZE, revoke = false } = {}) {
  return s.exec(
    `const [name, seed, size, revoke, make] = arguments;
     const bytes = new Function('return ' + make)()(size, seed);
     const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
     const a = document.createElement('a');
     a.href = url;
     a.download = name;
     document.body.append(a);
     a.click();
     a.remove();
     if (revoke) URL.revokeObjectURL(url);
     return url;`,
    [name, seed, size, revoke, knownBytes.toString()],
  );
}

// Clicks a download link to an address of any kind.
function clickLink(href, name = 'x.zorv') {
  return s.exec(
    `const a = document.createElement('a');
     a.href = arguments[0];
     a.download = arguments[1];
     document.body.append(a);
     a.click();
     a.remove();`,
    [href, name],
  );
}

const answer = (path) => appendFileSync(s.files.dialogs, `${JSON.stringify(path)}\n`);
const panels = () => {
  const log = `${s.files.dialogs}.log`;
  return existsSync(log) ? readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map(JSON.parse) : [];
};

async function until(what, check, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The file at `path` once it has `size` bytes (it appears whole, by a rename).
const saved = (path, size = SIZE) =>
  until(`${path} to be saved`, () => existsSync(path) && statSync(path).size === size && readFileSync(path));

function assertSameBytes(got, want) {
  assert.equal(got.length, want.length, 'length');
  const at = got.findIndex((b, i) => b !== want[i]);
  assert.equal(at, -1, `first differing byte at ${at}`);
}

test('a file the page builds is saved where the save panel says, byte for byte', async () => {
  const target = join(out, 'chosen.zorv');
  answer(target);
  const url = await downloadFromPage('a/../x.zorv', 7);
  assert.match(url, /^blob:brindlex:\/\/localhost\//);
  const file = await saved(target);
  assertSameBytes(file, knownBytes(SIZE, 7));
  const [panel] = panels();
  assert.equal(panel.kind, 'save_file');
  assert.doesNotMatch(panel.proposedName, /[/\\]|^\./, 'a plain file name');
  assert.match(panel.proposedName, /x\.zorv$/);
  assert.deepEqual(readdirSync(out), ['chosen.zorv'], 'nothing else is left in the folder');
});

test('the page may let go of its object address as soon as it has clicked', async () => {
  const target = join(out, 'revoked.zorv');
  answer(target);
  await downloadFromPage('revoked.zorv', 11, { revoke: true });
  assertSameBytes(await saved(target), knownBytes(SIZE, 11));
});

test('a second download to a chosen file replaces it, keeping its permissions', async () => {
  const target = join(out, 'again.zorv');
  writeFileSync(target, 'an earlier save');
  chmodSync(target, 0o640);
  answer(target);
  await downloadFromPage('again.zorv', 23);
  assertSameBytes(await saved(target), knownBytes(SIZE, 23));
  assert.equal(statSync(target).mode & 0o777, 0o640);
});

test('a cancelled panel, or a place no file can go, writes nothing', async () => {
  const folder = join(out, 'a-folder');
  mkdirSync(folder);
  const before = readdirSync(out).sort();
  const seen = panels().length;
  const refusals = [null, join(out, 'missing', 'x.zorv'), folder];
  for (const [i, where] of refusals.entries()) {
    answer(where);
    await downloadFromPage(`refused-${i}.zorv`, 31 + i);
    await until(`panel ${i}`, () => panels().length === seen + i + 1);
  }
  // A download after them still works, and by its end they are long settled.
  const target = join(out, 'after.zorv');
  answer(target);
  await downloadFromPage('after.zorv', 41);
  assertSameBytes(await saved(target), knownBytes(SIZE, 41));
  assert.deepEqual(readdirSync(out).sort(), [...before, 'after.zorv'].sort(), 'no new or partial files');
  assert.deepEqual(readdirSync(folder), []);
});

test('links to anything but an object of the page are never downloaded', async () => {
  await s.exec(`window.__stillHere = true`);
  const before = readdirSync(out).sort();
  const seen = panels().length;
  const { port } = server.address();
  for (const href of [
    'data:application/octet-stream;base64,AAECAwQ=',
    `http://127.0.0.1:${port}/x.zorv`,
    `https://127.0.0.1:${port}/x.zorv`,
    'brindlex://localhost/index.html',
    'brindlex://localhost/brindlex.svg',
    'file:///etc/hostname',
  ])
    await clickLink(href);
  // Refused before anything of them was loaded; a download asked for after
  // them is the only one to reach the save panel.
  const target = join(out, 'only.zorv');
  answer(target);
  await downloadFromPage('only.zorv', 53);
  assertSameBytes(await saved(target), knownBytes(SIZE, 53));
  await sleep(500);
  assert.deepEqual(
    panels()
      .slice(seen)
      .map((p) => p.proposedName),
    ['only.zorv'],
  );
  assert.deepEqual(readdirSync(out).sort(), [...before, 'only.zorv'].sort());
  assert.deepEqual(hits, [], 'the network was never asked');
  assert.equal(await s.exec(`return window.__stillHere === true`), true, 'the page was not replaced');
});
