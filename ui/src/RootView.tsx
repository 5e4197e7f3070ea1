import { AppShell } from './shell/AppShell';
import { LivePreviewView } from './preview/LivePreviewView';
import { isPreviewMode } from './preview/previewMode';

/**
 * The page's root: the editor frame in the main window. The live-preview window
 * (`?mode=preview`) gets its own view, and none of the editor (toolbar, dialogs, keyboard
 * handling) runs in that window.
 */
export function RootView({ preview = isPreviewMode() }: { preview?: boolean }) {
  return preview ? <LivePreviewView /> : <AppShell />;
}
