// The host's figures and lists of completed orders over a whole period, for
// the screens that count every order of it rather than the store's most
// recent ones: the period summary, and the history read page by page.
import { apiGetJson, authHeaders } from '../lib/api';
import type { CompletedOrder } from '../state/model';

// Orders whose created instant t has from <= t < to (Unix ms, each optional);
// `days`: ascending bounds whose consecutive pairs are the chart's days.
export interface SummaryQuery {
  from?: number;
  to?: number;
  days?: readonly number[];
}

export interface SummaryRow {
  count: number;
  total: number;
}

export interface OrderSummary {
  orders: number;
  revenue: number;
  tax: number;
  cash: SummaryRow;
  card: SummaryRow;
  table: SummaryRow;
  counter: SummaryRow;
  // One per consecutive pair of the query's `days`, over all orders.
  days: SummaryRow[];
  bestSellers: Array<{ name: string; qty: number }>;
}

// One day by the start of `datetime` (YYYY-MM-DD); or a span of Unix ms by
// order time (`paid`) or created instant (`created`); or, empty, every order.
export type HistoryQuery =
  | { day: string }
  | { from: number; to: number; time: 'paid' | 'created' }
  | Record<string, never>;

export const HISTORY_PAGE_SIZE = 5000;

// The host sums a whole period and pages through thousands of orders: more
// time than a plain read.
export const SUMMARY_TIMEOUT_MS = 15000;
const HISTORY_TIMEOUT_MS = 30000;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

// A reply of the host that is not of the form these routes answer.
export class UnreadableReplyError extends Error {
  constructor(what: string) {
    super(`Unreadable reply of the POS host: ${what}`);
    this.name = 'UnreadableReplyError';
  }
}

const unreadable = (what: string) => new UnreadableReplyError(what);

function readRow(value: unknown, what: string): SummaryRow {
  if (!isRecord(value) || !isNumber(value.count) || !isNumber(value.total)) throw unreadable(what);
  return { count: value.count, total: value.total };
}

// The summary reply, checked: a reply of another form is an error, never zeros.
export function readSummary(reply: unknown, dayCount: number): OrderSummary {
  if (!isRecord(reply) || !isNumber(reply.orders) || !isNumber(reply.revenue) || !isNumber(reply.tax)) {
    throw unreadable('order summary');
  }
  if (!Array.isArray(reply.days) || reply.days.length !== dayCount) throw unreadable('order summary days');
  if (!Array.isArray(reply.best_sellers)) throw unreadable('order summary best sellers');
  return {
    orders: reply.orders,
    revenue: reply.revenue,
    tax: reply.tax,
    cash: readRow(reply.cash, 'order summary cash'),
    card: readRow(reply.card, 'order summary card'),
    table: readRow(reply.table, 'order summary table'),
    counter: readRow(reply.counter, 'order summary counter'),
    days: reply.days.map((day) => readRow(day, 'order summary day')),
    bestSellers: reply.best_sellers.map((seller) => {
      if (!isRecord(seller) || typeof seller.name !== 'string' || !isNumber(seller.qty)) {
        throw unreadable('order summary best seller');
      }
      return { name: seller.name, qty: seller.qty };
    }),
  };
}

export function summaryPath(query: SummaryQuery): string {
  const params: string[] = [];
  if (query.from !== undefined) params.push(`from=${query.from}`);
  if (query.to !== undefined) params.push(`to=${query.to}`);
  if (query.days !== undefined) params.push(`days=${query.days.join(',')}`);
  return params.length === 0 ? '/api/orders/summary' : `/api/orders/summary?${params.join('&')}`;
}

export async function fetchOrderSummary(query: SummaryQuery): Promise<OrderSummary> {
  const reply = await apiGetJson<unknown>(summaryPath(query), { headers: authHeaders(), timeoutMs: SUMMARY_TIMEOUT_MS });
  return readSummary(reply, query.days === undefined ? 0 : Math.max(0, query.days.length - 1));
}

export function historyPath(query: HistoryQuery, limit: number, cursor: string | null): string {
  const params: string[] = [];
  if ('day' in query) params.push(`day=${encodeURIComponent(query.day)}`);
  if ('time' in query) params.push(`from=${query.from}`, `to=${query.to}`, `time=${query.time}`);
  params.push(`limit=${limit}`);
  if (cursor !== null) params.push(`cursor=${encodeURIComponent(cursor)}`);
  return `/api/orders/history?${params.join('&')}`;
}

// Every order of the query, in store order, one page at a time: `onPage` has
// each page (awaited) before the next is asked for.
export async function forEachHistoryPage(
  query: HistoryQuery,
  onPage: (orders: CompletedOrder[]) => void | Promise<void>,
  limit = HISTORY_PAGE_SIZE,
): Promise<void> {
  let cursor: string | null = null;
  for (;;) {
    const reply: unknown = await apiGetJson<unknown>(historyPath(query, limit, cursor), {
      headers: authHeaders(),
      timeoutMs: HISTORY_TIMEOUT_MS,
    });
    if (!isRecord(reply) || !Array.isArray(reply.orders)) throw unreadable('order history');
    const next = reply.next;
    if (next !== null && next !== undefined && (typeof next !== 'string' || next === '' || next === cursor)) {
      throw unreadable('order history cursor');
    }
    await onPage(reply.orders as CompletedOrder[]);
    if (typeof next !== 'string') return;
    cursor = next;
  }
}

// Every order of the query, all pages, in store order.
export async function fetchHistory(query: HistoryQuery): Promise<CompletedOrder[]> {
  const all: CompletedOrder[] = [];
  await forEachHistoryPage(query, (page) => {
    for (const order of page) all.push(order);
  });
  return all;
}
