// Project files in the real executable, driven as a person does it: the toolbar, the project
// file dialog's fields and buttons, the scripted system file panels, the keyboard, the window's
// close request, and the real keyring of the session bus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createDecipheriv, createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { noisePng, rgbPng } from '../lib/png.js';
import { Session, testBinary } from './webdriver.js';

const CONTROL = '\uE009';
const work = mkdtempSync(join(tmpdir(), 'brindlex-projects-'));
// Local storage (the auto-recovery snapshot) lives under the data folder; restarts share it.
const dataHome = join(work, 'data');
let s;

const start = () => Session.startEditor(dataHome);

before(async () => {
  s = await start();
});

after(async () => {
  await s?.stop();
  rmSync(work, { recursive: true, force: true });
});

const title = () => s.exec(`return document.title`);
const pageCount = () => s.exec(`return document.querySelectorAll('[data-testid="page-chip"]').length`);
const dialogOpen = () => s.exec(`return !!document.querySelector('[data-testid="project-file-dialog"]')`);
const headerFlags = (path) => readFileSync(path)[6];

// The document of a level-l1 file, read here as the core reads it: the key from the build's
// label and the file's salt, AES-256-GCM, then zstd.
function l1Document(path) {
  const generated = readFileSync(join(dirname(testBinary), 'generated/ui/level1Label.ts'), 'utf8');
  const label = /LEVEL1_LABEL = "(.*)";/.exec(generated)[1];
  const file = readFileSync(path);
  assert.equal(file[6] & 0x07, 0x01, 'a level-l1 file');
  const key = createHash('sha256').update(Buffer.concat([Buffer.from(label), file.subarray(7, 23)])).digest();
  const decipher = createDecipheriv('aes-256-gcm', key, file.subarray(23, 35));
  decipher.setAuthTag(file.subarray(file.length - 16));
  const compressed = Buffer.concat([decipher.update(file.subarray(35, file.length - 16)), decipher.final()]);
  return JSON.parse(execFileSync('zstd', ['-d', '-c', '-q'], { input: compressed, maxBuffer: 1 << 30 }).toString('utf8'));
}

// A page added with the pages bar: one recorded change, the project becomes dirty.
async function edit() {
  const before = await pageCount();
  await s.click('[data-testid="page-insert"]');
  await s.waitFor(`return document.querySelectorAll('[data-testid="page-chip"]').length === ${before + 1}`);
  await s.waitFor(`return document.title.startsWith('* ')`);
}

// A click in the middle of the first panel on the canvas selects it.
async function clickFirstPanel() {
  const at = await s.exec(`
    const stage = document.querySelector('[data-testid="canvas-stage"]');
    const r = stage.getBoundingClientRect();
    const [px, py, pw, ph] = stage.dataset.pageRect.split(',').map(Number);
    const [x1, y1, x2, y2] = document.querySelector('[data-testid="canvas-panels"] li').dataset.bounds.split(',').map(Number);
    return { x: Math.round(r.left + px + ((x1 + x2) / 2) * pw), y: Math.round(r.top + py + ((y1 + y2) / 2) * ph) };`);
  await s.pointer([
    { type: 'pointerMove', origin: 'viewport', x: at.x, y: at.y, duration: 0 },
    { type: 'pointerDown', button: 0 },
    { type: 'pointerUp', button: 0 },
  ]);
  await s.waitFor(`return document.querySelector('[data-testid="canvas-panels"] li').dataset.selected === 'true'`);
}

async function chooseLevel(level) {
  await s.click(`[data-testid="project-file-dialog"] input[name="zorvSecurity"][value="${level}"]`);
}

// Saves through the dialog opened by the project button, into `path`.
async function saveAs(path, { name, level = 'l1', password, ownerKey, remember } = {}) {
  await s.click('[data-testid="project-button"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="project-file-dialog"]')`);
  if (name !== undefined) await s.type('[data-testid="project-name"]', name);
  await chooseLevel(level);
  if (password !== undefined) await s.type('[data-testid="project-password"]', password);
  if (ownerKey !== undefined) await s.type('[data-testid="project-owner-key"]', ownerKey);
  if (remember !== undefined) {
    const checked = await s.exec(`return document.querySelector('[data-testid="project-remember"]').checked`);
    if (checked !== remember) await s.click('[data-testid="project-remember"]');
  }
  s.answerDialogs(path);
  await s.click('[data-testid="project-save"]');
}

// Opens `path` through the toolbar's open button and the native file panel.
async function openFile(path) {
  await s.click('[data-testid="open-project"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="project-pick-file"]')`);
  s.answerDialogs(path);
  await s.click('[data-testid="project-pick-file"]');
}

const waitClosed = () => s.waitFor(`return !document.querySelector('[data-testid="project-file-dialog"]')`);

test('a project saved at level l1 is written, named in the title, and reopened with its pages', async () => {
  await edit();
  const pages = await pageCount();
  const path = join(work, 'Chapter One.zorv');
  await saveAs(path, { name: 'Chapter One' });
  await waitClosed();
  assert.equal(headerFlags(path), 0x01);
  assert.equal(await title(), 'Chapter One — Brindlex');
  const panel = s.dialogLog().at(-1);
  assert.equal(panel.kind, 'save_file');
  assert.equal(panel.proposedName, 'Chapter_One.zorv');

  await edit();
  // Open over unsaved changes asks first; Discard goes on to the open dialog.
  await s.click('[data-testid="open-project"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="unsaved-dialog"]')`);
  await s.click('[data-testid="unsaved-discard"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="project-pick-file"]')`);
  s.answerDialogs(path);
  await s.click('[data-testid="project-pick-file"]');
  await waitClosed();
  assert.equal(await pageCount(), pages);
  assert.equal(await title(), 'Chapter One — Brindlex');
});

test('quick save writes the current file again and shows the saved notice', async () => {
  const path = join(work, 'Chapter One.zorv');
  const before = statSync(path).mtimeMs;
  await edit();
  await s.keys(CONTROL, 's');
  await s.waitFor(`return document.querySelector('[data-testid="toast"]')?.textContent.includes('Chapter One')`);
  assert.equal(await title(), 'Chapter One — Brindlex');
  assert.ok(statSync(path).mtimeMs > before);
  assert.equal(headerFlags(path), 0x01);
});

test('an archive carries its pictures, reopens with them, and stays an archive on quick save', async () => {
  // A picture put into the first panel through the canvas's file input.
  const picture = join(work, 'red.png');
  writeFileSync(picture, rgbPng(64, 48, () => [200, 30, 30]));
  await s.click('[data-testid="page-chip"]'); // the first page, with its default panels
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length > 0`);
  await clickFirstPanel();
  await s.cmd('POST', `/element/${await s.element('[data-testid="canvas-image-input"]')}/value`, { text: picture });
  await s.waitFor(`return [...document.querySelectorAll('[data-testid="canvas-panels"] li')].some((li) => li.dataset.imageScale)`);
  rmSync(picture);

  const path = join(work, 'bundle.zorv');
  await s.click('[data-testid="archive-project"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="project-file-dialog"]')`);
  await chooseLevel('l1');
  s.answerDialogs(path);
  await s.click('[data-testid="project-save"]');
  await waitClosed();
  assert.equal(headerFlags(path), 0x09);
  assert.match(s.dialogLog().at(-1).proposedName, /-bundle\.zorv$/);

  await s.click('[data-testid="new-project"]');
  await s.keys('\uE00C');
  await openFile(path);
  await waitClosed();
  assert.ok(await s.exec(`return [...document.querySelectorAll('[data-testid="canvas-panels"] li')].some((li) => li.dataset.imageScale)`));
  await edit();
  await s.keys(CONTROL, 's');
  await s.waitFor(`return !document.title.startsWith('* ')`);
  assert.equal(headerFlags(path), 0x09);
});

test('a document with a large picture and non-Latin text in quotes is saved whole and reopens the same', async () => {
  // Noise does not compress: the picture's data URL is past the size from which the save sends it apart.
  const picture = join(work, 'noise.png');
  writeFileSync(picture, noisePng(400, 300));
  await s.click('[data-testid="page-chip"]');
  await s.waitFor(`return document.querySelectorAll('[data-testid="canvas-panels"] li').length > 0`);
  await clickFirstPanel();
  await s.cmd('POST', `/element/${await s.element('[data-testid="canvas-image-input"]')}/value`, { text: picture });
  await s.waitFor(`return [...document.querySelectorAll('[data-testid="canvas-panels"] li')].some((li) => li.dataset.imageScale)`);
  rmSync(picture);

  const name = '漫画 "第1話" \\ été';
  const path = join(work, 'noise.zorv');
  await saveAs(path, { name });
  await waitClosed();
  const first = l1Document(path);
  assert.equal(first.projectName, name);
  const src = first.pages[0].panels.find((p) => p.image)?.image.src;
  assert.match(src, /^data:image\/png;base64,[A-Za-z0-9+/]+=*$/);
  assert.ok(src.length > 256 * 1024, `the picture's data URL is ${src.length} characters`);

  // Through the bridge the page is given an address the app serves the same picture at.
  const answer = await s.invoke('load_zorv_file', { path });
  assert.equal(answer.ok, true, answer.error);
  assert.equal(typeof answer.value.jsonPayload, 'object');
  const address = answer.value.jsonPayload.pages[0].panels.find((p) => p.image)?.image.src;
  assert.match(address, /^brindlex:\/\/localhost\/picture\/[0-9a-f]{16}-[0-9]+$/);
  const served = await s.execAsync(
    `const [address, done] = arguments;
     fetch(address).then((r) => r.blob()).then((blob) => {
       const reader = new FileReader();
       reader.onload = () => done(reader.result);
       reader.readAsDataURL(blob);
     }, (e) => done(String(e)));`,
    [address],
  );
  assert.equal(served, src);
  // And its data URL, for a copy the page writes itself.
  const text = await s.execAsync(
    `const [address, done] = arguments;
     fetch(address.replace('/picture/', '/picture-text/')).then((r) => r.text()).then(done, (e) => done(String(e)));`,
    [address],
  );
  assert.equal(text, src);

  // Reopened and saved again from what the page holds: the same picture and name in the file.
  await s.click('[data-testid="new-project"]');
  await s.keys('\uE00C');
  await openFile(path);
  await waitClosed();
  await edit();
  await s.keys(CONTROL, 's');
  await s.waitFor(`return !document.title.startsWith('* ')`);
  const second = l1Document(path);
  assert.equal(second.projectName, name);
  assert.equal(second.pages[0].panels.find((p) => p.image)?.image.src, src);
});

test('a level-l2 password is remembered in the keyring and opens the file without asking', async () => {
  const path = join(work, 'locked.zorv');
  await saveAs(path, { level: 'l2', password: ' pass word ', remember: true });
  await waitClosed();
  assert.equal(headerFlags(path), 0x02);
  const stored = await s.invoke('keyring_get_secret', { keyId: `zorv:${path}` });
  assert.deepEqual(stored, { ok: true, value: ' pass word ' });
  // Quick save of a protected project goes through the dialog and writes nothing.
  await edit();
  const before = statSync(path).mtimeMs;
  await s.keys(CONTROL, 's');
  await s.waitFor(`return !!document.querySelector('[data-testid="project-file-dialog"]')`);
  assert.equal(statSync(path).mtimeMs, before);
  await s.click('[data-testid="project-cancel"]');
  await s.click('[data-testid="new-project"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="unsaved-dialog"]')`);
  await s.click('[data-testid="unsaved-discard"]');
  await s.waitFor(`return !document.querySelector('[data-testid="unsaved-dialog"]')`);
  await s.keys('\uE00C'); // Escape leaves the new-project dialog; the document stays, now clean

  await openFile(path);
  await waitClosed();
  assert.equal(await title(), 'locked — Brindlex');
});

test('a password that is not remembered and an owner key are asked for; a wrong one is refused', async () => {
  const l2 = join(work, 'ask.zorv');
  await saveAs(l2, { level: 'l2', password: 'right', remember: false });
  await waitClosed();
  const l3 = join(work, 'owner.zorv');
  await saveAs(l3, { level: 'l3', ownerKey: 'owner-key-1' });
  await waitClosed();
  assert.equal(headerFlags(l3), 0x04);

  for (const [path, field, secret] of [
    [l2, 'project-password', 'right'],
    [l3, 'project-owner-key', 'owner-key-1'],
  ]) {
    await openFile(path);
    await s.waitFor(`return !!document.querySelector('[data-testid="project-unlock"]')`);
    await s.type(`[data-testid="${field}"]`, 'wrong');
    await s.click('[data-testid="project-unlock"]');
    await s.waitFor(`return !!document.querySelector('[data-testid="project-error"]')`);
    assert.equal(await dialogOpen(), true);
    await s.type(`[data-testid="${field}"]`, secret);
    await s.click('[data-testid="project-unlock"]');
    await waitClosed();
  }
});

test('a save into a read-only folder shows the error, keeps the project dirty, and offers a copy', async () => {
  // Root writes into any folder of a disk; /proc takes no files from anyone.
  const root = process.getuid?.() === 0;
  const locked = root ? '/proc' : join(work, 'read-only');
  if (!root) {
    mkdirSync(locked);
    chmodSync(locked, 0o555);
  }
  await edit();
  await saveAs(join(locked, 'nope.zorv'), { level: 'l1' });
  await s.waitFor(`return !!document.querySelector('[data-testid="project-error"]')`);
  assert.equal(await dialogOpen(), true);
  assert.match(await title(), /^\* /);
  assert.equal(existsSync(join(locked, 'nope.zorv')), false);
  // The in-page copy is a second, explicit choice; it goes through the system's save panel.
  const copy = join(work, 'copy.zorv');
  s.answerDialogs(copy);
  await s.click('[data-testid="project-download-copy"]');
  await s.waitFor(`return !document.querySelector('[data-testid="project-file-dialog"]')`);
  for (let i = 0; i < 100 && !existsSync(copy); i++) await new Promise((ok) => setTimeout(ok, 50));
  assert.deepEqual([...readFileSync(copy).subarray(0, 7)], [0x5a, 0x4f, 0x52, 0x56, 0x01, 0x00, 0x01]);
  // The page's container has the native header but not its key: the core refuses to open it.
  await openFile(copy);
  const error = await s.waitFor(`return document.querySelector('[data-testid="project-error"]')?.textContent`);
  assert.match(error, /^Decryption failed: wrong password/);
  await s.click('[data-testid="project-cancel"]').catch(() => s.click('[data-testid="project-close"]'));
  await waitClosed();
  if (!root) chmodSync(locked, 0o755);
});

test('closing the window over unsaved changes asks; Cancel keeps it open, Discard closes it', async () => {
  await edit();
  await s.invoke('plugin:window|close', {});
  await s.waitFor(`return !!document.querySelector('[data-testid="unsaved-dialog"]')`);
  await s.click('[data-testid="unsaved-cancel"]');
  assert.match(await title(), /^\* /);
  await s.invoke('plugin:window|close', {});
  await s.waitFor(`return !!document.querySelector('[data-testid="unsaved-dialog"]')`);
  await s.click('[data-testid="unsaved-discard"]').catch(() => {});
  // The window goes, and with it the application.
  await new Promise((ok) => setTimeout(ok, 1000));
  await assert.rejects(s.exec('return 1'));
  await s.stop();
  s = await start();
});

test('after a crash the auto-recovery snapshot of an l1 project is offered and restored', async () => {
  await edit();
  await edit();
  const pages = await pageCount();
  // The first snapshot is written 15 s after the first unsaved change.
  await new Promise((ok) => setTimeout(ok, 17000));
  await s.killApp();
  s = await start();
  await s.waitFor(`return !!document.querySelector('[data-testid="recovery-banner"]')`);
  await s.click('[data-testid="recovery-restore"]');
  await s.waitFor(`return document.querySelectorAll('[data-testid="page-chip"]').length === ${pages}`);
  assert.match(await title(), /^\* /);
});

test('a protected project keeps no snapshot; after a crash the banner says recovery was off', async () => {
  // Discard clears the restored work and its snapshot; the keyring opens the l2 file.
  await s.click('[data-testid="open-project"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="unsaved-dialog"]')`);
  await s.click('[data-testid="unsaved-discard"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="project-pick-file"]')`);
  s.answerDialogs(join(work, 'locked.zorv'));
  await s.click('[data-testid="project-pick-file"]');
  await waitClosed();
  await edit();
  await new Promise((ok) => setTimeout(ok, 17000));
  assert.equal(await s.exec(`return localStorage.getItem('brindlex-autorecovery-v1')`), null);
  await s.killApp();
  s = await start();
  await s.waitFor(`return !!document.querySelector('[data-testid="recovery-banner"]')`);
  assert.equal(await s.exec(`return !!document.querySelector('[data-testid="recovery-restore"]')`), false);
  await s.click('[data-testid="recovery-dismiss"]');
  assert.equal(await s.exec(`return !!document.querySelector('[data-testid="recovery-banner"]')`), false);
});
