// The receipt of a sale as the printers take it, built from the cart lines,
// the shop's settings and its bank-transfer details.
import type { MerchantPaymentSettings, SettingsDocument } from '../state/defaults';
import type { CartLine } from '../state/model';
import { computeCartTotals, toStoredOrderLines } from '../state/orders';

export interface ReceiptLine {
  name: string;
  qty: number;
  // Unit price with the options.
  price: number;
  // The chosen options' names joined by ", "; only on a line with options.
  modifiers?: string;
}

export interface BankTransferDetails {
  bank_name: string;
  account_holder: string;
  rib: string;
  payment_note?: string;
  show_qr: boolean;
}

export interface ReceiptPayload {
  business_name: string;
  address: string;
  phone: string;
  datetime: string;
  table_number?: number;
  items: ReceiptLine[];
  subtotal: number;
  tax: number;
  total: number;
  tax_percent: number;
  currency: string;
  footer: string;
  barcode_value?: string;
  bank_transfer_details?: BankTransferDetails;
}

export type ReceiptSettings = Pick<
  SettingsDocument,
  'businessName' | 'address' | 'phone' | 'taxRate' | 'taxInclusive' | 'currency' | 'receiptFooter' | 'showBarcode'
>;

export type ReceiptBankSettings = Pick<
  MerchantPaymentSettings,
  'payment_enabled' | 'show_on_receipt' | 'bank_name' | 'account_holder' | 'rib' | 'payment_note' | 'show_qr'
>;

export function buildReceiptPayload(
  lines: CartLine[],
  settings: ReceiptSettings,
  payment: ReceiptBankSettings,
  tableNumber: number | null,
  receiptId: string,
  datetime: string,
): ReceiptPayload {
  const totals = computeCartTotals(lines, settings);
  const items = toStoredOrderLines(lines).map((line): ReceiptLine => {
    const out: ReceiptLine = { name: line.name, qty: line.qty, price: line.price };
    if (line.modifiers && line.modifiers.length > 0) out.modifiers = line.modifiers.map((m) => m.choice).join(', ');
    return out;
  });
  const payload: ReceiptPayload = {
    business_name: settings.businessName,
    address: settings.address,
    phone: settings.phone,
    datetime,
    ...(tableNumber !== null && tableNumber > 0 ? { table_number: tableNumber } : {}),
    items,
    subtotal: totals.subtotal,
    tax: totals.tax,
    total: totals.total,
    tax_percent: settings.taxRate,
    currency: settings.currency,
    footer: settings.receiptFooter,
  };
  if (settings.showBarcode) payload.barcode_value = receiptId;
  if (payment.payment_enabled && payment.show_on_receipt) {
    payload.bank_transfer_details = {
      bank_name: payment.bank_name,
      account_holder: payment.account_holder,
      rib: payment.rib,
      ...(payment.payment_note ? { payment_note: payment.payment_note } : {}),
      show_qr: payment.show_qr,
    };
  }
  return payload;
}
