import { afterEach, describe, expect, it } from 'vitest';
import { getState, patchState } from '../state/store';
import { fakeHostInService, FakeSocket, useFakeShop } from '../test/support';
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

  it('the monitor loads public data, the list and opens the socket once the host answers', async () => {
    patchState({ serverOnline: false, dbReady: false });
    const h = fakeHostInService((c) => (c.path === '/api/health' ? { json: { ok: true } } : undefined));
    await monitorHost();
    expect(h.paths()).toEqual(['GET /api/health', 'GET /api/table-data', 'GET /api/bootstrap', 'GET /api/orders/active']);
    expect(getState().modifierGroups.map((g) => g.id)).toEqual(['cafeteria']);
    expect(getState().settings.businessName).toBe('Cafe');
    expect(FakeSocket.all).toHaveLength(1);
  });
});
