// The periods of the orders and analytics screens and of the closing report,
// as the host's summary and history queries: local midnights worked out with
// the calendar (a day of a summer-time change is 23 or 25 hours long), the
// chart's day bounds and labels, and today's orders of the store's list.
import type { Product } from '../../state/defaults';
import type { HistoryQuery, SummaryQuery, SummaryRow } from '../../sync/orderHistory';

export type Period = 'today' | '7d' | '30d' | 'all';

export const periods: ReadonlyArray<{ value: Period; label: string; bars: number }> = [
  { value: 'today', label: 'Today', bars: 0 },
  { value: '7d', label: '7 Days', bars: 7 },
  { value: '30d', label: '30 Days', bars: 30 },
  { value: 'all', label: 'All Time', bars: 30 },
];

export const barsOf = (period: Period): number => periods.find((p) => p.value === period)!.bars;

// The local calendar date of a time, as a key; none for a time that cannot be read.
export function localDayKey(time: Date | string): string | null {
  const d = typeof time === 'string' ? new Date(time) : time;
  if (Number.isNaN(d.getTime())) return null;
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
}

// Local midnight `daysBack` days before the day of `now` (negative: after it);
// on a day that starts later than midnight, its first instant.
export function localMidnight(now: Date, daysBack = 0): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() - daysBack);
}

// Orders created on the local date of `now` (by `datetime`, not by payment time).
export function todaysOrders<T extends { datetime: string }>(orders: readonly T[], now: Date): T[] {
  const today = localDayKey(now);
  return orders.filter((o) => localDayKey(o.datetime) === today);
}

// The bars + 1 local midnights from (bars − 1) days back to tomorrow: bar i
// holds the orders created from bound i up to bound i + 1.
export function chartBounds(bars: number, now: Date): number[] {
  if (bars <= 0) return [];
  const bounds: number[] = [];
  for (let k = bars - 1; k >= -1; k -= 1) bounds.push(localMidnight(now, k).getTime());
  return bounds;
}

// A period's summary query at `now`, by created instant: today is from today's
// midnight to tomorrow's; 7 and 30 days start at the midnight 6 or 29 days back
// and have no end (a future date counts); all time has no bound. Periods with
// a chart also ask for its days.
export function periodQuery(period: Period, now: Date): SummaryQuery {
  const query: SummaryQuery = {};
  if (period === 'today') {
    query.from = localMidnight(now).getTime();
    query.to = localMidnight(now, -1).getTime();
  } else if (period !== 'all') {
    query.from = localMidnight(now, period === '7d' ? 6 : 29).getTime();
  }
  const bars = barsOf(period);
  if (bars > 0) query.days = chartBounds(bars, now);
  return query;
}

// The orders screen's cards: every order, and today as the one day.
export function ordersCardsQuery(now: Date): SummaryQuery {
  return { days: [localMidnight(now).getTime(), localMidnight(now, -1).getTime()] };
}

// The closing report's orders: those whose order time (payment, else creation) is today.
export function closingReportQuery(now: Date): HistoryQuery {
  return { time: 'paid', from: localMidnight(now).getTime(), to: localMidnight(now, -1).getTime() };
}

export function catalogSummary(products: readonly Product[]): { products: number; categories: number } {
  return { products: products.length, categories: new Set(products.map((p) => p.category || '')).size };
}

export interface DayBar {
  label: string;
  total: number;
}

// The chart's bars from the summary's days, oldest first and today last;
// labels are short weekdays for a week, else day and month.
export function dayBars(bounds: readonly number[], days: readonly SummaryRow[]): DayBar[] {
  const bars = bounds.length - 1;
  return days.map((day, i) => {
    const date = new Date(bounds[i]);
    return {
      label:
        bars === 7
          ? date.toLocaleDateString('fr-MA', { weekday: 'short' })
          : date.toLocaleDateString('fr-MA', { day: 'numeric', month: 'short' }),
      total: day.total,
    };
  });
}
