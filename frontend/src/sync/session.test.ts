import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getToken, setToken } from '../lib/token';
import { getState, patchState } from '../state/store';
import { fakeShopHost, resetAll } from '../test/support';
import { syncFullState } from './loads';
import { signInAgain } from './session';

beforeEach(() => {
  resetAll();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const atay = { id: 'p1', productId: 'p1', name: 'Atay', price: 8, qty: 2 };

describe('a session the host no longer knows', () => {
  it.each([
    [401, true],
    [403, false],
    [500, false],
  ])('a state reload answered %d marks the session expired: %s', async (status, expired) => {
    setToken('old');
    patchState({ currentUserId: 'u1' });
    fakeShopHost({}, (c) => (c.path === '/api/state?images=url' ? { status } : undefined));
    await syncFullState();
    expect(getState().sessionExpired).toBe(expired);
    expect(getToken()).toBe('old');
  });

  it('signing in again keeps the cart and its table; the next full load clears the notice', async () => {
    setToken('old');
    patchState({ currentUserId: 'u1', sessionExpired: true, cart: [atay], cartTableNumber: 4 });
    signInAgain();
    expect(getToken()).toBeNull();
    expect(getState()).toMatchObject({ currentUserId: null, sessionExpired: false, cart: [atay], cartTableNumber: 4 });
    patchState({ sessionExpired: true });
    setToken('new');
    fakeShopHost({ settings: {} });
    await syncFullState();
    expect(getState().sessionExpired).toBe(false);
  });
});
