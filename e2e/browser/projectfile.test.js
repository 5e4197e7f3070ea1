import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { useServedBrowser } from '../lib/browser.js';
import { fixturePage, openEditor, panels, rectPanel } from '../lib/editor.js';

const env = useServedBrowser();

const fixturePages = [
  fixturePage([rectPanel('p-a', 0.1, 0.1, 0.35, 0.3), rectPanel('p-b', 0.5, 0.1, 0.4, 0.3)]),
  { ...fixturePage([rectPanel('p-c', 0.2, 0.5, 0.6, 0.3)]), id: 'page-two', name: 'Two' },
];
const nativeFixture = (name) => readFile(fileURLToPath(new URL(`../../ui/src/project/fixtures/${name}`, import.meta.url)));

const dialog = (page) => page.getByTestId('project-file-dialog');
const unsavedDot = (page) => page.getByTestId('project-button').getByRole('img', { name: 'Unsaved changes' });
const levelRadio = (page, level) => dialog(page).locator(`input[name="zorvSecurity"][value="${level}"]`);

/** Fills the save dialog and presses its primary button; answers the download it started. */
async function saveThroughDialog(page, { button = 'project-button', name = 'Night Shift', level = 'l1', secret = '' } = {}) {
  await page.getByTestId(button).click();
  await dialog(page).waitFor();
  await page.getByTestId('project-name').fill(name);
  await levelRadio(page, level).check();
  if (level === 'l2') await page.getByTestId('project-password').fill(secret);
  if (level === 'l3') await page.getByTestId('project-owner-key').fill(secret);
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('project-save').click()]);
  await dialog(page).waitFor({ state: 'detached' });
  return { fileName: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

/** Magic, version, and the flags byte of a container. */
const headerOf = (bytes) => ({
  magic: bytes.subarray(0, 4).toString('latin1'),
  version: bytes.readUInt16LE(4),
  flags: bytes[6],
  length: bytes.length,
});

async function chooseFile(page, file) {
  await page.getByTestId('open-project').click();
  await dialog(page).waitFor();
  await page.getByTestId('project-browser-file').setInputFiles(file);
}

const shownPanels = async (page) => (await panels(page)).map((p) => p.id);

test('a save at each level downloads its container; reopened, a locked one asks for its secret', async () => {
  const cases = [
    { level: 'l1', secret: '', flags: 0x01, field: null },
    { level: 'l2', secret: ' open sesame ', flags: 0x02, field: 'project-password' },
    { level: 'l3', secret: 'OWNER-7f3a', flags: 0x04, field: 'project-owner-key' },
  ];
  for (const c of cases) {
    const { page, errors } = await openEditor(env.browser, env.server, { pages: fixturePages });
    await unsavedDot(page).waitFor();
    const button = page.getByTestId('project-button');
    assert.equal(await button.getAttribute('title'), 'Unsaved project (click or press Ctrl+S to save)');
    assert.equal(await button.locator('span.italic').textContent(), 'Untitled');

    const file = await saveThroughDialog(page, { level: c.level, secret: c.secret, name: '  Night Shift ' });
    assert.equal(file.fileName, 'Night_Shift.zorv', c.level);
    assert.deepEqual(headerOf(file.bytes).magic, 'ZORV');
    assert.equal(headerOf(file.bytes).version, 1);
    assert.equal(headerOf(file.bytes).flags, c.flags, c.level);
    // Saved: clean, named, the snapshot gone; still no file path the program knows.
    assert.equal(await unsavedDot(page).count(), 0);
    assert.equal(await button.locator('span.italic').textContent(), 'Night Shift');
    assert.equal(await page.title(), 'Night Shift — Brindlex');
    assert.equal(await page.evaluate(() => localStorage.getItem('brindlex-autorecovery-v1')), null);
    await page.close();

    // A fresh window with the default page opens the file again.
    const fresh = await openEditor(env.browser, env.server);
    assert.notDeepEqual(await shownPanels(fresh.page), ['p-a', 'p-b']);
    await chooseFile(fresh.page, { name: file.fileName, mimeType: 'application/octet-stream', buffer: file.bytes });
    if (c.field) {
      const field = fresh.page.getByTestId(c.field);
      await field.waitFor();
      assert.equal(await fresh.page.getByTestId('project-pick-file').count(), 0);
      assert.equal(await fresh.page.getByTestId('project-browser-file').count(), 0);
      await field.fill(`${c.secret.trim()}x`);
      await fresh.page.getByTestId('project-unlock').click();
      assert.match(await fresh.page.getByTestId('project-error').textContent(), /^OperationError/);
      assert.equal(await fresh.page.getByTestId('project-unlock').isVisible(), true); // still pending
      await field.fill(c.secret);
      await fresh.page.getByTestId('project-unlock').click();
    }
    await dialog(fresh.page).waitFor({ state: 'detached' });
    assert.deepEqual(await shownPanels(fresh.page), ['p-a', 'p-b'], c.level);
    assert.equal(await fresh.page.getByTestId('status-position').textContent(), 'P.1/2 · Fixture');
    assert.equal(await fresh.page.title(), 'Night Shift — Brindlex');
    assert.equal(await unsavedDot(fresh.page).count(), 0);
    assert.deepEqual([...errors, ...fresh.errors], []);
    await fresh.page.close();
  }
});

test('an archive is proposed as "-bundle" with the archive flag and opens again', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: fixturePages });
  await page.getByTestId('archive-project').click();
  await dialog(page).waitFor();
  assert.equal(await dialog(page).getByRole('heading').textContent(), 'Export Portable Archive Bundle');
  assert.equal(await page.getByTestId('project-save').textContent(), 'Export Archive');
  await page.getByTestId('project-close').click();

  const file = await saveThroughDialog(page, { button: 'archive-project', name: 'Vol 2' });
  assert.equal(file.fileName, 'Vol_2-bundle.zorv');
  assert.equal(headerOf(file.bytes).flags, 0x09);

  await page.getByTestId('new-project').click();
  await page.getByRole('button', { name: 'Create Project' }).click();
  assert.notDeepEqual(await shownPanels(page), ['p-a', 'p-b']);
  await chooseFile(page, { name: file.fileName, mimeType: 'application/octet-stream', buffer: file.bytes });
  await dialog(page).waitFor({ state: 'detached' });
  assert.deepEqual(await shownPanels(page), ['p-a', 'p-b']);
  await page.close();
});

test('the secrets typed once stay filled in, in every mode, after the dialog closed', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: fixturePages });
  const file = await saveThroughDialog(page, { level: 'l2', secret: 'kept pw' });
  // Saved at l2: the level of the workspace, so the dialog opens with the password shown and filled.
  await page.getByTestId('project-button').click();
  assert.equal(await levelRadio(page, 'l2').isChecked(), true);
  assert.equal(await page.getByTestId('project-password').inputValue(), 'kept pw');
  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached' });

  await page.getByTestId('new-project').click();
  await page.getByRole('button', { name: 'Create Project' }).click();
  await chooseFile(page, { name: file.fileName, mimeType: 'application/octet-stream', buffer: file.bytes });
  assert.equal(await page.getByTestId('project-password').inputValue(), 'kept pw');
  assert.equal(await page.getByTestId('project-remember').count(), 0); // only when saving
  await page.keyboard.press('Enter'); // the form's own submit: unlock
  await dialog(page).waitFor({ state: 'detached' });
  assert.deepEqual(await shownPanels(page), ['p-a', 'p-b']);
  await page.close();
});

test('a level without its secret is refused in words; the unlocked copy needs none', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: fixturePages });
  let downloads = 0;
  page.on('download', () => downloads++);
  await page.getByTestId('project-button').click();
  await dialog(page).waitFor();
  const hint = dialog(page).getByText('Auto-Recovery snapshots are off for protected projects', { exact: false });
  assert.equal(await hint.count(), 0);
  assert.equal(await page.getByTestId('project-save-unlocked').count(), 0);

  const refusals = [
    { level: 'l2', field: 'project-password', typed: '', text: 'Please enter an L2 password' },
    { level: 'l2', field: 'project-password', typed: ' \u3000 ', text: 'Please enter an L2 password' },
    { level: 'l3', field: 'project-owner-key', typed: '   ', text: 'Please enter the L3 owner key' },
  ];
  for (const r of refusals) {
    await levelRadio(page, r.level).check();
    assert.equal(await hint.count(), 1, r.level);
    await page.getByTestId(r.field).fill(r.typed);
    await page.getByTestId('project-save').click();
    assert.equal(await page.getByTestId('project-error').textContent(), r.text);
    assert.equal(await dialog(page).isVisible(), true);
  }
  assert.equal(downloads, 0);
  assert.equal(await unsavedDot(page).count(), 1);

  const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('project-save-unlocked').click()]);
  assert.equal(headerOf(await readFile(await download.path())).flags, 0x01);
  await dialog(page).waitFor({ state: 'detached' });
  assert.equal(await unsavedDot(page).count(), 0);
  await page.close();
});

test('files that are not page-written projects are refused with their error, the dialog stays', async () => {
  const cases = [
    {
      file: { name: 'notes.zorv', mimeType: 'text/plain', buffer: Buffer.from('just some text, not a project container') },
      error: /^Error: Invalid \.zorv binary container$/,
    },
    { file: { name: 'empty.zorv', mimeType: 'application/octet-stream', buffer: Buffer.alloc(0) }, error: /^Error: Invalid/ },
    // Written by the native core: the page reads its header but cannot decrypt it.
    {
      file: { name: 'native-l1.zorv', mimeType: 'application/octet-stream', buffer: await nativeFixture('native-l1.zorv') },
      error: /^OperationError/,
    },
  ];
  const { page, errors } = await openEditor(env.browser, env.server);
  const before = await shownPanels(page);
  for (const c of cases) {
    await chooseFile(page, c.file);
    assert.match(await page.getByTestId('project-error').textContent(), c.error, c.file.name);
    assert.equal(await page.getByTestId('project-pick-file').isVisible(), true);
    await page.getByTestId('project-close').click();
  }
  assert.deepEqual(await shownPanels(page), before);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the native l2 file asks for its password here and then fails to decrypt', async () => {
  const { page } = await openEditor(env.browser, env.server);
  await chooseFile(page, {
    name: 'native-l2-archive.zorv',
    mimeType: 'application/octet-stream',
    buffer: await nativeFixture('native-l2-archive.zorv'),
  });
  await page.getByTestId('project-password').fill('anything');
  await page.getByTestId('project-unlock').click();
  assert.match(await page.getByTestId('project-error').textContent(), /^OperationError/);
  assert.equal(await page.getByTestId('project-unlock').isVisible(), true);
  await page.close();
});

test('open while dirty waits for the unsaved-changes question; the dialog closes by every way out', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: fixturePages });
  await page.getByTestId('open-project').click();
  await page.getByTestId('unsaved-dialog').waitFor();
  assert.equal(await dialog(page).count(), 0);
  await page.getByTestId('unsaved-cancel').click();

  const ways = [
    () => page.getByTestId('project-close').click(),
    () => page.getByTestId('project-cancel').click(),
    () => page.keyboard.press('Escape'),
    () => page.mouse.click(5, 450), // the backdrop
  ];
  for (const close of ways) {
    await page.getByTestId('project-button').click();
    await dialog(page).waitFor();
    await close();
    await dialog(page).waitFor({ state: 'detached' });
  }
  assert.equal(await unsavedDot(page).count(), 1);
  await page.close();
});
