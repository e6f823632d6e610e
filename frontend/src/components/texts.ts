// Texts shared by the screens of several features: screen titles and the
// top bar, the common words of the settings screens, the admin-only page, the
// page-wide notice, and the names of the built-in categories.
import { template, textTable, type Language, type Template } from '../lib/texts';
import { useTexts } from '../state/texts';

// Screen titles, the top bar's buttons and the table title. Falls back to English.
export interface TitleTexts {
  floor: string;
  settings: string;
  receipt: string;
  kitchen: string;
  returnLabel: string;
  tableN: Template;
  sell: string;
  orders: string;
  products: string;
  analytics: string;
  logout: string;
  language: string;
}

export const titleTexts = textTable<TitleTexts>('English', {
  English: {
    floor: 'Floor',
    settings: 'Settings',
    receipt: 'Receipt',
    kitchen: 'Kitchen',
    returnLabel: 'Return',
    tableN: template('Table {}'),
    sell: 'Sell',
    orders: 'Orders',
    products: 'Products',
    analytics: 'Analytics',
    logout: 'Logout',
    language: 'Language',
  },
  French: {
    floor: 'Salle',
    settings: 'Paramètres',
    receipt: 'Reçu',
    kitchen: 'Cuisine',
    returnLabel: 'Retour',
    tableN: template('Table {}'),
    sell: 'Vente',
    orders: 'Commandes',
    products: 'Produits',
    analytics: 'Analytique',
    logout: 'Déconnexion',
    language: 'Langue',
  },
  Arabic: {
    floor: 'القاعة',
    settings: 'الإعدادات',
    receipt: 'الفاتورة',
    kitchen: 'المطبخ',
    returnLabel: 'رجوع',
    tableN: template('طاولة {}'),
    sell: 'بيع',
    orders: 'الطلبات',
    products: 'المنتجات',
    analytics: 'التحليلات',
    logout: 'تسجيل الخروج',
    language: 'اللغة',
  },
  Tamazight: {
    floor: 'Salle',
    settings: 'Iɣewwaren',
    receipt: 'Facture',
    kitchen: 'Cuisine',
    returnLabel: 'Uɣal',
    tableN: template('Tabla {}'),
    sell: 'Zzenz',
    orders: 'Commandes',
    products: 'Produits',
    analytics: 'Rapports',
    logout: 'Ffeɣ',
    language: 'Tutlayt',
  },
});

export function useTitles(): TitleTexts {
  return useTexts(titleTexts);
}

// The words every settings screen uses. Falls back to French.
export interface CommonTexts {
  returnLabel: string;
  save: string;
  saving: string;
  yes: string;
  no: string;
  show: string;
  hide: string;
  on: string;
  off: string;
  enabled: string;
  disabled: string;
  print: string;
  printAll: string;
  testPrint: string;
  sending: string;
  osDefault: string;
  selectedPrinter: string;
  target: string;
  cash: string;
  card: string;
}

export const commonTexts = textTable<CommonTexts>('French', {
  English: {
    returnLabel: 'Return',
    save: 'Save',
    saving: 'Saving...',
    yes: 'Yes',
    no: 'No',
    show: 'Show',
    hide: 'Hide',
    on: 'On',
    off: 'Off',
    enabled: 'Enabled',
    disabled: 'Disabled',
    print: 'Print',
    printAll: 'Print',
    testPrint: 'Test print',
    sending: 'Sending...',
    osDefault: 'OS Default',
    selectedPrinter: 'Selected printer',
    target: 'Target',
    cash: 'Cash',
    card: 'Card',
  },
  French: {
    returnLabel: 'Retour',
    save: 'Enregistrer',
    saving: 'Enregistrement...',
    yes: 'Oui',
    no: 'Non',
    show: 'Afficher',
    hide: 'Masquer',
    on: 'Oui',
    off: 'Non',
    enabled: 'Actif',
    disabled: 'Inactif',
    print: 'Imprimer',
    printAll: 'Imprimer',
    testPrint: 'Test imprimante',
    sending: 'Envoi...',
    osDefault: 'Par defaut',
    selectedPrinter: 'Imprimante choisie',
    target: 'Imprimante',
    cash: 'Especes',
    card: 'Carte',
  },
  Arabic: {
    returnLabel: 'رجوع',
    save: 'حفظ',
    saving: 'جاري الحفظ...',
    yes: 'نعم',
    no: 'لا',
    show: 'إظهار',
    hide: 'إخفاء',
    on: 'نعم',
    off: 'لا',
    enabled: 'مفعل',
    disabled: 'مغلق',
    print: 'طباعة',
    printAll: 'طباعة',
    testPrint: 'اختبار الطابعة',
    sending: 'جاري الإرسال...',
    osDefault: 'طابعة النظام',
    selectedPrinter: 'الطابعة المختارة',
    target: 'الطابعة',
    cash: 'نقدا',
    card: 'بطاقة',
  },
  Tamazight: {
    returnLabel: 'Uɣal',
    save: 'Ssejjel',
    saving: 'Ar ittsjjel...',
    yes: 'Yah',
    no: 'Uhu',
    show: 'Ban',
    hide: 'Kkes',
    on: 'Yah',
    off: 'Uhu',
    enabled: 'Illa',
    disabled: 'Ur illi',
    print: 'Imprimer',
    printAll: 'Imprimer',
    testPrint: 'Test imprimante',
    sending: 'Ar ittwazen...',
    osDefault: 'Defaut',
    selectedPrinter: 'Imprimante ittwafren',
    target: 'Imprimante',
    cash: 'Cash',
    card: 'Carte',
  },
});

export function useCommonText(): CommonTexts {
  return useTexts(commonTexts);
}

// The page a cashier gets on an admin screen. Falls back to French.
export interface AdminOnlyTexts {
  title: string;
  message: string;
}

export const adminOnlyTexts = textTable<AdminOnlyTexts>('French', {
  English: {
    title: 'Admin only',
    message: 'Ask an administrator for access.',
  },
  French: {
    title: 'Admin seulement',
    message: "Demandez l'acces a un admin.",
  },
  Arabic: {
    title: 'للمدير فقط',
    message: 'اطلب الصلاحية من المدير.',
  },
  Tamazight: {
    title: 'Admin kan',
    message: 'Suter access ɣer admin.',
  },
});

// The page-wide notice of a change the host did not store: "Not saved", then
// the host's own text, or its status when it sent none. Falls back to French.
export interface NoticeTexts {
  notSaved: string;
  hostError: Template;
}

export const noticeTexts = textTable<NoticeTexts>('French', {
  English: {
    notSaved: 'Not saved',
    hostError: template('POS host error ({})'),
  },
  French: {
    notSaved: 'Non enregistré',
    hostError: template('Erreur du serveur POS ({})'),
  },
  Arabic: {
    notSaved: 'لم يتم الحفظ',
    hostError: template('خطأ في خادم POS ({})'),
  },
  Tamazight: {
    notSaved: 'Ur ittusjjel',
    hostError: template('Tuccḍa n serveur POS ({})'),
  },
});

const categoryNames: Record<string, Record<Language, string>> = {
  Drinks: { English: 'Drinks', French: 'Boissons', Arabic: 'مشروبات', Tamazight: 'Lmachroubat' },
  Snacks: { English: 'Snacks', French: 'Snacks', Arabic: 'سناكات', Tamazight: 'Snacks' },
  Dessert: { English: 'Dessert', French: 'Dessert', Arabic: 'حلويات', Tamazight: 'Dessert' },
};

const has = (o: object, k: string) => Object.prototype.hasOwnProperty.call(o, k);

// A built-in category in the given language; any other name as typed.
export function categoryLabel(category: string, language: string): string {
  if (!has(categoryNames, category)) return category;
  const names = categoryNames[category];
  return has(names, language) ? names[language as Language] : category;
}
