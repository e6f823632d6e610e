import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeHost, FakeSocket, resetAll, settle, type Call, type Reply } from '../test/support';
import { getState, patchState, setToken } from './store';
import {
  checkHost,
  connectLiveUpdates,
  getActiveOrders,
  isPolling,
  monitorHost,
  setOrderStatus,
  payOrder,
  submitStaffOrder,
  upsertActiveOrder,
  type PendingOrder,
} from './sync';

const order = (id: string, datetime: string, status = 'new'): PendingOrder => ({
  id,
  datetime,
  status,
  table_number: 1,
  items_json: '[]',
  subtotal: 0,
  tax: 0,
  total: 0,
});

const stateReply = { settings: { language: 'English' }, users: [{ id: 'u1', name: 'Admin', role: 'admin' }], revision: 9 };

function host(extra: (call: Call) => Reply | undefined = () => undefined) {
  return fakeHost((call) => {
    const own = extra(call);
    if (own) return own;
    switch (`${call.method} ${call.path}`) {
      case 'GET /api/orders/active':
        return { json: { orders: [order('po2', '2026-01-01T10:02'), order('po1', '2026-01-01T10:01'), order('po3', '2026-01-01T10:03', 'paid')] } };
      case 'GET /api/state':
        return { json: stateReply };
      case 'GET /api/bootstrap':
        return { json: { business_name: 'Cafe', users: [], settings: {}, revision: 3, has_default_pins: true } };
      case 'GET /api/table-data':
        return { json: { products: [], settings: {}, modifier_groups: [{ id: 'cafe-x' }, { id: 'cafeteria' }] } };
      case 'GET /api/floor':
        return { json: { areas: [] } };
      case 'GET /api/orders/list':
        return { json: { orders: [] } };
      default:
        return { json: { success: true } };
    }
  });
}

beforeEach(() => {
  resetAll();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  window.history.replaceState(null, '', '/');
});

async function openSocket() {
  connectLiveUpdates();
  const socket = FakeSocket.all.at(-1)!;
  socket.open();
  await vi.advanceTimersByTimeAsync(200);
  return socket;
}

describe('live updates', () => {
  it('connects to the page host, goes online, loads the list and one full load', async () => {
    const h = host();
    setToken('tok');
    const socket = await openSocket();
    expect(socket.url).toBe(`ws://${window.location.host}/api/ws`);
    expect(getState().syncStatus).toBe('online');
    expect(h.paths().filter((p) => p === 'GET /api/state')).toHaveLength(1);
    expect(getActiveOrders().map((o) => o.id)).toEqual(['po1', 'po2']);
  });

  it.each([
    [['active_orders'], []],
    [['active_orders', 'products'], ['GET /api/state']],
    [['completed_orders'], []],
    [['floor'], ['GET /api/floor']],
    [['settings'], ['GET /api/state']],
    [undefined, ['GET /api/state']],
  ])('state_changed %j reloads %j and the active orders when due', async (domains, loads) => {
    const h = host();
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
    const h = host();
    setToken('tok');
    const socket = await openSocket();
    h.calls.length = 0;
    socket.receive({ type: 'state_changed', domains: ['active_orders'] });
    await vi.advanceTimersByTimeAsync(100);
    socket.receive({ type: 'state_changed', domains: ['products'] });
    await vi.advanceTimersByTimeAsync(100);
    expect(h.paths().sort()).toEqual(['GET /api/orders/active', 'GET /api/state']);
  });

  it('completed orders reload the history only on the orders and analytics paths', async () => {
    const h = host();
    setToken('tok');
    window.history.replaceState(null, '', '/orders/');
    const socket = await openSocket();
    h.calls.length = 0;
    socket.receive({ type: 'state_changed', domains: ['completed_orders'] });
    await vi.advanceTimersByTimeAsync(200);
    expect(h.paths()).toEqual(['GET /api/orders/list']);
  });

  it('floor without a session loads nothing', async () => {
    const h = host();
    const socket = await openSocket();
    h.calls.length = 0;
    socket.receive({ type: 'state_changed', domains: ['floor'] });
    await vi.advanceTimersByTimeAsync(200);
    expect(h.paths()).toEqual([]);
  });

  it('order_updated upserts in datetime order, removes paid orders, and ignores malformed frames', async () => {
    const h = host();
    const socket = await openSocket();
    h.calls.length = 0;
    socket.receive({ type: 'order_updated', order: order('po2', '2026-01-01T10:02', 'ready') });
    expect(getActiveOrders().map((o) => [o.id, o.status])).toEqual([['po1', 'new'], ['po2', 'ready']]);
    socket.receive({ type: 'order_updated', order_updated: order('po0', '2026-01-01T09:00') });
    socket.receive({ type: 'order_updated', order: order('po1', '2026-01-01T10:01', 'paid') });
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
    const h = host();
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
    host();
    const socket = await openSocket();
    patchState({ serverOnline: false });
    socket.close();
    expect(getState().syncStatus).toBe('offline');
    expect(isPolling()).toBe(false);
    await vi.advanceTimersByTimeAsync(10000);
    expect(FakeSocket.all).toHaveLength(1);
  });
});

describe('host check', () => {
  it.each([
    [{ status: 200, json: { ok: true, revision: 4, server_time: 'T' } }, true, 4],
    [{ status: 200, json: { ok: false } }, false, 0],
  ])('health %j reports %s', async (reply, ok, revision) => {
    patchState({ serverOnline: false, dbReady: false });
    host((c) => (c.path === '/api/health' ? reply : undefined));
    expect(await checkHost()).toBe(ok);
    expect(getState()).toMatchObject({ dbReady: true, serverOnline: ok, revision });
  });

  it('a 404 health counts as reachable when the bootstrap answers', async () => {
    patchState({ serverOnline: false, dbReady: false });
    host((c) => (c.path === '/api/health' ? { status: 404 } : undefined));
    expect(await checkHost()).toBe(true);
    expect(getState()).toMatchObject({ serverOnline: true, hasDefaultPins: true, revision: 3 });
  });

  it('an unreachable host marks the page offline and the monitor switches polling off', async () => {
    patchState({ serverOnline: false, dbReady: false });
    host(() => 'network-error');
    await monitorHost();
    expect(getState()).toMatchObject({ dbReady: true, serverOnline: false, syncStatus: 'offline', hostError: 'POS host disconnected' });
  });

  it('the monitor loads public data, the list and opens the socket once the host answers', async () => {
    patchState({ serverOnline: false, dbReady: false });
    const h = host((c) => (c.path === '/api/health' ? { json: { ok: true } } : undefined));
    await monitorHost();
    expect(h.paths()).toEqual(['GET /api/health', 'GET /api/table-data', 'GET /api/bootstrap', 'GET /api/orders/active']);
    expect(getState().modifierGroups.map((g) => g.id)).toEqual(['cafeteria']);
    expect(getState().settings.businessName).toBe('Cafe');
    expect(FakeSocket.all).toHaveLength(1);
  });
});

describe('order operations', () => {
  it('a double tap sends one status request; pay has its own key', async () => {
    const h = host();
    const [a, b, c] = await Promise.all([
      setOrderStatus('po1', 'ready'),
      setOrderStatus('po1', 'ready'),
      payOrder('po1', 'cash', 'u1'),
    ]);
    expect([a, b, c]).toEqual([true, false, true]);
    expect(h.paths().filter((p) => p.startsWith('POST'))).toEqual(['POST /api/orders/po1/status', 'POST /api/orders/po1/pay']);
    expect(await setOrderStatus('po1', 'served')).toBe(true);
  });

  it('does nothing offline and turns failures into false or null', async () => {
    const h = host((c) => (c.method === 'POST' ? { status: 409 } : undefined));
    expect(await setOrderStatus('po1', 'ready')).toBe(false);
    expect(await submitStaffOrder(3, [{ product_id: 'p1', qty: 1 }], 'u1')).toBeNull();
    patchState({ serverOnline: false });
    h.calls.length = 0;
    expect(await payOrder('po1', 'cash', null)).toBe(false);
    expect(h.calls).toEqual([]);
  });

  it('submitStaffOrder sends a staff order and puts the reply into the list', async () => {
    const created = order('po9', '2026-01-01T11:00', 'preparing');
    const h = host((c) => (c.path === '/api/orders/submit' ? { json: { success: true, order: created } } : undefined));
    expect(await submitStaffOrder(3, [{ product_id: 'p1', qty: 1 }], 'u1')).toEqual(created);
    expect(h.calls[0].body).toMatchObject({ table_number: 3, source: 'staff', created_by: 'u1' });
    expect(String((h.calls[0].body as { client_order_id: string }).client_order_id)).toMatch(/^staff-\d+-[0-9a-z]{0,4}$/);
    upsertActiveOrder(order('po8', '2026-01-01T10:00'));
    expect(getActiveOrders().map((o) => o.id)).toEqual(['po8', 'po9']);
  });
});
