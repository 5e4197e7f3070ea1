import { describe, expect, it } from 'vitest';
import { panel } from '../../model/testing/fixtures';
import type { PanelImageInput } from '../actions/images';
import {
  baseName,
  dropTargetPanel,
  loadImageIntoPanel,
  pickerTargetPanel,
  type ImageLoadSteps,
  type MeasuredImage,
} from './imageImport';

// "top" overlaps "under" on the right; "turned" is rotated by 45 degrees about its centre.
const panels = [
  panel('under', [0.1, 0.1, 0.4, 0.3]),
  panel('top', [0.3, 0.1, 0.3, 0.3]),
  panel('turned', [0.4, 0.6, 0.2, 0.2], { rotation: 45 }),
];
const ASPECT = 188 / 263;

describe('the panel a drop fills', () => {
  const cases: [string, number, number, string[], typeof panels, string | null][] = [
    ['the panel under the point', 0.2, 0.2, [], panels, 'under'],
    ['the later of two overlapping panels', 0.35, 0.2, ['under'], panels, 'top'],
    // The rotated square's corner region is empty; its tip reaches past its unrotated side.
    ['a rotated panel by its rotated outline', 0.53, 0.59, [], panels, 'turned'],
    ['a corner the rotation moved away is not in it', 0.41, 0.61, [], panels, 'under'],
    ['outside every panel: the selected one', 0.9, 0.9, ['top'], panels, 'top'],
    ['outside every panel, nothing selected: the first', 0.9, 0.9, [], panels, 'under'],
    ['a selection that is not among the visible panels counts as none', 0.9, 0.9, ['hidden'], panels, 'under'],
    ['no visible panel: nothing', 0.5, 0.5, ['x'], [], null],
  ];
  for (const [name, x, y, selected, list, expected] of cases) {
    it(name, () => expect(dropTargetPanel(list, selected, x, y, ASPECT)).toBe(expected));
  }
});

describe('the panel the picker fills', () => {
  const cases: [string, string | null, string[], string | null][] = [
    ['the one it was opened for', 'turned', ['top'], 'turned'],
    ['else the first visible selected panel', null, ['hidden', 'top', 'under'], 'under'],
    ['else none', null, [], null],
  ];
  for (const [name, remembered, selected, expected] of cases) {
    it(name, () => expect(pickerTargetPanel(remembered, panels, selected)).toBe(expected));
  }
});

it('takes the last part of a path', () => {
  expect(['/home/a b/pic.png', 'C:\\x\\y.jpg', 'plain.webp', '/dir/'].map(baseName)).toEqual([
    'pic.png',
    'y.jpg',
    'plain.webp',
    '',
  ]);
});

describe('loading a file into a panel', () => {
  const png = 'data:image/png;base64,iVBORw0KGgo=';
  function run(
    file: { name: string; type?: string },
    read: () => Promise<unknown>,
    measure: (src: string) => Promise<MeasuredImage> = async () => ({ naturalWidth: 640, naturalHeight: 480 }),
  ) {
    const placed: [string, PanelImageInput][] = [];
    const refused: string[] = [];
    const steps: ImageLoadSteps = {
      read,
      measure,
      place: (id, input) => placed.push([id, input]),
      refuse: (name) => refused.push(name),
    };
    return loadImageIntoPanel(file, 'p1', steps).then((done) => ({ done, placed, refused }));
  }
  const image = (naturalWidth: number, naturalHeight: number) => [
    ['p1', { src: png, name: 'pic.png', naturalWidth, naturalHeight }],
  ];

  const cases: {
    name: string;
    file: { name: string; type?: string };
    read?: () => Promise<unknown>;
    measure?: (src: string) => Promise<MeasuredImage>;
    placed: unknown[];
    refused: string[];
  }[] = [
    {
      name: 'a PNG is placed at its size',
      file: { name: 'pic.png', type: 'image/png' },
      placed: image(640, 480),
      refused: [],
    },
    {
      name: 'a size that cannot be measured counts as 1000',
      file: { name: 'pic.png' },
      measure: async () => ({ naturalWidth: 0, naturalHeight: 0 }),
      placed: image(1000, 1000),
      refused: [],
    },
    {
      name: 'a supported type rescues a name without an extension',
      file: { name: 'pic.png', type: 'image/webp' },
      placed: image(640, 480),
      refused: [],
    },
    {
      name: 'a text file is refused by name',
      file: { name: 'notes.txt', type: 'text/plain' },
      placed: [],
      refused: ['notes.txt'],
    },
    { name: 'a GIF is refused', file: { name: 'anim.gif', type: 'image/gif' }, placed: [], refused: ['anim.gif'] },
    {
      name: 'a dropped path with no type is judged by its name',
      file: { name: 'scan.tiff' },
      placed: [],
      refused: ['scan.tiff'],
    },
    {
      name: 'an unreadable file: nothing, no word',
      file: { name: 'pic.png' },
      read: () => Promise.reject(new Error('gone')),
      placed: [],
      refused: [],
    },
    { name: 'an empty read: nothing', file: { name: 'pic.png' }, read: async () => '', placed: [], refused: [] },
    {
      name: 'a read that is not text: nothing',
      file: { name: 'pic.png' },
      read: async () => new ArrayBuffer(4),
      placed: [],
      refused: [],
    },
    {
      name: 'a picture that does not decode: nothing, no word',
      file: { name: 'pic.png' },
      measure: () => Promise.reject(new Error('bad')),
      placed: [],
      refused: [],
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const out = await run(c.file, c.read ?? (async () => png), c.measure);
      expect(out.placed).toEqual(c.placed);
      expect(out.refused).toEqual(c.refused);
      expect(out.done).toBe(c.placed.length > 0);
    });
  }

  it('a refused file is never read', async () => {
    let reads = 0;
    await run({ name: 'a.txt' }, async () => {
      reads++;
      return png;
    });
    expect(reads).toBe(0);
  });
});
