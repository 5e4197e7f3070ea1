// JSON text in parts, [text, string, text, …, text]: the strings are values
// written into the text escaped. The bridge sends it as one string argument
// without joining it in the page, so a document's pictures, held as strings
// of their own, are not copied into one text (which, with one non-Latin
// character anywhere, the engine would hold at two bytes a character).

export interface JsonInParts {
  readonly $jsonParts: readonly string[];
  /** The whole text, for whatever takes it as one string. */
  toJSON(): string;
}

const escapedInside = (s: string) => JSON.stringify(s).slice(1, -1);

export function joinJsonParts(parts: readonly string[]): string {
  let text = parts[0] ?? '';
  for (let i = 1; i < parts.length; i += 2) text += escapedInside(parts[i]) + (parts[i + 1] ?? '');
  return text;
}

export function jsonInParts(parts: readonly string[]): JsonInParts {
  return { $jsonParts: parts, toJSON: () => joinJsonParts(parts) };
}

// Strings from this size on are worth a part of their own; the channel takes
// a few thousand parts a call (beyond that the call goes WebKit's slower way).
const PART_MIN = 16 * 1024;
const MAX_STRING_PARTS = 2000;

/**
 * `value` as JSON.stringify writes it, in parts: each string of `minLength`
 * units or more, up to `maxStrings` of them, is a part of its own.
 */
export function stringifyInParts(
  value: unknown,
  minLength: number = PART_MIN,
  maxStrings: number = MAX_STRING_PARTS,
): JsonInParts {
  const strings: string[] = [];
  // Stands in for each such string. Written escaped, and with a nonce, so no
  // string of the value can end up looking like it.
  const mark = `\u0001${Math.random().toString(36).slice(2)}\u0001`;
  const text = JSON.stringify(value, (_key, v: unknown) => {
    if (typeof v !== 'string' || v.length < minLength || strings.length >= maxStrings) return v;
    strings.push(v);
    return mark;
  });
  const texts = text.split(escapedInside(mark));
  if (texts.length !== strings.length + 1) return jsonInParts([JSON.stringify(value)]);
  const parts = [texts[0]];
  strings.forEach((s, i) => parts.push(s, texts[i + 1]));
  return jsonInParts(parts);
}
