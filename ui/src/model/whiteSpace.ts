// Trimming as the native core does it, from the list the core is built with.
import { WHITE_SPACE_RANGES } from '@generated/whiteSpace';

const hex = (c: number) => `\\u{${c.toString(16)}}`;
const CLASS = WHITE_SPACE_RANGES.map(([a, b]) => (a === b ? hex(a) : `${hex(a)}-${hex(b)}`)).join('');
const EDGES = new RegExp(`^[${CLASS}]+|[${CLASS}]+$`, 'gu');

/** The text without leading and trailing White_Space characters. */
export function trimWhiteSpace(text: string): string {
  return text.replace(EDGES, '');
}
