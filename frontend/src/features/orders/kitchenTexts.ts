// The kitchen board's own words. Falls back to French.
import { textTable } from '../../lib/texts';

export interface KitchenTexts {
  empty: string;
  offline: string;
  cookingLabel: string;
  readyLabel: string;
}

export const kitchenTexts = textTable<KitchenTexts>('French', {
  English: { empty: 'Nothing', offline: 'Offline', cookingLabel: 'Cooking', readyLabel: 'Ready' },
  French: { empty: 'Rien', offline: 'Hors ligne', cookingLabel: 'Cuisine', readyLabel: 'Prêt' },
  Arabic: { empty: 'لا شيء', offline: 'غير متصل', cookingLabel: 'قيد التحضير', readyLabel: 'جاهز' },
  Tamazight: { empty: 'Ur illi kra', offline: 'Ur ittwassel', cookingLabel: 'Ar ittwasker', readyLabel: 'Iwjjed' },
});
