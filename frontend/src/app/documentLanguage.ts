// The document's language and writing direction, kept in line with the settings.
import { useEffect } from 'react';
import { useStore } from '../state/store';

export function documentLanguage(language: string): { dir: 'rtl' | 'ltr'; lang: string } {
  const lang = language === 'Arabic' ? 'ar' : language === 'French' ? 'fr' : language === 'Tamazight' ? 'shi-Latn' : 'en';
  return { dir: language === 'Arabic' ? 'rtl' : 'ltr', lang };
}

export function useDocumentLanguage(): void {
  const language = useStore((s) => s.settings.language);
  useEffect(() => {
    const { dir, lang } = documentLanguage(language);
    document.documentElement.setAttribute('dir', dir);
    document.documentElement.setAttribute('lang', lang);
  }, [language]);
}
