// Order helpers shared by every screen that deals with orders: totals, status
// labels, ages, the conversions between cart lines, order-line inputs and the
// lines an order stores, and the reading of a stored order's lines.
import type { CartLine } from './model';

// Ascending UTF-16 code-unit order, whatever the locale.
export function compareCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export interface CartTotals {
  subtotal: number;
  tax: number;
  total: number;
}

export function computeCartTotals(
  lines: ReadonlyArray<{ price: number; qty: number }>,
  settings: { taxRate: number; taxInclusive: boolean },
): CartTotals {
  const subtotal = lines.reduce((sum, line) => sum + line.price * line.qty, 0);
  const r = settings.taxRate;
  if (settings.taxInclusive) {
    const tax = subtotal - subtotal / (1 + r / 100);
    return { subtotal, tax, total: subtotal };
  }
  const tax = subtotal * (r / 100);
  return { subtotal, tax, total: subtotal + tax };
}

export interface OrderStatusLabel {
  text: string;
  bg: string;
  fg: string;
}

const statusLabels: Record<string, OrderStatusLabel> = {
  new: { text: 'Cuisine', bg: 'bg-orange-100', fg: 'text-orange-700' },
  preparing: { text: 'Cuisine', bg: 'bg-orange-100', fg: 'text-orange-700' },
  ready: { text: 'Pret', bg: 'bg-green-100', fg: 'text-green-700' },
  served: { text: 'Servi', bg: 'bg-blue-100', fg: 'text-blue-700' },
  need_payment: { text: 'A payer', bg: 'bg-red-100', fg: 'text-red-700' },
  pending_bank_transfer: { text: 'Virement', bg: 'bg-amber-100', fg: 'text-amber-700' },
};

export function orderStatusLabel(status: string): OrderStatusLabel {
  return Object.prototype.hasOwnProperty.call(statusLabels, status)
    ? statusLabels[status]
    : { text: status, bg: 'bg-neutral-100', fg: 'text-neutral-500' };
}

export interface ItemModifier {
  choice: string;
  price: number;
}

export interface StoredOrderLine {
  name: string;
  qty: number;
  price: number;
  modifiers?: ItemModifier[];
  product_id?: string;
  // Set by parseOrderItems when the stored quantity or price was not a finite
  // number (it then reads as 0); an export shows such a value as an empty cell.
  unreadable?: { qty?: true; price?: true };
}

export function toStoredOrderLines(lines: CartLine[]): StoredOrderLine[] {
  return lines.map((line) => {
    const out: StoredOrderLine = { name: line.name, qty: line.qty, price: line.price };
    if (line.productId) out.product_id = line.productId;
    if (line.modifiers && line.modifiers.length > 0) {
      out.modifiers = line.modifiers.map((m) => ({ choice: m.option_name, price: m.price_delta }));
    }
    return out;
  });
}

export interface OrderLineInput {
  product_id: string;
  qty: number;
  modifier_option_ids?: string[];
}

export function toOrderLineInputs(lines: CartLine[]): OrderLineInput[] {
  return lines
    .filter((line) => line.productId && line.qty > 0)
    .map((line) => {
      const out: OrderLineInput = { product_id: line.productId, qty: line.qty };
      if (line.modifiers && line.modifiers.length > 0) {
        out.modifier_option_ids = [...new Set(line.modifiers.map((m) => m.option_id))].sort(compareCodeUnits);
      }
      return out;
    });
}

const finiteOrZero = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

// The host stores items_json without checking it (a backup can bring anything):
// anything but a list of objects reads as no lines, and a quantity or price
// that is not a finite number counts 0, so one bad line never turns a total into NaN.
export function parseOrderItems(text: string | null | undefined): StoredOrderLine[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text ? text : '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null && !Array.isArray(item))
    .map((item) => {
      const line = { ...item, qty: finiteOrZero(item.qty), price: finiteOrZero(item.price) } as StoredOrderLine;
      delete line.unreadable;
      const qtyBad = line.qty !== item.qty;
      const priceBad = line.price !== item.price;
      if (qtyBad || priceBad) line.unreadable = { ...(qtyBad ? { qty: true } : {}), ...(priceBad ? { price: true } : {}) } as StoredOrderLine['unreadable'];
      return line;
    });
}

export function minutesSince(time: string): number {
  return Math.floor((Date.now() - new Date(time).getTime()) / 60000);
}

export function orderAgeLabel(time: string): string {
  const m = minutesSince(time);
  if (m < 1) return 'maintenant';
  if (m === 1) return '1 min';
  return `${m} min`;
}

export function orderAgeColour(time: string): string {
  const m = minutesSince(time);
  if (m >= 20) return 'text-red-600 font-semibold';
  if (m >= 10) return 'text-orange-600';
  return 'text-neutral-500';
}

export function orderTime(order: { paid_at?: string | null; datetime: string }): Date {
  return new Date(order.paid_at ? order.paid_at : order.datetime);
}

// Stored lines are not checked by the host: a line without a list of choices has none.
export function itemLabelWithChoices(line: StoredOrderLine): string {
  const modifiers = Array.isArray(line.modifiers) ? line.modifiers : [];
  const choices = modifiers.map((m) => m?.choice).filter((c): c is string => typeof c === 'string' && c !== '');
  return choices.length > 0 ? `${line.name} (${choices.join(', ')})` : line.name;
}
