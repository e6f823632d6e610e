import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../lib/api';
import { setToken } from '../lib/token';
import type { CompletedOrder } from '../state/model';
import { fakeHost, resetAll, type Reply } from '../test/support';
import {
  fetchHistory,
  fetchOrderSummary,
  forEachHistoryPage,
  historyPath,
  summaryPath,
  UnreadableReplyError,
  type HistoryQuery,
} from './orderHistory';

beforeEach(() => {
  resetAll();
  setToken('tok');
});
afterEach(() => vi.unstubAllGlobals());

const order = (id: string) => ({ id, datetime: '2026-05-06T10:00:00Z', total: 1 }) as CompletedOrder;

// A host whose history is `pages`, each page's cursor being "p<index>".
function pagedHost(pages: CompletedOrder[][], next = (i: number) => (i + 1 < pages.length ? `p${i + 1}` : null)) {
  return fakeHost((call) => {
    if (!call.path.startsWith('/api/orders/history?')) return undefined;
    const cursor = new URL(call.path, 'http://host').searchParams.get('cursor');
    const i = cursor === null ? 0 : Number(cursor.slice(1));
    return { json: { next: next(i), orders: pages[i] } };
  });
}

describe('history pages', () => {
  it.each<[string, HistoryQuery, string]>([
    ['a day', { day: '2026-05-06' }, '/api/orders/history?day=2026-05-06&limit=5000'],
    ['a span by order time', { time: 'paid', from: 10, to: 20 }, '/api/orders/history?from=10&to=20&time=paid&limit=5000'],
    ['every order', {}, '/api/orders/history?limit=5000'],
  ])('asks for %s', (_, query, path) => {
    expect(historyPath(query, 5000, null)).toBe(path);
  });

  it('the cursor travels encoded', () => {
    expect(historyPath({}, 2, 'a b/c+d')).toBe('/api/orders/history?limit=2&cursor=a%20b%2Fc%2Bd');
  });

  it('reads every page in order, with the session, each page handed over before the next is asked for', async () => {
    const host = pagedHost([[order('a'), order('b')], [order('c')], [order('d')]]);
    const seen: string[] = [];
    await forEachHistoryPage({ day: '2026-05-06' }, async (page) => {
      seen.push(`${host.calls.length}:${page.map((o) => o.id).join('')}`);
    });
    expect(seen).toEqual(['1:ab', '2:c', '3:d']);
    expect(host.paths()).toEqual([
      'GET /api/orders/history?day=2026-05-06&limit=5000',
      'GET /api/orders/history?day=2026-05-06&limit=5000&cursor=p1',
      'GET /api/orders/history?day=2026-05-06&limit=5000&cursor=p2',
    ]);
    expect(host.calls.every((c) => c.headers.Authorization === 'Bearer tok')).toBe(true);
  });

  it('collects all pages; an empty last page ends it', async () => {
    pagedHost([[order('a')], []]);
    expect((await fetchHistory({})).map((o) => o.id)).toEqual(['a']);
  });

  it.each<[string, Reply, unknown]>([
    ['a refusal', { status: 401, json: { error: 'Unauthorized' } }, ApiError],
    ['a reply without orders', { json: { next: null } }, UnreadableReplyError],
    ['a cursor that is not text', { json: { next: 5, orders: [] } }, UnreadableReplyError],
  ])('%s fails the read', async (_, reply, kind) => {
    fakeHost(() => reply);
    await expect(fetchHistory({})).rejects.toBeInstanceOf(kind);
  });

  it('a cursor that does not move on fails instead of asking forever', async () => {
    const host = pagedHost([[order('a')], [order('b')]], () => 'p1');
    await expect(fetchHistory({})).rejects.toBeInstanceOf(UnreadableReplyError);
    expect(host.calls).toHaveLength(2);
  });
});

describe('period summary', () => {
  const reply = {
    best_sellers: [{ name: 'Atay', qty: 812 }],
    card: { count: 1, total: 2 },
    cash: { count: 3, total: 4 },
    counter: { count: 5, total: 6 },
    days: [{ count: 7, total: 8 }],
    orders: 9,
    revenue: 10.5,
    table: { count: 11, total: 12 },
    tax: 1.25,
  };

  it.each([
    [{}, '/api/orders/summary'],
    [{ from: 1, to: 2 }, '/api/orders/summary?from=1&to=2'],
    [{ from: 1, days: [1, 2, 3] }, '/api/orders/summary?from=1&days=1,2,3'],
  ])('%j asks %s', (query, path) => {
    expect(summaryPath(query)).toBe(path);
  });

  it('reads the figures, with the session', async () => {
    const host = fakeHost(() => ({ json: reply }));
    expect(await fetchOrderSummary({ days: [1, 2] })).toEqual({
      orders: 9,
      revenue: 10.5,
      tax: 1.25,
      cash: { count: 3, total: 4 },
      card: { count: 1, total: 2 },
      table: { count: 11, total: 12 },
      counter: { count: 5, total: 6 },
      days: [{ count: 7, total: 8 }],
      bestSellers: [{ name: 'Atay', qty: 812 }],
    });
    expect(host.calls[0].headers.Authorization).toBe('Bearer tok');
  });

  it.each([
    ['another number of days', { days: [1, 2, 3] }, reply],
    ['a row without a total', { days: [1, 2] }, { ...reply, cash: { count: 1 } }],
    ['a count that is text', { days: [1, 2] }, { ...reply, orders: '9' }],
    ['a best seller without a name', { days: [1, 2] }, { ...reply, best_sellers: [{ qty: 1 }] }],
  ])('%s is an unreadable reply, never zeros', async (_, query, json) => {
    fakeHost(() => ({ json }));
    await expect(fetchOrderSummary(query)).rejects.toBeInstanceOf(UnreadableReplyError);
  });
});
