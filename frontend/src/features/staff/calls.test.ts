import { describe, expect, it } from 'vitest';
import { getToken } from '../../lib/token';
import { getState, patchState } from '../../state/store';
import { logout } from '../../sync/session';
import { fakeShopHost, type Call, type Reply, useFakeShop } from '../../test/support';
import { login } from './calls';

const shopState = {
  settings: { language: 'English' },
  users: [{ id: 'u1', name: 'Admin', role: 'admin' }],
  floor_areas: [{ id: 'a1', name: 'Host copy', imageId: null, pins: [] }],
};

const host = (extra?: (call: Call) => Reply | undefined) => fakeShopHost(shopState, extra);

useFakeShop();

describe('sign-in', () => {
  const lockedText = 'Too many failed attempts. Please wait 60 seconds.';

  it.each([
    [401, { error: 'Invalid credentials' }, null],
    [403, { error: 'Forbidden' }, null],
    [500, { error: 'database or disk is full' }, 'database or disk is full'],
    [500, {}, 'POS host error (500)'],
    [429, { error: lockedText }, lockedText],
    [429, {}, lockedText],
  ])('login refused with %d (%j) signs nobody in; a lock-out or a host failure carries its text', async (status, json, hostText) => {
    host((c) => (c.path === '/api/auth' ? { status, json } : undefined));
    expect(await login('u1', '1234')).toEqual({ signedIn: false, hostText });
    expect([getState().currentUserId, getToken()]).toEqual([null, null]);
    expect(getState().serverOnline).toBe(true);
  });

  it.each(['network-error', 503] as const)('login without an answer (%s) shows the offline text, not a wrong PIN', async (reply) => {
    host((c) => (c.path === '/api/auth' ? (reply === 503 ? { status: 503, json: {} } : reply) : undefined));
    const outcome = await login('u1', '1234');
    expect(outcome).toEqual({ signedIn: false, hostText: expect.stringMatching(/POS host/) });
    expect(getState().serverOnline).toBe(false);
  });

  it('login without token or user is refused', async () => {
    host((c) => (c.path === '/api/auth' ? { json: { token: 't' } } : undefined));
    expect(await login('u1', '1234')).toEqual({ signedIn: false, hostText: null });
  });

  it('login keeps the token in memory only and loads the full state; logout restores the demo data', async () => {
    patchState({ serverOnline: false });
    const h = host((c) =>
      c.path === '/api/auth' ? { json: { token: 'tok', user: { id: 'u1', name: 'Admin', role: 'admin', pin: '1234' } } } : undefined,
    );
    expect(await login('u1', '1234')).toEqual({ signedIn: true });
    expect(h.calls[0].headers).toEqual({ 'Content-Type': 'application/json' });
    expect(h.calls[0].body).toEqual({ user_id: 'u1', pin: '1234' });
    expect(h.calls[1].headers.Authorization).toBe('Bearer tok');
    expect(getState().currentUserId).toBe('u1');
    expect(getState().users.every((u) => u.pin === '')).toBe(true);
    expect(window.localStorage.length + window.sessionStorage.length).toBe(0);
    expect(getState().floorAreas).toHaveLength(1);
    patchState({ cart: [{ id: 'p1', productId: 'p1', name: 'Atay', price: 8, qty: 1 }] });
    logout();
    expect(getToken()).toBeNull();
    expect(getState()).toMatchObject({ currentUserId: null, cart: [], floorAreas: [] });
    expect(getState().products).toHaveLength(9);
  });
});
