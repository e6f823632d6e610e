import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { CompletedOrder } from '../../state/model';
import {
  bestSellers,
  catalogSummary,
  dailyRevenue,
  orderSource,
  ordersInPeriod,
  paymentMix,
  todaysOrders,
  type Period,
} from './history';

// Tests read dates an hour east of UTC, so a local date and a UTC date differ.
beforeAll(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  // Wednesday 4 March 2026, 15:00 local.
  vi.setSystemTime(new Date('2026-03-04T14:00:00Z'));
});
afterAll(() => {
  vi.useRealTimers();
});

let n = 0;
const sale = (datetime: string, over: Partial<CompletedOrder> = {}): CompletedOrder => ({
  id: `ord-${(n += 1)}`,
  datetime,
  user_id: 'u1',
  table_number: null,
  items_json: '[]',
  subtotal: 10,
  tax: 0,
  total: 10,
  payment_method: 'cash',
  paid_at: null,
  ...over,
});

describe('periods', () => {
  const orders = [
    sale('2026-03-10T01:00:00Z', { id: 'future' }),
    sale('2026-03-03T23:00:00Z', { id: 'today-first-second' }),
    sale('2026-03-03T22:59:59Z', { id: 'yesterday-paid-today', paid_at: '2026-03-04T01:00:00Z' }),
    sale('2026-02-25T23:00:00Z', { id: 'thursday-midnight' }),
    sale('2026-02-25T22:59:59Z', { id: 'wednesday-before' }),
    sale('2026-02-02T23:00:00Z', { id: 'thirty-days' }),
    sale('2026-02-02T22:59:59Z', { id: 'older' }),
  ];

  it.each<[Period, string[]]>([
    ['today', ['today-first-second']],
    ['7d', ['future', 'today-first-second', 'yesterday-paid-today', 'thursday-midnight']],
    ['30d', ['future', 'today-first-second', 'yesterday-paid-today', 'thursday-midnight', 'wednesday-before', 'thirty-days']],
    ['all', orders.map((o) => o.id)],
  ])('%s counts by the local date and time of datetime', (period, ids) => {
    expect(ordersInPeriod(orders, period, new Date()).map((o) => o.id)).toEqual(ids);
  });

  it("the orders screen's today is the local date of datetime, not the payment day", () => {
    expect(todaysOrders(orders, new Date()).map((o) => o.id)).toEqual(['today-first-second']);
  });

  it('seven bars end with today and count every order of their day', () => {
    const bars = dailyRevenue(orders, 7, new Date());
    expect(bars.map((b) => b.total)).toEqual([10, 0, 0, 0, 0, 10, 10]);
    expect(bars[0].label).toBe(new Date(2026, 1, 26).toLocaleDateString('fr-MA', { weekday: 'short' }));
    expect(dailyRevenue(orders, 30, new Date())).toHaveLength(30);
  });
});

describe('best sellers', () => {
  const line = (name: string, qty: number, choice?: string) => ({
    name,
    qty,
    price: 8,
    ...(choice ? { modifiers: [{ choice, price: 1 }] } : {}),
  });
  const orders = [
    sale('2026-03-04T01:00:00Z', { items_json: JSON.stringify([line('Atay', 2, 'Large'), line('Hrira', 1)]) }),
    sale('2026-03-04T02:00:00Z', { items_json: JSON.stringify([line('Croissa', 3), line('Atay', 1)]) }),
    sale('2026-03-04T03:00:00Z', { items_json: JSON.stringify([line('Orange', 1), line('Nes', 1), line('Zit', 1)]) }),
    sale('2026-03-04T04:00:00Z', { items_json: 'not json' }),
  ];

  it('adds a name across modifiers and products, ties keep the first-met order, five at most', () => {
    expect(bestSellers(orders)).toEqual([
      { name: 'Atay', count: 3 },
      { name: 'Croissa', count: 3 },
      { name: 'Hrira', count: 1 },
      { name: 'Orange', count: 1 },
      { name: 'Nes', count: 1 },
    ]);
    expect(bestSellers([orders[3]])).toEqual([]);
  });
});

describe('mix rows and the catalogue', () => {
  it('bank transfers count in neither payment row, negative tables in neither source row', () => {
    const orders = [
      sale('2026-03-04T01:00:00Z', { payment_method: 'bank_transfer', total: 40, table_number: 3 }),
      sale('2026-03-04T01:00:00Z', { payment_method: 'bank_transfer', total: 2, table_number: -1 }),
    ];
    expect(paymentMix(orders)).toEqual({ cash: { count: 0, sum: 0 }, card: { count: 0, sum: 0 } });
    expect(orderSource(orders)).toEqual({ table: { count: 1, sum: 40 }, counter: { count: 0, sum: 0 } });
  });

  it('an empty category counts as one more category', () => {
    const product = (category: string) => ({ id: category, name: 'x', price: 1, category, image: '', trackStock: false, stockQty: 0, lowStockAt: 0 });
    expect(catalogSummary([product('Drinks'), product('Drinks'), product(''), product('Snacks')])).toEqual({ products: 4, categories: 3 });
  });
});
