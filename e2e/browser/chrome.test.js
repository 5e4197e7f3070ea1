import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { openEditor } from '../lib/editor.js';

const env = useServedBrowser();

const storedPrefs = async (page) => JSON.parse(await page.evaluate(() => localStorage.getItem('brindlex-settings-v1'))).state;

test("the language control opens the page's own list and works from the keyboard", async () => {
  const { page, errors } = await openEditor(env.browser, env.server);
  const control = page.getByRole('combobox', { name: 'UI Language' });
  const list = page.getByRole('listbox', { name: 'UI Language' });
  const selectTool = page.getByTestId('tool-select');
  assert.equal(await control.textContent(), 'English');
  assert.equal(await control.getAttribute('aria-expanded'), 'false');
  assert.equal(await list.count(), 0);
  const active = () =>
    control.evaluate((el) => document.getElementById(el.getAttribute('aria-activedescendant') ?? '')?.textContent ?? null);

  await control.focus();
  await page.keyboard.press('ArrowDown');
  assert.equal(await control.getAttribute('aria-expanded'), 'true');
  assert.deepEqual(await list.getByRole('option').allTextContents(), ['日本語', '繁體中文', 'English']);
  assert.deepEqual(
    await list.getByRole('option').evaluateAll((os) => os.map((o) => o.getAttribute('aria-selected'))),
    ['false', 'false', 'true'],
  );
  assert.equal(await active(), 'English'); // opens at the current language
  // The list is the page's own, drawn in the toolbar's surface colour, not a white native menu.
  assert.equal(await list.evaluate((el) => getComputedStyle(el).backgroundColor), 'rgb(26, 29, 36)');

  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  assert.equal(await active(), '日本語');
  await page.keyboard.press('Escape');
  assert.equal(await list.count(), 0);
  assert.match(await selectTool.textContent(), /Select/); // Escape chose nothing

  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowUp');
  assert.equal(await active(), '繁體中文');
  await page.keyboard.press('Enter');
  assert.equal(await list.count(), 0);
  assert.equal(await control.textContent(), '繁體中文');
  assert.equal((await storedPrefs(page)).locale, 'zh-TW');
  assert.doesNotMatch(await selectTool.textContent(), /Select/);
  assert.equal(await control.evaluate((el) => el === document.activeElement), true);

  // By pointer: a click opens it, a press elsewhere closes it, a click on an option takes it.
  await control.click();
  await page.getByTestId('editor-canvas').click({ position: { x: 300, y: 300 } });
  assert.equal(await list.count(), 0);
  await control.click();
  await list.getByRole('option', { name: 'English' }).click();
  assert.equal((await storedPrefs(page)).locale, 'en');
  assert.match(await selectTool.textContent(), /Select/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('Ctrl+A and a drag across the toolbar select no interface text; typed text stays selectable', async () => {
  const { page } = await openEditor(env.browser, env.server);
  const selected = () => page.evaluate(() => getSelection().toString());
  await page.getByTestId('editor-canvas').click({ position: { x: 300, y: 300 } });
  await page.keyboard.press('Control+A');
  assert.equal(await selected(), '');

  const bar = await page.getByTestId('toolbar').boundingBox();
  const y = bar.y + bar.height / 2;
  await page.mouse.move(bar.x + 4, y);
  await page.mouse.down();
  await page.mouse.move(bar.x + bar.width - 4, y, { steps: 10 });
  await page.mouse.up();
  assert.equal(await selected(), '');

  await page.getByRole('tab', { name: 'Stencils' }).click();
  const field = page.getByPlaceholder(/Template name/);
  await field.click();
  await page.keyboard.type('Dialogue');
  await page.keyboard.press('Control+A');
  assert.deepEqual(await field.evaluate((el) => [el.selectionStart, el.selectionEnd]), [0, 8]);
  await page.close();
});

test('the gutter field takes a negative entry as 0 key by key, and shows no native spin buttons', async () => {
  const { page } = await openEditor(env.browser, env.server);
  await page.getByTestId('tool-knife').click();
  const field = page.getByTestId('gutter-field');
  const type = async (text) => {
    await field.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.keyboard.type(text);
  };
  for (const [typed, shown, stored] of [
    ['-3', '0', 0],
    ['2.5', '2.5', 2.5],
    ['25', '20', 20],
    ['-', '', 0],
  ]) {
    await type(typed);
    assert.equal(await field.inputValue(), shown, typed);
    assert.equal((await storedPrefs(page)).defaultGutterMm, stored, typed);
  }
  await page.keyboard.press('Tab'); // leaving a bare "-" shows the gutter it set
  assert.equal(await field.inputValue(), '0');

  // Hovered and focused, where the spin buttons would show: no near-white pixels in the field
  // (its text is #e5e7eb, the spin buttons are lighter boxes).
  await type('4');
  await field.hover();
  const png = (await field.screenshot()).toString('base64');
  const bright = await page.evaluate(async (data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const px = ctx.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < px.length; i += 4) if (Math.min(px[i], px[i + 1], px[i + 2]) >= 240) n++;
    return n;
  }, png);
  assert.equal(bright, 0);
  await page.close();
});

test('the shape picker names the six shapes', async () => {
  const { page } = await openEditor(env.browser, env.server);
  await page.getByTestId('tool-panel').click();
  const names = await page.getByTestId('shape-picker').getByRole('button').evaluateAll((bs) => bs.map((b) => b.title));
  assert.deepEqual(names, ['Rectangle', 'Triangle', 'Slanted', 'Trapezoid', 'Hexagon', 'Circle']);
  await page.close();
});
