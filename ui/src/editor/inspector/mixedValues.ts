// What a field shows when several panels are selected: the shared value, or the first
// panel's value marked as mixed so the field can say that the selection differs.
import type { Panel } from '../../model/records';

export interface FieldValue<T> {
  /** The value the control is set to: the shared one, else the first panel's. */
  value: T;
  mixed: boolean;
}

/** The value of `read` over the panels; mixed when two of them differ. Empty lists have no value. */
export function mixedValue<T>(panels: readonly Panel[], read: (p: Panel) => T): FieldValue<T> | null {
  if (panels.length === 0) return null;
  const value = read(panels[0]);
  const norm = (v: T) => (typeof v === 'string' ? v.toLowerCase() : v);
  const mixed = panels.some((p) => !Object.is(norm(read(p)), norm(value)));
  return { value, mixed };
}

export interface SelectionStyleValues {
  rotation: FieldValue<number>;
  strokeWidth: FieldValue<number>;
  strokeColor: FieldValue<string>;
  fillColor: FieldValue<string>;
  /** Whether the first panel is borderless, mixed when some are and some are not. */
  borderless: FieldValue<boolean>;
}

export function selectionStyleValues(panels: readonly Panel[]): SelectionStyleValues | null {
  if (panels.length === 0) return null;
  return {
    rotation: mixedValue(panels, (p) => p.rotation)!,
    strokeWidth: mixedValue(panels, (p) => p.strokeWidth)!,
    strokeColor: mixedValue(panels, (p) => p.strokeColor)!,
    fillColor: mixedValue(panels, (p) => p.fillColor)!,
    borderless: mixedValue(panels, (p) => p.strokeWidth === 0)!,
  };
}

/** A field's read-out: the value with its unit, or the mixed text. */
export function fieldReadout(field: FieldValue<number>, unit: string, mixedText: string): string {
  return field.mixed ? mixedText : `${field.value}${unit}`;
}
