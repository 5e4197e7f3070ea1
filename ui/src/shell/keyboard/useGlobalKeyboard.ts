// The main window's keyboard handler: reads the stores at each press, resolves the press and
// performs it. It listens in the bubbling phase, after the handlers of focused elements.
import { useEffect } from 'react';
import { useDocumentStore } from '../../editor/store';
import { usePreferencesStore } from '../../settings/preferences';
import { isMacPlatform } from '../../settings/platform';
import { useDialogStore } from '../dialogStore';
import { performKeyCommand } from './keyEffects';
import { isTypingTarget, resolveKey } from './keymap';

/**
 * Whether a modal layer covers the document. Every dialog frame marks itself aria-modal, so
 * this holds for each of them without naming any; the reader counts from the moment its
 * flag is raised.
 */
export function isModalLayerOpen(root: ParentNode = document): boolean {
  return useDialogStore.getState().readerOpen || root.querySelector('[aria-modal="true"]') !== null;
}

export function handleGlobalKeyDown(e: KeyboardEvent, apple: boolean = isMacPlatform): void {
  // A focused element that used the key (a list moving its highlight) keeps it.
  if (e.defaultPrevented) return;
  // Typing in a field takes no shortcut; decided before the stores and the page are looked at.
  if (isTypingTarget(e.target)) return;
  const d = useDocumentStore.getState();
  const p = usePreferencesStore.getState();
  const outcome = resolveKey(e, {
    shortcuts: p.shortcuts,
    apple,
    typing: false,
    preferencesOpen: p.preferencesOpen,
    modalOpen: isModalLayerOpen(),
    hasSelection: d.selectedIds.length > 0,
    editingVertices: d.editingPanelId !== null,
    popoutBrushMode: d.popoutBrushMode,
  });
  if (outcome.preventDefault) e.preventDefault();
  if (outcome.command) performKeyCommand(outcome.command);
}

/** Installs the handler on the window while `disabled` is false. */
export function useGlobalShortcuts(disabled = false): void {
  useEffect(() => {
    if (disabled) return;
    const onKeyDown = (e: KeyboardEvent) => handleGlobalKeyDown(e);
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [disabled]);
}
