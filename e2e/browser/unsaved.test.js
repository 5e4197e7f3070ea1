import { test } from "node:test";
import assert from "node:assert/strict";
import { useServedBrowser } from "../lib/browser.js";
import { openEditor } from "../lib/editor.js";

const env = useServedBrowser();

const SNAPSHOT_KEY = "brindlex-autorecovery-v1";
const snapshot = (page) =>
  page.evaluate((key) => JSON.parse(localStorage.getItem(key)), SNAPSHOT_KEY);
const pageCount = async (page) =>
  (await page.getByTestId("status-position").textContent()).split(" · ")[0];
// The mode the project file dialog shows, or null while it is closed.
const saveModal = (page) =>
  page.evaluate(
    () =>
      document.querySelector('[data-testid="project-file-dialog"]')?.dataset
        .mode ?? null,
  );
const saveLabel = (page) => page.getByTestId("save-project").textContent();

/** One recorded edit: a page added after the active one. */
async function edit(page) {
  await page.getByTestId("page-insert").click();
}

/** Reloads a page with unsaved work, answering its leave question with yes. */
async function reloadLeaving(page) {
  const asked = new Promise((ok) =>
    page.once("dialog", (d) => ok(d.accept().then(() => d.type()))),
  );
  await page.reload();
  assert.equal(await asked, "beforeunload");
  await page.getByTestId("app-shell").waitFor();
}

test("the title and the save button carry the unsaved mark; New project asks first", async () => {
  const { page, errors } = await openEditor(env.browser, env.server);
  assert.equal(await page.title(), "Untitled — Brindlex");
  assert.equal(await saveLabel(page), "Save");
  assert.equal(
    await page.getByTestId("save-project").getAttribute("title"),
    "Save (Ctrl+S)",
  );

  await edit(page);
  assert.equal(await page.title(), "* Untitled — Brindlex");
  assert.equal(await saveLabel(page), "Save*");

  // Cancel keeps everything as it was.
  await page.getByTestId("new-project").click();
  await page.getByTestId("unsaved-dialog").waitFor();
  assert.equal(await page.getByTestId("new-project-dialog").count(), 0);
  assert.equal(
    await page.getByTestId("unsaved-dialog").getByRole("heading").textContent(),
    "Unsaved Changes",
  );
  await page.getByTestId("unsaved-cancel").click();
  assert.equal(await page.getByTestId("unsaved-dialog").count(), 0);
  assert.equal(await page.title(), "* Untitled — Brindlex");
  assert.equal(await pageCount(page), "P.2/2");

  // Discard drops the mark and the snapshot, then opens the new-project dialog.
  await page.evaluate(
    ([key, text]) => localStorage.setItem(key, text),
    [
      SNAPSHOT_KEY,
      JSON.stringify({
        projectName: "x",
        savedAt: 1,
        activePageId: "a",
        pages: [],
        assetRootDir: null,
      }),
    ],
  );
  await page.getByTestId("new-project").click();
  await page.getByTestId("unsaved-discard").click();
  await page.getByTestId("new-project-dialog").waitFor();
  assert.equal(await page.getByTestId("unsaved-dialog").count(), 0);
  assert.equal(await page.title(), "Untitled — Brindlex");
  assert.equal(await snapshot(page), null);
  // Cancelling the new project keeps the old document, now clean.
  await page.getByRole("button", { name: "Cancel" }).click();
  assert.equal(await pageCount(page), "P.2/2");
  assert.equal(await saveLabel(page), "Save");
  assert.equal(await saveModal(page), null);

  // Save there opens the save dialog and drops the waiting action.
  await edit(page);
  await page.getByTestId("new-project").click();
  await page.getByTestId("unsaved-save").click();
  assert.equal(await saveModal(page), "save");
  assert.equal(await page.getByTestId("unsaved-dialog").count(), 0);
  assert.equal(await page.getByTestId("new-project-dialog").count(), 0);
  assert.equal(await page.title(), "* Untitled — Brindlex");
  assert.deepEqual(errors, []);
  await page.close();
});

test("quick save of a project without a file opens the save dialog, from the button and the shortcut", async () => {
  for (const how of ["button", "shortcut"]) {
    const { page, errors } = await openEditor(env.browser, env.server);
    await edit(page);
    if (how === "button") await page.getByTestId("save-project").click();
    else await page.keyboard.press("Control+S");
    await page.waitForFunction(
      () =>
        document.querySelector('[data-testid="project-file-dialog"]')?.dataset
          .mode === "save",
    );
    assert.equal(await page.title(), "* Untitled — Brindlex", how);
    assert.equal(await page.getByTestId("toast").count(), 0, how);
    assert.deepEqual(errors, [], how);
    await page.close();
  }
});

test("an edit is kept 15 s later; the next start offers it; Restore and Dismiss", async () => {
  const { page, errors } = await openEditor(env.browser, env.server);
  await page.clock.install();
  await edit(page);
  await page.clock.runFor(14_000);
  assert.equal(await snapshot(page), null);
  await page.clock.runFor(1_000);
  const kept = await snapshot(page);
  assert.equal(kept.pages.length, 2);
  assert.equal(kept.activePageId, kept.pages[1].id);

  await reloadLeaving(page);
  const banner = page.getByTestId("recovery-banner");
  await banner.waitFor();
  assert.equal(
    await banner.locator("span").textContent(),
    "An Auto-Recovery snapshot from your previous session was found.",
  );
  assert.equal(await pageCount(page), "P.1/1");
  assert.equal(await page.title(), "Untitled — Brindlex");

  await page.getByTestId("recovery-restore").click();
  await banner.waitFor({ state: "detached" });
  assert.equal(await pageCount(page), "P.2/2");
  assert.equal(await page.title(), "* Untitled — Brindlex");
  assert.deepEqual(await snapshot(page), kept); // stays until the next timed write

  await reloadLeaving(page);
  await page.getByTestId("recovery-dismiss").click();
  await banner.waitFor({ state: "detached" });
  assert.equal(await snapshot(page), null);
  await page.reload(); // clean: nothing to ask
  await page.getByTestId("app-shell").waitFor();
  assert.equal(await banner.count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("a stored snapshot without pages, or not readable, shows no banner", async () => {
  const { page, errors } = await openEditor(env.browser, env.server);
  for (const text of [
    JSON.stringify({
      projectName: "x",
      savedAt: 1,
      activePageId: "a",
      pages: [],
      assetRootDir: null,
    }),
    '{"pages":[',
  ]) {
    await page.evaluate(
      ([key, t]) => localStorage.setItem(key, t),
      [SNAPSHOT_KEY, text],
    );
    await page.reload();
    await page.getByTestId("canvas-stage").waitFor();
    assert.equal(await page.getByTestId("recovery-banner").count(), 0, text);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test("leaving the page is questioned while dirty and not while clean", async () => {
  const { page, errors } = await openEditor(env.browser, env.server);
  const questions = [];
  let asked = () => {};
  page.on("dialog", (d) => {
    questions.push(d.type());
    void d.dismiss().then(() => asked());
  });
  const reloadFromPage = () =>
    page.evaluate(() => setTimeout(() => location.reload(), 0));

  await edit(page);
  // Declined: the reload does not happen and the unsaved work stays.
  const declined = new Promise((ok) => (asked = ok));
  await reloadFromPage();
  await declined;
  assert.equal(await pageCount(page), "P.2/2");
  assert.equal(await page.title(), "* Untitled — Brindlex");

  // Clean after a Discard: the page reloads without a question.
  await page.getByTestId("new-project").click();
  await page.getByTestId("unsaved-discard").click();
  await page.getByRole("button", { name: "Cancel" }).click();
  const reloaded = page.waitForEvent("load");
  await reloadFromPage();
  await reloaded;
  await page.getByTestId("app-shell").waitFor();
  assert.equal(await pageCount(page), "P.1/1");
  assert.deepEqual(questions, ["beforeunload"]);
  assert.deepEqual(errors, []);
  await page.close();
});
