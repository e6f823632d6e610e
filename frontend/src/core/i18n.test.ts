import { describe, expect, it } from 'vitest';
import { categoryLabel, mainTexts, mainTextsFor, settingsTexts, settingsTextsFor } from './i18n';
import { adminOnlyText } from './shell';

const languages = ['English', 'French', 'Arabic', 'Tamazight'] as const;

function keysOf(value: object, prefix = ''): string[] {
  return Object.entries(value).flatMap(([k, v]) =>
    typeof v === 'object' && v !== null ? keysOf(v, `${prefix}${k}.`) : [`${prefix}${k}`],
  );
}

describe('language tables', () => {
  it('hold the same keys in every language', () => {
    const main = keysOf(mainTexts.English);
    const settings = keysOf(settingsTexts.English);
    expect(main).toHaveLength(29);
    expect(settings).toHaveLength(83);
    for (const language of languages) {
      expect(keysOf(mainTexts[language])).toEqual(main);
      expect(keysOf(settingsTexts[language])).toEqual(settings);
    }
  });

  it.each(languages)('fills the table number into the %s templates', (language) => {
    expect(mainTexts[language].tableN(12)).toMatch(/ 12$/);
    expect(settingsTexts[language].network.table(7)).toMatch(/ 7$/);
  });

  it('falls back per table: main to English, settings and the guard to French', () => {
    expect(mainTextsFor('Klingon').sell).toBe('Sell');
    expect(settingsTextsFor('Klingon').common.returnLabel).toBe('Retour');
    expect(adminOnlyText('Klingon').title).toBe('Admin seulement');
    expect(mainTextsFor('Arabic').sell).toBe('بيع');
  });

  it.each([
    ['Drinks', 'French', 'Boissons'],
    ['Drinks', 'Klingon', 'Drinks'],
    ['Tagine', 'French', 'Tagine'],
    ['constructor', 'French', 'constructor'],
  ])('categoryLabel(%s, %s) = %s', (category, language, label) => {
    expect(categoryLabel(category, language)).toBe(label);
  });

  it('shares on and yes except in English', () => {
    expect(settingsTexts.English.common.on).not.toBe(settingsTexts.English.common.yes);
    for (const language of ['French', 'Arabic', 'Tamazight'] as const) {
      expect(settingsTexts[language].common.on).toBe(settingsTexts[language].common.yes);
    }
  });
});
