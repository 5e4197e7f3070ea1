import { useMemo, useRef, useState, type ChangeEvent, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Archive, Download, Folder, KeyRound, Lock, LockOpen, ShieldCheck, X } from 'lucide-react';
import { ModalShell } from '../../kit';
import {
  changeProjectFolder,
  openBrowserProjectFile,
  pickAndOpenProject,
  projectFileDeps,
  submitProjectSave,
  unlockPendingProject,
  type DialogError,
  type OpenOutcome,
} from '../../project/projectFiles';
import { useProjectStore, type SecurityLevel } from '../../project/projectStore';
import { usePreferencesStore } from '../../settings/preferences';
import { formatShortcutLabel } from '../../settings/shortcuts';
import { useDialogStore, type SaveModalMode } from '../dialogStore';
import { useEscapeKey } from './useEscapeKey';

/** Fields that outlive the dialog: a secret typed once stays filled in while the program runs. */
interface KeptFields {
  password: string;
  remember: boolean;
  ownerKey: string;
  pendingLevel: SecurityLevel;
}

const closeDialog = () => useDialogStore.getState().setSaveModalMode(null);

/** Saves, exports or opens a project file; shown while the workspace names a mode. */
export function ProjectFileDialog() {
  const mode = useDialogStore((s) => s.saveModalMode);
  const projectName = useProjectStore((s) => s.projectName);
  const securityLevel = useProjectStore((s) => s.securityLevel);
  const [kept, setKept] = useState<KeptFields>({ password: '', remember: true, ownerKey: '', pendingLevel: 'l1' });
  if (mode === null) return null;
  // Opening, or a new name or level while open, starts the form afresh; the kept fields stay.
  return (
    <ProjectFileForm
      key={JSON.stringify([projectName, securityLevel])}
      mode={mode}
      projectName={projectName}
      securityLevel={securityLevel}
      kept={kept}
      setKept={setKept}
    />
  );
}

interface PendingFile {
  path: string | null;
  bytes: Uint8Array<ArrayBuffer> | null;
}

const fieldClass =
  'h-8 w-full rounded-md border border-bx-line-soft bg-bx-deep px-2 text-[0.8125rem] text-bx-fg-1 outline-none focus:border-amber-400';
const captionClass = 'mb-1 flex items-center gap-1.5 text-[0.6875rem] font-medium uppercase tracking-wide text-bx-fg-3';
const quietButtonClass =
  'h-8 rounded-md px-3 text-[0.8125rem] text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1 disabled:opacity-50';
const primaryButtonClass =
  'h-8 rounded-md bg-amber-500 px-4 text-[0.8125rem] font-medium text-black hover:bg-amber-400 disabled:opacity-50';

function ProjectFileForm({
  mode,
  projectName,
  securityLevel,
  kept,
  setKept,
}: {
  mode: SaveModalMode;
  projectName: string;
  securityLevel: SecurityLevel;
  kept: KeptFields;
  setKept: (change: (k: KeptFields) => KeptFields) => void;
}) {
  const { t } = useTranslation();
  const defaultProjectDir = usePreferencesStore((s) => s.defaultProjectDir);
  const saveAsCombo = usePreferencesStore((s) => s.shortcuts['file.saveAs']);
  const [name, setName] = useState(projectName);
  const [level, setLevel] = useState<SecurityLevel>(securityLevel);
  const [error, setError] = useState<DialogError | null>(null);
  const [pending, setPending] = useState<PendingFile | null>(null);
  // Set after a failed native save: the in-page copy the user may still ask for.
  const [copyOffer, setCopyOffer] = useState<{ forceL1: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const deps = useMemo(() => projectFileDeps(closeDialog), []);

  useEscapeKey(closeDialog);

  // One action at a time: a second click must not open a second panel or write twice.
  const run = async (action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await action();
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const secrets = () => ({ password: kept.password, ownerKey: kept.ownerKey });

  const save = (forceL1: boolean, inPage = false) =>
    run(async () => {
      setError(null);
      if (!inPage) setCopyOffer(null);
      const outcome = await submitProjectSave(
        { name, level, password: kept.password, remember: kept.remember, ownerKey: kept.ownerKey },
        mode === 'archive',
        deps,
        { forceL1, inPage },
      );
      if (outcome.kind === 'invalid' || outcome.kind === 'failed') setError(outcome.error);
      if (outcome.kind === 'failed' && outcome.offerCopy) setCopyOffer({ forceL1 });
    });

  const showOpened = (outcome: OpenOutcome) => {
    if (outcome.kind === 'failed') setError(outcome.error);
    if (outcome.kind === 'pending') {
      setPending({ path: outcome.path, bytes: outcome.bytes });
      setKept((k) => ({ ...k, pendingLevel: outcome.level }));
      setLevel(outcome.level);
    }
  };

  const pickFile = () =>
    run(async () => {
      setError(null);
      showOpened(await pickAndOpenProject(secrets(), deps));
    });

  const chooseBrowserFile = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Cleared so that choosing the same file again is a change too.
    e.target.value = '';
    if (!file) return;
    void run(async () => {
      setError(null);
      showOpened(await openBrowserProjectFile(file, deps));
    });
  };

  const unlock = () =>
    run(async () => {
      if (!pending) return;
      setError(null);
      const outcome = await unlockPendingProject({ level: kept.pendingLevel, ...pending }, secrets(), deps);
      if (outcome.kind === 'failed') setError(outcome.error);
    });

  const submit = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (mode !== 'open') void save(false);
    else if (pending) void unlock();
  };

  const isPending = pending !== null;
  const showPassword = (mode !== 'open' && level === 'l2') || (isPending && kept.pendingLevel === 'l2');
  const showOwnerKey = (mode !== 'open' && level === 'l3') || (isPending && kept.pendingLevel === 'l3');
  const title =
    mode === 'open' ? t('project.openTitle') : mode === 'archive' ? t('project.archiveTitle') : t('project.saveTitle');
  const HeaderIcon = mode === 'archive' ? Archive : ShieldCheck;
  const levels: { value: SecurityLevel; label: string; description: string }[] = [
    { value: 'l1', label: t('project.tierL1'), description: t('project.tierL1Desc') },
    { value: 'l2', label: t('project.tierL2'), description: t('project.tierL2Desc') },
    { value: 'l3', label: t('project.tierL3'), description: t('project.tierL3Desc') },
  ];
  const errorMessage = (): string | null => {
    if (error === null) return null;
    if (!('key' in error)) return error.text;
    return error.key === 'project.errorPasswordRequired'
      ? t('project.errorPasswordRequired')
      : t('project.errorOwnerKeyRequired');
  };
  const shownError = errorMessage();

  return (
    <ModalShell size="md" asForm onSubmit={submit} onBackdropClick={closeDialog}>
      <div className="min-h-0 flex-1 overflow-y-auto" data-testid="project-file-dialog" data-mode={mode}>
        <div className="flex items-center gap-3 border-b border-bx-line px-5 py-4">
          <HeaderIcon size={18} className="shrink-0 text-amber-300" aria-hidden />
          <h2 className="min-w-0 flex-1 text-[0.9375rem] font-semibold text-bx-fg-1">{title}</h2>
          <button
            type="button"
            aria-label={t('prefs.close')}
            onClick={closeDialog}
            className="flex h-7 w-7 items-center justify-center rounded-md text-bx-fg-3 hover:bg-bx-raised hover:text-bx-fg-1"
            data-testid="project-close"
          >
            <X size={16} />
          </button>
        </div>

        <div className="space-y-4 px-5 py-4">
          {mode !== 'open' ? (
            <>
              <label className="block">
                <span className={captionClass}>{t('project.nameLabel')}</span>
                <input
                  type="text"
                  autoFocus
                  value={name}
                  onChange={(e) => setName(e.target.value)}
                  className={fieldClass}
                  data-testid="project-name"
                />
              </label>
              <div className="flex items-center gap-2 text-[0.75rem] text-bx-fg-3">
                <Folder size={14} className="shrink-0" aria-hidden />
                <span className="shrink-0">{t('project.defaultDirLabel')}</span>
                <span className="min-w-0 flex-1 truncate text-bx-fg-2" title={defaultProjectDir ?? undefined}>
                  {defaultProjectDir || t('prefs.general.defaultProjectDirUnset')}
                </span>
                <button
                  type="button"
                  onClick={() => void run(() => changeProjectFolder(deps))}
                  disabled={busy}
                  className="h-7 shrink-0 rounded-md border border-bx-line-soft px-2 text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1 disabled:opacity-50"
                  data-testid="project-change-dir"
                >
                  {t('project.changeDirBtn')}
                </button>
              </div>
              <fieldset>
                <legend className={captionClass}>{t('project.securityTier')}</legend>
                <p className="mb-2 text-[0.75rem] text-bx-fg-3">
                  {t('project.securityChangeableHint', { shortcut: formatShortcutLabel(saveAsCombo) })}
                </p>
                <div className="space-y-1.5">
                  {levels.map((option) => (
                    <label
                      key={option.value}
                      className={`flex cursor-pointer items-start gap-2.5 rounded-md border px-3 py-2 ${
                        level === option.value ? 'border-amber-400/60 bg-amber-500/10' : 'border-bx-line-soft'
                      }`}
                    >
                      <input
                        type="radio"
                        name="zorvSecurity"
                        value={option.value}
                        checked={level === option.value}
                        onChange={() => setLevel(option.value)}
                        className="mt-0.5 accent-amber-500"
                      />
                      <span className="min-w-0">
                        <span className="block text-[0.8125rem] font-medium text-bx-fg-1">{option.label}</span>
                        <span className="block text-[0.75rem] text-bx-fg-3">{option.description}</span>
                      </span>
                    </label>
                  ))}
                </div>
                {level !== 'l1' && <p className="mt-2 text-[0.75rem] text-bx-fg-3">{t('project.recoveryOffHint')}</p>}
              </fieldset>
            </>
          ) : (
            !isPending && (
              <div className="space-y-2">
                <button
                  type="button"
                  onClick={() => void pickFile()}
                  disabled={busy}
                  className={`${primaryButtonClass} w-full`}
                  data-testid="project-pick-file"
                >
                  {t('project.pickZorvFile')}
                </button>
                <label className="block cursor-pointer rounded-md border border-dashed border-bx-line-soft px-3 py-3 text-center text-[0.8125rem] text-bx-fg-2 hover:border-amber-400 hover:text-bx-fg-1">
                  {t('project.pickBrowserZorv')}
                  <input
                    type="file"
                    accept=".zorv"
                    className="hidden"
                    onChange={chooseBrowserFile}
                    disabled={busy}
                    data-testid="project-browser-file"
                  />
                </label>
              </div>
            )
          )}

          {showPassword && (
            <SecretBlock
              icon={<Lock size={13} aria-hidden />}
              label={t('project.passwordLabel')}
              field={
                <input
                  type="password"
                  autoComplete="off"
                  autoFocus={mode === 'open'}
                  value={kept.password}
                  onChange={(e) => {
                    const password = e.target.value;
                    setKept((k) => ({ ...k, password }));
                  }}
                  className={fieldClass}
                  data-testid="project-password"
                />
              }
              extra={
                mode !== 'open' && (
                  <label className="mt-2 flex items-center gap-2 text-[0.75rem] text-bx-fg-2">
                    <input
                      type="checkbox"
                      checked={kept.remember}
                      onChange={(e) => {
                        const remember = e.target.checked;
                        setKept((k) => ({ ...k, remember }));
                      }}
                      className="accent-amber-500"
                      data-testid="project-remember"
                    />
                    {t('project.rememberKeychain')}
                  </label>
                )
              }
            />
          )}
          {showOwnerKey && (
            <SecretBlock
              icon={<KeyRound size={13} aria-hidden />}
              label={t('project.ownerKeyLabel')}
              field={
                <input
                  type="text"
                  autoComplete="off"
                  spellCheck={false}
                  autoFocus={mode === 'open'}
                  value={kept.ownerKey}
                  onChange={(e) => {
                    const ownerKey = e.target.value;
                    setKept((k) => ({ ...k, ownerKey }));
                  }}
                  className={`${fieldClass} font-mono`}
                  data-testid="project-owner-key"
                />
              }
            />
          )}

          {shownError !== null && (
            <p
              role="alert"
              className="break-words rounded-md border border-rose-500/40 bg-rose-500/10 px-3 py-2 text-[0.8125rem] text-rose-200"
              data-testid="project-error"
            >
              {shownError}
            </p>
          )}
          {copyOffer && (
            <div className="rounded-md border border-bx-line-soft px-3 py-2">
              <button
                type="button"
                onClick={() => void save(copyOffer.forceL1, true)}
                disabled={busy}
                className="flex h-8 items-center gap-1.5 rounded-md border border-bx-line-soft px-3 text-[0.8125rem] text-bx-fg-1 hover:bg-bx-raised disabled:opacity-50"
                data-testid="project-download-copy"
              >
                <Download size={14} aria-hidden />
                {t('project.downloadCopyBtn')}
              </button>
              <p className="mt-1.5 text-[0.75rem] text-bx-fg-3">{t('project.downloadCopyHint')}</p>
            </div>
          )}
        </div>

        {mode === 'open' ? (
          isPending && (
            <div className="flex justify-end border-t border-bx-line px-5 py-3">
              <button type="submit" disabled={busy} className={primaryButtonClass} data-testid="project-unlock">
                {t('project.unlockBtn')}
              </button>
            </div>
          )
        ) : (
          <div className="flex items-center gap-2 border-t border-bx-line px-5 py-3">
            {level !== 'l1' && (
              <button
                type="button"
                onClick={() => void save(true)}
                disabled={busy}
                className={`${quietButtonClass} flex items-center gap-1.5`}
                data-testid="project-save-unlocked"
              >
                <LockOpen size={14} aria-hidden />
                {t('project.saveUnlockedCopy')}
              </button>
            )}
            <span className="flex-1" />
            <button type="button" onClick={closeDialog} className={quietButtonClass} data-testid="project-cancel">
              {t('pageSetup.cancel')}
            </button>
            <button type="submit" disabled={busy} className={primaryButtonClass} data-testid="project-save">
              {mode === 'archive' ? t('project.exportArchiveBtn') : t('project.saveBtn')}
            </button>
          </div>
        )}
      </div>
    </ModalShell>
  );
}

function SecretBlock({
  icon,
  label,
  field,
  extra,
}: {
  icon: ReactNode;
  label: string;
  field: ReactNode;
  extra?: ReactNode;
}) {
  return (
    <div>
      <label className="block">
        <span className={captionClass}>
          {icon}
          {label}
        </span>
        {field}
      </label>
      {extra}
    </div>
  );
}
