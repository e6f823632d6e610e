// Typed text tables. A table holds one text set per language, all of one shape,
// so a key missing in any language fails the type check. A lookup falls back to
// the table's own fallback language, never key by key.

export type Language = 'French' | 'English' | 'Arabic' | 'Tamazight';

export const languages: readonly Language[] = ['English', 'French', 'Arabic', 'Tamazight'];

// A text with one number written where `{}` stands.
export type Template = (n: number) => string;

export function template(text: string): Template {
  return (n) => text.replace('{}', String(n));
}

export interface TextTable<T> {
  readonly byLanguage: Readonly<Record<Language, T>>;
  readonly fallback: Language;
  for(language: string): T;
}

export function textTable<T>(fallback: Language, byLanguage: Record<Language, T>): TextTable<T> {
  return {
    byLanguage,
    fallback,
    for(language) {
      return Object.prototype.hasOwnProperty.call(byLanguage, language)
        ? byLanguage[language as Language]
        : byLanguage[fallback];
    },
  };
}

export function isTextTable(value: unknown): value is TextTable<unknown> {
  return (
    typeof value === 'object' &&
    value !== null &&
    'byLanguage' in value &&
    'fallback' in value &&
    typeof (value as { for?: unknown }).for === 'function'
  );
}
