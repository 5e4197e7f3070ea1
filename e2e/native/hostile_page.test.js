// What a page cannot make the application do: show the engine's own menu,
// forge the application's events, get resources by other methods or sniffed
// types, or lose the bridge by rewriting its document.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { Session } from './webdriver.js';

let s;

before(async () => {
  s = await Session.start();
  await s.ready();
});

after(async () => {
  await s?.stop();
});

const settle = (ms = 300) => new Promise((ok) => setTimeout(ok, ms));
const topWindows = () => execFileSync('xwininfo', ['-root', '-children']).toString();

test('a right click shows no browser menu, where the page has none of its own', async () => {
  await s.exec(`const d = document.createElement('div'); d.id = 'e2e-plain'; d.textContent = 'plain text';
    d.style.cssText = 'position:fixed;left:300px;top:300px;width:300px;height:100px;z-index:99999;background:#fff';
    document.body.append(d);`);
  const before = topWindows();
  execFileSync('xdotool', ['mousemove', '400', '330', 'click', '3']);
  await settle(800);
  const after = topWindows();
  execFileSync('xdotool', ['key', 'Escape']);
  await s.exec(`document.getElementById('e2e-plain').remove()`);
  assert.equal(after, before, 'no new window (a menu) appeared');
});

test("pages cannot send the application's own events", async () => {
  await s.exec(`
    window.__got = [];
    const ipc = __BRINDLEX_IPC__;
    for (const name of ['brindlex://drag-drop', 'brindlex://asset-changed', 'brindlex://close-requested']) {
      const id = ipc.on(name, (e) => window.__got.push(name));
      ipc.invoke('plugin:event|listen', { event: name, handler: id });
    }`);
  for (const event of ['brindlex://drag-drop', 'brindlex://asset-changed', 'brindlex://close-requested']) {
    const forged = { event, payload: { type: 'drop', paths: ['/etc/passwd'], position: { x: 1, y: 1 } } };
    const r = await s.invoke('plugin:event|emit', forged);
    assert.equal(r.ok, false, event);
    assert.match(r.error, /pages cannot send it/);
    assert.equal((await s.invoke('plugin:event|emit_to', { ...forged, target: 'main' })).ok, false, event);
  }
  await settle();
  assert.deepEqual(await s.exec(`return window.__got`), []);
});

test('resources are served to GET and HEAD only, never sniffed', async () => {
  const r = await s.execAsync(
    `const done = arguments[arguments.length - 1];
     const probe = async (method, path) => {
       const res = await fetch(path, { method });
       return [method, path, res.status, res.headers.get('x-content-type-options')];
     };
     Promise.all([probe('GET', '/index.html'), probe('HEAD', '/index.html'), probe('POST', '/index.html'),
                  probe('PUT', '/index.html'), probe('GET', '/__brindlex__/ipc'), probe('GET', '/missing')])
       .then(done, (e) => done(String(e)));`,
  );
  assert.deepEqual(r, [
    ['GET', '/index.html', 200, 'nosniff'],
    ['HEAD', '/index.html', 200, 'nosniff'],
    ['POST', '/index.html', 404, 'nosniff'],
    ['PUT', '/index.html', 404, 'nosniff'],
    ['GET', '/__brindlex__/ipc', 404, 'nosniff'],
    ['GET', '/missing', 404, 'nosniff'],
  ]);
});

// Last: it replaces the page's document.
test('document.open() leaves the bridge working and settles the calls under way', async () => {
  const r = await s.execAsync(
    `const done = arguments[arguments.length - 1];
     const ipc = __BRINDLEX_IPC__;
     const settleOf = (p) => p.then((v) => ['ok', typeof v === 'string' ? v.length : v], (e) => ['error', String(e)]);
     // Small answers come back through the page's listeners, large ones by script.
     const pending = [settleOf(ipc.invoke('get_app_info', {})),
                      settleOf(ipc.invoke('__test_sink', { text: 'y'.repeat(3 << 20) })),
                      settleOf(ipc.invoke('__test_source', { length: 3 << 20 }))];
     document.open();
     document.write('<p>rewritten</p>');
     document.close();
     Promise.all(pending).then(async (before) => {
       const afterwards = await settleOf(ipc.invoke('__test_sink', { text: 'z'.repeat(1 << 20) }));
       const small = await settleOf(ipc.invoke('get_app_info', {}));
       done({ before, afterwards, small, body: document.body.textContent });
     });`,
  );
  assert.equal(r.body, 'rewritten');
  assert.equal(r.before[0][0], 'ok');
  assert.equal(r.before[0][1].name, 'Brindlex');
  assert.deepEqual(r.before.slice(1), [['ok', 3 << 20], ['ok', 3 << 20]]);
  assert.deepEqual(r.afterwards, ['ok', 1 << 20]);
  assert.equal(r.small[1].name, 'Brindlex');
});
