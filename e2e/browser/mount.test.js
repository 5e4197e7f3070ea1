import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { openEditor } from '../lib/editor.js';

const env = useServedBrowser();

test('the built page mounts the editor without the core', async () => {
  const { page, errors } = await openEditor(env.browser, env.server);
  await page.getByTestId('toolbar').waitFor();
  assert.equal(await page.evaluate(() => '__BRINDLEX_IPC__' in globalThis), false);
  // The shell replaces the page's initial title as soon as it mounts.
  assert.equal(await page.title(), 'Untitled — Brindlex');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  // get_app_info fails without the core; the shell ignores it and shows no version.
  assert.equal(await page.getByTestId('app-shell').getAttribute('data-app-version'), null);
  assert.deepEqual(errors, []);
  await page.close();
});

test('?mode=preview renders the preview, no editor: no toolbar, no canvas, no title change', async () => {
  const { page, errors } = await openEditor(env.browser, env.server, { query: '?mode=preview' });
  await page.waitForLoadState('load');
  await page.getByTestId('live-preview').waitFor();
  await page.waitForTimeout(200);
  assert.equal(await page.getByTestId('toolbar').count(), 0);
  assert.equal(await page.getByTestId('canvas-stage').count(), 0);
  assert.equal(await page.title(), 'Brindlex — ブリンドレックス');
  assert.deepEqual(errors, []);
  await page.close();
});
