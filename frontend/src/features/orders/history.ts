// The figures of the orders and analytics screens, worked out in the page from
// the completed orders the store holds: today's orders, a period's orders, the
// payment and source mix, daily revenue and the best sellers.
import type { Product } from '../../state/defaults';
import type { CompletedOrder } from '../../state/model';
import { parseOrderItems } from '../../state/orders';

export type Period = 'today' | '7d' | '30d' | 'all';

export const periods: ReadonlyArray<{ value: Period; label: string; bars: number }> = [
  { value: 'today', label: 'Today', bars: 0 },
  { value: '7d', label: '7 Days', bars: 7 },
  { value: '30d', label: '30 Days', bars: 30 },
  { value: 'all', label: 'All Time', bars: 30 },
];

// The local calendar date of a time, as a key; none for a time that cannot be read.
export function localDayKey(time: Date | string): string | null {
  const d = typeof time === 'string' ? new Date(time) : time;
  if (Number.isNaN(d.getTime())) return null;
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
}

// Local midnight `daysBack` days before the day of `now`.
export function localMidnight(now: Date, daysBack = 0): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() - daysBack);
}

// Orders created on the local date of `now` (by `datetime`, not by payment time).
export function todaysOrders<T extends { datetime: string }>(orders: readonly T[], now: Date): T[] {
  const today = localDayKey(now);
  return orders.filter((o) => localDayKey(o.datetime) === today);
}

// A period's orders; periods have no upper bound, so a future date counts in every period but today.
export function ordersInPeriod(orders: readonly CompletedOrder[], period: Period, now: Date): CompletedOrder[] {
  if (period === 'today') return todaysOrders(orders, now);
  if (period === 'all') return [...orders];
  const start = localMidnight(now, period === '7d' ? 6 : 29).getTime();
  return orders.filter((o) => new Date(o.datetime).getTime() >= start);
}

export const sumTotals = (orders: readonly { total: number }[]): number =>
  orders.reduce((sum, o) => sum + o.total, 0);

export interface MixRow {
  count: number;
  sum: number;
}

function mixRow(orders: readonly CompletedOrder[], keep: (o: CompletedOrder) => boolean): MixRow {
  const kept = orders.filter(keep);
  return { count: kept.length, sum: sumTotals(kept) };
}

// Cash and card rows; other methods (bank transfer…) are in neither.
export function paymentMix(orders: readonly CompletedOrder[]): { cash: MixRow; card: MixRow } {
  return {
    cash: mixRow(orders, (o) => o.payment_method === 'cash'),
    card: mixRow(orders, (o) => o.payment_method === 'card'),
  };
}

// Table and counter rows; a negative table number is in neither.
export function orderSource(orders: readonly CompletedOrder[]): { table: MixRow; counter: MixRow } {
  return {
    table: mixRow(orders, (o) => typeof o.table_number === 'number' && o.table_number > 0),
    counter: mixRow(orders, (o) => o.table_number === null || o.table_number === undefined || o.table_number === 0),
  };
}

export function catalogSummary(products: readonly Product[]): { products: number; categories: number } {
  return { products: products.length, categories: new Set(products.map((p) => p.category || '')).size };
}

export interface DayBar {
  label: string;
  total: number;
}

// One bar per local day, the oldest first and today last, over every order in
// the store; labels are short weekdays for a week, else day and month.
export function dailyRevenue(orders: readonly CompletedOrder[], bars: number, now: Date): DayBar[] {
  const byDay = new Map<string, number>();
  for (const o of orders) {
    const key = localDayKey(o.datetime);
    if (key !== null) byDay.set(key, (byDay.get(key) ?? 0) + o.total);
  }
  const out: DayBar[] = [];
  for (let k = bars - 1; k >= 0; k -= 1) {
    const day = localMidnight(now, k);
    out.push({
      label:
        bars === 7
          ? day.toLocaleDateString('fr-MA', { weekday: 'short' })
          : day.toLocaleDateString('fr-MA', { day: 'numeric', month: 'short' }),
      total: byDay.get(localDayKey(day)!) ?? 0,
    });
  }
  return out;
}

export interface BestSeller {
  name: string;
  count: number;
}

// Quantities by line name (modifiers ignored), highest first; ties keep the
// order in which the names were first met.
export function bestSellers(orders: readonly CompletedOrder[], limit = 5): BestSeller[] {
  const counts = new Map<string, number>();
  for (const order of orders) {
    for (const line of parseOrderItems(order.items_json)) {
      const name = String(line.name ?? '');
      counts.set(name, (counts.get(name) ?? 0) + line.qty);
    }
  }
  return [...counts]
    .map(([name, count]) => ({ name, count }))
    .sort((a, b) => b.count - a.count)
    .slice(0, limit);
}
