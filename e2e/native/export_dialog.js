// The export dialog driven as a person does it: opened from the toolbar, run with the folder
// panel answered, and read back for its outcome.

const q = (id) => `[data-testid="${id}"]`;
const text = (s, id) => s.exec(`return document.querySelector('${q(id)}')?.textContent ?? null`);

/** Opens the dialog with the toolbar's button unless it is open already. */
export async function openExport(s) {
  if (!(await s.exec(`return !!document.querySelector('${q('export-dialog')}')`))) await s.click(q('export-open'));
  await s.waitFor(`return !!document.querySelector('${q('export-dialog')}')`);
}

/**
 * Presses the run button (answering the folder panel with `folder` when given) and waits for the
 * outcome.
 */
export async function runExport(s, folder) {
  if (folder !== undefined) s.answerDialogs(folder);
  await s.click(q('export-run'));
  return exportOutcome(s);
}

/** Waits until the dialog shows its outcome: the success box, the error box or the conflict prompt. */
export async function exportOutcome(s) {
  await s.waitFor(
    `const q = (id) => document.querySelector('[data-testid="' + id + '"]');
     return !q('export-run').disabled && (q('export-success') || q('export-error') || q('export-conflicts'));`,
    { timeout: 60000 },
  );
  return {
    success: await text(s, 'export-success'),
    error: await text(s, 'export-error'),
    conflicts: await text(s, 'export-conflict-names'),
  };
}

/** Closes the dialog with its cancel button. */
export async function closeExport(s) {
  await s.click(q('export-cancel'));
  await s.waitFor(`return !document.querySelector('${q('export-dialog')}')`);
}
