import { afterEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../lib/token';
import { getState, patchState } from '../state/store';
import { fakeHostInService, FakeSocket, pendingOrder, settle, useFakeShop } from '../test/support';
import { getActiveOrders } from './activeOrders';
import { connectLiveUpdates, isPolling, watchCompletedOrders } from './live';

useFakeShop();
afterEach(() => window.history.replaceState(null, '', '/'));

async function openSocket() {
  connectLiveUpdates();
  const socket = FakeSocket.all.at(-1)!;
  socket.open();
  await vi.advanceTimersByTimeAsync(200);
  return socket;
}

describe('live updates', () => {
  it('connects to the page host, goes online, loads the list and one full load', async () => {
    const h = fakeHostInService();
    setToken('tok');
    const socket = await openSocket();
    expect(socket.url).toBe(`ws://${window.location.host}/api/ws`);
    expect(getState().syncStatus).toBe('online');
    expect(h.paths().filter((p) => p === 'GET /api/state?images=url')).toHaveLength(1);
    expect(getActiveOrders().map((o) => o.id)).toEqual(['po1', 'po2']);
  });

  it.each([
    [['active_orders'], []],
    [['active_orders', 'products'], ['GET /api/state?images=url']],
    [['completed_orders'], []],
    [['floor'], ['GET /api/floor']],
    [['settings'], ['GET /api/state?images=url']],
    [undefined, ['GET /api/state?images=url']],
  ])('state_changed %j reloads %j and the active orders when due', async (domains, loads) => {
    const h = fakeHostInService();
    setToken('tok');
    const socket = await openSocket();
    h.calls.length = 0;
    socket.receive({ type: 'state_changed', revision: 2, ...(domains ? { domains } : {}) });
    await vi.advanceTimersByTimeAsync(200);
    const seen = h.paths();
    expect(seen.filter((p) => p !== 'GET /api/orders/active')).toEqual(loads);
    const wantsList = !domains || domains.some((d) => d !== 'completed_orders' && d !== 'floor');
    expect(seen.filter((p) => p === 'GET /api/orders/active')).toHaveLength(wantsList ? 1 : 0);
  });

  it('merges messages within 150 ms into one reload', async () => {
    const h = fakeHostInService();
    setToken('tok');
    const socket = await openSocket();
    h.calls.length = 0;
    socket.receive({ type: 'state_changed', domains: ['active_orders'] });
    await vi.advanceTimersByTimeAsync(100);
    socket.receive({ type: 'state_changed', domains: ['products'] });
    await vi.advanceTimersByTimeAsync(100);
    expect(h.paths().sort()).toEqual(['GET /api/orders/active', 'GET /api/state?images=url']);
  });

  it.each([
    ['/orders/', ['GET /api/orders/list']],
    ['/analytics', []],
    ['/', []],
  ])("completed orders reload the store's recent list only on the orders path: %s", async (path, loads) => {
    const h = fakeHostInService();
    setToken('tok');
    window.history.replaceState(null, '', path);
    const socket = await openSocket();
    h.calls.length = 0;
    socket.receive({ type: 'state_changed', domains: ['completed_orders'] });
    await vi.advanceTimersByTimeAsync(200);
    expect(h.paths()).toEqual(loads);
  });

  it.each([
    [['completed_orders'], 1],
    [['completed_orders', 'products'], 1],
    [undefined, 1],
    [['active_orders', 'floor'], 0],
    [['products'], 0],
  ])('a batch naming %j tells the watchers of completed orders %i time(s), until they stop', async (domains, told) => {
    fakeHostInService();
    setToken('tok');
    const socket = await openSocket();
    let calls = 0;
    const stop = watchCompletedOrders(() => (calls += 1));
    socket.receive({ type: 'state_changed', ...(domains ? { domains } : {}) });
    socket.receive({ type: 'state_changed', domains: ['active_orders'] });
    await vi.advanceTimersByTimeAsync(200);
    expect(calls).toBe(told);
    stop();
    socket.receive({ type: 'state_changed', ...(domains ? { domains } : {}) });
    await vi.advanceTimersByTimeAsync(200);
    expect(calls).toBe(told);
  });

  it('floor without a session loads nothing', async () => {
    const h = fakeHostInService();
    const socket = await openSocket();
    h.calls.length = 0;
    socket.receive({ type: 'state_changed', domains: ['floor'] });
    await vi.advanceTimersByTimeAsync(200);
    expect(h.paths()).toEqual([]);
  });

  it('order_updated upserts in datetime order, removes paid orders, and ignores malformed frames', async () => {
    const h = fakeHostInService();
    const socket = await openSocket();
    h.calls.length = 0;
    socket.receive({ type: 'order_updated', order: pendingOrder('po2', '2026-01-01T10:02', 'ready') });
    expect(getActiveOrders().map((o) => [o.id, o.status])).toEqual([['po1', 'new'], ['po2', 'ready']]);
    socket.receive({ type: 'order_updated', order: pendingOrder('po0', '2026-01-01T09:00') });
    socket.receive({ type: 'order_updated', order: pendingOrder('po1', '2026-01-01T10:01', 'paid') });
    expect(getActiveOrders().map((o) => o.id)).toEqual(['po0', 'po2']);
    for (const frame of ['not json', 'null', '42', '{"type":"telegram_connected"}', 'hello']) socket.receive(frame);
    await vi.advanceTimersByTimeAsync(200);
    expect(getActiveOrders().map((o) => o.id)).toEqual(['po0', 'po2']);
    expect(h.calls).toEqual([]);
    socket.receive({ type: 'order_updated' });
    await settle();
    expect(h.paths()).toEqual(['GET /api/orders/active']);
  });

  it('polls every 3 s and reconnects while the host answers; reopening stops polling', async () => {
    const h = fakeHostInService();
    const socket = await openSocket();
    h.calls.length = 0;
    socket.close();
    expect(getState().syncStatus).toBe('connecting');
    expect(isPolling()).toBe(true);
    await vi.advanceTimersByTimeAsync(2999);
    expect(FakeSocket.all).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.paths()).toEqual(['GET /api/orders/active']);
    expect(FakeSocket.all).toHaveLength(2);
    FakeSocket.all[1].open();
    expect(isPolling()).toBe(false);
  });

  it('a close while offline stops polling and schedules nothing', async () => {
    fakeHostInService();
    const socket = await openSocket();
    patchState({ serverOnline: false });
    socket.close();
    expect(getState().syncStatus).toBe('offline');
    expect(isPolling()).toBe(false);
    await vi.advanceTimersByTimeAsync(10000);
    expect(FakeSocket.all).toHaveLength(1);
  });
});
