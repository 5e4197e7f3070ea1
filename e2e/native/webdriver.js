// Drives the test build of the executable through WebKitGTK's WebDriver
// (WebKitWebDriver from webkit2gtk-driver) with plain HTTP calls.
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:net';
import { appendFileSync, mkdirSync, mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
export const testBinary = process.env.BRINDLEX_TEST_BINARY ?? resolve(here, '../../build/brindlex-testbuild');
export const appUrl = 'brindlex://localhost/index.html';

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

function freePort() {
  return new Promise((ok, fail) => {
    const srv = createServer();
    srv.once('error', fail);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => ok(port));
    });
  });
}

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ''}`);
    this.status = status;
    this.value = value;
  }
}

// One WebKitWebDriver process and one session against the app.
export class Session {
  static async start({ env = {} } = {}) {
    if (!existsSync(testBinary)) throw new Error(`test build not found at ${testBinary}; build it first`);
    const port = await freePort();
    const dir = mkdtempSync(join(tmpdir(), 'brindlex-e2e-'));
    const files = {
      dir,
      key: join(dir, 'invoke-key'),
      opener: join(dir, 'opened-urls'),
      dialogs: join(dir, 'dialog-answers'),
      channel: join(dir, 'channel'),
    };
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: {
        ...process.env,
        BRINDLEX_TEST_KEY_FILE: files.key,
        BRINDLEX_TEST_OPENER_LOG: files.opener,
        BRINDLEX_TEST_DIALOG_ANSWERS: files.dialogs,
        BRINDLEX_TEST_CHANNEL_FILE: files.channel,
        ...env,
      },
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; ; i++) {
      try {
        const r = await fetch(`${base}/status`);
        if (r.ok) break;
      } catch {
        /* not listening yet */
      }
      if (i > 100) throw new Error('WebKitWebDriver did not start');
      await sleep(50);
    }
    const s = new Session(driver, base, files);
    const created = await s.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: testBinary, args: ['--automation'] },
        },
      },
    });
    s.id = created.sessionId;
    return s;
  }

  // The app on a data folder of its own (local storage lives there, so restarts on the same
  // folder share it), once the editor shows the first page's panels.
  static async startEditor(dataHome) {
    mkdirSync(dataHome, { recursive: true });
    const s = await Session.start({ env: { XDG_DATA_HOME: dataHome } });
    await s.ready();
    await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length > 0`);
    return s;
  }

  constructor(driver, base, files) {
    this.driver = driver;
    this.base = base;
    this.files = files;
    this.id = null;
  }

  async request(method, path, body) {
    const r = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json();
    if (!r.ok) throw new WebDriverError(r.status, json.value);
    return json.value;
  }

  cmd(method, path, body) {
    return this.request(method, `/session/${this.id}${path}`, body);
  }

  // Runs `fn` (source text of a function body) in the page and returns its value.
  exec(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  // The last argument is the callback: `arguments[arguments.length - 1](value)`.
  execAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args });
  }

  // Invokes a command through the page's bridge; resolves {ok, value} or {ok:false, error}.
  invoke(name, args) {
    return this.execAsync(
      `const done = arguments[arguments.length - 1];
       globalThis.__BRINDLEX_IPC__.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
      [name, args],
    );
  }

  // Keeps the payloads of `event` that reach the page in window[name].
  record(event, name) {
    return this.exec(
      `const [event, name] = arguments;
       window[name] = [];
       const ipc = __BRINDLEX_IPC__;
       const id = ipc.on(event, (e) => window[name].push(e.payload));
       return ipc.invoke('plugin:event|listen', { event, handler: id });`,
      [event, name],
    );
  }

  // The element a CSS selector finds (WebDriver's element reference).
  async element(css) {
    const el = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    return Object.values(el)[0];
  }

  // A click as the user makes it: WebDriver moves the pointer onto the element and presses.
  async click(css) {
    await this.cmd('POST', `/element/${await this.element(css)}/click`, {});
  }

  // Mouse input as WebDriver pointer actions (pointerMove / pointerDown / pointerUp), then released.
  async pointer(actions) {
    await this.cmd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
    await this.cmd('DELETE', '/actions');
  }

  // Replaces a field's text by typing `text` into it.
  async type(css, text) {
    const id = await this.element(css);
    await this.cmd('POST', `/element/${id}/clear`, {});
    await this.cmd('POST', `/element/${id}/value`, { text });
  }

  // Presses a key combination on the focused element: keys as WebDriver code points
  // (e.g. '\uE009' for Control), the last one pressed while the others are held.
  async keys(...keys) {
    const down = keys.map((value) => ({ type: 'keyDown', value }));
    const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }));
    await this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] });
    await this.cmd('DELETE', '/actions');
  }

  // Adds answers for the scripted file panels, taken in order after the ones already given.
  answerDialogs(...answers) {
    appendFileSync(this.files.dialogs, answers.map((a) => JSON.stringify(a) + '\n').join(''));
  }

  // The file panels the app asked for, in order.
  dialogLog() {
    const log = `${this.files.dialogs}.log`;
    return existsSync(log) ? readFileSync(log, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [];
  }

  async waitFor(script, { timeout = 10000 } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const v = await this.exec(script);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${script}`);
      await sleep(50);
    }
  }

  // Waits until the app page has loaded and its bridge is there.
  async ready() {
    await this.waitFor(`return document.readyState === 'complete' && '__BRINDLEX_IPC__' in globalThis`);
  }

  // The colour the editor's canvas shows at a viewport point: the topmost canvas layer with paint
  // there (device pixels on the canvases), as [r, g, b]; null where no layer has any.
  canvasColour(at) {
    return this.exec(
      `const ratio = window.devicePixelRatio || 1;
       const canvases = [...document.querySelectorAll('[data-testid="canvas-stage"] canvas')];
       const r = canvases[0].getBoundingClientRect();
       const x = Math.round((arguments[0].x - r.left) * ratio), y = Math.round((arguments[0].y - r.top) * ratio);
       for (const c of canvases.reverse()) {
         const d = c.getContext('2d').getImageData(x, y, 1, 1).data;
         if (d[3] > 0) return [d[0], d[1], d[2]];
       }
       return null;`,
      [at],
    );
  }

  // Waits until the canvas shows `want` at a viewport point. Escape clears the selection before
  // each look: a selected panel's handles would cover the point, and placing a picture selects
  // its panel whenever the picture lands, which may be after an earlier Escape.
  async waitCanvasColour(at, want, { timeout = 10000, tolerance = 40 } = {}) {
    const near = (got) => Array.isArray(got) && got.every((v, i) => Math.abs(v - want[i]) < tolerance);
    const end = Date.now() + timeout;
    for (;;) {
      await this.keys('\uE00C');
      const got = await this.canvasColour(at);
      if (near(got)) return;
      if (Date.now() > end) throw new Error(`the canvas at ${JSON.stringify(at)} shows ${JSON.stringify(got)}, not ${want}`);
      await new Promise((ok) => setTimeout(ok, 50));
    }
  }

  invokeKey() {
    return readFileSync(this.files.key, 'utf8');
  }

  // The private channel's socket and this launch's token; nothing without a channel.
  channel() {
    if (!existsSync(this.files.channel)) return null;
    const [path, token] = readFileSync(this.files.channel, 'utf8').split('\n');
    return { path, token };
  }

  openedUrls() {
    return existsSync(this.files.opener) ? readFileSync(this.files.opener, 'utf8').split('\n').filter(Boolean) : [];
  }

  // Ends the app as a crash would (SIGKILL, nothing saved), then the session.
  async killApp() {
    spawnSync('pkill', ['-KILL', '-P', String(this.driver.pid)]);
    await this.stop();
  }

  async stop() {
    try {
      if (this.id) await this.request('DELETE', `/session/${this.id}`);
    } catch {
      /* the browser may be gone already */
    }
    this.driver.kill();
    await new Promise((ok) => (this.driver.exitCode !== null ? ok() : this.driver.once('exit', ok)));
    rmSync(this.files.dir, { recursive: true, force: true });
  }
}
