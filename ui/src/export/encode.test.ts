import { describe, expect, it } from 'vitest';
import { canvasToBase64, canvasToBytes, stripDataUrlPrefix } from './encode';

/** A canvas whose encoders answer as given and record what they were asked. */
function fakeCanvas(dataUrl: string, blob: Blob | null = null) {
  const calls: unknown[][] = [];
  const canvas = {
    width: 30,
    height: 20,
    toDataURL: (...args: unknown[]) => {
      calls.push(args);
      return dataUrl;
    },
    toBlob: (done: (b: Blob | null) => void, ...args: unknown[]) => {
      calls.push(args);
      setTimeout(() => done(blob), 0);
    },
  };
  return { canvas: canvas as unknown as HTMLCanvasElement, calls };
}

describe('canvasToBase64', () => {
  it.each([
    ['data:image/png;base64,iVBORw0K', 'iVBORw0K'],
    ['data:image/jpeg;base64,/9j/4A,A', '/9j/4A,A'], // only up to the first comma
    ['iVBORw0K', 'iVBORw0K'], // no comma: unchanged
  ])('%j → %j', (url, want) => {
    expect(stripDataUrlPrefix(url)).toBe(want);
    expect(canvasToBase64(fakeCanvas(url).canvas, 'image/png')).toBe(want);
  });

  it.each([
    [undefined, 0.92],
    [0.5, 0.5],
    [1.5, 1],
    [-1, 0],
    [NaN, 0.92],
  ])('quality %s reaches the encoder as %d', (quality, want) => {
    const { canvas, calls } = fakeCanvas('data:image/jpeg;base64,AAAA');
    canvasToBase64(canvas, 'image/jpeg', quality);
    expect(calls).toEqual([['image/jpeg', want]]);
  });

  it('an encoder answer without data is an error naming the canvas size', () => {
    // What the web view gives for a canvas it cannot encode (too large, or zero-sized).
    expect(() => canvasToBase64(fakeCanvas('data:,').canvas, 'image/png')).toThrow(
      'Encoding the page as image/png produced no data (canvas 30 × 20 px)',
    );
  });
});

describe('canvasToBytes', () => {
  it('answers the encoded bytes', async () => {
    const { canvas, calls } = fakeCanvas('', new Blob([new Uint8Array([0xff, 0xd8, 0xff])]));
    const bytes = await canvasToBytes(canvas, 'image/jpeg', 0.8);
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([0xff, 0xd8, 0xff]);
    expect(calls).toEqual([['image/jpeg', 0.8]]);
  });

  it.each([
    ['no blob', null],
    ['an empty blob', new Blob([])],
  ])('%s is an error, not an empty file', async (_name, blob) => {
    await expect(canvasToBytes(fakeCanvas('', blob).canvas, 'image/png')).rejects.toThrow(
      'Encoding the page as image/png produced no data',
    );
  });
});
