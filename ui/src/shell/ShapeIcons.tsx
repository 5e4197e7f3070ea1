import type { ComponentType, SVGProps } from 'react';
import { Circle, Hexagon, Square, Triangle } from 'lucide-react';
import type { PanelShape } from '../model/geometry/shapes';

type IconProps = SVGProps<SVGSVGElement> & { size?: number };

function outline(points: string) {
  return function ShapeIcon({ size = 16, ...rest }: IconProps) {
    return (
      <svg
        width={size}
        height={size}
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        strokeWidth={2}
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
        {...rest}
      >
        <polygon points={points} />
      </svg>
    );
  };
}

export const ParallelogramIcon = outline('7,5 21,5 17,19 3,19');
export const TrapezoidIcon = outline('7,5 17,5 21,19 3,19');

/** The panel tool's shapes, in toolbar order. */
export const panelShapeOptions: { id: PanelShape; Icon: ComponentType<IconProps> }[] = [
  { id: 'rect', Icon: Square },
  { id: 'triangle', Icon: Triangle },
  { id: 'parallelogram', Icon: ParallelogramIcon },
  { id: 'trapezoid', Icon: TrapezoidIcon },
  { id: 'hexagon', Icon: Hexagon },
  { id: 'circle', Icon: Circle },
];
