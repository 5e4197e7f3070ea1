// What the Chromium benchmarks of the interface share: build a harness folder
// (its index.html and vite.config.ts) with the interface's own vite, serve its
// dist on loopback, and open it in Debian's Chromium through the e2e helper.
import { execFileSync } from 'node:child_process';
import { existsSync, symlinkSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../e2e/lib/browser.js';

const ui = resolve(fileURLToPath(new URL('.', import.meta.url)), '../../ui');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

// Builds the harness in `dir`, serves it and opens it; `ready` runs in the page until it is true.
export async function openHarness(dir, ready) {
  if (!existsSync(join(dir, 'node_modules'))) symlinkSync(join(ui, 'node_modules'), join(dir, 'node_modules'), 'dir');
  const vite = join(ui, 'node_modules/.bin/vite');
  execFileSync(vite, ['build', '--config', join(dir, 'vite.config.ts'), '--logLevel', 'warn'], { stdio: 'inherit', cwd: dir });
  const dist = join(dir, 'dist');
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    try {
      const file = join(dist, path === '/' ? 'index.html' : path);
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': types[file.slice(file.lastIndexOf('.'))] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const browser = await launchBrowser();
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(ready);
  const close = async () => {
    await browser.close();
    server.close();
  };
  return { browser, page, server, close };
}

// Order statistics of a list of times (ms).
export const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { n: s.length, min: +s[0].toFixed(2), p50: +q(0.5).toFixed(2), p95: +q(0.95).toFixed(2), max: +s[s.length - 1].toFixed(2) };
};
