import type { Language } from '../data/defaults';
import { useStore } from './store';

type Template = (tableNumber: number) => string;

function template(text: string): Template {
  return (n) => text.replace('{}', String(n));
}

// Every language table has this exact shape: a missing key fails the type check.
export interface MainTexts {
  floor: string;
  settings: string;
  all: string;
  receipt: string;
  counter: string;
  total: string;
  subtotal: string;
  tax: string;
  print: string;
  cartCleared: string;
  confirm: string;
  ready: string;
  orderRecorded: string;
  failedToRecord: string;
  kitchen: string;
  start: string;
  readyAll: string;
  returnLabel: string;
  noItemsInOrder: string;
  tableN: Template;
  walkIn: string;
  sentToKitchen: string;
  failedToSend: string;
  sell: string;
  orders: string;
  products: string;
  analytics: string;
  logout: string;
  language: string;
}

export const mainTexts: Record<Language, MainTexts> = {
  English: {
    floor: 'Floor',
    settings: 'Settings',
    all: 'All',
    receipt: 'Receipt',
    counter: 'Counter',
    total: 'Total',
    subtotal: 'Subtotal',
    tax: 'Tax',
    print: 'Print',
    cartCleared: 'Cart cleared',
    confirm: 'Confirm',
    ready: 'Ready',
    orderRecorded: 'Order recorded',
    failedToRecord: 'Failed to record order. Try again.',
    kitchen: 'Kitchen',
    start: 'Start',
    readyAll: 'Ready all',
    returnLabel: 'Return',
    noItemsInOrder: 'No items',
    tableN: template('Table {}'),
    walkIn: 'Walk-in',
    sentToKitchen: 'Sent to kitchen',
    failedToSend: 'Failed to send to kitchen',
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
    all: 'Tout',
    receipt: 'Reçu',
    counter: 'Comptoir',
    total: 'Total',
    subtotal: 'Sous-total',
    tax: 'Taxe',
    print: 'Imprimer',
    cartCleared: 'Panier vidé',
    confirm: 'Confirmer',
    ready: 'Prêt',
    orderRecorded: 'Commande enregistrée',
    failedToRecord: "Échec de l'enregistrement. Réessayez.",
    kitchen: 'Cuisine',
    start: 'Démarrer',
    readyAll: 'Tout prêt',
    returnLabel: 'Retour',
    noItemsInOrder: 'Aucun article',
    tableN: template('Table {}'),
    walkIn: 'Sans réservation',
    sentToKitchen: 'Envoyé en cuisine',
    failedToSend: "Échec de l'envoi en cuisine",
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
    all: 'الكل',
    receipt: 'الفاتورة',
    counter: 'الكاشير',
    total: 'الإجمالي',
    subtotal: 'المجموع الفرعي',
    tax: 'الضريبة',
    print: 'طباعة',
    cartCleared: 'تم مسح السلة',
    confirm: 'تأكيد',
    ready: 'جاهز',
    orderRecorded: 'تم تسجيل الطلب',
    failedToRecord: 'فشل تسجيل الطلب. حاول مرة أخرى.',
    kitchen: 'المطبخ',
    start: 'ابدأ',
    readyAll: 'الكل جاهز',
    returnLabel: 'رجوع',
    noItemsInOrder: 'لا توجد عناصر',
    tableN: template('طاولة {}'),
    walkIn: 'زائر',
    sentToKitchen: 'تم الإرسال للمطبخ',
    failedToSend: 'فشل الإرسال للمطبخ',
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
    all: 'Akkw',
    receipt: 'Facture',
    counter: 'Comptoir',
    total: 'Total',
    subtotal: 'Sous-total',
    tax: 'Taxe',
    print: 'Imprimer',
    cartCleared: 'Panier isfeḍ',
    confirm: 'Ssentem',
    ready: 'Iwjjed',
    orderRecorded: 'Commande tettusjjel',
    failedToRecord: 'Ur izmir ad isjjel commande. Ɛawd.',
    kitchen: 'Cuisine',
    start: 'Bdu',
    readyAll: 'Akkw iwjjed',
    returnLabel: 'Uɣal',
    noItemsInOrder: 'Ur illi kra',
    tableN: template('Tabla {}'),
    walkIn: 'Client',
    sentToKitchen: 'Tettwazen s cuisine',
    failedToSend: 'Ur izmir ad yazen s cuisine',
    sell: 'Zzenz',
    orders: 'Commandes',
    products: 'Produits',
    analytics: 'Rapports',
    logout: 'Ffeɣ',
    language: 'Tutlayt',
  },
};

export interface SettingsTexts {
  common: {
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
  };
  bank: {
    title: string;
    bankTransfer: string;
    bankName: string;
    accountHolder: string;
    rib: string;
    iban: string;
    swift: string;
    note: string;
    whatsapp: string;
    showOnReceipt: string;
    showQr: string;
    loadFailed: string;
    saved: string;
    saveFailed: string;
  };
  network: {
    title: string;
    serverAddress: string;
    staffQr: string;
    staffAccess: string;
    tableQr: string;
    tables: string;
    detecting: string;
    waiting: string;
    qrMissing: string;
    table: Template;
    order: string;
  };
  payments: { title: string };
  checkout: { title: string };
  business: { title: string; name: string; address: string; phone: string; currency: string };
  tax: { title: string; rate: string; inclusive: string };
  backup: {
    title: string;
    export: string;
    importing: string;
    reset: string;
    downloaded: string;
    exportFailed: string;
    restored: string;
    invalid: string;
    confirmReset: string;
    resetDone: string;
    resetFailed: string;
  };
  display: { title: string; prices: string; columns: string; auto: string };
  receipt: {
    title: string;
    footer: string;
    barcode: string;
    paperWidth: string;
    autoPrint: string;
    printer: string;
    printerTest: string;
    noPrinters: string;
    testSent: string;
    testFailed: string;
    testItem: string;
    printerCheck: string;
    testFooter: string;
  };
}

export const settingsTexts: Record<Language, SettingsTexts> = {
  English: {
    common: {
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
    bank: {
      title: 'Bank Details',
      bankTransfer: 'Bank transfer',
      bankName: 'Bank name',
      accountHolder: 'Account holder',
      rib: 'RIB',
      iban: 'IBAN optional',
      swift: 'SWIFT/BIC optional',
      note: 'Payment note',
      whatsapp: 'WhatsApp optional',
      showOnReceipt: 'Show on receipt',
      showQr: 'Show QR code',
      loadFailed: 'Could not load bank details.',
      saved: 'Bank details saved.',
      saveFailed: 'Save failed. Check the RIB.',
    },
    network: {
      title: 'QR Tables',
      serverAddress: 'POS address',
      staffQr: 'Staff QR',
      staffAccess: 'Staff / admin',
      tableQr: 'Table QR',
      tables: 'Tables',
      detecting: 'Detecting...',
      waiting: 'Waiting for network...',
      qrMissing: 'QR unavailable',
      table: template('Table {}'),
      order: 'Order',
    },
    payments: { title: 'Payments' },
    checkout: { title: 'Checkout' },
    business: { title: 'Business', name: 'Business name', address: 'Address', phone: 'Phone', currency: 'Currency' },
    tax: { title: 'Tax', rate: 'Tax rate (%)', inclusive: 'Tax included' },
    backup: {
      title: 'Backup',
      export: 'Export backup (.json)',
      importing: 'Import backup',
      reset: 'Reset all data',
      downloaded: 'Backup downloaded.',
      exportFailed: 'Export failed. Check connection.',
      restored: 'Backup restored.',
      invalid: 'Invalid backup file.',
      confirmReset: 'Reset all data? This will erase users, products, and settings.',
      resetDone: 'All data reset.',
      resetFailed: 'Reset failed. Check connection.',
    },
    display: { title: 'Display', prices: 'Product prices', columns: 'Product columns', auto: 'Auto' },
    receipt: {
      title: 'Receipt',
      footer: 'Footer message',
      barcode: 'Barcode',
      paperWidth: 'Paper width',
      autoPrint: 'Auto-print after payment',
      printer: 'Default printer',
      printerTest: 'Printer test',
      noPrinters: 'No printers found.',
      testSent: 'Test print sent.',
      testFailed: 'Test print failed.',
      testItem: 'Test item',
      printerCheck: 'Printer check',
      testFooter: 'Test print',
    },
  },
  French: {
    common: {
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
    bank: {
      title: 'Banque',
      bankTransfer: 'Virement',
      bankName: 'Nom de la banque',
      accountHolder: 'Titulaire du compte',
      rib: 'RIB',
      iban: 'IBAN optionnel',
      swift: 'SWIFT/BIC optionnel',
      note: 'Note de paiement',
      whatsapp: 'WhatsApp optionnel',
      showOnReceipt: 'Afficher sur le ticket',
      showQr: 'Afficher QR code',
      loadFailed: 'Impossible de charger la banque.',
      saved: 'Banque enregistree.',
      saveFailed: 'Enregistrement echoue. Verifiez le RIB.',
    },
    network: {
      title: 'QR Tables',
      serverAddress: 'Adresse POS',
      staffQr: 'QR staff',
      staffAccess: 'Staff / admin',
      tableQr: 'QR tables',
      tables: 'Tables',
      detecting: 'Detection...',
      waiting: 'Attente reseau...',
      qrMissing: 'QR indisponible',
      table: template('Table {}'),
      order: 'Commander',
    },
    payments: { title: 'Paiements' },
    checkout: { title: 'Caisse' },
    business: { title: 'Commerce', name: 'Nom', address: 'Adresse', phone: 'Telephone', currency: 'Devise' },
    tax: { title: 'Taxe', rate: 'TVA (%)', inclusive: 'Prix TTC' },
    backup: {
      title: 'Sauvegarde',
      export: 'Exporter (.json)',
      importing: 'Importer',
      reset: 'Tout effacer',
      downloaded: 'Sauvegarde telechargee.',
      exportFailed: 'Export echoue. Verifiez la connexion.',
      restored: 'Sauvegarde restauree.',
      invalid: 'Fichier invalide.',
      confirmReset: 'Tout effacer ? Utilisateurs, produits et reglages seront supprimes.',
      resetDone: 'Tout est efface.',
      resetFailed: 'Effacement echoue. Verifiez la connexion.',
    },
    display: { title: 'Affichage', prices: 'Prix produits', columns: 'Colonnes produits', auto: 'Auto' },
    receipt: {
      title: 'Ticket',
      footer: 'Message bas de ticket',
      barcode: 'Code barre',
      paperWidth: 'Largeur papier',
      autoPrint: 'Imprimer apres paiement',
      printer: 'Imprimante',
      printerTest: 'Test imprimante',
      noPrinters: 'Aucune imprimante trouvee.',
      testSent: 'Test envoye.',
      testFailed: 'Test echoue.',
      testItem: 'Article test',
      printerCheck: 'Test imprimante',
      testFooter: 'Test imprimante',
    },
  },
  Arabic: {
    common: {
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
    bank: {
      title: 'البنك',
      bankTransfer: 'الدفع بالتحويل',
      bankName: 'اسم البنك',
      accountHolder: 'صاحب الحساب',
      rib: 'RIB',
      iban: 'IBAN اختياري',
      swift: 'SWIFT/BIC اختياري',
      note: 'ملاحظة الدفع',
      whatsapp: 'واتساب اختياري',
      showOnReceipt: 'إظهار في التذكرة',
      showQr: 'إظهار QR',
      loadFailed: 'تعذر تحميل بيانات البنك.',
      saved: 'تم حفظ بيانات البنك.',
      saveFailed: 'فشل الحفظ. تحقق من RIB.',
    },
    network: {
      title: 'QR الطاولات',
      serverAddress: 'عنوان POS',
      staffQr: 'QR الموظفين',
      staffAccess: 'الموظف / المدير',
      tableQr: 'QR الطاولات',
      tables: 'الطاولات',
      detecting: 'جاري البحث...',
      waiting: 'انتظار الشبكة...',
      qrMissing: 'QR غير متاح',
      table: template('طاولة {}'),
      order: 'اطلب',
    },
    payments: { title: 'الدفع' },
    checkout: { title: 'الدفع' },
    business: { title: 'المحل', name: 'الاسم', address: 'العنوان', phone: 'الهاتف', currency: 'العملة' },
    tax: { title: 'الضريبة', rate: 'TVA (%)', inclusive: 'الثمن شامل الضريبة' },
    backup: {
      title: 'نسخة احتياطية',
      export: 'تصدير (.json)',
      importing: 'استيراد',
      reset: 'مسح كل البيانات',
      downloaded: 'تم تنزيل النسخة.',
      exportFailed: 'فشل التصدير. تحقق من الاتصال.',
      restored: 'تم استرجاع النسخة.',
      invalid: 'ملف غير صالح.',
      confirmReset: 'مسح كل البيانات؟ سيتم حذف المستخدمين والمنتجات والإعدادات.',
      resetDone: 'تم مسح كل البيانات.',
      resetFailed: 'فشل المسح. تحقق من الاتصال.',
    },
    display: { title: 'العرض', prices: 'أثمنة المنتجات', columns: 'أعمدة المنتجات', auto: 'تلقائي' },
    receipt: {
      title: 'التذكرة',
      footer: 'رسالة أسفل التذكرة',
      barcode: 'الباركود',
      paperWidth: 'عرض الورق',
      autoPrint: 'طباعة بعد الدفع',
      printer: 'الطابعة',
      printerTest: 'اختبار الطابعة',
      noPrinters: 'لا توجد طابعة.',
      testSent: 'تم إرسال الاختبار.',
      testFailed: 'فشل الاختبار.',
      testItem: 'منتج اختبار',
      printerCheck: 'فحص الطابعة',
      testFooter: 'اختبار الطابعة',
    },
  },
  Tamazight: {
    common: {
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
    bank: {
      title: 'Lbank',
      bankTransfer: 'Virement',
      bankName: 'Ssm n lbank',
      accountHolder: 'Moul compte',
      rib: 'RIB',
      iban: 'IBAN ikhtiari',
      swift: 'SWIFT/BIC ikhtiari',
      note: 'Note n lkhlas',
      whatsapp: 'WhatsApp ikhtiari',
      showOnReceipt: 'Ban f ticket',
      showQr: 'Ban QR code',
      loadFailed: 'Ur izmir ad yini lbank.',
      saved: 'Lbank tettusjjel.',
      saveFailed: 'Ur ittusjjel. Tḥeqqeq RIB.',
    },
    network: {
      title: 'QR tabla',
      serverAddress: 'Adresse POS',
      staffQr: 'QR staff',
      staffAccess: 'Staff / admin',
      tableQr: 'QR tabla',
      tables: 'Tabla',
      detecting: 'Ar ittaff...',
      waiting: 'Ar ittraja reseau...',
      qrMissing: 'QR ur illi',
      table: template('Tabla {}'),
      order: 'Commander',
    },
    payments: { title: 'Lkhlas' },
    checkout: { title: 'Lkhlas' },
    business: { title: 'Lmaḥal', name: 'Ssm', address: 'Adresse', phone: 'Telephone', currency: 'Devise' },
    tax: { title: 'Taxe', rate: 'TVA (%)', inclusive: 'Prix TTC' },
    backup: {
      title: 'Sauvegarde',
      export: 'Exporter (.json)',
      importing: 'Importer',
      reset: 'Sfeḍ akkw',
      downloaded: 'Sauvegarde tettwazdem.',
      exportFailed: 'Export ur izmir. Tḥeqqeq connexion.',
      restored: 'Sauvegarde terra-d.',
      invalid: 'Fichier ur iṣeḥḥa.',
      confirmReset: 'Ad tesfeḍ akkw? Users, produits d settings ad kksen.',
      resetDone: 'Akkw isfeḍ.',
      resetFailed: 'Ur izmir ad isfeḍ. Tḥeqqeq connexion.',
    },
    display: { title: 'Affichage', prices: 'Prix produits', columns: 'Colonnes produits', auto: 'Auto' },
    receipt: {
      title: 'Ticket',
      footer: 'Message ticket',
      barcode: 'Code barre',
      paperWidth: 'Largeur papier',
      autoPrint: 'Imprimer apres paiement',
      printer: 'Imprimante',
      printerTest: 'Test imprimante',
      noPrinters: 'Ur illi imprimante.',
      testSent: 'Test ittwazen.',
      testFailed: 'Test ur izmir.',
      testItem: 'Article test',
      printerCheck: 'Test imprimante',
      testFooter: 'Test imprimante',
    },
  },
};

const categoryNames: Record<string, Record<Language, string>> = {
  Drinks: { English: 'Drinks', French: 'Boissons', Arabic: 'مشروبات', Tamazight: 'Lmachroubat' },
  Snacks: { English: 'Snacks', French: 'Snacks', Arabic: 'سناكات', Tamazight: 'Snacks' },
  Dessert: { English: 'Dessert', French: 'Dessert', Arabic: 'حلويات', Tamazight: 'Dessert' },
};

const has = (o: object, k: string) => Object.prototype.hasOwnProperty.call(o, k);

export function mainTextsFor(language: string): MainTexts {
  return has(mainTexts, language) ? mainTexts[language as Language] : mainTexts.English;
}

export function settingsTextsFor(language: string): SettingsTexts {
  return has(settingsTexts, language) ? settingsTexts[language as Language] : settingsTexts.French;
}

export function categoryLabel(category: string, language: string): string {
  if (!has(categoryNames, category)) return category;
  const names = categoryNames[category];
  return has(names, language) ? names[language as Language] : category;
}

export function useText(): MainTexts {
  return mainTextsFor(useStore((s) => s.settings.language));
}

export function useSettingsText(): SettingsTexts {
  return settingsTextsFor(useStore((s) => s.settings.language));
}
