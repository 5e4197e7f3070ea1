import type { PanelStyle } from '../../model/records';

/** One panel of a stencil; points are fractions of the page's safe area. */
export interface StencilPanel extends PanelStyle {
  points: number[];
  rotation: number;
}

/** A reusable panel layout, stored relative to the safe area so it fits any page. */
export interface Stencil {
  id: string;
  name: string;
  builtIn: boolean;
  createdAt: number;
  panels: StencilPanel[];
}
