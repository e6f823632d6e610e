import { describe, expect, it } from 'vitest';
import { documentLanguage } from './documentLanguage';

describe('document language', () => {
  it.each([
    ['Arabic', 'rtl', 'ar'],
    ['French', 'ltr', 'fr'],
    ['Tamazight', 'ltr', 'shi-Latn'],
    ['English', 'ltr', 'en'],
  ])('%s gives dir %s and lang %s', (language, dir, lang) => {
    expect(documentLanguage(language)).toEqual({ dir, lang });
  });
});
