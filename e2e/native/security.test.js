// Who may call the core: only the app's own pages presenting this launch's
// key. Navigation never leaves the app, and the link opener only hands web,
// mail and phone addresses to the system.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session } from './webdriver.js';

let s;
let staleKey;

before(async () => {
  const earlier = await Session.start();
  await earlier.ready();
  staleKey = earlier.invokeKey();
  await earlier.stop();
  s = await Session.start();
  await s.ready();
  // Every call that reaches a command below emits this event to the page.
  await s.exec(`
    window.__leaks = [];
    const ipc = __BRINDLEX_IPC__;
    const id = ipc.on('e2e:probe', (e) => window.__leaks.push(e.payload));
    ipc.invoke('plugin:event|listen', { event: 'e2e:probe', handler: id });`);
});

after(async () => {
  await s?.stop();
});

const settle = () => new Promise((ok) => setTimeout(ok, 300));

// A raw call on the IPC path, as a page without the bridge could make it.
function rawCall(key, payload) {
  return s.execAsync(
    `const [key, payload, done] = arguments;
     fetch('/__brindlex__/ipc', { method: 'POST',
       headers: { 'X-Brindlex-Key': key, 'X-Brindlex-Call': '1', 'X-Brindlex-Command': 'plugin:event|emit' },
       body: JSON.stringify({ event: 'e2e:probe', payload }) })
       .then(async (r) => done([r.status, await r.text()]), (e) => done(['error', String(e)]));`,
    [key, payload],
  );
}

test('each launch has its own 20-character key', () => {
  const key = s.invokeKey();
  assert.equal(key.length, 20);
  assert.equal(staleKey.length, 20);
  assert.notEqual(key, staleKey);
});

test('page scripts cannot reach the message handler; only the bridge holds it', async () => {
  assert.deepEqual(await s.exec(`return [typeof window.webkit, typeof __BRINDLEX_IPC__.invoke]`), [
    'undefined',
    'function',
  ]);
  assert.equal(await s.exec(`return JSON.stringify(__BRINDLEX_IPC__).includes(arguments[0])`, [s.invokeKey()]), false);
});

test('a wrong or stale key is refused before any command runs', async () => {
  for (const key of ['', 'not-the-key', staleKey, s.invokeKey().slice(0, 19)]) {
    assert.deepEqual(await rawCall(key, key), [403, '0IPC call refused: invalid invoke key'], key);
  }
  await settle();
  assert.deepEqual(await s.exec(`return window.__leaks`), []);
  // The same call with this launch's key goes through.
  assert.deepEqual(await rawCall(s.invokeKey(), 'ok'), [200, '1null']);
  assert.deepEqual(await s.waitFor(`return window.__leaks.length && window.__leaks`), ['ok']);
  await s.exec(`window.__leaks.length = 0`);
});

test('a frame of another origin gets no bridge and is refused even with the right key', async () => {
  const r = await s.execAsync(
    `const [key, done] = arguments;
     const f = document.createElement('iframe');
     f.sandbox = 'allow-scripts';
     f.srcdoc = '<script>(' + (async (key) => {
       const out = { bridge: typeof globalThis.__BRINDLEX_IPC__, webkit: typeof window.webkit };
       try {
         const r = await fetch('brindlex://localhost/__brindlex__/ipc', { method: 'POST',
           headers: { 'X-Brindlex-Key': key, 'X-Brindlex-Call': '1', 'X-Brindlex-Command': 'plugin:event|emit' },
           body: JSON.stringify({ event: 'e2e:probe', payload: 'from-frame' }) });
         out.fetch = r.status;
       } catch (e) {
         out.fetch = 'failed';
       }
       parent.postMessage(out, '*');
     }).toString() + ')(' + JSON.stringify(key) + ')</' + 'script>';
     window.addEventListener('message', (e) => { f.remove(); done(e.data); }, { once: true });
     document.body.append(f);`,
    [s.invokeKey()],
  );
  // The response carries no CORS grant, so the frame's fetch fails; the core refused it.
  assert.deepEqual(r, { bridge: 'undefined', webkit: 'undefined', fetch: 'failed' });
  await settle();
  assert.deepEqual(await s.exec(`return window.__leaks`), []);
});

test('top-level navigation never replaces the app; web addresses go to the link opener', async () => {
  await s.exec(`window.__marker = 'still here'`);
  for (const target of ['data:text/html,<p>other</p>', 'file:///etc/hostname', 'about:blank', 'https://example.com/nav']) {
    await s.exec(`location.href = arguments[0]`, [target]);
    await settle();
    assert.deepEqual(await s.exec(`return [location.href, window.__marker]`), [
      'brindlex://localhost/index.html',
      'still here',
    ]);
  }
  assert.deepEqual(s.openedUrls(), ['https://example.com/nav']);
});

test('new-window requests open no web view', async () => {
  const before = await s.cmd('GET', '/window/handles');
  assert.equal(await s.exec(`return window.open('https://example.com/popup') === null`), true);
  await s.exec(`const a = document.createElement('a'); a.href = 'file:///etc/hostname'; a.target = '_blank';
    document.body.append(a); a.click(); a.remove();`);
  await settle();
  assert.deepEqual(await s.cmd('GET', '/window/handles'), before);
  assert.equal(await s.exec(`return location.href`), 'brindlex://localhost/index.html');
  assert.ok(!s.openedUrls().includes('https://example.com/popup'));
});

test('the link opener click rule', async () => {
  const cases = [
    { href: 'https://example.com/blank', target: '_blank', init: {}, opens: true },
    { href: 'https://example.com/meta', target: '_blank', init: { metaKey: true }, opens: false },
    { href: 'https://example.com/alt', target: '_blank', init: { altKey: true }, opens: false },
    { href: 'https://example.com/middle', target: '_blank', init: { button: 1 }, opens: false },
    { href: 'https://example.com/shift', target: '', init: { shiftKey: true }, opens: true },
    { href: 'https://example.com/ctrl', target: '', init: { ctrlKey: true }, opens: true },
    { href: 'https://example.com/plain', target: '', init: {}, opens: false },
    { href: 'https://example.com/base', target: '', base: '_blank', init: {}, opens: true },
    { href: 'https://example.com/prevented', target: '_blank', init: {}, prevented: true, opens: false },
    { href: 'mailto:someone@example.com', target: '_blank', init: {}, opens: true },
    { href: 'tel:+123456', target: '_blank', init: {}, opens: true },
    { href: 'file:///etc/hostname', target: '_blank', init: {}, opens: false },
    { href: 'javascript:void(0)', target: '_blank', init: {}, opens: false },
  ];
  const taken = await s.exec(
    `const out = [];
     // Runs after the rule (installed first) and keeps the web view from following the link.
     const after = (e) => { out.push(e.defaultPrevented); e.preventDefault(); };
     window.addEventListener('click', after);
     for (const c of arguments[0]) {
       let base = null;
       if (c.base) { base = document.createElement('base'); base.target = c.base; document.head.append(base); }
       const a = document.createElement('a');
       a.href = c.href;
       if (c.target) a.target = c.target;
       a.textContent = 'link';
       if (c.prevented) a.addEventListener('click', (e) => e.preventDefault());
       document.body.append(a);
       a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ...c.init }));
       a.remove();
       base?.remove();
     }
     window.removeEventListener('click', after);
     return out;`,
    [cases],
  );
  const expected = cases.filter((c) => c.opens).map((c) => c.href);
  assert.deepEqual(
    taken,
    cases.map((c) => c.opens || !!c.prevented),
  );
  const deadline = Date.now() + 5000;
  while (s.openedUrls().length < 1 + expected.length && Date.now() < deadline) await settle();
  assert.deepEqual(s.openedUrls().slice(1), expected);
});

test('the opener command re-checks the address: file: and javascript: are refused', async () => {
  for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'brindlex://localhost/index.html']) {
    assert.deepEqual(await s.invoke('plugin:opener|open_url', { url }), {
      ok: false,
      error: `Not allowed to open url ${url}`,
    });
  }
  assert.ok(s.openedUrls().every((u) => /^(https?|mailto|tel):/.test(u)));
});
