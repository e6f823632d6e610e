// The texts of the users screen in the shop's language (its other texts are
// English only). Falls back to French.
import { textTable } from '../../lib/texts';

export const usersTexts = textTable<{ title: string }>('French', {
  English: { title: 'Users' },
  French: { title: 'Utilisateurs' },
  Arabic: { title: 'المستخدمون' },
  Tamazight: { title: 'Ixeddamen' },
});
