import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveDist, launchBrowser } from '../lib/browser.js';

let server;
let browser;

before(async () => {
  server = await serveDist();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('the built page mounts without the core and says so', async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.url);
  await page.getByTestId('root-view').waitFor();
  assert.equal(await page.getByTestId('product-name').textContent(), 'Brindlex');
  // get_app_info rejects in a plain browser, and the view shows why.
  await page.getByText('Brindlex core is not available').waitFor();
  assert.equal(await page.evaluate(() => '__BRINDLEX_IPC__' in globalThis), false);
  assert.deepEqual(errors, []);
  await page.close();
});
