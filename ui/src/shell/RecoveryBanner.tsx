import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { AutoRecoveryRecord } from '../model/records';
import { restoreAutoRecovery } from '../project/autoRecovery';
import { useProjectStore } from '../project/projectStore';

/** What the previous session left: a snapshot to restore, or only word of lost protected work. */
export type RecoveryOffer = { kind: 'snapshot'; record: AutoRecoveryRecord } | { kind: 'protected' } | null;

export async function readRecoveryOffer(): Promise<RecoveryOffer> {
  const project = useProjectStore.getState();
  const record = await project.readAutoRecovery();
  if (record) return { kind: 'snapshot', record };
  return (await project.readProtectedRecoveryMarker()) ? { kind: 'protected' } : null;
}

const buttonClass = 'rounded-md px-2.5 py-0.5';

/** The banner across the top of the canvas area, read once when the shell starts; it shows when the read answers. */
export function RecoveryBanner() {
  const { t } = useTranslation();
  const [offer, setOffer] = useState<RecoveryOffer>(null);
  useEffect(() => {
    let current = true;
    void readRecoveryOffer().then((found) => {
      if (current) setOffer(found);
    });
    return () => {
      current = false;
    };
  }, []);
  if (!offer) return null;

  const restore = () => {
    if (offer.kind === 'snapshot') restoreAutoRecovery(offer.record);
    setOffer(null);
  };
  const dismiss = () => {
    useProjectStore.getState().clearAutoRecovery();
    setOffer(null);
  };

  return (
    <div
      className="flex shrink-0 items-center gap-3 border-b border-amber-500/30 bg-amber-500/10 px-3 py-1.5 text-[0.8125rem] text-amber-200"
      role="status"
      data-testid="recovery-banner"
    >
      <span className={`min-w-0 flex-1 ${offer.kind === 'snapshot' ? 'truncate' : ''}`}>
        {t(offer.kind === 'snapshot' ? 'project.recoveryFound' : 'project.recoveryProtected')}
      </span>
      {offer.kind === 'snapshot' && (
        <button
          type="button"
          className={`${buttonClass} bg-amber-500 font-medium text-black hover:bg-amber-400`}
          onClick={restore}
          data-testid="recovery-restore"
        >
          {t('project.restoreRecovery')}
        </button>
      )}
      <button
        type="button"
        className={`${buttonClass} text-amber-200 hover:bg-amber-500/15`}
        onClick={dismiss}
        data-testid="recovery-dismiss"
      >
        {t('project.dismissRecovery')}
      </button>
    </div>
  );
}
