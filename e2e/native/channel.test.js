// The private channel for large arguments and answers: what takes it and
// what comes through intact, who cannot use it (another local process, a
// frame of any origin), and that the bridge keeps working without it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createConnection } from 'node:net';
import { statSync, mkdtempSync, writeFileSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { Session } from './webdriver.js';

let s;

before(async () => {
  s = await Session.start();
  await s.ready();
  // Every call that reaches a command below emits this event to the page.
  await s.record('e2e:probe', '__leaks');
});

after(async () => {
  await s?.stop();
});

const settle = (ms = 300) => new Promise((ok) => setTimeout(ok, ms));
const stats = async (session = s) => (await session.invoke('__test_channel_stats', {})).value;

// Each text goes to the core and comes back, as strings or as bytes.
const roundTrips = (session) =>
  session.execAsync(
    `const done = arguments[arguments.length - 1];
     (async () => {
       const ipc = __BRINDLEX_IPC__;
       const piece = 1 << 21;  // the extension's piece, in code units
       const texts = {
         ascii: 'a'.repeat(3 << 20),
         escapes: '"\\\\\\n\\t\\u0001\\u001f/'.repeat(200000),
         cjk: '漢字かなカナ한글'.repeat(300000),
         pairAcrossPieces: 'a'.repeat(piece - 1) + '\\u{1F600}' + 'b'.repeat(piece),
         mixed: ('x'.repeat(1000) + 'é€\\u{10FFFF}"').repeat(2000),
       };
       const out = {};
       for (const [name, text] of Object.entries(texts)) {
         const back = await ipc.invoke('__test_echo', { text, n: 1 });
         const bytes = await ipc.invoke('__test_echo', { text }, { bytes: true });
         out[name] = [back.text === text, back.n === undefined,
                      JSON.parse(new TextDecoder().decode(bytes)).text === text];
       }
       out.small = await ipc.invoke('get_app_info', {});
       return out;
     })().then(done, (e) => done({ error: String(e) }));`,
  );

// The page's bytes as export and container commands take them, in place of Base64.
const pattern = (n) => Uint8Array.from({ length: n }, (_, i) => (i * 7 + (i >> 11)) & 255);
const byteCalls = (session, dir) =>
  session.execAsync(
    `const [dir, done] = arguments;
     (async () => {
       const ipc = __BRINDLEX_IPC__;
       const all = Uint8Array.from({ length: 5 << 20 }, (_, i) => (i * 7 + (i >> 11)) & 255);
       const image = await ipc.invoke('write_exported_image',
         { dir, filename: 'p.bin', dataBase64: all.subarray(3, all.length - 5), conflictStrategy: 'overwrite' });
       const page = (n) => ({ jpgBase64: all.subarray(n, n + 1000), widthPx: 8, heightPx: 8,
                              widthMm: 10, heightMm: 10, bleedMm: 0 });
       const pdf = await ipc.invoke('export_pdf_from_images', { outputDir: dir, filename: 'b.pdf',
         pages: [page(0), page(1), page(2)], mode: 'digital', readingDirection: 'ltr', spreadLayout: false,
         conflictStrategy: 'overwrite' });
       const doc = JSON.stringify({ name: '漫画 "コマ"', n: [1, 2, 3] });
       await ipc.invoke('save_zorv_file', { path: dir + '/p.zorv', jsonPayload: new TextEncoder().encode(doc),
         securityLevel: 'l1', isArchive: false, password: null, ownerKey: null });
       const loaded = await ipc.invoke('load_zorv_file', { path: dir + '/p.zorv' });
       const refused = await ipc.invoke('save_zorv_file', { path: dir + '/q.zorv', jsonPayload: new Uint8Array([0xff]),
         securityLevel: 'l1', isArchive: false }).then(() => 'saved', (e) => e);
       // Through the channel the document comes as itself, parsed; WebKit's way, as text.
       const j = loaded.jsonPayload;
       const same = (typeof j === 'string' ? j : JSON.stringify(j)) === doc;
       return { image: image.skipped, pdf: pdf.skipped, same, refused };
     })().then(done, (e) => done({ error: String(e) }));`,
    [dir],
  );

async function checkByteCalls(session) {
  const dir = mkdtempSync(join(tmpdir(), 'brindlex-bytes-'));
  try {
    const r = await byteCalls(session, dir);
    assert.deepEqual(r, {
      image: false,
      pdf: false,
      same: true,
      refused: "invalid args `jsonPayload` for command `save_zorv_file`: the document's bytes are not UTF-8 text",
    });
    const all = pattern(5 << 20);
    assert.equal(Buffer.compare(readFileSync(join(dir, 'p.bin')), all.subarray(3, all.length - 5)), 0);
    const pdf = readFileSync(join(dir, 'b.pdf'));
    for (const n of [0, 1, 2]) assert.notEqual(pdf.indexOf(all.subarray(n, n + 1000)), -1, `page ${n + 1}`);
    assert.equal(existsSync(join(dir, 'q.zorv')), false);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('bytes in place of Base64 reach the export and container commands through the channel', async () => {
  const before = await stats();
  await checkByteCalls(s);
  const afterwards = await stats();
  // Every call with bytes took the channel, however small.
  assert.equal(afterwards.calls - before.calls, 4);
});

test('large arguments and answers take the channel and arrive intact; small calls do not', async () => {
  const before = await stats();
  assert.equal(before.open, true);
  const r = await roundTrips(s);
  assert.equal(r.error, undefined);
  for (const name of ['ascii', 'escapes', 'cjk', 'pairAcrossPieces', 'mixed'])
    assert.deepEqual(r[name], [true, true, true], name);
  assert.equal(r.small.name, 'Brindlex');
  const afterwards = await stats();
  // Ten echoes by the channel, the small call and the stats calls by the message handler.
  assert.equal(afterwards.calls - before.calls, 10);
  assert.equal(afterwards.answers - before.answers, 10);
  // A large answer to a small call comes by the channel too.
  const source = await s.execAsync(
    `const done = arguments[arguments.length - 1];
     __BRINDLEX_IPC__.invoke('__test_source', { length: 3 << 20 }).then((v) => done(v.length), (e) => done(String(e)));`,
  );
  assert.equal(source, 3 << 20);
  const last = await stats();
  assert.deepEqual([last.calls - afterwards.calls, last.answers - afterwards.answers], [0, 1]);
});

test('texts beside an answer reach the page as its decoder reads their bytes, NULs and bad UTF-8 too', async () => {
  const texts = [
    Buffer.from('data:image/png;base64,' + 'QUJD'.repeat(100000)),
    Buffer.from('漫画 "第1話" é'.repeat(5000)),
    Buffer.from('before\0after'),
    Buffer.from([0x61, 0xff, 0xfe, 0x62, 0xc3]),
    Buffer.alloc(0),
  ];
  const before = await stats();
  const got = await s.execAsync(
    `const [beside, done] = arguments;
     __BRINDLEX_IPC__.invoke('__test_echo', { beside }).then((a) => done(a.texts), (e) => done({ error: String(e) }));`,
    [texts.map((t) => t.toString('base64'))],
  );
  assert.deepEqual(
    got,
    texts.map((t) => new TextDecoder().decode(t)),
  );
  assert.equal((await stats()).answers - before.answers, 1, 'the answer came by the channel');
});

test("the channel's folder and socket are private to this user", () => {
  const { path, token } = s.channel();
  assert.match(token, /^[0-9a-f]{64}$/);
  const folder = statSync(dirname(path));
  const socket = statSync(path);
  assert.equal(folder.mode & 0o777, 0o700);
  assert.equal(socket.mode & 0o777, 0o600);
  assert.equal(socket.isSocket(), true);
  assert.equal(folder.uid, process.getuid());
});

// A frame header as the extension writes it (little-endian).
function header(kind, { flags = 0, name = 0, page = 1, call = 1, length = 0 } = {}) {
  const b = Buffer.alloc(36);
  b.writeUInt32LE(0x31585842, 0);
  b.writeUInt8(kind, 4);
  b.writeUInt8(flags, 5);
  b.writeUInt16LE(name, 6);
  b.writeBigUInt64LE(BigInt(page), 12);
  b.writeBigUInt64LE(BigInt(call), 20);
  b.writeBigUInt64LE(BigInt(length), 28);
  return b;
}

// Connects as a local process of the same user would and sends `bytes`;
// resolves with what came back before the core closed the connection.
function knock(path, bytes) {
  return new Promise((ok, fail) => {
    const got = [];
    const c = createConnection(path, () => c.write(bytes));
    c.on('data', (d) => got.push(d));
    c.on('error', () => {});
    c.on('close', () => ok(Buffer.concat(got)));
    setTimeout(() => {
      c.destroy();
      fail(new Error('the core kept the connection open'));
    }, 8000);
  });
}

test('another local process cannot use the channel, token or not', async () => {
  const { path, token } = s.channel();
  const before = await stats();
  const args = JSON.stringify({ event: 'e2e:probe', payload: 'from outside' });
  const name = 'plugin:event|emit';
  const call = Buffer.concat([
    header(4, { name: name.length, length: args.length }),
    Buffer.from(name),
    header(5, { length: args.length }),
    Buffer.from(args),
    header(6),
  ]);
  const attempts = {
    'the right token': Buffer.concat([header(1, { call: 1, length: token.length }), Buffer.from(token), call]),
    'a wrong token': Buffer.concat([header(1, { call: 1, length: 64 }), Buffer.from('0'.repeat(64)), call]),
    'no hello': call,
  };
  for (const [what, bytes] of Object.entries(attempts)) assert.equal((await knock(path, bytes)).length, 0, what);
  await settle();
  assert.deepEqual(await s.exec(`return window.__leaks`), []);
  const afterwards = await stats();
  assert.equal(afterwards.refused - before.refused, 3);
  assert.equal(afterwards.calls, before.calls);
});

// Runs `source` in a fresh same-origin frame and resolves with what it posts back.
function inFrame(source) {
  return s.execAsync(
    `const [source, done] = arguments;
     const f = document.createElement('iframe');
     document.body.append(f);
     const onMessage = (e) => { if (e.source === f.contentWindow) { removeEventListener('message', onMessage); f.remove(); done(e.data); } };
     addEventListener('message', onMessage);
     const d = f.contentDocument;
     d.open();
     d.write('<script>' + source + '</' + 'script>');
     d.close();`,
    [source],
  );
}

test('no frame reaches the channel, and the page keeps no handle on it', async () => {
  assert.deepEqual(
    await s.exec(
      `return ['__brindlexBulk' in window, Object.getOwnPropertyNames(window).filter((n) => /bulk/i.test(n))]`,
    ),
    [false, []],
  );
  // A frame the page writes: its parent's bridge is there, no channel entry anywhere.
  assert.deepEqual(
    await inFrame(`parent.postMessage({ own: typeof __brindlexBulk, parent: typeof parent.__brindlexBulk,
                                        bridge: typeof parent.__BRINDLEX_IPC__ }, '*');`),
    { own: 'undefined', parent: 'undefined', bridge: 'object' },
  );
  // The app page itself in frames: same-origin it gets neither the bridge nor
  // the entry; sandboxed (an opaque origin) it is out of reach altogether.
  // Frames of other origins do not load at all (security.test.js).
  const framed = await s.execAsync(
    `const done = arguments[arguments.length - 1];
     const make = (sandbox) => {
       const f = document.createElement('iframe');
       if (sandbox) f.sandbox = sandbox;
       f.src = 'index.html';
       document.body.append(f);
       return f;
     };
     const same = make(null), opaque = make('allow-scripts');
     setTimeout(() => {
       const look = (w) => { try { return [typeof w.__brindlexBulk, typeof w.__BRINDLEX_IPC__]; } catch { return 'unreachable'; } };
       const r = { where: same.contentWindow.location.href, same: look(same.contentWindow), opaque: look(opaque.contentWindow) };
       same.remove();
       opaque.remove();
       done(r);
     }, 1500);`,
  );
  assert.deepEqual(framed, {
    where: 'brindlex://localhost/index.html',
    same: ['undefined', 'undefined'],
    opaque: 'unreachable',
  });
  await settle();
  assert.deepEqual(await s.exec(`return window.__leaks`), []);
});

// Without the extension (none in the folder, one that does not load, one of
// another channel version) every call still goes, by WebKit's paths.
const broken = mkdtempSync(join(tmpdir(), 'brindlex-ext-'));
writeFileSync(join(broken, 'libbroken.so'), 'not a shared object');
after(() => rmSync(broken, { recursive: true, force: true }));
for (const [what, env] of [
  ['no extension', { BRINDLEX_TEST_EXTENSIONS_DIR: '' }],
  ['an extension that does not load', { BRINDLEX_TEST_EXTENSIONS_DIR: broken }],
  ['an extension of another channel version', { BRINDLEX_TEST_CHANNEL_VERSION: '999' }],
]) {
  test(`with ${what} the bridge keeps working`, async () => {
    const other = await Session.start({ env });
    try {
      await other.ready();
      assert.equal(await other.exec(`return '__brindlexBulk' in window`), false);
      const r = await roundTrips(other);
      assert.equal(r.error, undefined);
      for (const name of ['ascii', 'escapes', 'cjk', 'pairAcrossPieces', 'mixed'])
        assert.deepEqual(r[name], [true, true, true], name);
      await checkByteCalls(other);
      const st = await stats(other);
      assert.deepEqual([st.calls, st.answers], [0, 0]);
    } finally {
      await other.stop();
    }
  });
}

// WebKit's process sandbox (off in the product) shows the web processes only
// what it is given: the channel works through the one folder handed to it.
const sandboxTools = ['/usr/bin/bwrap', '/usr/bin/xdg-dbus-proxy'].every((p) => existsSync(p));
test(
  "with WebKit's process sandbox on, the web process reaches the channel through its folder",
  { skip: !sandboxTools && 'needs bubblewrap and xdg-dbus-proxy' },
  async () => {
    const other = await Session.start({ env: { BRINDLEX_TEST_SANDBOX: '1' } });
    try {
      await other.ready();
      const text = 'q'.repeat(3 << 20);
      const back = await other.invoke('__test_echo', { text });
      assert.equal(back.ok && back.value.text === text, true);
      const st = await stats(other);
      assert.deepEqual([st.calls, st.answers], [1, 1]);
    } finally {
      await other.stop();
    }
  },
);
