import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { PageUnit } from '../../model/units';
import { NumberField } from './NumberField';
import {
  bleedQuickValues,
  bleedSpin,
  choosePreset,
  dpiChoices,
  isQuickBleedActive,
  orientationOf,
  outputReadout,
  presetGroups,
  pressOrientation,
  safeMarginSpin,
  setDpi,
  setUnit,
  sizeFieldText,
  sizeSpin,
  typeBleed,
  typeSafeMargin,
  typeSize,
  type PageSetupForm,
} from './pageSetupForm';

export interface PageSetupFieldsProps {
  form: PageSetupForm;
  update: (change: (form: PageSetupForm) => PageSetupForm) => void;
  /** The orientation buttons also carry their labels as tooltips. */
  orientationTooltips?: boolean;
}

const orientationKeys = { portrait: 'pageSetup.portrait', landscape: 'pageSetup.landscape' } as const;

const fieldLabel = 'mb-1 block text-[0.6875rem] font-medium uppercase tracking-wide text-bx-fg-3';
const selectClass =
  'h-8 w-full rounded-md border border-bx-line-soft bg-bx-deep px-2 text-[0.8125rem] text-bx-fg-1 outline-none focus:border-amber-400';

function Toggle({
  active,
  disabled,
  onClick,
  title,
  testId,
  children,
}: {
  active: boolean;
  disabled?: boolean;
  onClick: () => void;
  title?: string;
  testId?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-pressed={active}
      disabled={disabled}
      onClick={onClick}
      title={title}
      data-testid={testId}
      className={`h-8 flex-1 rounded-md px-2 text-[0.75rem] font-medium transition-colors disabled:cursor-default disabled:opacity-35 ${
        active
          ? 'bg-amber-500/20 text-amber-200 ring-1 ring-amber-400/50'
          : 'bg-bx-deep text-bx-fg-2 hover:bg-bx-raised hover:text-bx-fg-1 disabled:hover:bg-bx-deep'
      }`}
    >
      {children}
    </button>
  );
}

/** The page-size form of both dialogs: preset, orientation, unit, resolution, size, bleed, safe margin. */
export function PageSetupFields({ form, update, orientationTooltips = false }: PageSetupFieldsProps) {
  const { t } = useTranslation();
  const orientation = orientationOf(form);
  const square = orientation === 'square';
  const unitLabel = (key: string) => `${t(key)} (${form.unit})`;
  const units: PageUnit[] = ['mm', 'px'];

  return (
    <div className="flex flex-col gap-3" data-testid="page-setup-fields">
      <label className="block">
        <span className={fieldLabel}>{t('pageSetup.presetLabel')}</span>
        <select
          className={selectClass}
          value={form.preset}
          onChange={(e) => {
            const id = e.target.value;
            update((f) => choosePreset(f, id));
          }}
          data-testid="page-setup-preset"
        >
          {presetGroups().map(({ category, presets }) => (
            <optgroup key={category} label={t(`pageSetup.categories.${category}`)}>
              {presets.map((row) => (
                <option key={row.id} value={row.id}>
                  {t(`pageSetup.presets.${row.id}`)}
                </option>
              ))}
            </optgroup>
          ))}
        </select>
      </label>

      <div className="grid grid-cols-2 gap-3">
        <div>
          <span className={fieldLabel}>{t('pageSetup.orientation')}</span>
          <div className="flex gap-1">
            {(['portrait', 'landscape'] as const).map((o) => (
              <Toggle
                key={o}
                active={orientation === o}
                disabled={square}
                onClick={() => update((f) => pressOrientation(f, o))}
                title={orientationTooltips ? t(orientationKeys[o]) : undefined}
                testId={`page-setup-${o}`}
              >
                {t(orientationKeys[o])}
              </Toggle>
            ))}
          </div>
        </div>
        <div>
          <span className={fieldLabel}>{t('pageSetup.unit')}</span>
          <div className="flex gap-1">
            {units.map((u) => (
              <Toggle
                key={u}
                active={form.unit === u}
                onClick={() => update((f) => setUnit(f, u))}
                testId={`page-setup-unit-${u}`}
              >
                {u}
              </Toggle>
            ))}
          </div>
        </div>
      </div>

      <div className="grid grid-cols-3 gap-3">
        <label className="block">
          <span className={fieldLabel}>{unitLabel('pageSetup.width')}</span>
          <NumberField
            label={unitLabel('pageSetup.width')}
            text={sizeFieldText(form, 'width')}
            spin={sizeSpin(form.unit)}
            onCommit={(v) => update((f) => typeSize(f, 'width', v))}
            testId="page-setup-width"
          />
        </label>
        <label className="block">
          <span className={fieldLabel}>{unitLabel('pageSetup.height')}</span>
          <NumberField
            label={unitLabel('pageSetup.height')}
            text={sizeFieldText(form, 'height')}
            spin={sizeSpin(form.unit)}
            onCommit={(v) => update((f) => typeSize(f, 'height', v))}
            testId="page-setup-height"
          />
        </label>
        <label className="block">
          <span className={fieldLabel}>{t('pageSetup.dpi')}</span>
          <select
            className={selectClass}
            value={form.dpi}
            onChange={(e) => {
              const dpi = Number(e.target.value);
              update((f) => setDpi(f, dpi));
            }}
            data-testid="page-setup-dpi"
          >
            {/* A stored page may carry a resolution that is not one of the choices. */}
            {!dpiChoices.some((c) => c.dpi === form.dpi) && <option value={form.dpi}>{form.dpi} DPI</option>}
            {dpiChoices.map((c) => (
              <option key={c.dpi} value={c.dpi}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
      </div>

      <div className="grid grid-cols-2 gap-3">
        <div>
          <span className={fieldLabel}>{t('pageSetup.bleed')}</span>
          <div className="flex gap-1">
            {bleedQuickValues.map((v) => (
              <Toggle
                key={v}
                active={isQuickBleedActive(v, form.bleedMm)}
                onClick={() => update((f) => typeBleed(f, v))}
                testId={`page-setup-bleed-${v}`}
              >
                {v}
              </Toggle>
            ))}
            <NumberField
              label={t('pageSetup.bleed')}
              text={String(form.bleedMm)}
              spin={bleedSpin}
              onCommit={(v) => update((f) => typeBleed(f, v))}
              testId="page-setup-bleed"
              className="flex-1"
            />
          </div>
        </div>
        <label className="block">
          <span className={fieldLabel}>{t('pageSetup.safeMargin')}</span>
          <NumberField
            label={t('pageSetup.safeMargin')}
            text={String(form.safeMarginMm)}
            spin={safeMarginSpin}
            onCommit={(v) => update((f) => typeSafeMargin(f, v))}
            testId="page-setup-safe"
          />
        </label>
      </div>

      <p className="font-mono text-[0.75rem] text-bx-fg-2" data-testid="page-setup-readout">
        {outputReadout(form, t('pageSetup.outputPx'))}
      </p>
    </div>
  );
}
