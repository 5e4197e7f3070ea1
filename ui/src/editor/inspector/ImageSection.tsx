// The single selected panel's picture: framing by numbers, or import and samples.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { FlipHorizontal2, FlipVertical2, Image as ImageIcon, ImagePlus, Move, RotateCcw, RotateCw } from 'lucide-react';
import type { Panel } from '../../model/records';
import { modKeyLabel } from '../../settings/shortcuts';
import { sampleImages } from '../sampleImages';
import { useDocumentStore } from '../store';
import { GestureSlider, NumericField } from './fields';
import { framingFieldValue, framingPatch, imageFieldSpecs, scaleSliderValue } from './imageFields';

const small = 'rounded bg-bx-raised px-2 py-0.5 text-[0.75rem] text-bx-fg-2 hover:text-bx-fg-1';

// The picker opener only reaches refs; the section redraws for its panel and message.
export const ImageSection = memo(ImageSectionView, (a, b) => a.panel === b.panel && a.message === b.message);

function ImageSectionView({
  panel,
  message,
  onPickImage,
}: {
  panel: Panel;
  message: string | null;
  onPickImage: (panelId: string) => void;
}) {
  const { t } = useTranslation();
  const framingMode = useDocumentStore((s) => s.imageFramingMode);
  const doc = useDocumentStore.getState();
  const image = panel.image;
  const id = panel.id;
  return (
    <div className="space-y-2 border-b border-bx-line px-3 py-2 text-[0.75rem]" data-testid="image-section">
      <div className="flex items-center gap-1.5 font-medium text-cyan-300">
        <ImageIcon size={13} />
        <span className="flex-1">{t('image.sectionTitle')}</span>
        {image && (
          <span className="font-normal text-bx-fg-4" data-testid="image-size">
            {image.naturalWidth}×{image.naturalHeight}
          </span>
        )}
      </div>
      {message && (
        <div
          role="alert"
          className="rounded border border-red-500/40 bg-red-500/10 px-2 py-1 text-rose-300"
          data-testid="inspector-message"
        >
          {message}
        </div>
      )}
      {image ? (
        <>
          <div className="flex items-center gap-1.5">
            <span className="min-w-0 flex-1 truncate text-bx-fg-3" data-testid="image-name">
              {image.name}
            </span>
            <button type="button" className={small} onClick={() => onPickImage(id)} data-testid="image-replace">
              {t('image.replaceButton')}
            </button>
            <button
              type="button"
              className={`${small} text-rose-300`}
              onClick={() => doc.clearPanelImage(id)}
              data-testid="image-remove"
            >
              {t('image.clearButton')}
            </button>
          </div>
          <div className="flex gap-1">
            <button
              type="button"
              aria-pressed={!framingMode}
              onClick={() => doc.setImageFramingMode(false)}
              className={`flex-1 rounded px-2 py-0.5 ${!framingMode ? 'bg-amber-500/25 text-amber-200' : 'bg-bx-raised text-bx-fg-3'}`}
              data-testid="image-mode-frame"
            >
              {t('image.modeFrame')}
            </button>
            <button
              type="button"
              aria-pressed={framingMode}
              onClick={() => doc.setImageFramingMode(true)}
              className={`flex flex-1 items-center justify-center gap-1 rounded px-2 py-0.5 ${framingMode ? 'bg-cyan-500/25 text-cyan-300' : 'bg-bx-raised text-bx-fg-3'}`}
              data-testid="image-mode-pan"
            >
              <Move size={12} />
              {t('image.modePan')}
            </button>
          </div>
          <div className="grid grid-cols-2 gap-1.5">
            {imageFieldSpecs.map((spec) => (
              <label key={spec.key} className="block">
                <span className="text-bx-fg-3">{t(spec.label)}</span>
                <NumericField
                  value={framingFieldValue(spec, image)}
                  min={spec.min}
                  max={spec.max}
                  step={spec.step}
                  fallback={spec.fallback}
                  label={t(spec.label)}
                  onCommit={(entry) => doc.updatePanelImageTransform(id, framingPatch(spec, entry))}
                  testId={`image-${spec.key}`}
                />
              </label>
            ))}
          </div>
          <GestureSlider
            value={scaleSliderValue(image.scale)}
            min={10}
            max={400}
            step={1}
            label={t('image.scale')}
            onCommit={(v) => doc.updatePanelImageTransform(id, { scale: v / 100 })}
            testId="image-scale-slider"
          />
          <GestureSlider
            value={image.rotation}
            min={-180}
            max={180}
            step={1}
            label={t('image.rotation')}
            onCommit={(rotation) => doc.updatePanelImageTransform(id, { rotation })}
            testId="image-rotation-slider"
          />
          <div className="flex gap-1">
            <button
              type="button"
              className={small}
              title={t('contextMenu.rotateImageCCW')}
              aria-label={t('contextMenu.rotateImageCCW')}
              onClick={() => doc.rotatePanelImageBy(id, -90)}
              data-testid="image-rotate-ccw"
            >
              <RotateCcw size={13} />
            </button>
            <button
              type="button"
              className={small}
              title={t('contextMenu.rotateImageCW')}
              aria-label={t('contextMenu.rotateImageCW')}
              onClick={() => doc.rotatePanelImageBy(id, 90)}
              data-testid="image-rotate-cw"
            >
              <RotateCw size={13} />
            </button>
            <button
              type="button"
              aria-pressed={image.flipX}
              className={`${small} flex items-center gap-1 ${image.flipX ? 'bg-cyan-500/25 text-cyan-300' : ''}`}
              onClick={() => doc.flipPanelImage(id, 'x')}
              data-testid="image-flip-h"
            >
              <FlipHorizontal2 size={13} />
              {t('image.flipH')}
            </button>
            <button
              type="button"
              aria-pressed={image.flipY}
              className={`${small} flex items-center gap-1 ${image.flipY ? 'bg-cyan-500/25 text-cyan-300' : ''}`}
              onClick={() => doc.flipPanelImage(id, 'y')}
              data-testid="image-flip-v"
            >
              <FlipVertical2 size={13} />
              {t('image.flipV')}
            </button>
          </div>
          <div className="flex gap-1">
            <button
              type="button"
              className={`${small} flex-1 text-amber-300`}
              onClick={() => doc.autoCoverPanelImage(id)}
              data-testid="image-auto-cover"
            >
              {t('image.autoCover')}
            </button>
            <button
              type="button"
              className={`${small} flex-1`}
              onClick={() => doc.resetPanelImageTransform(id)}
              data-testid="image-reset"
            >
              {t('image.resetTransform')}
            </button>
          </div>
          <div className="text-[0.6875rem] text-bx-fg-4">{t('image.wheelHint', { mod: modKeyLabel })}</div>
        </>
      ) : (
        <>
          <div className="text-bx-fg-4">{t('image.emptyHint')}</div>
          <button
            type="button"
            className={`${small} flex w-full items-center justify-center gap-1 py-1`}
            onClick={() => onPickImage(id)}
            data-testid="image-import"
          >
            <ImagePlus size={13} />
            {t('image.importButton')}
          </button>
          <div className="flex items-center gap-1">
            <span className="text-bx-fg-3">{t('image.sampleLabel')}</span>
            {sampleImages.map((s, i) => (
              <button
                key={s.id}
                type="button"
                title={s.name}
                className={small}
                onClick={() => doc.setPanelImage(id, s)}
                data-testid={`image-sample-${i + 1}`}
              >
                #{i + 1}
              </button>
            ))}
          </div>
        </>
      )}
    </div>
  );
}
