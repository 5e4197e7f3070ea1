import { FilePlus, Trash2 } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { usePreferencesStore } from '../../settings/preferences';
import { useDocumentStore } from '../store';
import { builtInStencils } from './builtIn';
import { canSaveStencil, libraryPage, stencilLabel, stencilSaveName } from './library';
import { StencilThumbnail } from './StencilThumbnail';
import { useStencilStore } from './stencilStore';
import type { Stencil } from './types';

/** The stencils tab of the left side panel. */
export function StencilLibrary() {
  const { t } = useTranslation();
  const pages = useDocumentStore((s) => s.pages);
  const activePageId = useDocumentStore((s) => s.activePageId);
  const applyStencil = useDocumentStore((s) => s.applyStencil);
  const customStencils = useStencilStore((s) => s.customStencils);
  const saveStencilFromPage = useStencilStore((s) => s.saveStencilFromPage);
  const deleteStencil = useStencilStore((s) => s.deleteStencil);
  const gutterMm = usePreferencesStore((s) => s.defaultGutterMm);
  const [name, setName] = useState('');

  const page = libraryPage(pages, activePageId);
  const canSave = canSaveStencil(page);

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (!page || !canSave) return;
    saveStencilFromPage(stencilSaveName(name, customStencils.length, t), page);
    setName('');
  };

  const card = (stencil: Stencil) => (
    <li key={stencil.id} className="flex flex-col gap-1" data-testid="stencil-card">
      <button
        type="button"
        title={t('stencils.applyCurrent')}
        className="flex flex-col gap-1 rounded p-1 text-left text-xs text-bx-fg-1 hover:bg-bx-raised"
        onClick={() => applyStencil(stencil, gutterMm, 'replace')}
      >
        <StencilThumbnail stencil={stencil} />
        <span className="truncate">{stencilLabel(stencil, t)}</span>
      </button>
      <div className="flex items-center gap-1 px-1 text-[11px] text-bx-fg-3">
        <span className="flex-1">{stencil.panels.length}</span>
        <button
          type="button"
          title={t('stencils.applyNewPage')}
          aria-label={t('stencils.applyNewPage')}
          className="rounded p-0.5 hover:bg-bx-raised hover:text-bx-fg-1"
          onClick={() => applyStencil(stencil, gutterMm, 'newPage')}
        >
          <FilePlus size={14} />
        </button>
        {!stencil.builtIn && (
          <button
            type="button"
            title={t('stencils.delete')}
            aria-label={t('stencils.delete')}
            className="rounded p-0.5 hover:bg-bx-raised hover:text-rose-400"
            onClick={() => deleteStencil(stencil.id)}
          >
            <Trash2 size={14} />
          </button>
        )}
      </div>
    </li>
  );

  return (
    <div className="flex h-full min-h-0 flex-col gap-3 p-2" data-testid="stencil-library">
      <form className="flex flex-col gap-2" onSubmit={onSubmit}>
        <input
          type="text"
          value={name}
          placeholder={t('stencils.savePlaceholder')}
          onChange={(e) => setName(e.target.value)}
          className="rounded border border-bx-line-soft bg-bx-deep px-2 py-1 text-xs text-bx-fg-1 outline-none focus:border-amber-400"
        />
        <button
          type="submit"
          disabled={!canSave}
          className="rounded bg-bx-raised px-2 py-1 text-xs text-bx-fg-1 hover:bg-bx-line-soft disabled:opacity-40"
        >
          {t('stencils.saveCurrent')}
        </button>
      </form>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <h3 className="mb-1 text-xs font-semibold text-bx-fg-2">{t('stencils.myTemplates')}</h3>
        {customStencils.length === 0 ? (
          <p className="mb-3 text-xs text-bx-fg-3">{t('stencils.emptyCustom')}</p>
        ) : (
          <ul className="mb-3 grid grid-cols-2 gap-2">{customStencils.map(card)}</ul>
        )}
        <h3 className="mb-1 text-xs font-semibold text-bx-fg-2">{t('stencils.builtIn')}</h3>
        <ul className="grid grid-cols-2 gap-2">{builtInStencils.map(card)}</ul>
      </div>
    </div>
  );
}
