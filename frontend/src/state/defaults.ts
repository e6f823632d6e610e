// Built-in values the store starts from and completes loaded data with, and
// the shapes of the settings document, users and products.
import type { Language } from '../lib/texts';

export interface TelegramEvents {
  orderCreated: boolean;
  orderReady: boolean;
  paymentReceived: boolean;
  orderCancelled: boolean;
  lowStock: boolean;
  dailyReport: boolean;
}

export interface WhatsAppEvents {
  orderCreated: boolean;
  paymentReceived: boolean;
  orderCancelled: boolean;
  dailyReport: boolean;
}

export interface TelegramSettings {
  enabled: boolean;
  events: TelegramEvents;
  [key: string]: unknown;
}

export interface WhatsAppSettings {
  enabled: boolean;
  instanceId: string;
  apiToken: string;
  recipientPhone: string;
  events: WhatsAppEvents;
  [key: string]: unknown;
}

export interface SettingsDocument {
  language: Language;
  onboardingCompleted: boolean;
  onboardingVersion: number;
  showPrices: boolean;
  columns: number | 'auto';
  textSize: number;
  currency: string;
  businessName: string;
  address: string;
  phone: string;
  taxRate: number;
  taxInclusive: boolean;
  receiptFooter: string;
  showBarcode: boolean;
  paperWidth: number;
  defaultPrinter: string;
  autoPrintReceipt: boolean;
  autoPrintKitchenTicket: boolean;
  kitchenPrinter: string;
  kitchenPaperWidth: number;
  paymentMethods: string[];
  theme: string;
  categories: string[];
  telegram: TelegramSettings;
  whatsapp: WhatsAppSettings;
  [key: string]: unknown;
}

export function defaultSettings(): SettingsDocument {
  return {
    language: 'French',
    onboardingCompleted: false,
    onboardingVersion: 0,
    showPrices: true,
    columns: 3,
    textSize: 3,
    currency: 'MAD',
    businessName: 'Velmor',
    address: '12 Rue Tarik Ibn Ziad, Agadir',
    phone: '+212 5 28 00 00 00',
    taxRate: 0,
    taxInclusive: false,
    receiptFooter: 'Thank you for your visit!',
    showBarcode: true,
    paperWidth: 80,
    defaultPrinter: '',
    autoPrintReceipt: false,
    autoPrintKitchenTicket: false,
    kitchenPrinter: '',
    kitchenPaperWidth: 80,
    paymentMethods: ['cash', 'card'],
    theme: 'light',
    categories: ['Drinks', 'Snacks', 'Dessert'],
    telegram: {
      enabled: false,
      events: {
        orderCreated: true,
        orderReady: true,
        paymentReceived: true,
        orderCancelled: true,
        lowStock: true,
        dailyReport: true,
      },
    },
    whatsapp: {
      enabled: false,
      instanceId: '',
      apiToken: '',
      recipientPhone: '',
      events: {
        orderCreated: true,
        paymentReceived: true,
        orderCancelled: true,
        dailyReport: true,
      },
    },
  };
}

export interface MerchantPaymentSettings {
  id?: number;
  payment_enabled: boolean;
  bank_name: string;
  account_holder: string;
  rib: string;
  iban: string;
  swift: string;
  payment_note: string;
  whatsapp_number: string;
  show_on_receipt: boolean;
  show_qr: boolean;
  created_at?: string;
  updated_at?: string;
}

export function defaultPaymentSettings(): MerchantPaymentSettings {
  return {
    payment_enabled: false,
    bank_name: '',
    account_holder: '',
    rib: '',
    iban: '',
    swift: '',
    payment_note: '',
    whatsapp_number: '',
    show_on_receipt: true,
    show_qr: false,
  };
}

export type Role = 'admin' | 'cashier' | string;

export interface StoreUser {
  id: string;
  name: string;
  role: Role;
  pin: string;
}

export function defaultUsers(): StoreUser[] {
  return [
    { id: 'u1', name: 'Admin', role: 'admin', pin: '' },
    { id: 'u2', name: 'Tamsel', role: 'cashier', pin: '' },
  ];
}

export interface Product {
  id: string;
  name: string;
  price: number;
  category: string;
  image: string;
  trackStock: boolean;
  stockQty: number;
  lowStockAt: number;
  selectionCount?: number;
}

const demoRows: Array<[string, string, number, string, string]> = [
  ['p1', 'Atay', 8, 'Drinks', '/product-images/atay.webp'],
  ['p2', 'Avocat', 12, 'Drinks', '/product-images/avocat.webp'],
  ['p3', 'Croissa', 10, 'Snacks', '/product-images/Croissa.webp'],
  ['p4', 'Hrira', 20, 'Snacks', '/product-images/Hrira.webp'],
  ['p5', 'Nes-Nes', 12, 'Drinks', '/product-images/Nes-Nes.webp'],
  ['p6', 'Normal', 10, 'Drinks', '/product-images/normal.webp'],
  ['p7', 'Omlete', 18, 'Snacks', '/product-images/omlete.webp'],
  ['p8', 'Orange', 10, 'Drinks', '/product-images/orange.webp'],
  ['p9', 'Sidi-ali-Sghira', 6, 'Drinks', '/product-images/Sidi-ali-Sghira.webp'],
];

const demoById = new Map(demoRows.map(([id, name, , , image]) => [id, { name, image }]));

export function demoProducts(): Product[] {
  return demoRows.map(([id, name, price, category, image]) => ({
    id,
    name,
    price,
    category,
    image,
    trackStock: false,
    stockQty: 0,
    lowStockAt: 0,
  }));
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Completes a loaded product. A stored name and a stored picture always win
// (a picture in the database comes as its address, /api/products/…/image/…):
// the host may keep its own products under the demo ids, so only a demo id
// without any picture borrows the demo picture (and the demo name when none is stored).
export function normaliseProduct(raw: unknown): Product {
  const loaded = isRecord(raw) ? raw : {};
  const product = { trackStock: false, stockQty: 0, lowStockAt: 0, ...loaded } as Product;
  const storedImage = typeof loaded.image === 'string' ? loaded.image : '';
  const demo = demoById.get(String(product.id));
  if (demo && storedImage === '') {
    return {
      ...product,
      image: demo.image,
      name: typeof loaded.name === 'string' && loaded.name !== '' ? loaded.name : demo.name,
    };
  }
  return { ...product, image: storedImage };
}

export function productsOrFallback(loaded: unknown, current: Product[]): Product[] {
  const list = Array.isArray(loaded) && loaded.length > 0 ? loaded : current;
  return list.map(normaliseProduct);
}
