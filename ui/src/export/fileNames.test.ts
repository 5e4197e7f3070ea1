import { describe, expect, it } from 'vitest';
import {
  DEFAULT_FILE_NAME_TEMPLATE,
  exportNamePreview,
  findFileNameClash,
  formatExportFileName,
  pdfFileName,
  sanitizeFileName,
  sanitizeProjectName,
  webtoonBaseName,
  webtoonSliceFileName,
  type FileNameValues,
  type NamePreviewInput,
} from './fileNames';

describe('sanitizeFileName', () => {
  it.each([
    ['a<b>c:d"e/f\\g|h?i*j', 'a_b_c_d_e_f_g_h_i_j'],
    ['???', '___'],
    ['My:Comic 2', 'My_Comic_2'],
    ['a   b', 'a_b'],
    ['a\u00a0\u3000\u2028b', 'a_b'], // non-breaking, ideographic, line separator: one run
    ['a\u0085b', 'a_b'], // next line is white space
    ['a\tb', 'a_b'],
    ['a\r\nb', 'a__b'], // controls go first, one by one
    ['a \t b', 'a___b'],
    ['a\u0000b\u001fc', 'a_b_c'],
    ['a\u007fb', 'a\u007fb'], // DEL is not in the list
    ['a\ufeffb\u200bc', 'a\ufeffb\u200bc'], // zero-width characters are not white space
    ['.hidden.{x}.名前-ページ', '.hidden.{x}.名前-ページ'],
    ['😀 x', '😀_x'],
    ['', ''],
  ])('%j → %j', (text, want) => {
    expect(sanitizeFileName(text)).toBe(want);
  });

  it.each([
    ['My:Comic 2', 'My_Comic_2'],
    ['', 'Brindlex'],
    ['  ', '_'],
  ])('sanitizeProjectName(%j) → %j', (name, want) => {
    expect(sanitizeProjectName(name)).toBe(want);
  });
});

describe('formatExportFileName', () => {
  const v = (fields: Partial<FileNameValues> = {}): FileNameValues => ({
    project: 'Untitled Manga',
    page: 3,
    pageName: 'Page 3',
    lang: 'ja',
    ext: 'png',
    ...fields,
  });

  it.each<[string, string, Partial<FileNameValues>, string]>([
    ['the default template', DEFAULT_FILE_NAME_TEMPLATE, {}, 'Untitled_Manga_P03.png'],
    ['{page:03d}', '{page:03d}', { page: 7 }, '007.png'],
    ['{page:010d} pads to at most 6', '{page:010d}', { page: 7 }, '000007.png'],
    ['{page:00d} pads to at least 1', '{page:00d}', { page: 7 }, '7.png'],
    ['{page}', '{page}', { page: 12 }, '12.png'],
    ['page 0 counts as 1', '{page:02d}', { page: 0 }, '01.png'],
    ['a negative page counts as 1', '{page}', { page: -4 }, '1.png'],
    ['a fraction is floored', '{page:02d}', { page: 2.5 }, '02.png'],
    ['a wider number is not cut', '{page:02d}', { page: 1234 }, '1234.png'],
    ['every token everywhere', '{lang}-{pageName}-{lang}', { pageName: 'Cover' }, 'ja-Cover-ja.png'],
    ['unknown and broken tokens stay, made safe', '{page:2d}{Page}{page:0d}', {}, '{page_2d}{Page}{page_0d}.png'],
    ['three question marks', '???', {}, '___.png'],
    ['a template of white space is the default', ' \u3000\t', {}, 'Untitled_Manga_P03.png'],
    ['an empty template is the default', '', {}, 'Untitled_Manga_P03.png'],
    ['the template is trimmed', '  cover  ', {}, 'cover.png'],
    ['slashes in the template become "_"', '{lang}/{page}', {}, 'ja_3.png'],
    ['.JPG becomes jpg', 'x', { ext: '.JPG' }, 'x.jpg'],
    ['only one leading dot goes', 'x', { ext: '..png' }, 'x..png'],
    ['an empty extension gives no dot', 'x', { ext: '' }, 'x'],
    ['the project name is made safe', '{project}', { project: 'My:Comic 2' }, 'My_Comic_2.png'],
    ['an empty project name is Brindlex', '{project}', { project: '' }, 'Brindlex.png'],
    ['an empty page name is Page_ and the number', '{pageName}', { pageName: '', page: 4 }, 'Page_4.png'],
    ['an empty language is default', '{lang}', { lang: '' }, 'default.png'],
    ['a language code is kept', '{lang}', { lang: 'zh-TW' }, 'zh-TW.png'],
    // Replacements run in order, so tokens inside an earlier value are replaced too…
    ['a page token in the project name', '{project}', { project: 'Vol{page}' }, 'Vol3.png'],
    ['a page-name token in the project name', '{project}', { project: 'A{pageName}' }, 'APage_3.png'],
    // …but not inside a later one.
    ['a project token in the page name', '{pageName}', { pageName: '{project}' }, '{project}.png'],
    ['replacement patterns in a value are plain text', '{project}', { project: "$&$'$1" }, "$&$'$1.png"],
  ])('%s: %j', (_name, template, fields, want) => {
    expect(formatExportFileName(template, v(fields))).toBe(want);
  });

  it('a template without a token names every page alike', () => {
    const names = [1, 2, 3].map((page) => formatExportFileName('cover', v({ page, pageName: `P${page}` })));
    expect(names).toEqual(['cover.png', 'cover.png', 'cover.png']);
  });
});

describe('fixed name forms', () => {
  it.each([
    ['Demo', 'digital', null, 'Demo_digital.pdf'],
    ['Demo', 'digital', 'ja', 'Demo_digital_ja.pdf'],
    ['My:Comic 2', 'print', 'en', 'My_Comic_2_print_en.pdf'],
    ['', 'print', null, 'Brindlex_print.pdf'],
  ] as const)('pdfFileName(%j, %s, %s) → %s', (project, mode, lang, want) => {
    expect(pdfFileName(project, mode, lang)).toBe(want);
  });

  it.each([
    [1, 'jpg', 'Demo_wt_001.jpg'],
    [42, 'png', 'Demo_wt_042.png'],
    [1234, 'png', 'Demo_wt_1234.png'],
  ])('slice %d as %s → %s', (n, ext, want) => {
    expect(webtoonSliceFileName(webtoonBaseName('Demo'), n, ext)).toBe(want);
  });
});

describe('exportNamePreview', () => {
  const base: NamePreviewInput = {
    format: 'png',
    template: DEFAULT_FILE_NAME_TEMPLATE,
    projectName: 'Demo',
    pdfMode: 'print',
    sliceFormat: 'png',
    pages: [
      { name: 'Cover', pageNumber: 10 },
      { name: 'Two' },
      { name: 'Three' }, // no custom number: its position
    ],
    selected: [1, 2],
    activeIndex: 0,
    activeLang: 'en',
  };
  it.each<[string, Partial<NamePreviewInput>, string]>([
    ['the first selected page', {}, 'Demo_P02.png'],
    ['the active page when none is selected', { selected: [] }, 'Demo_P10.png'],
    ['the format as extension and the active language', { format: 'jpg', template: '{lang}_{pageName}' }, 'en_Two.jpg'],
    ['PDF: the project and the mode', { format: 'pdf' }, 'Demo_print.pdf'],
    ['webtoon: the first slice', { format: 'webtoon', sliceFormat: 'jpg' }, 'Demo_wt_001.jpg'],
  ])('%s', (_name, fields, want) => {
    expect(exportNamePreview({ ...base, ...fields })).toBe(want);
  });
});

describe('findFileNameClash', () => {
  it.each<[string, string[], ReturnType<typeof findFileNameClash>]>([
    ['all distinct', ['a.png', 'b.png', 'c.png'], null],
    ['none at all', [], null],
    ['the first repeat wins', ['a.png', 'b.png', 'b.png', 'a.png'], { first: 1, second: 2, name: 'b.png' }],
    ['a later repeat of an early name', ['a.png', 'b.png', 'c.png', 'a.png'], { first: 0, second: 3, name: 'a.png' }],
    ['names differing only in case', ['Cover.png', 'cover.PNG'], { first: 0, second: 1, name: 'cover.PNG' }],
    // "é" composed and as "e" with a combining accent.
    [
      'composed and decomposed forms',
      ['caf\u00e9.png', 'cafe\u0301.png'],
      { first: 0, second: 1, name: 'cafe\u0301.png' },
    ],
    ['the extension counts', ['a.png', 'a.jpg'], null],
  ])('%s', (_name, names, want) => {
    expect(findFileNameClash(names)).toEqual(want);
  });

  it('finds the clash of a template without a page token', () => {
    const names = [1, 2].map((page) =>
      formatExportFileName('cover', { project: 'Demo', page, pageName: '', lang: 'ja', ext: 'png' }),
    );
    expect(findFileNameClash(names)).toEqual({ first: 0, second: 1, name: 'cover.png' });
  });
});
