// Drawing of the two rulers onto 2D canvases that hold device pixels.
import { RULER_SIZE, rulerTicks, type RulerGeometry, type RulerUnit, type SelectionSpan } from './rulers';

export interface Ctx2D {
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  font: string;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  fillRect(x: number, y: number, w: number, h: number): void;
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  stroke(): void;
  fillText(text: string, x: number, y: number): void;
  save(): void;
  restore(): void;
  translate(x: number, y: number): void;
  rotate(a: number): void;
}

export const RULER_FONT = '9px ui-monospace, SFMono-Regular, Menlo, monospace';

/** Bitmap size for a surface of css size w × h at a device pixel ratio (1 when unknown). */
export function deviceSize(
  w: number,
  h: number,
  dpr: number | undefined,
): { width: number; height: number; ratio: number } {
  const ratio = dpr && Number.isFinite(dpr) && dpr > 0 ? dpr : 1;
  return { width: Math.round(w * ratio), height: Math.round(h * ratio), ratio };
}

export interface RulerDrawInput {
  length: number;
  unit: RulerUnit;
  geometry: RulerGeometry;
  view: { pageX: number; pageY: number; pageW: number; pageH: number };
  pointer: { x: number; y: number } | null;
  selection: SelectionSpan | null;
  ratio: number;
}

function line(ctx: Ctx2D, x1: number, y1: number, x2: number, y2: number, color: string, width: number) {
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
  ctx.stroke();
}

/** The top ruler; the left one is the same turned by a quarter (labels reading upwards). */
export function drawRuler(ctx: Ctx2D, axis: 'x' | 'y', r: RulerDrawInput): void {
  const S = RULER_SIZE;
  const horizontal = axis === 'x';
  ctx.setTransform(r.ratio, 0, 0, r.ratio, 0, 0);
  const rect = (along: number, size: number, across: number, depth: number) =>
    horizontal ? ctx.fillRect(along, across, size, depth) : ctx.fillRect(across, along, depth, size);

  ctx.fillStyle = '#161920';
  rect(0, r.length, 0, S);

  const g = r.geometry;
  const trimStart = horizontal ? g.trimLeft : g.trimTop;
  ctx.fillStyle = 'rgba(56, 189, 248, 0.06)';
  rect(trimStart, horizontal ? g.trimW : g.trimH, 0, S);

  if (r.selection) {
    const s = horizontal
      ? r.view.pageX + r.selection.minX * r.view.pageW
      : r.view.pageY + r.selection.minY * r.view.pageH;
    const e = horizontal
      ? r.view.pageX + r.selection.maxX * r.view.pageW
      : r.view.pageY + r.selection.maxY * r.view.pageH;
    ctx.fillStyle = 'rgba(245, 158, 11, 0.28)';
    rect(s, Math.max(1, e - s), 0, S);
    ctx.fillStyle = '#f59e0b';
    rect(s, 1.5, 0, S);
    rect(e - 1.5, 1.5, 0, S);
  }

  const ticks = rulerTicks(trimStart, horizontal ? g.sx : g.sy, r.length, r.unit);
  ctx.font = RULER_FONT;
  ctx.textBaseline = 'top';
  for (const t of ticks) {
    const len = t.major ? 10 : 4;
    const color = t.major ? '#71717a' : '#3f3f46';
    if (horizontal) line(ctx, t.pos, S, t.pos, S - len, color, 1);
    else line(ctx, S - len, t.pos, S, t.pos, color, 1);
    if (t.label !== null) {
      ctx.fillStyle = '#9ca3af';
      if (horizontal) {
        ctx.textAlign = 'left';
        ctx.fillText(t.label, t.pos + 2, 2);
      } else {
        ctx.save();
        ctx.translate(3, t.pos + 2);
        ctx.rotate(-Math.PI / 2);
        ctx.textAlign = 'right';
        ctx.fillText(t.label, 0, 0);
        ctx.restore();
      }
    }
  }

  if (r.pointer) {
    const p = Math.round(horizontal ? r.pointer.x : r.pointer.y) + 0.5;
    if (horizontal) line(ctx, p, 0, p, S, '#38bdf8', 1);
    else line(ctx, 0, p, S, p, '#38bdf8', 1);
  }

  if (horizontal) line(ctx, 0, S - 0.5, r.length, S - 0.5, '#27272a', 1);
  else line(ctx, S - 0.5, 0, S - 0.5, r.length, '#27272a', 1);
}
