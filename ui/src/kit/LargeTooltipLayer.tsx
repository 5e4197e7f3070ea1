import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { TOOLTIP_MAX_WIDTH, tooltipFontPx, tooltipPosition } from './placement';
import { TooltipController, type ShownTip } from './tooltipController';
import { usePreferencesStore } from '../settings/preferences';

export interface TooltipLayerViewProps {
  enabled: boolean;
  uiScale: number;
}

/** The large tooltip itself; the controller decides when and where it shows. */
export function TooltipLayerView({ enabled, uiScale }: TooltipLayerViewProps) {
  const [tip, setTip] = useState<ShownTip | null>(null);

  useEffect(() => {
    if (!enabled) return;
    const ctl = new TooltipController({
      show: setTip,
      move: (x, y) => setTip((t) => (t ? { ...t, x, y } : t)),
      hide: () => setTip(null),
    });
    ctl.attach(document);
    return () => ctl.detach();
  }, [enabled]);

  if (!enabled || !tip) return null;
  const { left, top } = tooltipPosition(tip.x, tip.y, window.innerWidth, window.innerHeight);
  return createPortal(
    <div
      role="tooltip"
      className="pointer-events-none fixed rounded-md border border-bx-line-soft bg-bx-surface px-2.5 py-1.5 leading-snug text-bx-fg-1 shadow-xl shadow-black/50"
      style={{ left, top, maxWidth: TOOLTIP_MAX_WIDTH, fontSize: tooltipFontPx(uiScale), zIndex: 9999 }}
    >
      {tip.text}
    </div>,
    document.body,
  );
}

/** Rendered once by the shell; follows the `largeTooltips` and `uiScale` preferences. */
export function LargeTooltipLayer() {
  const enabled = usePreferencesStore((s) => s.largeTooltips);
  const uiScale = usePreferencesStore((s) => s.uiScale);
  return <TooltipLayerView enabled={enabled} uiScale={uiScale} />;
}
