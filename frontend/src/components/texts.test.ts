import { describe, expect, it } from 'vitest';
import { categoryLabel, commonTexts } from './texts';

describe('shared texts', () => {
  it.each([
    ['Drinks', 'French', 'Boissons'],
    ['Drinks', 'Klingon', 'Drinks'],
    ['Tagine', 'French', 'Tagine'],
    ['constructor', 'French', 'constructor'],
  ])('categoryLabel(%s, %s) = %s', (category, language, label) => {
    expect(categoryLabel(category, language)).toBe(label);
  });

  it('shares on and yes except in English', () => {
    const { byLanguage } = commonTexts;
    expect(byLanguage.English.on).not.toBe(byLanguage.English.yes);
    for (const language of ['French', 'Arabic', 'Tamazight'] as const) {
      expect(byLanguage[language].on).toBe(byLanguage[language].yes);
    }
  });
});
