// The name the toolbar and the window title show for the open project.

const PROJECT_EXT = /\.zorv$/i;

export function projectDisplayName(
  projectFilePath: string | null | undefined,
  projectName: string,
  untitledText: string,
): string {
  if (projectFilePath) {
    const segments = projectFilePath.replace(/\\/g, '/').split('/');
    const base = (segments[segments.length - 1] ?? '').replace(PROJECT_EXT, '');
    if (base) return base;
  }
  if (!projectName || projectName === 'Untitled Manga') return untitledText;
  return projectName;
}

/** "* " while dirty, the display name, then " — Brindlex". */
export function windowTitle(displayName: string, dirty: boolean): string {
  return `${dirty ? '* ' : ''}${displayName} — Brindlex`;
}
