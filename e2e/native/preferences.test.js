// The preferences dialog in the real executable: the About tab and button show what the
// core answers to get_app_info, and the default project folder comes from the folder panel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session } from './webdriver.js';

let s;

before(async () => {
  s = await Session.start();
  await s.ready();
  await s.waitFor(`return !!document.querySelector('[data-testid="canvas-stage"] canvas')`);
});

after(async () => {
  await s?.stop();
});

async function panelAsked(count) {
  for (let i = 0; s.dialogLog().length < count; i++) {
    if (i > 200) throw new Error('the folder panel was never asked for');
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

const text = (testId) => s.exec(`return document.querySelector('[data-testid="${testId}"]')?.textContent ?? null`);

test('the About button and tab show the name and version the core answers', async () => {
  const answer = await s.invoke('get_app_info');
  assert.equal(answer.ok, true);
  const info = answer.value;
  assert.equal(typeof info.name, 'string');
  assert.match(info.version, /^\d+\.\d+\.\d+/);
  // The shell asks once on mount; the button's title carries the version once it arrived.
  const title = await s.waitFor(
    `const t = document.querySelector('[data-testid="about-open"]').title; return t.includes(' · v') && t;`,
  );
  assert.ok(title.endsWith(` · v${info.version}`), title);

  await s.click('[data-testid="about-open"]');
  await s.waitFor(`return !!document.querySelector('[data-testid="prefs-about"]')`);
  assert.equal(await s.exec(`return document.querySelector('[data-testid="prefs-tab-about"]').getAttribute('aria-selected')`), 'true');
  assert.equal(await text('prefs-about-name'), info.name);
  assert.equal(await text('prefs-about-version'), `v${info.version}`);
  await s.click('[data-testid="prefs-close"]');
  await s.waitFor(`return !document.querySelector('[data-testid="preferences-dialog"]')`);
});

test('"Choose Folder..." takes the folder the panel answers; a cancelled panel changes nothing', async () => {
  await s.click('[data-testid="preferences-open"]');
  await s.click('[data-testid="prefs-tab-general"]');
  const unset = await text('prefs-project-dir');

  const asked = s.dialogLog().length;
  s.answerDialogs(null);
  await s.click('[data-testid="prefs-choose-folder"]');
  await panelAsked(asked + 1);
  // The panel's answer reaches the page before later scripts run; two frames let React draw.
  await s.execAsync(`const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
  assert.equal(await text('prefs-project-dir'), unset);
  assert.equal(await s.exec(`return !!document.querySelector('[data-testid="prefs-clear-folder"]')`), false);

  s.answerDialogs('/tmp/brindlex-projects');
  await s.click('[data-testid="prefs-choose-folder"]');
  await s.waitFor(`return document.querySelector('[data-testid="prefs-project-dir"]').textContent === '/tmp/brindlex-projects'`);
  assert.equal(s.dialogLog().length, asked + 2);
  const stored = await s.exec(`return JSON.parse(localStorage.getItem('brindlex-settings-v1')).state.defaultProjectDir`);
  assert.equal(stored, '/tmp/brindlex-projects');

  await s.click('[data-testid="prefs-clear-folder"]');
  assert.equal(await text('prefs-project-dir'), unset);
  await s.click('[data-testid="prefs-close"]');
});
