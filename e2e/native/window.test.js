// The main window, the app scheme and the framework commands, against the
// real executable (test build) under WebKitWebDriver.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { Session } from './webdriver.js';

let s;

before(async () => {
  s = await Session.start();
  await s.ready();
});

after(async () => {
  await s?.stop();
});

test('the main window opens at 1440 x 900, titled Brindlex, and refuses to shrink below 1024 x 680', async () => {
  const rect = await s.cmd('GET', '/window/rect');
  assert.deepEqual([rect.width, rect.height], [1440, 900]);
  assert.deepEqual(await s.invoke('plugin:window|inner_size', {}), { ok: true, value: { width: 1440, height: 900 } });
  assert.deepEqual(await s.invoke('plugin:window|title', {}), { ok: true, value: 'Brindlex' });
  await s.cmd('POST', '/window/rect', { width: 800, height: 500 });
  const small = await s.cmd('GET', '/window/rect');
  assert.deepEqual([small.width, small.height], [1024, 680]);
  await s.cmd('POST', '/window/rect', { width: 1440, height: 900 });
});

test('get_app_info answers name, version, os and arch in that order', async () => {
  const r = await s.execAsync(
    `const done = arguments[0];
     __BRINDLEX_IPC__.invoke('get_app_info').then((v) => done([Object.keys(v), v]), (e) => done(['error', e]));`,
  );
  assert.deepEqual(r[0], ['name', 'version', 'os', 'arch']);
  assert.equal(r[1].name, 'Brindlex');
  assert.equal(r[1].version, '1.0.1');
  assert.equal(r[1].os, 'linux');
  assert.equal(typeof r[1].arch, 'string');
  assert.ok(r[1].arch.length > 0);
});

test('names outside the command table answer "Command … not found" with the name as sent', async () => {
  for (const name of ['x', 'Get_app_info', 'get_app_info ', 'plugin:menu|new']) {
    assert.deepEqual(await s.invoke(name, {}), { ok: false, error: `Command ${name} not found` });
  }
});

test("the keychain commands reach the session's Secret Service", async () => {
  const keyId = `zorv:${s.files.dir}/book.zorv`;
  assert.deepEqual(await s.invoke('keyring_get_secret', { keyId }), { ok: true, value: null });
  assert.deepEqual(await s.invoke('keyring_store_secret', { keyId, secret: 'pässwörd' }), { ok: true, value: null });
  assert.deepEqual(await s.invoke('keyring_get_secret', { keyId }), { ok: true, value: 'pässwörd' });
  assert.deepEqual(await s.invoke('keyring_delete_secret', { keyId }), { ok: true, value: null });
  assert.deepEqual(await s.invoke('keyring_get_secret', { keyId }), { ok: true, value: null });
});

test('a call whose responder is dropped unanswered is rejected, not left pending', async () => {
  assert.deepEqual(await s.invoke('__test_drop_responder', {}), {
    ok: false,
    error: 'Command __test_drop_responder ended without an answer',
  });
});

test('framework commands that are not granted are refused and change nothing', async () => {
  const refused = await s.invoke('plugin:window|set_title', { value: 'Hacked' });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /`plugin:window\|set_title` is not allowed for window `main`/);
  assert.deepEqual(await s.invoke('plugin:window|title', {}), { ok: true, value: 'Brindlex' });
  const position = await s.invoke('plugin:window|outer_position', {});
  assert.equal(position.ok, true);
  assert.deepEqual(Object.keys(position.value).sort(), ['x', 'y']);
  assert.deepEqual(await s.invoke('plugin:window|scale_factor', {}), { ok: true, value: 1 });
});

test('events reach the windows that listen, and moves and resizes are reported to the page', async () => {
  const r = await s.execAsync(`
    const done = arguments[0];
    (async () => {
      const ipc = __BRINDLEX_IPC__;
      const got = [];
      const id = ipc.on('e2e:ping', (e) => got.push(e.payload));
      await ipc.invoke('plugin:event|listen', { event: 'e2e:ping', handler: id });
      await ipc.invoke('plugin:event|emit', { event: 'e2e:ping', payload: { n: 1, s: 'ü"\\n' } });
      await ipc.invoke('plugin:event|emit_to', { target: 'main', event: 'e2e:ping', payload: 2 });
      await ipc.invoke('plugin:event|emit_to', { target: 'live-preview', event: 'e2e:ping', payload: 3 });
      await ipc.invoke('plugin:event|unlisten', { event: 'e2e:ping', eventId: id });
      await ipc.invoke('plugin:event|emit', { event: 'e2e:ping', payload: 4 });
      await new Promise((ok) => setTimeout(ok, 200));
      ipc.off(id);
      return got;
    })().then(done, (e) => done('error: ' + e));`);
  assert.deepEqual(r, [{ n: 1, s: 'ü"\n' }, 2]);

  await s.exec(`
    window.__resized = [];
    window.__moved = [];
    const ipc = __BRINDLEX_IPC__;
    const r = ipc.on('brindlex://window-resized', (e) => window.__resized.push(e.payload));
    ipc.invoke('plugin:event|listen', { event: 'brindlex://window-resized', handler: r });
    const m = ipc.on('brindlex://window-moved', (e) => window.__moved.push(e.payload));
    ipc.invoke('plugin:event|listen', { event: 'brindlex://window-moved', handler: m });`);
  await new Promise((ok) => setTimeout(ok, 200));
  await s.cmd('POST', '/window/rect', { width: 1200, height: 800 });
  const sizes = await s.waitFor(`return window.__resized.length && window.__resized`);
  assert.deepEqual(sizes.at(-1), { width: 1200, height: 800 });
  await s.cmd('POST', '/window/rect', { x: 30, y: 40 });
  const moves = await s.waitFor(`return window.__moved.length && window.__moved`);
  assert.deepEqual(moves.at(-1), { x: 30, y: 40 });
  assert.deepEqual(await s.invoke('plugin:window|outer_position', {}), { ok: true, value: { x: 30, y: 40 } });
  await s.cmd('POST', '/window/rect', { x: 0, y: 0, width: 1440, height: 900 });
});

test('the app scheme serves the embedded files by path, ignores the query and answers 404 otherwise', async () => {
  const r = await s.execAsync(`
    const done = arguments[0];
    (async () => {
      const out = [];
      for (const p of ['/index.html?mode=preview', '/', '/brindlex.svg', '/nope.js', '/__brindlex__/ipc']) {
        const res = await fetch(p);
        out.push([p, res.status, res.headers.get('content-type'), (await res.text()).length > 0]);
      }
      const script = document.querySelector('script[type=module]').getAttribute('src');
      const js = await fetch(script);
      out.push(['script', js.status, js.headers.get('content-type'), (await js.text()).length > 1000]);
      return out;
    })().then(done, (e) => done('error: ' + e));`);
  assert.deepEqual(r, [
    ['/index.html?mode=preview', 200, 'text/html', true],
    ['/', 200, 'text/html', true],
    ['/brindlex.svg', 200, 'image/svg+xml', true],
    ['/nope.js', 404, 'text/plain', true],
    ['/__brindlex__/ipc', 404, 'text/plain', true],
    ['script', 200, 'text/javascript', true],
  ]);
});

test('large arguments and answers cross the bridge intact', async () => {
  const r = await s.execAsync(`
    const done = arguments[0];
    (async () => {
      const ipc = __BRINDLEX_IPC__;
      const big = 'ab"\\\\é'.repeat(2 << 20);
      const sent = await ipc.invoke('__test_sink', { text: big });
      const back = await ipc.invoke('__test_source', { length: 8 << 20 });
      const ascii = await ipc.invoke('__test_sink', { text: 'A'.repeat(3 << 20) });
      return [new TextEncoder().encode(big).length, sent, back.length, /^x+$/.test(back), ascii];
    })().then(done, (e) => done('error: ' + e));`);
  assert.deepEqual(r, [12 << 20, 12 << 20, 8 << 20, true, 3 << 20]);
});

test('a file dialog asked for from a worker thread gets the scripted answers in order', async () => {
  writeFileSync(s.files.dialogs, '"/tmp/chosen.zorv"\nnull\n');
  const req = {
    kind: 'save_file',
    filters: [{ name: 'Brindlex Project', extensions: ['zorv'] }],
    startDir: '/tmp',
    proposedName: 'My Book.zorv',
  };
  assert.deepEqual(await s.invoke('__test_dialog', req), { ok: true, value: '/tmp/chosen.zorv' });
  assert.deepEqual(await s.invoke('__test_dialog', { kind: 'choose_folder' }), { ok: true, value: null });
  const log = readFileSync(`${s.files.dialogs}.log`, 'utf8').trim().split('\n').map(JSON.parse);
  assert.deepEqual(log, [
    { ...req, kind: 'save_file' },
    { kind: 'choose_folder', filters: [], startDir: null, proposedName: null },
  ]);
});

test('windows share one web context: local storage and broadcast channels reach a second window', async () => {
  const main = await s.cmd('GET', '/window');
  await s.exec(`localStorage.setItem('e2e-shared', 'from-main');
    window.__bc = []; const bc = new BroadcastChannel('e2e'); bc.onmessage = (e) => window.__bc.push(e.data);`);
  const other = await s.cmd('POST', '/window/new', { type: 'window' });
  await s.cmd('POST', '/window', { handle: other.handle });
  await s.ready();
  assert.equal(await s.exec(`return localStorage.getItem('e2e-shared')`), 'from-main');
  await s.exec(`new BroadcastChannel('e2e').postMessage('hello from the other window')`);
  await s.cmd('DELETE', '/window');
  await s.cmd('POST', '/window', { handle: main });
  assert.deepEqual(await s.waitFor(`return window.__bc.length && window.__bc`), ['hello from the other window']);
});

test('native events from a worker thread reach the windows that listen, all or by label', async () => {
  await s.exec(`
    window.__native = [];
    const ipc = __BRINDLEX_IPC__;
    const id = ipc.on('e2e:native', (e) => window.__native.push(e.payload));
    ipc.invoke('plugin:event|listen', { event: 'e2e:native', handler: id });`);
  await new Promise((ok) => setTimeout(ok, 200));
  for (const args of [
    { event: 'e2e:native', payload: { to: 'all' } },
    { event: 'e2e:native', target: 'live-preview', payload: 'not for main' },
    { event: 'e2e:native', target: 'main', payload: 'for main' },
  ]) {
    assert.deepEqual(await s.invoke('__test_emit', args), { ok: true, value: null });
  }
  await new Promise((ok) => setTimeout(ok, 300));
  assert.deepEqual(await s.exec(`return window.__native`), [{ to: 'all' }, 'for main']);
});

test('a worker thread opens, finds and closes the live-preview window through the window interface', async () => {
  const main = await s.cmd('GET', '/window');
  const preview = {
    label: 'live-preview',
    url: 'index.html?mode=preview',
    title: 'Brindlex — Live Preview',
    width: 960,
    height: 760,
    minWidth: 480,
    minHeight: 360,
    x: 120,
    y: 80,
  };
  const opened = await s.invoke('__test_open_window', preview);
  assert.deepEqual(opened, {
    ok: true,
    value: {
      innerSize: { width: 960, height: 760 },
      outerPosition: { x: 120, y: 80 },
      scaleFactor: 1,
      title: 'Brindlex — Live Preview',
    },
  });
  const handles = await s.cmd('GET', '/window/handles');
  assert.equal(handles.length, 2);
  // A second open finds the window instead of making another.
  assert.equal((await s.invoke('__test_open_window', { ...preview, width: 500 })).value.innerSize.width, 960);
  assert.equal((await s.cmd('GET', '/window/handles')).length, 2);

  await s.cmd('POST', '/window', { handle: handles.find((h) => h !== main) });
  await s.ready();
  assert.deepEqual(await s.exec(`return [location.href, __BRINDLEX_IPC__.label]`), [
    'brindlex://localhost/index.html?mode=preview',
    'live-preview',
  ]);
  assert.deepEqual(await s.invoke('plugin:window|inner_size', {}), { ok: true, value: { width: 960, height: 760 } });
  await s.cmd('POST', '/window/rect', { width: 300, height: 200 });
  const small = await s.cmd('GET', '/window/rect');
  assert.deepEqual([small.width, small.height], [480, 360]);
  await s.cmd('POST', '/window', { handle: main });

  assert.deepEqual(await s.invoke('__test_close_window', { label: 'live-preview' }), { ok: true, value: true });
  const deadline = Date.now() + 5000;
  while ((await s.cmd('GET', '/window/handles')).length !== 1 && Date.now() < deadline)
    await new Promise((ok) => setTimeout(ok, 50));
  assert.deepEqual(await s.cmd('GET', '/window/handles'), [main]);
  assert.deepEqual(await s.invoke('__test_close_window', { label: 'live-preview' }), { ok: true, value: false });
});

test('a close request goes to the page, which may cancel it', async () => {
  // Unsaved changes: the editor's own guard cancels the request and asks.
  await s.click('[data-testid="page-insert"]');
  await s.waitFor(`return document.title.startsWith('* ')`);
  await s.exec(`
    window.__closeAsked = 0;
    const ipc = __BRINDLEX_IPC__;
    const id = ipc.on('brindlex://close-requested', () => { window.__closeAsked++; });
    ipc.invoke('plugin:event|listen', { event: 'brindlex://close-requested', handler: id });`);
  await new Promise((ok) => setTimeout(ok, 200));
  assert.deepEqual(await s.invoke('plugin:window|close', {}), { ok: true, value: null });
  await s.waitFor(`return window.__closeAsked === 1`);
  // The page did not destroy the window, so it is still there, asking about the changes.
  assert.deepEqual(await s.invoke('plugin:window|title', {}), { ok: true, value: 'Brindlex' });
  await s.waitFor(`return !!document.querySelector('[data-testid="unsaved-dialog"]')`);
});
