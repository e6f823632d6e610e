// The texts of the selling and service screens. Falls back to English.
import { textTable } from '../../lib/texts';
import { useTexts } from '../../state/texts';

export interface OrdersTexts {
  all: string;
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
  start: string;
  readyAll: string;
  noItemsInOrder: string;
  walkIn: string;
  sentToKitchen: string;
  failedToSend: string;
}

export const ordersTexts = textTable<OrdersTexts>('English', {
  English: {
    all: 'All',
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
    start: 'Start',
    readyAll: 'Ready all',
    noItemsInOrder: 'No items',
    walkIn: 'Walk-in',
    sentToKitchen: 'Sent to kitchen',
    failedToSend: 'Failed to send to kitchen',
  },
  French: {
    all: 'Tout',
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
    start: 'Démarrer',
    readyAll: 'Tout prêt',
    noItemsInOrder: 'Aucun article',
    walkIn: 'Sans réservation',
    sentToKitchen: 'Envoyé en cuisine',
    failedToSend: "Échec de l'envoi en cuisine",
  },
  Arabic: {
    all: 'الكل',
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
    start: 'ابدأ',
    readyAll: 'الكل جاهز',
    noItemsInOrder: 'لا توجد عناصر',
    walkIn: 'زائر',
    sentToKitchen: 'تم الإرسال للمطبخ',
    failedToSend: 'فشل الإرسال للمطبخ',
  },
  Tamazight: {
    all: 'Akkw',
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
    start: 'Bdu',
    readyAll: 'Akkw iwjjed',
    noItemsInOrder: 'Ur illi kra',
    walkIn: 'Client',
    sentToKitchen: 'Tettwazen s cuisine',
    failedToSend: 'Ur izmir ad yazen s cuisine',
  },
});

export function useOrdersText(): OrdersTexts {
  return useTexts(ordersTexts);
}
