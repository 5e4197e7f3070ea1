import { describe, expect, it } from 'vitest';
import { trimWhiteSpace } from './whiteSpace';

describe('trimWhiteSpace', () => {
  it.each([
    ['  key  ', 'key'],
    ['\t\n\v\f\rkey\r\n', 'key'],
    ['\u0085key\u0085', 'key'], // next line: white space to the core, not to String.prototype.trim
    ['\u3000鍵\u3000', '鍵'],
    ['\u2000\u200akey\u202f\u205f', 'key'],
    ['\ufeffkey\ufeff', '\ufeffkey\ufeff'], // the byte-order mark is not white space
    ['\u200bkey', '\u200bkey'], // nor is the zero-width space
    ['a  b', 'a  b'],
    ['   ', ''],
    ['', ''],
  ])('%j → %j', (input, out) => {
    expect(trimWhiteSpace(input)).toBe(out);
  });
});
