import { AppShell } from './shell/AppShell';
import { isPreviewMode } from './preview/previewMode';

/**
 * The page's root: the editor frame in the main window. The live-preview window
 * (`?mode=preview`) gets its own view; until that view exists it renders nothing there, and
 * none of the editor (toolbar, dialogs, keyboard handling) runs in that window.
 */
export function RootView({ preview = isPreviewMode() }: { preview?: boolean }) {
  return preview ? null : <AppShell />;
}
