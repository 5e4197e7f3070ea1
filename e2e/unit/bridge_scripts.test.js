// The bridge's two page scripts, run in Node: the isolated world (key and
// message handler) and the page's world (invoke, events, the opener's click
// rule), each in its own global, sharing one fake document as WebKit's worlds
// share the DOM.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const source = (name) => readFileSync(new URL(`../../src/framework/scripts/${name}.js`, import.meta.url), 'utf8');
const fill = (text, values) => Object.entries(values).reduce((t, [k, v]) => t.replace(k, v), text);

// A document whose listeners document.open() can drop, telling the observers.
class FakeDocument {
  constructor() {
    this.listeners = new Map();
    this.observers = [];
    this.base = null;
  }
  addEventListener(type, fn) {
    const set = this.listeners.get(type) ?? new Set();
    set.add(fn);
    this.listeners.set(type, set);
  }
  dispatchEvent(e) {
    for (const fn of [...(this.listeners.get(e.type) ?? [])]) fn(e);
    return true;
  }
  querySelector(sel) {
    return sel === 'base' ? this.base : null;
  }
  open() {
    this.listeners.clear();
    for (const o of this.observers) o.callback([]);
  }
}

const LARGE = 64;

// The web-process extension's entry as the page world sees it: `channel`
// says what its call function answers (true: taken, false: not, 'throw'),
// or null for no extension; `attach` 'throw' makes the entry itself fail.
function fakeExtension(channel, attach) {
  const calls = [];
  const ext = { calls, settle: null, entry: null };
  if (channel === null) return ext;
  ext.entry = (settle) => {
    if (attach === 'throw') throw new Error('no channel');
    ext.settle = settle;
    return (id, name, bytes, parts, attachments, nested = []) => {
      if (channel === 'throw') throw new Error('call failed');
      calls.push({ id, name, bytes, parts: [...parts], attachments: [...attachments], nested: [...nested] });
      return channel;
    };
  };
  return ext;
}

function bridge({
  reply = async () => '',
  fetchReply = async () => ({ text: async () => '1null' }),
  channel = null,
  attach = null,
} = {}) {
  const doc = new FakeDocument();
  class MutationObserver {
    constructor(callback) {
      this.callback = callback;
    }
    observe(target) {
      target.observers.push(this);
    }
  }
  const posted = [];
  const fetched = [];
  const world = vm.createContext({
    document: doc,
    CustomEvent,
    MutationObserver,
    encodeURIComponent,
    fetch: (url, init) => {
      fetched.push({ url, init });
      return fetchReply(url, init);
    },
    window: {
      webkit: { messageHandlers: { brindlex: { postMessage: (m) => (posted.push(m), reply(m)) } } },
    },
  });
  vm.runInContext(fill(source('bridge_world'), { '@KEY@': JSON.stringify('KEY-123') }), world);
  const clicks = [];
  // Errors the page rethrows on a timer (listener faults) are kept here.
  const thrown = [];
  const ext = fakeExtension(channel, attach);
  const page = vm.createContext({
    document: doc,
    CustomEvent,
    MutationObserver,
    URL,
    TextEncoder,
    TextDecoder,
    btoa,
    setTimeout: (fn, ms) =>
      setTimeout(() => {
        try {
          fn();
        } catch (e) {
          thrown.push(e.message);
        }
      }, ms),
    console,
    window: { addEventListener: (type, fn) => type === 'click' && clicks.push(fn) },
  });
  if (ext.entry) page.__brindlexBulk = ext.entry;
  vm.runInContext(
    fill(source('bridge_page'), { '@LABEL@': '"main"', '@OS@': '"linux"', '@LARGE@': String(LARGE) }),
    page,
  );
  const ipc = vm.runInContext('__BRINDLEX_IPC__', page);
  // Arguments made in the page's realm, as the page's own code makes them.
  const args = (source) => vm.runInContext(`(${source})`, page);
  return { doc, ipc, posted, fetched, clicks, thrown, ext, page, args };
}

const flush = () => new Promise((ok) => setTimeout(ok, 0));
// Values made in the page's realm, as plain values of this one.
const plain = (v) => JSON.parse(JSON.stringify(v));

test('small calls go to the message handler with the key; answers settle the right call', async () => {
  const { ipc, posted } = bridge({
    reply: async (m) => (m.includes('"boom"') ? Promise.reject(new Error('it failed')) : '{"name":"Brindlex"}'),
  });
  assert.deepEqual(plain(await ipc.invoke('get_app_info', {})), { name: 'Brindlex' });
  await assert.rejects(ipc.invoke('boom', { a: 1 }), (e) => e === 'it failed');
  const [head, body] = posted[0].split('\n');
  const [key, id, name] = JSON.parse(head);
  assert.deepEqual([key, typeof id, name, body], ['KEY-123', 'number', 'get_app_info', '{}']);
  // Names travel as JSON, NUL and all.
  await ipc.invoke('a\u0000b', undefined);
  assert.equal(JSON.parse(posted[2].split('\n')[0])[2], 'a\u0000b');
  assert.equal(posted[2].split('\n')[1], '{}');
});

test('an empty reply leaves the call to the answer the core sends by script', async () => {
  const { ipc, posted } = bridge({ reply: async () => '' });
  let settled = null;
  ipc.invoke('__test_source', { length: 9 }).then((v) => (settled = v));
  await flush();
  assert.equal(settled, null);
  const id = JSON.parse(posted[0].split('\n')[0])[1];
  ipc.__answer(id + 1, true, 'not this one');
  ipc.__answer(id, true, 'x'.repeat(9));
  ipc.__answer(id, true, 'only once');
  await flush();
  assert.equal(settled, 'xxxxxxxxx');
});

test('large arguments go by POST with the key, the call number and the escaped name', async () => {
  const { ipc, fetched } = bridge({
    fetchReply: async (_url, init) => ({ text: async () => (init.body.includes('fail') ? '0no good' : '1{"ok":1}') }),
  });
  const big = { text: 'y'.repeat(LARGE * 2) };
  assert.deepEqual(plain(await ipc.invoke('save_zorv_file', big)), { ok: 1 });
  await assert.rejects(ipc.invoke('x/y z', { text: 'fail'.repeat(LARGE) }), (e) => e === 'no good');
  const [first, second] = fetched;
  assert.equal(first.url, 'brindlex://localhost/__brindlex__/ipc');
  assert.equal(first.init.method, 'POST');
  assert.equal(first.init.headers['X-Brindlex-Key'], 'KEY-123');
  assert.equal(first.init.headers['X-Brindlex-Command'], 'save_zorv_file');
  assert.equal(first.init.headers['X-Brindlex-Length'], String(JSON.stringify(big).length));
  assert.equal(first.init.body, JSON.stringify(big));
  assert.equal(second.init.headers['X-Brindlex-Command'], 'x%2Fy%20z');
});

test('forged or malformed answers settle nothing', async () => {
  const { ipc, doc } = bridge({ reply: async () => '' });
  let settled = false;
  ipc.invoke('get_app_info', {}).then(
    () => (settled = true),
    () => (settled = true),
  );
  for (const detail of [{ id: 1 }, 42, 'no newline', '999\n1\n"x"'])
    doc.dispatchEvent(new CustomEvent('brindlex:ipc-answer', { detail }));
  await flush();
  assert.equal(settled, false);
});

test('document.open() dropping every listener leaves both worlds talking', { timeout: 5000 }, async () => {
  const { ipc, doc, posted } = bridge({ reply: async () => '"again"' });
  doc.open();
  assert.equal(await ipc.invoke('get_app_info', {}), 'again');
  assert.equal(posted.length, 1);
});

test('events reach their own listeners; one that throws does not stop the rest', async () => {
  const { ipc, thrown } = bridge();
  const got = [];
  ipc.on('a', () => {
    throw new Error('listener fault');
  });
  const id = ipc.on('a', (e) => got.push(['a', e.payload]));
  ipc.on('b', (e) => got.push(['b', e.payload]));
  ipc.__event('a', 1);
  ipc.__event('b', 2);
  ipc.off(id);
  ipc.__event('a', 3);
  await flush();
  assert.deepEqual(got, [
    ['a', 1],
    ['b', 2],
  ]);
  assert.deepEqual(thrown, ['listener fault', 'listener fault']);
});

test('the link opener click rule', async () => {
  const cases = [
    { href: 'https://example.com/a', target: '_blank', opens: true },
    { href: 'https://example.com/b', target: '', shiftKey: true, opens: true },
    { href: 'https://example.com/c', target: '', ctrlKey: true, opens: true },
    { href: 'https://example.com/d', target: '', base: '_blank', opens: true },
    { href: 'mailto:a@b.c', target: '_blank', opens: true },
    { href: 'tel:+1', target: '_blank', opens: true },
    { href: 'https://example.com/e', target: '', opens: false },
    { href: 'https://example.com/f', target: '_blank', isTrusted: false, opens: false },
    { href: 'https://example.com/g', target: '_blank', defaultPrevented: true, opens: false },
    { href: 'https://example.com/h', target: '_blank', button: 1, opens: false },
    { href: 'https://example.com/i', target: '_blank', metaKey: true, opens: false },
    { href: 'https://example.com/j', target: '_blank', altKey: true, opens: false },
    { href: 'file:///etc/passwd', target: '_blank', opens: false },
    { href: 'javascript:void(0)', target: '_blank', opens: false },
    { href: '', target: '_blank', opens: false },
  ];
  for (const c of cases) {
    const { clicks, posted, doc } = bridge({ reply: async () => 'null' });
    doc.base = c.base ? { target: c.base } : null;
    const anchor = { tagName: 'A', href: c.href, target: c.target };
    let prevented = false;
    clicks[0]({
      isTrusted: c.isTrusted ?? true,
      defaultPrevented: c.defaultPrevented ?? false,
      button: c.button ?? 0,
      metaKey: !!c.metaKey,
      altKey: !!c.altKey,
      ctrlKey: !!c.ctrlKey,
      shiftKey: !!c.shiftKey,
      composedPath: () => [{ tagName: 'SPAN' }, anchor, { tagName: 'BODY' }],
      preventDefault: () => (prevented = true),
    });
    await flush();
    const opened = posted.map((m) => [JSON.parse(m.split('\n')[0])[2], JSON.parse(m.split('\n')[1]).url]);
    assert.deepEqual(opened, c.opens ? [['plugin:opener|open_url', new URL(c.href).href]] : [], c.href);
    assert.equal(prevented, c.opens, c.href);
  }
});

// The JSON text the core gets from a call's parts: texts as they are,
// strings as the inside of a JSON string.
// The text the extension sends: string values escaped, nested ones twice.
const escaped = (s) => JSON.stringify(s).slice(1, -1);
const assembled = (parts, nested = []) =>
  parts.map((p, i) => (i % 2 ? (nested.includes(i) ? escaped(escaped(p)) : escaped(p)) : p)).join('');

test('the extension entry is taken and removed before page scripts; small calls keep the message path', async () => {
  const { ipc, posted, ext, page } = bridge({ channel: true, reply: async () => '{"ok":1}' });
  assert.equal(vm.runInContext(`'__brindlexBulk' in globalThis`, page), false);
  assert.equal(typeof ext.settle, 'function');
  assert.deepEqual(plain(await ipc.invoke('get_app_info', { a: 1 })), { ok: 1 });
  assert.equal(posted.length, 1);
  assert.equal(ext.calls.length, 0);
});

test('large arguments go by the channel: strings beside the text, the text as JSON.stringify writes it', () => {
  const big = `'${'q'.repeat(LARGE + 1)}'`;
  const cases = [
    // [arguments in the page, number of parts]
    [`{ text: ${big} }`, 3],
    [`{ a: 1, text: ${big}, b: [1, "x"], c: undefined, d: () => 1 }`, 3],
    [`{ first: ${big} + '"\\\n\u{1F600}\ud800', second: ${big}, tail: null }`, 5],
    [`{ when: new Date(0), text: ${big}, nested: { toJSON: (k) => 'key ' + k } }`, 3],
    [`{ ['__proto__']: 1, [5]: 'five', text: ${big} }`, 3],
    [`{ big: { inner: ${big} } }`, 1],
    [`[${big}, 2]`, 1],
    [`new (class Thing { constructor() { this.text = ${big}; } })()`, 1],
    [`{ text: ${big}, toJSON() { return this.text + '!'; } }`, 1],
    [`"${'s'.repeat(LARGE + 1)}"`, 1],
  ];
  for (const [source, count] of cases) {
    const { ipc, ext, posted, fetched, args } = bridge({ channel: true });
    const value = args(source);
    ipc.invoke('save', value);
    assert.equal(ext.calls.length, 1, source);
    const [call] = ext.calls;
    assert.equal(call.name, 'save');
    assert.equal(call.bytes, false);
    assert.equal(call.parts.length, count, source);
    assert.equal(assembled(call.parts), JSON.stringify(value), source);
    assert.deepEqual([posted.length, fetched.length], [0, 0]);
  }
});

test('bytes in the arguments go beside the text through the channel, or inline as Base64 without it', async () => {
  const source = `(() => {
    const all = new Uint8Array([9, 1, 2, 3, 255, 0]);
    return { dir: 'd', pages: [{ jpgBase64: all.subarray(1, 4), n: 1 }, { jpgBase64: new Uint16Array([0x4142]) }],
             data: all, empty: new Uint8Array(0) };
  })()`;
  const b64 = { 0: 'AQID', 1: 'QkE=', 2: 'CQECA/8A', 3: '' };
  const text = (marker) =>
    `{"dir":"d","pages":[{"jpgBase64":{"$bytes":${marker(0)}},"n":1},{"jpgBase64":{"$bytes":${marker(1)}}}],` +
    `"data":{"$bytes":${marker(2)}},"empty":{"$bytes":${marker(3)}}}`;
  const inline = text((i) => JSON.stringify(b64[i]));

  // With the channel: a small call too, the attachments in order, each only its view's bytes.
  const withChannel = bridge({ channel: true });
  withChannel.ipc.invoke('export_pdf_from_images', withChannel.args(source));
  const [call] = withChannel.ext.calls;
  assert.equal(assembled(call.parts), text((i) => i));
  assert.deepEqual(call.attachments.map((a) => [a.constructor.name, [...a]]),
                   [['Uint8Array', [1, 2, 3]], ['Uint8Array', [0x42, 0x41]], ['Uint8Array', [9, 1, 2, 3, 255, 0]],
                    ['Uint8Array', []]]);

  // Without it, and when the channel refuses or hands the call back: inline Base64.
  for (const setup of [{ channel: null }, { channel: false }, { channel: true, handBack: true }]) {
    const { ipc, ext, fetched, posted, args } = bridge(setup);
    ipc.invoke('export_pdf_from_images', args(source));
    if (setup.handBack) ext.settle(ext.calls[0].id, 2);
    await flush();
    const sent = [...fetched.map((f) => f.init.body), ...posted.map((m) => m.slice(m.lastIndexOf('\n') + 1))];
    assert.deepEqual(sent, [inline], JSON.stringify(setup));
  }
});

test("the channel's answers: bytes or parsed JSON, errors as text, once per call", async () => {
  const { ipc, ext } = bridge({ channel: true });
  const bytes = (text) => new TextEncoder().encode(text);
  const asBytes = ipc.invoke('__test_source', { length: 3 }, { bytes: true });
  const asValue = ipc.invoke('__test_sink', { text: 'z'.repeat(LARGE * 2) });
  const failing = ipc.invoke('boom', {}, { bytes: true });
  const failingText = ipc.invoke('boom', {}, { bytes: true });
  const [a, b, c, d] = ext.calls.map((call) => call.id);
  assert.deepEqual(ext.calls.map((call) => call.bytes), [true, false, true, true]);
  ext.settle(a, 1, bytes('"xxx"'));
  ext.settle(a, 1, bytes('"again"'));
  ext.settle(b, 1, bytes('{"length":128}'));
  ext.settle(c, 0, bytes('it failed'));
  ext.settle(d, 0, 'the bulk channel closed');
  ext.settle(d + 1000, 1, bytes('null'));
  const got = await asBytes;
  assert.equal(new TextDecoder().decode(got), '"xxx"');
  assert.deepEqual(plain(await asValue), { length: 128 });
  await assert.rejects(failing, (e) => e === 'it failed');
  await assert.rejects(failingText, (e) => e === 'the bulk channel closed');
});

test('texts beside an answer are decoded as they come, then go back in place of their markers', async () => {
  const { ipc, ext } = bridge({ channel: true });
  const bytes = (text) => new TextEncoder().encode(text);
  // As the extension does: each text's bytes handed over as it arrives, its string kept.
  const arrived = (id, texts) => texts.map((t) => ext.settle(id, 3, typeof t === 'string' ? bytes(t) : t));
  const big = 'z'.repeat(LARGE * 2);
  const value = ipc.invoke('__test_sink', { text: big });
  const asBytes = ipc.invoke('__test_source', { length: 1 }, { bytes: true });
  const missing = ipc.invoke('__test_sink', { text: big });
  const [a, b, c] = ext.calls.map((call) => call.id);
  // Bytes that are no UTF-8 read as the page's decoder reads them.
  assert.deepEqual(arrived(a, [new Uint8Array([0x61, 0xff, 0x00, 0x62])]), ['a\ufffd\u0000b']);
  const head = '{"jsonPayload":{"$text":0},"more":[{"$text":1}],"plain":{"$text":"x"},"isArchive":false}';
  ext.settle(a, 1, bytes(head), arrived(a, ['漫画 "コマ"\n', '']));
  ext.settle(b, 1, bytes('{"t":{"$text":0}}'), arrived(b, ['é']));
  ext.settle(c, 1, bytes('{"t":{"$text":1}}'), arrived(c, ['only one']));
  assert.deepEqual(plain(await value),
                   { jsonPayload: '漫画 "コマ"\n', more: [''], plain: { $text: 'x' }, isArchive: false });
  assert.equal(new TextDecoder().decode(await asBytes), '{"t":"é"}');
  await assert.rejects(missing, (e) => /text 1, which did not come/.test(e));
});

test('a JSON text in parts is one string argument, its strings never joined in the page', async () => {
  const big = `'${'p'.repeat(LARGE + 1)}'`;
  // The document as the page would write it whole, from its text parts and the strings between them.
  const whole = (jp) => jp.reduce((t, p, i) => t + (i % 2 ? escaped(p) : p), '');
  const cases = [
    // [the JSON text in parts, the channel's parts, the places of those escaped twice]
    [`['{"a":"', ${big}, '","b":"', ${big} + '"\\\\\\n\\u{1F600}\\ud800', '"}']`, 11, [3, 7]],
    [`['{"x":"' + ${big} + '"}']`, 3, []],
  ];
  for (const [source, count, twice] of cases) {
    const { ipc, ext, args } = bridge({ channel: true });
    const value = args(`{ path: '/b.zorv', doc: { $jsonParts: ${source} }, n: 1 }`);
    const doc = whole(plain(value.doc.$jsonParts));
    ipc.invoke('save', value);
    const [call] = ext.calls;
    const sent = assembled(call.parts, call.nested);
    assert.equal(sent, JSON.stringify({ path: '/b.zorv', doc, n: 1 }), source);
    assert.deepEqual([call.parts.length, call.nested], [count, twice], source);
    assert.equal(JSON.parse(sent).doc, doc);
  }
  // Without the channel, or when it cannot take the call, the text goes joined and escaped.
  for (const channel of [null, false]) {
    const { ipc, fetched, args } = bridge({ channel });
    const value = args(`{ doc: { $jsonParts: ['["', 'a"b\\\\' + ${big}, '"]'] } }`);
    ipc.invoke('save', value);
    await flush();
    assert.equal(fetched.length, 1, String(channel));
    assert.deepEqual(JSON.parse(JSON.parse(fetched[0].init.body).doc), ['a"b\\' + 'p'.repeat(LARGE + 1)]);
  }
  // A value that only looks like one is an ordinary object.
  const { ipc, ext, args } = bridge({ channel: true });
  const value = args(`{ doc: { $jsonParts: ['a', 1, 'b'] }, text: ${big} }`);
  ipc.invoke('save', value);
  assert.equal(assembled(ext.calls[0].parts, ext.calls[0].nested), JSON.stringify(value));
});

test('calls the channel cannot take go the usual way, with the same JSON text', async () => {
  const big = 'w'.repeat(LARGE * 2);
  for (const channel of [false, 'throw']) {
    const { ipc, ext, fetched, args } = bridge({ channel });
    const value = args(`{ n: 1, text: '${big}' }`);
    ipc.invoke('save', value);
    await flush();
    assert.equal(fetched.length, 1, String(channel));
    assert.equal(fetched[0].init.body, JSON.stringify(value));
    assert.equal(ext.settle !== null, true);
  }
  // Taken, then handed back unsent (status 2): sent the usual way once.
  const { ipc, ext, fetched, args } = bridge({ channel: true });
  const value = args(`{ text: '${big}', n: 2 }`);
  const answer = ipc.invoke('save', value);
  ext.settle(ext.calls[0].id, 2);
  ext.settle(ext.calls[0].id, 2);
  await flush();
  assert.equal(fetched.length, 1);
  assert.equal(fetched[0].init.body, JSON.stringify(value));
  assert.equal(await answer, null);
});

test('without a working extension the bridge keeps its paths, and bytes still come as bytes', async () => {
  for (const setup of [{ channel: null }, { channel: true, attach: 'throw' }]) {
    const { ipc, posted, ext, page } = bridge({ ...setup, reply: async () => '{"a":"é"}' });
    assert.equal(vm.runInContext(`'__brindlexBulk' in globalThis`, page), false);
    const got = await ipc.invoke('get_app_info', {}, { bytes: true });
    assert.equal(new TextDecoder().decode(got), '{"a":"é"}');
    assert.equal(posted.length, 1);
    assert.equal(ext.calls.length, 0);
  }
  // A large answer that came by script, already parsed: its JSON text, encoded.
  const { ipc, posted } = bridge({ reply: async () => '' });
  const pendingBytes = ipc.invoke('__test_source', { length: 2 }, { bytes: true });
  await flush();
  ipc.__answer(JSON.parse(posted[0].split('\n')[0])[1], true, { v: [1, 'x'] });
  assert.equal(new TextDecoder().decode(await pendingBytes), '{"v":[1,"x"]}');
});
