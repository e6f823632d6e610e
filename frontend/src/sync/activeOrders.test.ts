import { beforeEach, describe, expect, it, vi } from 'vitest';
import { pendingOrder, resetAll } from '../test/support';
import { patchState } from '../state/store';
import { getActiveOrders, orderStatusOf, refreshActiveOrders, upsertActiveOrder } from './activeOrders';

beforeEach(() => resetAll());

describe('status of one order', () => {
  it('follows the list, keeps the final status an update closed it with, and knows nothing else', () => {
    upsertActiveOrder(pendingOrder('po1', '2026-01-01T10:00', 'new'));
    upsertActiveOrder(pendingOrder('po2', '2026-01-01T10:01', 'new'));
    upsertActiveOrder(pendingOrder('po1', '2026-01-01T10:00', 'ready'));
    expect([orderStatusOf('po1'), orderStatusOf('po3')]).toEqual(['ready', null]);

    upsertActiveOrder(pendingOrder('po1', '2026-01-01T10:00', 'paid'));
    upsertActiveOrder(pendingOrder('po2', '2026-01-01T10:01', 'cancelled'));
    expect(getActiveOrders()).toEqual([]);
    expect([orderStatusOf('po1'), orderStatusOf('po2')]).toEqual(['paid', 'cancelled']);
  });

  it('forgets the oldest final statuses beyond the last 200', () => {
    for (let i = 0; i < 205; i += 1) upsertActiveOrder(pendingOrder(`po${i}`, '2026-01-01T10:00', 'paid'));
    expect([orderStatusOf('po4'), orderStatusOf('po5'), orderStatusOf('po204')]).toEqual([null, 'paid', 'paid']);
  });
});

describe('a reload of the list', () => {
  it('does not undo an update that arrived while its request ran', async () => {
    patchState({ serverOnline: true });
    upsertActiveOrder(pendingOrder('po1', '2026-01-01T10:00', 'new'));
    upsertActiveOrder(pendingOrder('po2', '2026-01-01T10:01', 'new'));
    let answer: (r: Response) => void = () => {};
    vi.stubGlobal('fetch', vi.fn(() => new Promise<Response>((done) => (answer = done))));
    const reload = refreshActiveOrders();
    // Built by the host before these updates, delivered after them.
    upsertActiveOrder(pendingOrder('po1', '2026-01-01T10:00', 'ready'));
    upsertActiveOrder(pendingOrder('po2', '2026-01-01T10:01', 'paid'));
    const stale = [pendingOrder('po1', '2026-01-01T10:00', 'new'), pendingOrder('po2', '2026-01-01T10:01', 'new'), pendingOrder('po3', '2026-01-01T10:02', 'new')];
    answer(new Response(JSON.stringify({ orders: stale }), { status: 200, headers: { 'Content-Type': 'application/json' } }));
    await reload;
    expect(getActiveOrders().map((o) => `${o.id} ${o.status}`)).toEqual(['po1 ready', 'po3 new']);

    // A later reload is taken as it is.
    vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify({ orders: [pendingOrder('po1', '2026-01-01T10:00', 'served')] }), { status: 200 })));
    await refreshActiveOrders();
    expect(getActiveOrders().map((o) => `${o.id} ${o.status}`)).toEqual(['po1 served']);
  });
});
