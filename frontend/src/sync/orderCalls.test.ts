import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { patchState } from '../state/store';
import { getActiveOrders, upsertActiveOrder } from './activeOrders';
import { fakeHostInService, pendingOrder, resetAll, type Reply } from '../test/support';
import { payOrder, resetOrderCallsForTests, setOrderStatus, submitStaffOrder } from './orderCalls';

beforeEach(() => {
  resetAll();
  resetOrderCallsForTests();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('order operations', () => {
  it('a double tap sends one status request; pay has its own key', async () => {
    const h = fakeHostInService();
    const [a, b, c] = await Promise.all([
      setOrderStatus('po1', 'ready'),
      setOrderStatus('po1', 'ready'),
      payOrder('po1', 'cash', 'u1'),
    ]);
    expect([a, b, c].map((sent) => sent.result)).toEqual([true, null, true]);
    expect(h.paths().filter((p) => p.startsWith('POST'))).toEqual(['POST /api/orders/po1/status', 'POST /api/orders/po1/pay']);
    expect((await setOrderStatus('po1', 'served')).result).toBe(true);
  });

  it('does nothing offline and answers a failure with no result and the failure of its request', async () => {
    const h = fakeHostInService((c) => (c.method === 'POST' ? { status: 409, json: { error: 'Order already served' } } : undefined));
    const refused = await setOrderStatus('po1', 'ready');
    expect(refused.result).toBeNull();
    expect(refused.failure).toMatchObject({ status: 409, body: { error: 'Order already served' } });
    const submitted = await submitStaffOrder(3, [{ product_id: 'p1', qty: 1 }], 'u1');
    expect(submitted.result).toBeNull();
    expect(submitted.failure).toMatchObject({ status: 409 });
    patchState({ serverOnline: false });
    h.calls.length = 0;
    expect(await payOrder('po1', 'cash', null)).toEqual({ result: null });
    expect(h.calls).toEqual([]);
  });

  it('submitStaffOrder sends a staff order and puts the reply into the list', async () => {
    const created = pendingOrder('po9', '2026-01-01T11:00', 'preparing');
    const h = fakeHostInService((c) => (c.path === '/api/orders/submit' ? { json: { success: true, order: created } } : undefined));
    expect((await submitStaffOrder(3, [{ product_id: 'p1', qty: 1 }], 'u1')).result).toEqual(created);
    expect(h.calls[0].body).toMatchObject({ table_number: 3, source: 'staff', created_by: 'u1' });
    expect(String((h.calls[0].body as { client_order_id: string }).client_order_id)).toMatch(/^staff-\d+-[0-9a-z]{0,4}$/);
    upsertActiveOrder(pendingOrder('po8', '2026-01-01T10:00'));
    expect(getActiveOrders().map((o) => o.id)).toEqual(['po8', 'po9']);
  });

  it.each([
    ['a time-out', 'hang'],
    ['a server error', { status: 500 }],
    ['a refused line', { status: 409 }],
    ['a reply without an order', { json: { success: true } }],
  ] as const)('after %s the same cart goes again with its id; a changed cart or a stored order takes a new one', async (_, failure) => {
    const created = pendingOrder('po9', '2026-01-01T11:00', 'preparing');
    const replies: Array<Reply> = [failure, failure, { json: { success: true, order: created } }, { json: { success: true, order: created } }];
    const h = fakeHostInService((c) => (c.path === '/api/orders/submit' ? replies.shift() : undefined));
    const send = async (qty: number) => {
      patchState({ serverOnline: true });
      const sent = submitStaffOrder(3, [{ product_id: 'p1', qty }], 'u1');
      await vi.advanceTimersByTimeAsync(7000);
      return (await sent).result;
    };
    expect([await send(1), await send(2), await send(2), await send(2)]).toEqual([null, null, created, created]);
    const ids = h.calls.filter((c) => c.path === '/api/orders/submit').map((c) => (c.body as { client_order_id: string }).client_order_id);
    expect(ids).toEqual([ids[0], ids[1], ids[1], ids[3]]);
    expect(new Set(ids).size).toBe(3);
  });
});
