import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServedBrowser } from '../lib/browser.js';
import { B5, fixturePage, openEditor } from '../lib/editor.js';

const env = useServedBrowser();

/** What the status bar says about the active page: "P.n/N" and its size. */
async function statusOf(page) {
  const position = (await page.getByTestId('status-position').textContent()).split(' · ')[0].trim();
  const size = (await page.getByTestId('status-size').textContent()).replace('|', '').trim();
  return { position, size };
}

/** Replaces a field's text with real key presses, leaving the focus in it. */
async function typeInto(page, testId, text) {
  await page.getByTestId(testId).click();
  await page.keyboard.press('Control+A');
  if (text === '') await page.keyboard.press('Backspace');
  else await page.keyboard.type(text);
}

const field = (page, testId) => page.getByTestId(testId).inputValue();

async function openNewProject(page) {
  await page.getByTestId('new-project').click();
  await page.getByTestId('new-project-dialog').waitFor();
}

async function openPageSetup(page) {
  await page.getByTestId('page-size').click();
  await page.getByTestId('page-setup-dialog').waitFor();
}

const dialogCount = (page) => page.locator('[role="dialog"]').count();

test('a new project of each page-size family with a page count', async () => {
  const cases = [
    { preset: 'b4', pages: '3', size: '257×364mm · 600 DPI', label: 'B4 ▯ · 600 DPI' },
    { preset: 'us_comic', pages: '2', size: '168.28×260.35mm · 300 DPI', label: 'US COMIC ▯ · 300 DPI' },
    { preset: 'webtoon_800', pages: '5', size: '800×2560px · 72 DPI', label: 'WEBTOON 800 ▯ · 800×2560px' },
    { preset: 'screen_1080p', pages: '1', size: '1920×1080px · 72 DPI', label: '1080P ▭ · 1920×1080px' },
    { preset: 'ig_4_5', pages: '32', size: '1080×1350px · 72 DPI', label: 'IG 4 5 ▯ · 1080×1350px' },
    { preset: 'x_4zorv', pages: '40', count: 32, size: '1600×900px · 72 DPI', label: 'X 4ZORV ▭ · 1600×900px' },
  ];
  const { page, errors } = await openEditor(env.browser, env.server);
  for (const c of cases) {
    await page.evaluate(() => localStorage.setItem('brindlex-autorecovery-v1', '{"stale":true}'));
    await openNewProject(page);
    // The name field has the focus from the start.
    await page.keyboard.type(`  Book ${c.preset} `);
    await typeInto(page, 'new-project-pages', c.pages);
    await page.getByTestId('page-setup-preset').selectOption(c.preset);
    await page.getByRole('button', { name: 'Create Project' }).click();
    assert.equal(await dialogCount(page), 0);
    assert.deepEqual(await statusOf(page), { position: `P.1/${c.count ?? c.pages}`, size: c.size }, c.preset);
    assert.equal(await page.getByTestId('page-size').textContent(), c.label);
    assert.equal(await page.title(), `Book ${c.preset} — Brindlex`);
    assert.equal(await page.evaluate(() => localStorage.getItem('brindlex-autorecovery-v1')), null);
    assert.equal(await page.getByTestId('status-position').textContent(), `P.1/${c.count ?? c.pages} · Page 1`);
  }
  await page.keyboard.press('PageDown');
  assert.equal(await page.getByTestId('status-position').textContent(), 'P.2/32 · Page 2');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a typed custom size with a blank name makes an untitled project in that size', async () => {
  const { page } = await openEditor(env.browser, env.server);
  await openNewProject(page);
  await page.keyboard.type('   ');
  await typeInto(page, 'page-setup-width', '100');
  assert.equal(await page.getByTestId('page-setup-preset').inputValue(), 'b5'); // not yet committed
  await typeInto(page, 'page-setup-height', '100.5'); // leaving the width commits it
  assert.equal(await page.getByTestId('page-setup-preset').inputValue(), 'custom');
  await typeInto(page, 'new-project-pages', '0');
  await page.getByRole('button', { name: 'Create Project' }).click();
  assert.deepEqual(await statusOf(page), { position: 'P.1/1', size: '100×100.5mm · 300 DPI' });
  assert.equal(await page.title(), 'Untitled — Brindlex');
  assert.equal(await page.getByTestId('page-size').textContent(), 'CUSTOM ▯ · 300 DPI');
  await page.close();
});

test('the new-project form starts from the preferred preset and bleed, and a preset brings its own bleed', async () => {
  const fill = async (prefs) => {
    const { page } = await openEditor(env.browser, env.server, { prefs });
    await openNewProject(page);
    const read = async () => ({
      width: await field(page, 'page-setup-width'),
      height: await field(page, 'page-setup-height'),
      dpi: await page.getByTestId('page-setup-dpi').inputValue(),
      bleed: await field(page, 'page-setup-bleed'),
      px: await page.getByTestId('page-setup-unit-px').getAttribute('aria-pressed'),
    });
    return { page, read };
  };
  {
    const { page, read } = await fill({ defaultPreset: 'webtoon_800', defaultBleedMm: 3 });
    assert.deepEqual(await read(), { width: '800', height: '2560', dpi: '72', bleed: '0', px: 'true' });
    assert.equal(await page.getByTestId('page-setup-readout').textContent(), 'Output Pixels: 800 × 2560 px');
    // In px a new resolution keeps the pixel size.
    await page.getByTestId('page-setup-dpi').selectOption('300');
    assert.deepEqual(await read(), { width: '800', height: '2560', dpi: '300', bleed: '0', px: 'true' });
    assert.equal(await page.getByTestId('page-setup-preset').inputValue(), 'webtoon_800');
    await page.close();
  }
  {
    const { page, read } = await fill({ defaultPreset: 'b4', defaultBleedMm: 3 });
    assert.deepEqual(await read(), { width: '257', height: '364', dpi: '600', bleed: '3', px: 'false' });
    assert.equal(await page.getByTestId('page-setup-bleed-3').getAttribute('aria-pressed'), 'true');
    await page.getByTestId('page-setup-preset').selectOption('a5');
    await page.getByTestId('page-setup-preset').selectOption('b4');
    assert.equal((await read()).bleed, '5');
    // A cancelled visit leaves nothing behind: the next opening fills afresh.
    await page.keyboard.press('Escape');
    assert.equal(await dialogCount(page), 0);
    assert.deepEqual(await statusOf(page), { position: 'P.1/1', size: '182×257mm · 300 DPI' });
    await openNewProject(page);
    assert.equal((await read()).bleed, '3');
    await page.getByTestId('new-project-dialog-close').click();
    assert.equal(await dialogCount(page), 0);
    await page.close();
  }
});

test('page setup changes the active page only, or every page with the box ticked', async () => {
  const pages = [fixturePage([], { id: 'pa', name: 'One' }), fixturePage([], { id: 'pb', name: 'Two' })];
  const { page } = await openEditor(env.browser, env.server, { pages });
  await openPageSetup(page);
  assert.equal(await page.getByTestId('page-setup-apply-all').isChecked(), false);
  await page.getByTestId('page-setup-preset').selectOption('a4');
  await page.getByRole('button', { name: 'Apply' }).click();
  assert.deepEqual(await statusOf(page), { position: 'P.1/2', size: '210×297mm · 300 DPI' });
  assert.match(await page.title(), /^\* /); // a recorded change
  await page.keyboard.press('PageDown');
  assert.deepEqual(await statusOf(page), { position: 'P.2/2', size: '182×257mm · 300 DPI' });

  // The second page's form shows its own values; ticked, the change reaches both pages.
  await openPageSetup(page);
  assert.equal(await field(page, 'page-setup-width'), '182');
  await page.getByTestId('page-setup-preset').selectOption('screen_1080p');
  await page.getByTestId('page-setup-portrait').click();
  await page.getByTestId('page-setup-apply-all').check();
  await page.getByRole('button', { name: 'Apply' }).click();
  assert.deepEqual(await statusOf(page), { position: 'P.2/2', size: '1080×1920px · 72 DPI' });
  await page.keyboard.press('PageUp');
  assert.deepEqual(await statusOf(page), { position: 'P.1/2', size: '1080×1920px · 72 DPI' });
  // One undo step brings both pages back.
  await page.getByTestId('undo').click();
  assert.deepEqual(await statusOf(page), { position: 'P.2/2', size: '182×257mm · 300 DPI' });
  await page.keyboard.press('PageUp');
  assert.deepEqual(await statusOf(page), { position: 'P.1/2', size: '210×297mm · 300 DPI' });
  await page.close();
});

test('with one page there is no apply-to-all box; orientation follows the sides', async () => {
  const { page } = await openEditor(env.browser, env.server);
  await openPageSetup(page);
  assert.equal(await page.getByTestId('page-setup-apply-all').count(), 0);
  const pressed = async () => [
    await page.getByTestId('page-setup-portrait').getAttribute('aria-pressed'),
    await page.getByTestId('page-setup-landscape').getAttribute('aria-pressed'),
  ];
  assert.deepEqual(await pressed(), ['true', 'false']);
  assert.equal(await page.getByTestId('page-setup-landscape').getAttribute('title'), 'Landscape');
  await page.getByTestId('page-setup-landscape').click();
  assert.deepEqual([await field(page, 'page-setup-width'), await field(page, 'page-setup-height')], ['257', '182']);
  assert.equal(await page.getByTestId('page-setup-preset').inputValue(), 'b5');
  await typeInto(page, 'page-setup-height', '257');
  await page.keyboard.press('Tab');
  assert.equal(await page.getByTestId('page-setup-portrait').isDisabled(), true);
  assert.equal(await page.getByTestId('page-setup-landscape').isDisabled(), true);
  await page.close();
});

test('Enter in a field commits it and submits; Escape cancels, and reopening shows the stored values', async () => {
  const { page } = await openEditor(env.browser, env.server);
  // Enter in the new-project name field creates the project.
  await openNewProject(page);
  await page.keyboard.type('Quick');
  await typeInto(page, 'new-project-pages', '3');
  await page.keyboard.press('Enter');
  assert.equal(await dialogCount(page), 0);
  assert.equal(await page.title(), 'Quick — Brindlex');
  assert.deepEqual(await statusOf(page), { position: 'P.1/3', size: '182×257mm · 300 DPI' });
  await openNewProject(page);
  await page.keyboard.type('Dropped');
  await page.keyboard.press('Escape');
  assert.equal(await dialogCount(page), 0);
  assert.equal(await page.title(), 'Quick — Brindlex');
  assert.deepEqual(await statusOf(page), { position: 'P.1/3', size: '182×257mm · 300 DPI' });

  await openPageSetup(page);
  await typeInto(page, 'page-setup-width', '200');
  await page.keyboard.press('Enter');
  assert.equal(await dialogCount(page), 0);
  assert.deepEqual(await statusOf(page), { position: 'P.1/3', size: '200×257mm · 300 DPI' });
  assert.equal(await page.getByTestId('page-size').textContent(), 'CUSTOM ▯ · 300 DPI');

  await openPageSetup(page);
  await page.getByTestId('page-setup-preset').selectOption('a5');
  await typeInto(page, 'page-setup-safe', '30');
  await page.keyboard.press('Escape');
  assert.equal(await dialogCount(page), 0);
  assert.deepEqual(await statusOf(page), { position: 'P.1/3', size: '200×257mm · 300 DPI' });
  await openPageSetup(page);
  assert.equal(await page.getByTestId('page-setup-preset').inputValue(), 'custom');
  assert.equal(await field(page, 'page-setup-safe'), '12');
  // A press on the dimmed backdrop cancels too.
  await page.mouse.click(5, 5);
  assert.equal(await dialogCount(page), 0);

  await page.close();
});

test('a number field keeps a half-typed text while focused; an invalid text reverts and changes nothing', async () => {
  const { page } = await openEditor(env.browser, env.server);
  await openPageSetup(page);
  const readout = () => page.getByTestId('page-setup-readout').textContent();
  const before = await readout();
  assert.equal(before, 'Output Pixels: 2150 × 3035 px (+bleed: 2220 × 3106 px)');

  await typeInto(page, 'page-setup-width', '1.');
  assert.equal(await field(page, 'page-setup-width'), '1.');
  assert.equal(await readout(), before); // nothing committed while typing
  await page.keyboard.type('5');
  assert.equal(await field(page, 'page-setup-width'), '1.5');
  await page.keyboard.press('Tab');
  assert.equal(await field(page, 'page-setup-width'), '1.5');
  assert.match(await readout(), /^Output Pixels: 18 × 3035 px/);

  for (const text of ['-', '', 'abc', '1e']) {
    await typeInto(page, 'page-setup-height', text);
    assert.equal(await field(page, 'page-setup-height'), text);
    await page.keyboard.press('Tab');
    assert.equal(await field(page, 'page-setup-height'), '257', `after ${JSON.stringify(text)}`);
  }
  await typeInto(page, 'page-setup-bleed', '-');
  await page.keyboard.press('Tab');
  assert.equal(await field(page, 'page-setup-bleed'), '3');
  await typeInto(page, 'page-setup-bleed', '-2');
  await page.keyboard.press('Tab');
  assert.equal(await field(page, 'page-setup-bleed'), '0');
  assert.equal(await page.getByTestId('page-setup-bleed-0').getAttribute('aria-pressed'), 'true');

  // Typing 0 or a negative size gives 1; arrows step by the spin guide.
  await typeInto(page, 'page-setup-height', '0');
  await page.keyboard.press('Tab');
  assert.equal(await field(page, 'page-setup-height'), '1');
  await page.getByTestId('page-setup-height').click();
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  assert.equal(await field(page, 'page-setup-height'), '1.2');
  // An invalid text left behind by Enter reverts and the form is applied with the committed values.
  await typeInto(page, 'page-setup-width', '-');
  await page.keyboard.press('Enter');
  assert.equal(await dialogCount(page), 0);
  assert.deepEqual(await statusOf(page), { position: 'P.1/1', size: '1.5×1.2mm · 300 DPI' });

  // In px the field shows and takes pixels.
  await openPageSetup(page);
  await page.getByTestId('page-setup-unit-px').click();
  assert.equal(await field(page, 'page-setup-width'), '18');
  await typeInto(page, 'page-setup-width', '-5');
  await page.keyboard.press('Tab');
  assert.equal(await field(page, 'page-setup-width'), '1');
  await typeInto(page, 'page-setup-width', '2400');
  await page.keyboard.press('Enter');
  assert.deepEqual(await statusOf(page), { position: 'P.1/1', size: '2400×14px · 300 DPI' });
  await page.close();
});

test('the us_comic preset is applied unchanged', async () => {
  const { page } = await openEditor(env.browser, env.server, { pages: [fixturePage([], { ...B5 })] });
  await openPageSetup(page);
  await page.getByTestId('page-setup-preset').selectOption('us_comic');
  assert.deepEqual(
    [await field(page, 'page-setup-width'), await field(page, 'page-setup-bleed'), await field(page, 'page-setup-safe')],
    ['168.28', '3.175', '9.5'],
  );
  assert.equal(
    await page.getByTestId('page-setup-readout').textContent(),
    'Output Pixels: 1988 × 3075 px (+bleed: 2063 × 3150 px)',
  );
  await page.getByRole('button', { name: 'Apply' }).click();
  assert.deepEqual(await statusOf(page), { position: 'P.1/1', size: '168.28×260.35mm · 300 DPI' });
  await page.close();
});
