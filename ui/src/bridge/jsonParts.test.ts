import { afterEach, describe, expect, it, vi } from 'vitest';
import { joinJsonParts, stringifyInParts } from './jsonParts';

const big = (c: string) => c.repeat(40);

describe('stringifyInParts', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['no string long enough', { a: 'short', n: [1, null, true] }, 1],
    ['long strings at every depth', { a: big('x'), list: [big('y'), { deep: big('z') }], tail: 'end' }, 7],
    ['strings that need escaping', { q: big('"\\') + '\n\u0001', jp: '漫画' + big('é') + '\u{1F600}\ud800' }, 5],
    ['a long key stays in the text', { [big('k')]: 1 }, 1],
    ['a long string alone', big('s'), 3],
  ])('%s: the parts make the text JSON.stringify writes', (_what, value, count) => {
    const { $jsonParts: parts, toJSON } = stringifyInParts(value, 40, 10);
    expect(parts).toHaveLength(count);
    expect(joinJsonParts(parts)).toBe(JSON.stringify(value));
    expect(toJSON()).toBe(JSON.stringify(value));
    // The strings are the values themselves, unescaped.
    for (let i = 1; i < parts.length; i += 2) expect(parts[i].length).toBeGreaterThanOrEqual(40);
  });

  it('keeps strings past the limit in the text', () => {
    const value = [big('a'), big('b'), big('c')];
    const { $jsonParts: parts } = stringifyInParts(value, 40, 2);
    expect(parts).toEqual(['["', big('a'), '","', big('b'), `","${big('c')}"]`]);
  });

  it('a string that holds the stand-in mark gives the whole text as one part', () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    const mark = `\u0001${(0.5).toString(36).slice(2)}\u0001`;
    const value = { trap: mark, picture: big('p') };
    const { $jsonParts: parts } = stringifyInParts(value, 40, 10);
    expect(parts).toEqual([JSON.stringify(value)]);
  });
});
