// Who may call the core: only the app's own pages presenting this launch's
// key. Navigation never leaves the app page, and the link opener hands web,
// mail and phone addresses to the system only on a user's click.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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
  await s.record('e2e:probe', '__leaks');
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

test('frames load no other page and get no bridge; a same-origin frame holds no key', async () => {
  const r = await s.execAsync(
    `const done = arguments[arguments.length - 1];
     const frames = [
       ['srcdoc', '<script>parent.postMessage("ran", "*")</' + 'script>'],
       ['src', 'data:text/html,<script>parent.postMessage("ran", "*")</' + 'script>'],
       ['src', 'https://example.com/frame'],
       ['src', 'brindlex://localhost/other'],
     ].map(([attr, value]) => {
       const f = document.createElement('iframe');
       f.sandbox = 'allow-scripts allow-same-origin';
       f[attr] = value;
       document.body.append(f);
       return f;
     });
     let ran = 0;
     window.addEventListener('message', (e) => { if (e.data === 'ran') ran++; });
     setTimeout(() => {
       const where = frames.map((f) => f.contentWindow.location.href);
       // The frame's own world: no bridge, no message handler.
       const w = frames[0].contentWindow;
       const inner = [typeof w.__BRINDLEX_IPC__, typeof w.webkit];
       frames.forEach((f) => f.remove());
       done({ ran, where, inner });
     }, 800);`,
  );
  assert.deepEqual(r, {
    ran: 0,
    where: ['about:blank', 'about:blank', 'about:blank', 'about:blank'],
    inner: ['undefined', 'undefined'],
  });
  await settle();
  assert.deepEqual(await s.exec(`return window.__leaks`), []);
});

// Runs `source` as a script inside a fresh same-origin frame (optionally sandboxed).
function inFrame(source, sandbox = null) {
  return s.exec(
    `const [source, sandbox] = arguments;
     const f = document.createElement('iframe');
     if (sandbox !== null) f.sandbox = sandbox;
     document.body.append(f);
     const d = f.contentDocument;
     d.open();
     d.write('<script>' + source + '</' + 'script>');
     d.close();
     setTimeout(() => f.remove(), 1500);`,
    [source, sandbox],
  );
}

test('the top frame never leaves the app page, whatever asks it to', async () => {
  await s.exec(`window.__marker = 'still here'`);
  const attempts = [
    ...['data:text/html,<p>other</p>', 'file:///etc/hostname', 'about:blank', 'about:srcdoc',
      'brindlex://localhost/other', 'brindlex://localhost/assets/x.js', 'https://example.com/nav',
      'mailto:someone@example.com', 'tel:+123'].map((url) => () => s.exec(`location.href = arguments[0]`, [url])),
    () => s.exec(`location.replace('about:srcdoc')`),
    () => s.exec(`location.assign('https://example.com/assign')`),
    () => inFrame(`top.location = 'about:srcdoc'`),
    () => inFrame(`top.location.href = 'https://example.com/from-frame'`),
    () => inFrame(`top.location = 'about:srcdoc'`, 'allow-scripts allow-top-navigation allow-same-origin'),
    () => inFrame(`top.location = 'https://example.com/sandboxed'`, 'allow-scripts allow-top-navigation-by-user-activation allow-same-origin'),
    () => s.exec(`const m = document.createElement('meta'); m.httpEquiv = 'refresh';
                  m.content = '0;url=https://example.com/refresh'; document.head.append(m);`),
  ];
  for (const attempt of attempts) {
    await attempt();
    await settle();
    assert.deepEqual(await s.exec(`return [location.href, window.__marker]`), [
      'brindlex://localhost/index.html',
      'still here',
    ], attempt.toString());
  }
  await new Promise((ok) => setTimeout(ok, 1200));
  assert.deepEqual(await s.exec(`return [location.href, window.__marker]`), ['brindlex://localhost/index.html', 'still here']);
  // Only a user's click on a link hands an address to the opener: none of these did.
  assert.deepEqual(s.openedUrls(), []);
});

test('frames navigating to web addresses open nothing, twenty of them neither', async () => {
  await s.exec(
    `for (let i = 0; i < 20; i++) {
       const f = document.createElement('iframe');
       f.src = 'https://example.com/frame-' + i;
       document.body.append(f);
       setTimeout(() => f.remove(), 1500);
     }`,
  );
  await inFrame(`location.href = 'mailto:someone@example.com'`);
  await inFrame(`location.href = 'https://example.com/sandboxed-frame'`, 'allow-scripts allow-same-origin');
  await new Promise((ok) => setTimeout(ok, 1600));
  assert.deepEqual(s.openedUrls(), []);
  assert.equal(await s.exec(`return location.href`), 'brindlex://localhost/index.html');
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

// A real click, through the window system (the window sits at the screen's
// origin, so page and screen coordinates agree). X buttons: 1 primary, 2
// middle. Meta cannot be pressed under Xvfb's key map, so its case is left out.
function realClick(x, y, { button = 1, keys = [] } = {}) {
  const xdo = (...args) => execFileSync('xdotool', args.map(String));
  for (const k of keys) xdo('keydown', k);
  xdo('mousemove', x, y, 'click', button);
  for (const k of keys.toReversed()) xdo('keyup', k);
}

test('the link opener click rule, on real clicks', async () => {
  const cases = [
    { href: 'https://example.com/blank', target: '_blank', opens: true },
    { href: 'https://example.com/alt', target: '_blank', keys: ['alt'], opens: false },
    { href: 'https://example.com/middle', target: '_blank', button: 2, opens: false },
    { href: 'https://example.com/shift', target: '', keys: ['shift'], opens: true },
    { href: 'https://example.com/ctrl', target: '', keys: ['ctrl'], opens: true },
    { href: 'https://example.com/plain', target: '', opens: false },
    { href: 'https://example.com/base', target: '', base: '_blank', opens: true },
    { href: 'https://example.com/prevented', target: '_blank', prevented: true, opens: false },
    { href: 'mailto:someone@example.com', target: '_blank', opens: true },
    { href: 'tel:+123456', target: '_blank', opens: true },
    { href: 'file:///etc/hostname', target: '_blank', opens: false },
    { href: 'javascript:void(0)', target: '_blank', opens: false },
  ];
  for (const c of cases) {
    await s.exec(
      `const c = arguments[0];
       if (c.base) { const b = document.createElement('base'); b.target = c.base; b.id = 'e2e-base'; document.head.append(b); }
       const a = document.createElement('a');
       a.id = 'e2e-link';
       a.href = c.href;
       if (c.target) a.target = c.target;
       a.textContent = 'link';
       a.style.cssText = 'position:fixed;left:300px;top:300px;width:200px;height:60px;display:block;z-index:99999;background:#fff';
       if (c.prevented) a.addEventListener('click', (e) => e.preventDefault());
       document.body.append(a);`,
      [c],
    );
    realClick(400, 330, c);
    await settle();
    await s.exec(`document.getElementById('e2e-link').remove(); document.getElementById('e2e-base')?.remove();`);
    assert.equal(await s.exec(`return location.href`), 'brindlex://localhost/index.html', c.href);
  }
  const expected = cases.filter((c) => c.opens).map((c) => c.href);
  const deadline = Date.now() + 5000;
  while (s.openedUrls().length < expected.length && Date.now() < deadline) await settle();
  assert.deepEqual(s.openedUrls(), expected);
});

test('a click made by script opens nothing', async () => {
  const before = s.openedUrls().length;
  await s.exec(`const a = document.createElement('a'); a.href = 'https://example.com/scripted'; a.target = '_blank';
    document.body.append(a); a.click();
    a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true })); a.remove();`);
  await settle();
  assert.equal(s.openedUrls().length, before);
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
