// The daily closing report: a fixed-width text for the receipt printer that
// sums up today's paid orders cashier by cashier and for the whole shop, built
// from every order of the day the host holds.
import { centreText, fitText, formatMoney, leftRightLine, shortTime } from '../../lib/format';
import type { CompletedOrder } from '../../state/model';
import { itemLabelWithChoices, orderTime, parseOrderItems } from '../../state/orders';
import { fetchHistory } from '../../sync/orderHistory';
import { closingReportQuery } from './history';

export interface ClosingReportSettings {
  paperWidth: number;
  businessName: string;
  currency: string;
}

interface ProductLine {
  label: string;
  qty: number;
  amount: number;
}

interface CashierSection {
  name: string;
  orders: Array<{ order: CompletedOrder; time: Date }>;
  cash: number;
  card: number;
  bankTransfer: number;
  total: number;
  products: Map<string, ProductLine>;
}

const sameLocalDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

const amountOf = (value: unknown) => {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
};

// `locale` is the device's unless given; the head's date and time are always fr-MA.
export function buildClosingReport(
  orders: CompletedOrder[],
  users: ReadonlyArray<{ id: string; name: string }>,
  settings: ClosingReportSettings,
  openOrderCount: number,
  locale?: string,
): string {
  const now = new Date();
  const width = settings.paperWidth === 58 ? 32 : 48;
  const separator = '-'.repeat(width);
  const money = (amount: number) => formatMoney(amount, settings.currency);
  const lr = (left: string, right: string) => leftRightLine(left, right, width);
  const centre = (text: string) => centreText(text, width);

  const today = orders
    .map((order) => ({ order, time: orderTime(order) }))
    .filter(({ time }) => !Number.isNaN(time.getTime()) && sameLocalDay(time, now))
    .sort((a, b) => a.time.getTime() - b.time.getTime());

  const sections = new Map<string, CashierSection>();
  const shop = { cash: 0, card: 0, bankTransfer: 0, total: 0 };
  for (const entry of today) {
    const { order } = entry;
    const key = order.user_id ? order.user_id : 'unknown';
    let section = sections.get(key);
    if (!section) {
      section = {
        name: users.find((u) => u.id === key)?.name ?? 'Unknown cashier',
        orders: [],
        cash: 0,
        card: 0,
        bankTransfer: 0,
        total: 0,
        products: new Map(),
      };
      sections.set(key, section);
    }
    const total = amountOf(order.total);
    section.orders.push(entry);
    section.total += total;
    shop.total += total;
    if (order.payment_method === 'cash') {
      section.cash += total;
      shop.cash += total;
    } else if (order.payment_method === 'card') {
      section.card += total;
      shop.card += total;
    } else if (order.payment_method === 'bank_transfer') {
      section.bankTransfer += total;
      shop.bankTransfer += total;
    }
    for (const line of parseOrderItems(order.items_json)) {
      const label = itemLabelWithChoices({ ...line, name: String(line.name ?? '') });
      const qty = amountOf(line.qty);
      const product = section.products.get(label) ?? { label, qty: 0, amount: 0 };
      product.qty += qty;
      product.amount += qty * amountOf(line.price);
      section.products.set(label, product);
    }
  }

  const lines = [
    centre(settings.businessName || 'POS'),
    centre('DAILY CLOSING REPORT'),
    centre(now.toLocaleDateString('fr-MA')),
    centre(`Printed ${now.toLocaleTimeString('fr-MA')}`),
    separator,
  ];
  if (today.length === 0) lines.push(centre('No paid orders today'), separator);
  for (const section of sections.values()) {
    const first = section.orders[0].time;
    const last = section.orders[section.orders.length - 1].time;
    lines.push(
      `Cashier: ${fitText(section.name, width - 9)}`,
      lr('Start', shortTime(first, locale)),
      lr('End', shortTime(last, locale)),
      lr('Orders served', String(section.orders.length)),
      separator,
    );
    const products = [...section.products.values()].sort((a, b) => a.label.localeCompare(b.label, locale));
    for (const p of products) lines.push(lr(`${p.qty} x ${p.label}`, p.amount.toFixed(2)));
    lines.push(
      separator,
      lr('Cash', money(section.cash)),
      lr('Card', money(section.card)),
      lr('Virement', money(section.bankTransfer)),
      lr('Cashier Total', money(section.total)),
      separator,
    );
  }
  if (openOrderCount > 0) {
    lines.push(centre('WARNING'), centre(`${openOrderCount} open order(s)`), centre('not included'), separator);
  }
  lines.push(
    lr('Cashiers', String(sections.size)),
    lr('Paid orders', String(today.length)),
    lr('Expected cash', money(shop.cash)),
    lr('Total card', money(shop.card)),
    lr('Total virement', money(shop.bankTransfer)),
    lr('GRAND TOTAL', money(shop.total)),
    '',
    '',
    '',
  );
  return lines.join('\r\n');
}

// Today's report from the host's orders of the day (by order time), all pages.
export async function fetchClosingReport(
  users: ReadonlyArray<{ id: string; name: string }>,
  settings: ClosingReportSettings,
  openOrderCount: number,
): Promise<string> {
  const orders = await fetchHistory(closingReportQuery(new Date()));
  return buildClosingReport(orders, users, settings, openOrderCount);
}
