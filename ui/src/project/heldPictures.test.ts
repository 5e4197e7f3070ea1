import { describe, expect, it } from 'vitest';
import { withHeldPictures } from './heldPictures';

const A = 'brindlex://localhost/picture/00ff-1';
const B = 'brindlex://localhost/picture/00ff-22';
const PNG = 'data:image/png;base64,AAAA';
const JPEG = 'data:image/jpeg;base64,BBBB';

describe('withHeldPictures', () => {
  const held: Record<string, string> = {
    'brindlex://localhost/picture-text/00ff-1': PNG,
    'brindlex://localhost/picture-text/00ff-22': JPEG,
  };
  const fetched: string[] = [];
  const fetchText = (url: string) => {
    fetched.push(url);
    const text = held[url];
    return text === undefined ? Promise.reject(new Error('gone')) : Promise.resolve(text);
  };

  it.each([
    ['values, each fetched once', { a: A, b: [A, B] }, { a: PNG, b: [PNG, JPEG] }],
    ['text that only mentions an address', { memo: `see ${A}`, q: `"${A}"` }, { memo: `see ${A}`, q: `"${A}"` }],
    ['nothing held', { a: 'data:image/png;base64,CCCC' }, { a: 'data:image/png;base64,CCCC' }],
  ])('%s', async (_what, doc, expected) => {
    fetched.length = 0;
    const out = await withHeldPictures(JSON.stringify(doc), fetchText);
    expect(JSON.parse(out)).toEqual(expected);
    expect(new Set(fetched).size).toBe(fetched.length);
  });

  it('fails when a picture is no longer held', async () => {
    await expect(
      withHeldPictures(JSON.stringify({ a: 'brindlex://localhost/picture/00ff-9' }), fetchText),
    ).rejects.toThrow('gone');
  });
});
