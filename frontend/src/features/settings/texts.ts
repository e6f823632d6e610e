// The texts of the settings screens, by screen. The words they share are in
// components/texts (commonTexts). Falls back to French.
import { template, textTable, type Template } from '../../lib/texts';
import { useTexts } from '../../state/texts';
import type { MenuKey } from './menu';

export interface SettingsTexts {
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
    saveError: string;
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
    // What an export or an import is doing: megabytes received, percents done.
    exporting: Sized;
    preparing: Template;
    saving: Template;
    reading: Template;
    checking: Template;
    sending: Template;
    restoring: string;
    tooLarge: string;
  };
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

// A size in megabytes, as written, stands where `{}` does.
export type Sized = (megabytes: string) => string;

function sized(text: string): Sized {
  return (megabytes) => text.replace('{}', () => megabytes);
}

export const settingsTexts = textTable<SettingsTexts>('French', {
  English: {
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
    saveError: 'Save failed',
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
    exporting: sized('Exporting... {} MB'),
    preparing: template('Preparing the file... {} %'),
    saving: template('Saving the file... {} %'),
    reading: template('Reading the file... {} %'),
    checking: template('Checking the file... {} %'),
    sending: template('Sending... {} %'),
    restoring: 'Restoring... the host is writing the data.',
    tooLarge: 'Backup too large',
  },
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
    saveError: 'Enregistrement echoue',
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
    exporting: sized('Export... {} Mo'),
    preparing: template('Preparation du fichier... {} %'),
    saving: template('Enregistrement du fichier... {} %'),
    reading: template('Lecture du fichier... {} %'),
    checking: template('Verification du fichier... {} %'),
    sending: template('Envoi... {} %'),
    restoring: 'Restauration... le serveur enregistre les donnees.',
    tooLarge: 'Sauvegarde trop grande',
  },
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
    saveError: 'فشل الحفظ',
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
    exporting: sized('جاري التصدير... {} ميغابايت'),
    preparing: template('جاري تجهيز الملف... {} %'),
    saving: template('جاري حفظ الملف... {} %'),
    reading: template('جاري قراءة الملف... {} %'),
    checking: template('جاري فحص الملف... {} %'),
    sending: template('جاري الإرسال... {} %'),
    restoring: 'جاري الاسترجاع... الخادم يحفظ البيانات.',
    tooLarge: 'النسخة كبيرة جدا',
  },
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
    saveError: 'Ur ittusjjel',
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
    exporting: sized('Export... {} Mo'),
    preparing: template('Ar ittwasgad fichier... {} %'),
    saving: template('Ar ittwasekles fichier... {} %'),
    reading: template('Ar ittwaɣer fichier... {} %'),
    checking: template('Ar ittwaẓer fichier... {} %'),
    sending: template('Ar ittwazen... {} %'),
    restoring: 'Sauvegarde ar tettuɣal... serveur ar isjjil.',
    tooLarge: 'Sauvegarde tmeqqer bahra',
  },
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
});

export function useSettingsText(): SettingsTexts {
  return useTexts(settingsTexts);
}

// The settings menu's labels. Falls back to French.
export const menuTexts = textTable<Record<MenuKey, string>>('French', {
  English: {
    sell: 'Sell',
    products: 'Products',
    orders: 'Orders',
    analytics: 'Reports',
    business: 'Business',
    checkout: 'Checkout',
    bank: 'Bank details',
    receipt: 'Receipt',
    users: 'Users',
    backup: 'Backup',
    extensions: 'Extensions',
    qrTables: 'QR Tables',
    display: 'Display',
    kitchen: 'Kitchen',
    waiter: 'Waiter',
    floor: 'Floor',
    language: 'Language',
  },
  French: {
    sell: 'Vente',
    products: 'Produits',
    orders: 'Commandes',
    analytics: 'Rapports',
    business: 'Commerce',
    checkout: 'Caisse',
    bank: 'Banque',
    receipt: 'Ticket',
    users: 'Utilisateurs',
    backup: 'Sauvegarde',
    extensions: 'Modules',
    qrTables: 'QR tables',
    display: 'Affichage',
    kitchen: 'Cuisine',
    waiter: 'Serveur',
    floor: 'Salle',
    language: 'Langue',
  },
  Arabic: {
    sell: 'البيع',
    products: 'المنتجات',
    orders: 'الطلبات',
    analytics: 'التقارير',
    business: 'المحل',
    checkout: 'الدفع',
    bank: 'البنك',
    receipt: 'التذكرة',
    users: 'المستخدمون',
    backup: 'نسخة احتياطية',
    extensions: 'الإضافات',
    qrTables: 'QR الطاولات',
    display: 'العرض',
    kitchen: 'المطبخ',
    waiter: 'النادل',
    floor: 'القاعة',
    language: 'اللغة',
  },
  Tamazight: {
    sell: 'Zzenz',
    products: 'Produits',
    orders: 'Commandes',
    analytics: 'Rapports',
    business: 'Lmaḥal',
    checkout: 'Lkhlas',
    bank: 'Lbank',
    receipt: 'Ticket',
    users: 'Ixeddamen',
    backup: 'Sauvegarde',
    extensions: 'Modules',
    qrTables: 'QR tabla',
    display: 'Affichage',
    kitchen: 'Cuisine',
    waiter: 'Serveur',
    floor: 'Salle',
    language: 'Tutlayt',
  },
});
