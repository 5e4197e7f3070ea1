import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { enTranslation } from './en';
import { jaTranslation } from './ja';
import { zhTWTranslation } from './zhTW';
import { recordValueTextKeys, themeTextKeys } from './keys';

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [name, value] of Object.entries(tree)) {
    if (typeof value === 'string') out.set(prefix + name, value);
    else for (const [k, v] of flatten(value, `${prefix}${name}.`)) out.set(k, v);
  }
  return out;
}

const dictionaries = {
  en: flatten(enTranslation),
  ja: flatten(jaTranslation),
  'zh-TW': flatten(zhTWTranslation),
};

const placeholders = (text: string) => [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();

describe('dictionaries', () => {
  const englishKeys = [...dictionaries.en.keys()].sort();

  it.each(['ja', 'zh-TW'] as const)('%s has exactly the English keys', (language) => {
    expect([...dictionaries[language].keys()].sort()).toEqual(englishKeys);
  });

  it.each(['ja', 'zh-TW'] as const)('%s uses the same placeholders as English for every key', (language) => {
    const mismatches = englishKeys.filter(
      (key) =>
        placeholders(dictionaries[language].get(key) ?? '').join() !== placeholders(dictionaries.en.get(key)!).join(),
    );
    expect(mismatches).toEqual([]);
  });

  it('has single-line, non-empty texts with well-formed placeholders only', () => {
    for (const [language, texts] of Object.entries(dictionaries)) {
      for (const [key, text] of texts) {
        const where = `${language} ${key}`;
        expect(text.trim(), where).not.toBe('');
        expect(text, where).not.toMatch(/[\r\n]/);
        // A brace left over after removing the placeholders is a typo that would show raw.
        expect(text.replace(/\{\{\w+\}\}/g, ''), where).not.toMatch(/[{}]/);
      }
    }
  });

  it.each([
    ['rect', 'Rectangle', '長方形', '矩形'],
    ['triangle', 'Triangle', '三角形', '三角形'],
    ['parallelogram', 'Slanted', '斜め', '傾斜'],
    ['trapezoid', 'Trapezoid', '台形', '梯形'],
    ['hexagon', 'Hexagon', '六角形', '六邊形'],
    ['circle', 'Circle', '円', '圓形'],
  ])('labels the %s shape %s / %s / %s', (shape, en, ja, zhTW) => {
    const key = `toolbar.shapes.${shape}`;
    expect([dictionaries.en.get(key), dictionaries.ja.get(key), dictionaries['zh-TW'].get(key)]).toEqual([
      en,
      ja,
      zhTW,
    ]);
  });

  it('keeps the product name the same in every language', () => {
    for (const texts of Object.values(dictionaries)) expect(texts.get('app.name')).toBe('Brindlex');
  });

  // Words that stay in Latin letters in every language: names of products, formats and keys,
  // units, and the level and metadata names the program writes into files.
  const untranslatedWords = new Set([
    'Brindlex',
    'Zorv',
    'zorv',
    'PNG',
    'JPG',
    'WebP',
    'BMP',
    'PDF',
    'DPI',
    'TrimBox',
    'TwoPageRight',
    'A4',
    'A5',
    'B4',
    'B5',
    'mm',
    'cm',
    'in',
    'px',
    'HD',
    'Full',
    'QHD',
    'UHD',
    'Instagram',
    'Twitter',
    'Esc',
    'Shift',
    'L1',
    'L2',
    'L3',
    'OS',
    'macOS',
    'Blender',
    'DAZ',
    'AI',
    'Photoshop',
    'Clip',
    'Studio',
    'Paint',
    'SNS',
  ]);

  it.each(['ja', 'zh-TW'] as const)('%s leaves no English untranslated except names and units', (language) => {
    const leftovers: string[] = [];
    for (const [key, text] of dictionaries[language]) {
      const words =
        text
          .replace(/\{\{\w+\}\}/g, ' ')
          .replace(/#[0-9A-Fa-f]{6}\b/g, ' ')
          .match(/[A-Za-z][A-Za-z0-9]+/g) ?? [];
      for (const word of words) {
        if (!untranslatedWords.has(word)) leftovers.push(`${key}: ${word}`);
      }
    }
    expect(leftovers).toEqual([]);
  });

  it('has a text for every key built from a record value', () => {
    const built = Object.entries(recordValueTextKeys).flatMap(([prefix, values]) => values.map((v) => prefix + v));
    built.push(...Object.values(themeTextKeys));
    for (const [language, texts] of Object.entries(dictionaries)) {
      expect(
        built.filter((key) => !texts.has(key)),
        language,
      ).toEqual([]);
    }
  });

  it('has a text for every key the interface code looks up', () => {
    const srcRoot = fileURLToPath(new URL('../../', import.meta.url));
    const files: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) files.push(path);
      }
    };
    walk(srcRoot);
    expect(files.length).toBeGreaterThan(0);

    const prefixes = Object.keys(recordValueTextKeys);
    const missing: string[] = [];
    for (const file of files) {
      const code = readFileSync(file, 'utf8');
      for (const m of code.matchAll(/\bt\(\s*(['"])([^'"\n]+)\1/g)) {
        if (!dictionaries.en.has(m[2])) missing.push(`${file}: ${m[2]}`);
      }
      for (const m of code.matchAll(/\bi18nKey=(['"])([^'"\n]+)\1/g)) {
        if (!dictionaries.en.has(m[2])) missing.push(`${file}: ${m[2]}`);
      }
      // A key built in a template must start with a prefix whose values are listed.
      for (const m of code.matchAll(/\bt\(\s*`([^`$]*)\$\{/g)) {
        if (!prefixes.includes(m[1])) missing.push(`${file}: ${m[1]}…`);
      }
    }
    expect(missing).toEqual([]);
  });
});
