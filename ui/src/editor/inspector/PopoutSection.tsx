// The single selected panel's two pop-out modes: a cut-out over the border, and a brush mask.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { FlipHorizontal2, Sparkles } from 'lucide-react';
import type { Panel } from '../../model/records';
import { sampleCutouts } from '../sampleImages';
import { useDocumentStore } from '../store';
import { GestureSlider, NumericField } from './fields';
import { brushSizeReadout, cutoutFieldSpecs, framingFieldValue, framingPatch } from './imageFields';

const small = 'rounded bg-bx-raised px-2 py-0.5 text-[0.75rem] text-bx-fg-2 hover:text-bx-fg-1';

// The picker opener only reaches refs; the section redraws for its panel.
export const PopoutSection = memo(PopoutSectionView, (a, b) => a.panel === b.panel);

function PopoutSectionView({ panel, onPickCutout }: { panel: Panel; onPickCutout: (panelId: string) => void }) {
  const { t } = useTranslation();
  const brushMode = useDocumentStore((s) => s.popoutBrushMode);
  const eraser = useDocumentStore((s) => s.popoutBrushEraser);
  const sizeNorm = useDocumentStore((s) => s.popoutBrushSizeNorm);
  const doc = useDocumentStore.getState();
  const id = panel.id;
  const overlay = panel.popoutOverlay;
  const strokes = panel.popoutBrushStrokes ?? [];
  const maskOn = panel.popoutBrushEnabled !== false;
  return (
    <div className="space-y-2 px-3 py-2 text-[0.75rem]" data-testid="popout-section">
      <div className="flex items-center gap-1.5 font-medium text-purple-300">
        <Sparkles size={13} />
        <span>{t('popout.sectionTitle')}</span>
      </div>
      <div className="space-y-1.5 rounded border border-bx-line p-2" data-testid="popout-cutout">
        <div className="text-bx-fg-3">{t('popout.modeCutout')}</div>
        {overlay ? (
          <>
            <div className="flex items-center gap-1.5">
              <span className="min-w-0 flex-1 truncate text-bx-fg-3" data-testid="cutout-name">
                {overlay.name}
              </span>
              <button
                type="button"
                className={`${small} text-rose-300`}
                onClick={() => doc.clearPanelPopoutOverlay(id)}
                data-testid="cutout-remove"
              >
                {t('image.clearButton')}
              </button>
            </div>
            <button
              type="button"
              aria-pressed={overlay.enabled}
              onClick={() => doc.togglePanelPopoutOverlay(id)}
              className={`w-full rounded px-2 py-1 ${overlay.enabled ? 'bg-purple-500/25 text-purple-300' : 'bg-bx-raised text-bx-fg-3'}`}
              data-testid="cutout-toggle"
            >
              {t(overlay.enabled ? 'popout.togglePopoutOn' : 'popout.togglePopoutOff')}
            </button>
            <div className="grid grid-cols-2 gap-1.5">
              {cutoutFieldSpecs.map((spec) => (
                <label key={spec.key} className="block">
                  <span className="text-bx-fg-3">{t(spec.label)}</span>
                  <NumericField
                    value={framingFieldValue(spec, overlay)}
                    min={spec.min}
                    max={spec.max}
                    step={spec.step}
                    fallback={spec.fallback}
                    label={t(spec.label)}
                    onCommit={(entry) => doc.updatePanelPopoutOverlayTransform(id, framingPatch(spec, entry))}
                    testId={`cutout-${spec.key}`}
                  />
                </label>
              ))}
            </div>
            <button
              type="button"
              aria-pressed={overlay.flipX}
              onClick={() => doc.updatePanelPopoutOverlayTransform(id, { flipX: !overlay.flipX })}
              className={`${small} flex items-center gap-1 ${overlay.flipX ? 'bg-purple-500/25 text-purple-300' : ''}`}
              data-testid="cutout-flip-h"
            >
              <FlipHorizontal2 size={13} />
              {t('image.flipH')}
            </button>
          </>
        ) : (
          <>
            <button
              type="button"
              className={`${small} w-full py-1`}
              onClick={() => onPickCutout(id)}
              data-testid="cutout-import"
            >
              {t('popout.importCutout')}
            </button>
            <div className="flex gap-1">
              {sampleCutouts.map((s, i) => (
                <button
                  key={s.id}
                  type="button"
                  className={`${small} flex-1`}
                  onClick={() => doc.setPanelPopoutOverlay(id, s)}
                  data-testid={`cutout-sample-${i + 1}`}
                >
                  {t('popout.sampleCutout')} #{i + 1}
                </button>
              ))}
            </div>
          </>
        )}
      </div>
      <div className="space-y-1.5 rounded border border-bx-line p-2" data-testid="popout-brush">
        <div className="text-bx-fg-3">{t('popout.modeBrush')}</div>
        {!panel.image ? (
          <div className="text-bx-fg-4">{t('popout.brushHint')}</div>
        ) : (
          <>
            <button
              type="button"
              aria-pressed={brushMode}
              onClick={() => doc.setPopoutBrushMode(!brushMode)}
              className={`w-full rounded px-2 py-1 ${brushMode ? 'bg-purple-500/25 text-purple-300' : 'bg-bx-raised text-bx-fg-2'}`}
              data-testid="brush-toggle"
            >
              {t(brushMode ? 'popout.stopBrush' : 'popout.startBrush')}
            </button>
            {brushMode && (
              <>
                <div className="flex gap-1">
                  <button
                    type="button"
                    aria-pressed={!eraser}
                    onClick={() => doc.setPopoutBrushEraser(false)}
                    className={`flex-1 rounded px-2 py-0.5 ${!eraser ? 'bg-purple-500/25 text-purple-300' : 'bg-bx-raised text-bx-fg-3'}`}
                    data-testid="brush-paint"
                  >
                    {t('popout.brushPaint')}
                  </button>
                  <button
                    type="button"
                    aria-pressed={eraser}
                    onClick={() => doc.setPopoutBrushEraser(true)}
                    className={`flex-1 rounded px-2 py-0.5 ${eraser ? 'bg-red-500/25 text-rose-200' : 'bg-bx-raised text-bx-fg-3'}`}
                    data-testid="brush-erase"
                  >
                    {t('popout.brushErase')}
                  </button>
                </div>
                <label className="block">
                  <span className="flex justify-between text-bx-fg-3">
                    <span>{t('popout.brushSize')}</span>
                    <span data-testid="brush-size-readout">{brushSizeReadout(sizeNorm)}</span>
                  </span>
                  <GestureSlider
                    value={Math.round(sizeNorm * 1000) / 10}
                    min={1}
                    max={12}
                    step={0.5}
                    label={t('popout.brushSize')}
                    onCommit={(v) => doc.setPopoutBrushSizeNorm(v / 100)}
                    testId="brush-size"
                  />
                </label>
              </>
            )}
            {strokes.length > 0 && (
              <div className="flex items-center gap-1">
                <span className="flex-1 text-bx-fg-3" data-testid="stroke-count">
                  {t('popout.strokeCount', { count: strokes.length })}
                </span>
                <button
                  type="button"
                  aria-pressed={maskOn}
                  onClick={() => doc.togglePanelPopoutBrush(id)}
                  className={`rounded px-2 py-0.5 ${maskOn ? 'bg-purple-500/25 text-purple-300' : 'bg-bx-raised text-bx-fg-3'}`}
                  data-testid="mask-toggle"
                >
                  {t(maskOn ? 'popout.toggleMaskOn' : 'popout.toggleMaskOff')}
                </button>
                <button
                  type="button"
                  className={`${small} text-rose-300`}
                  onClick={() => doc.clearPanelPopoutBrushStrokes(id)}
                  data-testid="mask-clear"
                >
                  {t('popout.clearBrush')}
                </button>
              </div>
            )}
          </>
        )}
      </div>
    </div>
  );
}
