import { useEffect, useRef, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { CHIP_HEIGHT, READOUT_TOP_REM } from './badges';
import { deviceSize, drawRuler } from './rulerDraw';
import { RULER_SIZE, rulerGeometry, selectionReadout, type RulerUnit, type SelectionSpan } from './rulers';

export interface CanvasRulersProps {
  unit: RulerUnit;
  onCycleUnit: () => void;
  stageWidth: number;
  stageHeight: number;
  pageX: number;
  pageY: number;
  pageW: number;
  pageH: number;
  bleedInset: number;
  widthMm: number;
  heightMm: number;
  dpi: number;
  pointerPos: { x: number; y: number } | null;
  selectionBounds: SelectionSpan | null;
}

function RulerSurface({
  axis,
  length,
  draw,
}: {
  axis: 'x' | 'y';
  length: number;
  draw: (c: CanvasRenderingContext2D, ratio: number) => void;
}) {
  const ref = useRef<HTMLCanvasElement>(null);
  const w = axis === 'x' ? length : RULER_SIZE;
  const h = axis === 'x' ? RULER_SIZE : length;
  useEffect(() => {
    const canvas = ref.current;
    const ctx = canvas?.getContext('2d');
    if (!canvas || !ctx) return;
    const size = deviceSize(w, h, window.devicePixelRatio);
    if (canvas.width !== size.width) canvas.width = size.width;
    if (canvas.height !== size.height) canvas.height = size.height;
    draw(ctx, size.ratio);
  });
  return (
    <canvas
      ref={ref}
      data-ruler={axis}
      className="absolute block cursor-pointer"
      style={
        axis === 'x'
          ? { left: RULER_SIZE, top: 0, width: w, height: h }
          : { left: 0, top: RULER_SIZE, width: w, height: h }
      }
    />
  );
}

/** Rulers along the top and left of the canvas area, measured from the trim corner. */
export function CanvasRulers(p: CanvasRulersProps) {
  const { t } = useTranslation();
  const view = { pageX: p.pageX, pageY: p.pageY, pageW: p.pageW, pageH: p.pageH, bleedInset: p.bleedInset };
  const geometry = rulerGeometry(view, { widthMm: p.widthMm, heightMm: p.heightMm, dpi: p.dpi }, p.unit);
  const common = { unit: p.unit, geometry, view, pointer: p.pointerPos, selection: p.selectionBounds };
  const onContext = (e: MouseEvent) => {
    e.preventDefault();
    p.onCycleUnit();
  };
  return (
    <>
      <button
        type="button"
        className="absolute left-0 top-0 z-10 flex items-center justify-center border-b border-r border-[#27272a] bg-[#161920] font-mono text-[9px] font-semibold text-[#9ca3af] hover:text-sky-300"
        style={{ width: RULER_SIZE, height: RULER_SIZE }}
        title={t('rulers.cycleUnitTooltip')}
        onClick={p.onCycleUnit}
        data-testid="ruler-unit"
      >
        {p.unit.toUpperCase()}
      </button>
      <div onContextMenu={onContext}>
        <RulerSurface
          axis="x"
          length={p.stageWidth}
          draw={(c, ratio) => drawRuler(c, 'x', { ...common, length: p.stageWidth, ratio })}
        />
        <RulerSurface
          axis="y"
          length={p.stageHeight}
          draw={(c, ratio) => drawRuler(c, 'y', { ...common, length: p.stageHeight, ratio })}
        />
      </div>
      {p.selectionBounds && (
        <div
          className="bx-canvas-chip pointer-events-none absolute z-10 rounded px-1.5 py-0.5 font-mono text-[11px] leading-[16px] whitespace-nowrap text-[#fcd34d]"
          style={{ left: 32, top: `calc(${RULER_SIZE}px + ${READOUT_TOP_REM}rem)`, height: CHIP_HEIGHT }}
          data-testid="selection-readout"
        >
          {selectionReadout(p.selectionBounds, view, geometry, p.unit)}
        </div>
      )}
    </>
  );
}
