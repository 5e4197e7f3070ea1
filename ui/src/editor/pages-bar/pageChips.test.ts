import { describe, expect, it } from 'vitest';
import { activePageIndex, chipTooltip, filterPages, hasMemoText, jumpCounter, shownPageName } from './pageChips';
import { formatDateTimeLong } from '../../model/pageHelpers';

type P = { id: string; name: string; pageNumber?: number };
const named = (names: string[], numbers: Record<number, number> = {}): P[] =>
  names.map((name, i) =>
    numbers[i] !== undefined ? { id: `p${i}`, name, pageNumber: numbers[i] } : { id: `p${i}`, name },
  );

describe('shownPageName', () => {
  it.each([
    // names, custom numbers by index, index -> shown
    [['A', 'B', 'Page 3'], {}, 2, ''], // generic name at its own position
    [['A', 'B', 'Opening'], {}, 2, 'Opening'],
    [['A', 'B', '  Opening  '], {}, 2, 'Opening'], // trimmed
    [['A', 'B', '   '], {}, 2, ''], // blank
    [['A', 'B', 'Page 7'], { 2: 7 }, 2, ''], // custom number 7: "Page 7" repeats it
    [['A', 'B', 'Page 3'], { 2: 7 }, 2, ''], // still the position
    [['A', 'B', 'Page 5'], { 2: 7 }, 2, 'Page 5'], // neither number nor position
    [['A', 'B', 'page 3'], {}, 2, 'page 3'], // only the exact generic form is hidden
    [['A', 'B', 'Page 3 '], {}, 2, ''], // trimmed before comparing
    [['Page 1'], {}, 0, ''],
  ])('%o %o at %d -> %j', (names, numbers, index, shown) => {
    expect(shownPageName(named(names, numbers), index)).toBe(shown);
  });
});

describe('filterPages', () => {
  const twelve = named([
    'Cover',
    'Intro',
    'Chase',
    'Fight',
    'Rest',
    'Dawn',
    'Dusk',
    'Night',
    'Day',
    'Rain',
    'Sun',
    'End',
  ]);
  const positions = (pages: P[], q: string) => filterPages(pages, q).map((i) => i + 1);

  it.each([
    ['', [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
    ['   ', [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]], // blank is empty
    ['p.1', [1, 10, 11, 12]],
    ['P.1', [1, 10, 11, 12]], // case ignored
    [' p.12 ', [12]], // trimmed
    ['2', [2, 12]],
    ['d', [6, 7, 9, 12]], // names, in lower case
    ['DAWN', [6]],
    ['xyz', []],
    ['p.', [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
  ])('%j -> %o', (q, expected) => {
    expect(positions(twelve, q)).toEqual(expected);
  });

  it('a name containing the digit is found beside the numbers', () => {
    const pages = named(['A', 'B', 'C', 'D', 'E', 'F', 'Chapter 2', 'H', 'I', 'J', 'K', 'L']);
    expect(positions(pages, '2')).toEqual([2, 7, 12]);
  });

  it('a custom number and the position both find the page', () => {
    // Custom number 5 at position 3; the pages after it move on to 6 and 7.
    const pages = named(['A', 'B', 'C', 'D', 'E'], { 2: 5, 3: 6, 4: 7 });
    expect(positions(pages, '5')).toEqual([3, 5]); // number 5, and position 5
    expect(positions(pages, '3')).toEqual([3]); // position 3 (no page is numbered 3)
    expect(positions(pages, 'p.5')).toEqual([3]); // "p." goes with the number only
    expect(positions(pages, 'p.3')).toEqual([]);
  });

  it('a page without a usable name is matched by number only', () => {
    const pages = [{ name: undefined as unknown as string }, { name: 'Two' }];
    expect(filterPages(pages, 'two')).toEqual([1]);
    expect(filterPages(pages, '1')).toEqual([0]);
  });
});

describe('chip texts', () => {
  const at = new Date(2024, 2, 5, 9, 7).getTime();
  it.each([
    [{ name: 'Opening' }, 'Opening'],
    [{ name: 'Opening', locked: true }, 'Opening · 🔒'],
    [{ name: 'Opening', locked: true, lockedAt: at }, `Opening · 🔒 ${formatDateTimeLong(at)}`],
    [{ name: 'Opening', locked: false, lockedAt: null }, 'Opening'],
  ])('tooltip of %o', (page, tip) => {
    expect(chipTooltip(page)).toBe(tip);
  });

  it.each([
    [undefined, false],
    ['', false],
    [' \n\t', false],
    ['fix the tone', true],
  ])('memo %j has text: %s', (memo, has) => {
    expect(hasMemoText({ memo })).toBe(has);
  });

  it('counter and active index', () => {
    const pages = named(['A', 'B', 'C'], { 0: 4, 1: 5, 2: 6 });
    expect(jumpCounter(pages, 1)).toBe('P.5/3');
    expect(activePageIndex(pages, 'p2')).toBe(2);
    expect(activePageIndex(pages, 'gone')).toBe(0); // an unknown id means the first page
    expect(activePageIndex(pages, null)).toBe(0);
  });
});
