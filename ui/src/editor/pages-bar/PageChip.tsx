import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { Lock } from 'lucide-react';
import { formatDateTimeShort } from '../../model/pageHelpers';
import type { Page } from '../../model/records';
import { chipTooltip } from './pageChips';

export interface PageChipProps {
  page: Page;
  number: number;
  shownName: string;
  active: boolean;
  /** The text being typed while this chip is renamed, else null. */
  editText: string | null;
  onPick(pageId: string): void;
  onStartRename(page: Page): void;
  onEditText(text: string): void;
  onEndRename(how: 'enter' | 'blur' | 'escape'): void;
}

/** One page in the bar; a double-click turns it into a name field. Unchanged pages skip rendering. */
export const PageChip = memo(function PageChip({
  page,
  number,
  shownName,
  active,
  editText,
  onPick,
  onStartRename,
  onEditText,
  onEndRename,
}: PageChipProps) {
  const { t } = useTranslation();
  if (editText !== null) {
    return (
      <input
        autoFocus
        value={editText}
        onChange={(e) => onEditText(e.target.value)}
        onFocus={(e) => e.target.select()}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            onEndRename('enter');
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onEndRename('escape');
          }
        }}
        onBlur={() => onEndRename('blur')}
        className="h-6 w-[8rem] shrink-0 rounded-md border border-amber-400/60 bg-bx-window px-1.5 text-[0.75rem] text-bx-fg-1 outline-none"
        data-testid="page-chip-input"
        data-page-id={page.id}
      />
    );
  }
  const locked = page.locked === true;
  return (
    <button
      type="button"
      title={chipTooltip(page)}
      onClick={() => onPick(page.id)}
      onDoubleClick={() => onStartRename(page)}
      aria-pressed={active}
      className={`flex h-6 shrink-0 items-center gap-1 rounded-md px-1.5 text-[0.75rem] ${
        active
          ? 'bg-amber-500/20 text-amber-200 ring-1 ring-amber-400/50'
          : 'text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1'
      }`}
      data-testid="page-chip"
      data-page-id={page.id}
      data-active={active}
    >
      {locked && (
        <span role="img" aria-label={formatDateTimeShort(page.lockedAt) || t('lock.pageLocked')}>
          <Lock size={10} className="text-amber-300" aria-hidden />
        </span>
      )}
      <span className="font-mono">P.{number}</span>
      {shownName !== '' && <span className="max-w-[6.5rem] truncate">{shownName}</span>}
    </button>
  );
});
