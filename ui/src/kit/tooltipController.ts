// Document-wide replacement of the system tooltips: five capture listeners instead of one per
// element. While an element is current its `title` is parked in `data-zorv-tip` so the system
// tooltip does not show; restoring puts it back.
import { TOOLTIP_DELAY_MS } from './placement';

export const TIP_ATTR = 'data-zorv-tip';

export interface ShownTip {
  text: string;
  x: number;
  y: number;
}

export interface TooltipCallbacks {
  show(tip: ShownTip): void;
  move(x: number, y: number): void;
  hide(): void;
}

function tipHost(target: EventTarget | null): Element | null {
  if (!target || !(target as Node).nodeType) return null;
  const node = target as Node;
  const el = node.nodeType === 1 ? (node as Element) : node.parentElement;
  return el?.closest(`[title],[${TIP_ATTR}]`) ?? null;
}

export class TooltipController {
  private current: Element | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pos = { x: 0, y: 0 };
  private shown = false;
  private doc: Document | null = null;

  constructor(private readonly cb: TooltipCallbacks) {}

  attach(doc: Document): void {
    if (this.doc) return;
    this.doc = doc;
    doc.addEventListener('pointerover', this.onOver, true);
    doc.addEventListener('pointermove', this.onMove, true);
    doc.addEventListener('pointerout', this.onOut, true);
    doc.addEventListener('mousedown', this.restore, true);
    doc.addEventListener('keydown', this.restore, true);
  }

  detach(): void {
    this.restore();
    const doc = this.doc;
    if (!doc) return;
    doc.removeEventListener('pointerover', this.onOver, true);
    doc.removeEventListener('pointermove', this.onMove, true);
    doc.removeEventListener('pointerout', this.onOut, true);
    doc.removeEventListener('mousedown', this.restore, true);
    doc.removeEventListener('keydown', this.restore, true);
    this.doc = null;
  }

  private readonly onOver = (e: Event): void => {
    const host = tipHost(e.target);
    if (!host) return;
    if (this.current && this.current !== host) this.restore();
    const text = host.getAttribute('title') ?? host.getAttribute(TIP_ATTR) ?? '';
    if (!text.trim()) return;
    if (host.hasAttribute('title')) {
      host.setAttribute(TIP_ATTR, text);
      host.removeAttribute('title');
    }
    const pe = e as PointerEvent;
    this.current = host;
    this.pos = { x: pe.clientX, y: pe.clientY };
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.shown = true;
      this.cb.show({ text, x: this.pos.x, y: this.pos.y });
    }, TOOLTIP_DELAY_MS);
  };

  private readonly onMove = (e: Event): void => {
    const pe = e as PointerEvent;
    if (tipHost(e.target)) {
      this.pos = { x: pe.clientX, y: pe.clientY };
      if (this.shown) this.cb.move(pe.clientX, pe.clientY);
    } else if (this.current) {
      this.restore();
    }
  };

  private readonly onOut = (e: Event): void => {
    if (!this.current) return;
    const to = (e as PointerEvent).relatedTarget as Node | null;
    if (to && this.current.contains(to)) return;
    this.restore();
  };

  readonly restore = (): void => {
    if (this.timer) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    const el = this.current;
    if (el && el.hasAttribute(TIP_ATTR) && !el.hasAttribute('title')) {
      el.setAttribute('title', el.getAttribute(TIP_ATTR) ?? '');
      el.removeAttribute(TIP_ATTR);
    }
    this.current = null;
    if (this.shown) {
      this.shown = false;
      this.cb.hide();
    }
  };
}
