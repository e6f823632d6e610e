import { afterEach, describe, expect, it, vi } from 'vitest';
import { getState, patchState } from '../state/store';
import { fakeHostInService, FakeSocket, useFakeShop } from '../test/support';
import { OPEN_WAIT_MS } from './live';
import { checkHost, monitorHost } from './monitor';

useFakeShop();
afterEach(() => window.history.replaceState(null, '', '/'));

describe('host check', () => {
  it.each([
    [{ status: 200, json: { ok: true, revision: 4, server_time: 'T' } }, true, 4],
    [{ status: 200, json: { ok: false } }, false, 0],
  ])('health %j reports %s', async (reply, ok, revision) => {
    patchState({ serverOnline: false, dbReady: false });
    fakeHostInService((c) => (c.path === '/api/health' ? reply : undefined));
    expect(await checkHost()).toBe(ok);
    expect(getState()).toMatchObject({ dbReady: true, serverOnline: ok, revision });
  });

  it('a 404 health counts as reachable when the bootstrap answers', async () => {
    patchState({ serverOnline: false, dbReady: false });
    fakeHostInService((c) => (c.path === '/api/health' ? { status: 404 } : undefined));
    expect(await checkHost()).toBe(true);
    expect(getState()).toMatchObject({ serverOnline: true, hasDefaultPins: true, revision: 3 });
  });

  it('an unreachable host marks the page offline and the monitor switches polling off', async () => {
    patchState({ serverOnline: false, dbReady: false });
    fakeHostInService(() => 'network-error');
    await monitorHost();
    expect(getState()).toMatchObject({ dbReady: true, serverOnline: false, syncStatus: 'offline', hostError: 'POS host disconnected' });
  });

  const firstLoads = ['GET /api/health', 'GET /api/table-data?images=url', 'GET /api/bootstrap', 'GET /api/orders/active'];

  it('once the host answers the monitor opens the socket, then loads public data and the list, once', async () => {
    patchState({ serverOnline: false, dbReady: false });
    const h = fakeHostInService((c) => (c.path === '/api/health' ? { json: { ok: true } } : undefined));
    const tick = monitorHost();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.paths()).toEqual(['GET /api/health']);
    expect(FakeSocket.all).toHaveLength(1);
    FakeSocket.all[0].open();
    await tick;
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.paths()).toEqual(firstLoads);
    expect(getState().modifierGroups.map((g) => g.id)).toEqual(['cafeteria']);
    expect(getState().settings.businessName).toBe('Cafe');
    expect(FakeSocket.all).toHaveLength(1);
  });

  it('a socket slower than the wait: the loads run without it, and it catches up when it opens', async () => {
    patchState({ serverOnline: false, dbReady: false });
    const h = fakeHostInService((c) => (c.path === '/api/health' ? { json: { ok: true } } : undefined));
    const tick = monitorHost();
    await vi.advanceTimersByTimeAsync(OPEN_WAIT_MS - 1);
    expect(h.paths()).toEqual(['GET /api/health']);
    await vi.advanceTimersByTimeAsync(1);
    await tick;
    expect(h.paths()).toEqual(firstLoads);
    FakeSocket.all[0].open();
    await vi.advanceTimersByTimeAsync(200);
    expect(h.paths().slice(firstLoads.length).sort()).toEqual(['GET /api/bootstrap', 'GET /api/orders/active', 'GET /api/table-data?images=url']);
  });

  it('a socket that fails: the loads run at once', async () => {
    patchState({ serverOnline: false, dbReady: false });
    const h = fakeHostInService((c) => (c.path === '/api/health' ? { json: { ok: true } } : undefined));
    const tick = monitorHost();
    await vi.advanceTimersByTimeAsync(0);
    FakeSocket.all[0].close();
    await tick;
    expect(h.paths()).toEqual(firstLoads);
  });
});
