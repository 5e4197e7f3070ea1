// What the stencil library shows and saves, kept out of the view.
import { isItemVisible } from '../../model/groups';
import type { Page } from '../../model/records';
import { builtInStencilLabelKey } from './builtIn';
import type { Stencil } from './types';

type Translate = (key: string, variables?: Record<string, string | number>) => string;

/** The page the library works on: the active page, or the first when the active id is missing. */
export function libraryPage(pages: readonly Page[], activePageId: string): Page | undefined {
  return pages.find((p) => p.id === activePageId) ?? pages[0];
}

export function canSaveStencil(page: Page | undefined): boolean {
  return !!page && page.panels.some((p) => isItemVisible(page, p.id));
}

/** The typed name, or the numbered default name when nothing was typed. */
export function stencilSaveName(text: string, savedCount: number, t: Translate): string {
  const trimmed = text.trim();
  return trimmed !== '' ? trimmed : t('stencils.defaultName', { count: savedCount + 1 });
}

export function stencilLabel(stencil: Stencil, t: Translate): string {
  return stencil.builtIn ? t(builtInStencilLabelKey(stencil.id)) : stencil.name;
}
