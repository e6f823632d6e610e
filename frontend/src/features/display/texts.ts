// The texts of the display settings screen. Falls back to French.
import { textTable } from '../../lib/texts';
import { useTexts } from '../../state/texts';

export interface DisplayTexts {
  display: { title: string; prices: string; columns: string; auto: string };
}

export const displayTexts = textTable<DisplayTexts>('French', {
  English: {
    display: { title: 'Display', prices: 'Product prices', columns: 'Product columns', auto: 'Auto' },
  },
  French: {
    display: { title: 'Affichage', prices: 'Prix produits', columns: 'Colonnes produits', auto: 'Auto' },
  },
  Arabic: {
    display: { title: 'العرض', prices: 'أثمنة المنتجات', columns: 'أعمدة المنتجات', auto: 'تلقائي' },
  },
  Tamazight: {
    display: { title: 'Affichage', prices: 'Prix produits', columns: 'Colonnes produits', auto: 'Auto' },
  },
});

export function useDisplayText(): DisplayTexts {
  return useTexts(displayTexts);
}
