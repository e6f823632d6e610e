import { afterEach, describe, expect, it } from 'vitest';
import type { CompletedOrder } from '../../state/model';
import type { SummaryQuery } from '../../sync/orderHistory';
import {
  catalogSummary,
  chartBounds,
  closingReportQuery,
  dayBars,
  localDayKey,
  ordersCardsQuery,
  periodQuery,
  todaysOrders,
  type Period,
} from './history';

// The test zone is an hour east of UTC, so a local date and a UTC date differ;
// the summer-time cases switch the zone for their own run.
const testZone = process.env.TZ;
afterEach(() => {
  process.env.TZ = testZone;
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

// Whether the host counts an order in a query's period: from <= t < to.
function inPeriod(query: SummaryQuery, order: CompletedOrder): boolean {
  const t = Date.parse(order.datetime);
  return (query.from === undefined || t >= query.from) && (query.to === undefined || t < query.to);
}

// The chart's day of an order: i with bound i <= t < bound i + 1, else none.
function dayOf(bounds: readonly number[], order: CompletedOrder): number | null {
  const t = Date.parse(order.datetime);
  const i = bounds.findIndex((b, k) => k + 1 < bounds.length && b <= t && t < bounds[k + 1]);
  return i < 0 ? null : i;
}

describe('periods as the host is asked for them', () => {
  // Wednesday 4 March 2026, 15:00 local.
  const now = new Date('2026-03-04T14:00:00Z');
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
    const query = periodQuery(period, now);
    expect(orders.filter((o) => inPeriod(query, o)).map((o) => o.id)).toEqual(ids);
  });

  it("the orders screen's today is the local date of datetime, not the payment day", () => {
    expect(todaysOrders(orders, now).map((o) => o.id)).toEqual(['today-first-second']);
    const [from, to] = ordersCardsQuery(now).days!;
    expect(orders.filter((o) => inPeriod({ from, to }, o)).map((o) => o.id)).toEqual(['today-first-second']);
  });

  it('seven bars end with today; an order at a midnight is in the day it starts', () => {
    const bounds = periodQuery('7d', now).days!;
    const totals = Array(7).fill(0);
    for (const o of orders) {
      const day = dayOf(bounds, o);
      if (day !== null) totals[day] += o.total;
    }
    expect(totals).toEqual([10, 0, 0, 0, 0, 10, 10]);
    const bars = dayBars(bounds, totals.map((total) => ({ count: 0, total })));
    expect(bars[0]).toEqual({ label: new Date(2026, 1, 26).toLocaleDateString('fr-MA', { weekday: 'short' }), total: 10 });
    expect(bars.at(-1)!.label).toBe(now.toLocaleDateString('fr-MA', { weekday: 'short' }));
    const month = dayBars(chartBounds(30, now), Array(30).fill({ count: 0, total: 0 }));
    expect(month.map((b) => b.label).at(-1)).toBe(now.toLocaleDateString('fr-MA', { day: 'numeric', month: 'short' }));
  });

  it.each<[Period, number | null]>([
    ['today', null],
    ['7d', 8],
    ['30d', 31],
    ['all', 31],
  ])('%s sends %s day bounds', (period, count) => {
    expect(periodQuery(period, now).days?.length ?? null).toBe(count);
  });
});

// Instants as UTC texts, for readable expectations.
const utc = (ms: number | undefined) => (ms === undefined ? undefined : new Date(ms).toISOString().replace('.000', ''));

describe('local midnights around midnight and summer time', () => {
  interface Case {
    zone: string;
    now: string;
    period: Period;
    from?: string;
    to?: string;
    // The first and last day bounds, and how many.
    days?: [string, string, number];
  }
  const cases: Case[] = [
    // The clocks go forward at 02:00: a 23-hour day.
    { zone: 'Europe/Paris', now: '2026-03-29T00:00:01+01:00', period: 'today', from: '2026-03-28T23:00:00Z', to: '2026-03-29T22:00:00Z' },
    { zone: 'Europe/Paris', now: '2026-03-29T23:59:59+02:00', period: 'today', from: '2026-03-28T23:00:00Z', to: '2026-03-29T22:00:00Z' },
    { zone: 'Europe/Paris', now: '2026-03-29T12:00:00+02:00', period: '7d', from: '2026-03-22T23:00:00Z', days: ['2026-03-22T23:00:00Z', '2026-03-29T22:00:00Z', 8] },
    { zone: 'Europe/Paris', now: '2026-03-29T00:00:01+01:00', period: 'all', days: ['2026-02-27T23:00:00Z', '2026-03-29T22:00:00Z', 31] },
    // The clocks go back at 03:00: a 25-hour day.
    { zone: 'Europe/Paris', now: '2026-10-25T23:59:59+01:00', period: 'today', from: '2026-10-24T22:00:00Z', to: '2026-10-25T23:00:00Z' },
    { zone: 'Europe/Paris', now: '2026-10-26T00:00:00+01:00', period: '30d', from: '2026-09-26T22:00:00Z', days: ['2026-09-26T22:00:00Z', '2026-10-26T23:00:00Z', 31] },
    // Midnight does not exist: the day starts at 01:00.
    { zone: 'America/Santiago', now: '2026-09-05T23:59:59-04:00', period: 'today', from: '2026-09-05T04:00:00Z', to: '2026-09-06T04:00:00Z' },
    { zone: 'America/Santiago', now: '2026-09-06T01:00:00-03:00', period: 'today', from: '2026-09-06T04:00:00Z', to: '2026-09-07T03:00:00Z' },
    // Morocco's hour back for Ramadan and forward after it.
    { zone: 'Africa/Casablanca', now: '2026-02-15T23:30:00+00:00', period: 'today', from: '2026-02-14T23:00:00Z', to: '2026-02-16T00:00:00Z' },
    { zone: 'Africa/Casablanca', now: '2026-03-22T00:00:00+00:00', period: '7d', from: '2026-03-16T00:00:00Z', days: ['2026-03-16T00:00:00Z', '2026-03-22T23:00:00Z', 8] },
    // No summer time, an hour east of UTC.
    { zone: 'Etc/GMT-1', now: '2026-03-04T23:59:59+01:00', period: '30d', from: '2026-02-02T23:00:00Z', days: ['2026-02-02T23:00:00Z', '2026-03-04T23:00:00Z', 31] },
  ];

  it.each(cases)('$zone at $now, $period', ({ zone, now, period, from, to, days }) => {
    process.env.TZ = zone;
    const at = new Date(now);
    const query = periodQuery(period, at);
    expect([utc(query.from), utc(query.to)]).toEqual([from, to]);
    expect(query.days && [utc(query.days[0]), utc(query.days.at(-1)), query.days.length]).toEqual(days);
    // The bounds are the first instants of consecutive local days ending with tomorrow.
    const bounds = query.days ?? [query.from!, query.to!];
    bounds.forEach((bound, i) => {
      const day = new Date(at.getFullYear(), at.getMonth(), at.getDate() - (bounds.length - 2) + i);
      expect(localDayKey(new Date(bound))).toBe(localDayKey(day));
      expect(localDayKey(new Date(bound - 1))).not.toBe(localDayKey(day));
    });
  });

  it('the cards and the closing report ask for the same day, the report by order time', () => {
    process.env.TZ = 'Europe/Paris';
    const now = new Date('2026-10-25T00:00:00+02:00');
    const day = { from: Date.parse('2026-10-24T22:00:00Z'), to: Date.parse('2026-10-25T23:00:00Z') };
    expect(ordersCardsQuery(now)).toEqual({ days: [day.from, day.to] });
    expect(closingReportQuery(now)).toEqual({ time: 'paid', ...day });
  });
});

describe('the catalogue', () => {
  it('an empty category counts as one more category', () => {
    const product = (category: string) => ({ id: category, name: 'x', price: 1, category, image: '', trackStock: false, stockQty: 0, lowStockAt: 0 });
    expect(catalogSummary([product('Drinks'), product('Drinks'), product(''), product('Snacks')])).toEqual({ products: 4, categories: 3 });
  });
});
