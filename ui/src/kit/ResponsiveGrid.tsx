import type { ReactNode } from 'react';

export interface ResponsiveGridProps {
  minColRem?: number;
  gapClass?: string;
  className?: string;
  children?: ReactNode;
}

/** As many equal columns as fit, none narrower than minColRem (or the whole width). */
export function ResponsiveGrid({ minColRem = 10, gapClass = 'gap-3', className = '', children }: ResponsiveGridProps) {
  return (
    <div
      className={`grid ${gapClass} [&>*]:min-w-0 ${className}`}
      style={{ gridTemplateColumns: `repeat(auto-fill, minmax(min(100%, ${minColRem}rem), 1fr))` }}
    >
      {children}
    </div>
  );
}
