import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeHost, resetAll, type Call, type Reply } from '../test/support';
import { actions } from './actions';
import { getState, getToken, patchState, setToken, type FloorArea } from './store';
import { syncFullState, syncPublic } from './sync';

const pin = (id: string, tableNumber: number) => ({
  id,
  areaId: 'a1',
  tableNumber,
  x: 0,
  y: 0,
  seatCapacity: 2,
  zone: '',
  notes: '',
  smoking: false,
  vip: false,
  wheelchair: false,
  reserved: false,
});

const hostArea: FloorArea = { id: 'a1', name: 'Host copy', imageId: null, pins: [] };

function host(extra: (call: Call) => Reply | undefined = () => undefined) {
  return fakeHost((call) => {
    const own = extra(call);
    if (own) return own;
    if (call.path === '/api/state') {
      return {
        json: {
          settings: { language: 'English', whatsapp: { enabled: true, apiToken: 'secret' } },
          users: [{ id: 'u1', name: 'Admin', role: 'admin' }],
          floor_areas: [hostArea],
        },
      };
    }
    if (call.path === '/api/bootstrap') return { json: { users: [], settings: {} } };
    if (call.path === '/api/table-data') return { json: {} };
    return { json: { success: true } };
  });
}

beforeEach(() => {
  resetAll();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('settings patch', () => {
  it('merges changes within 1200 ms into one PATCH, later values winning', async () => {
    const h = host();
    actions.updateSettings({ currency: 'EUR', taxRate: 5 });
    await vi.advanceTimersByTimeAsync(1000);
    actions.updateSettings({ taxRate: 10, language: 'fr' as never });
    expect(getState().settings).toMatchObject({ currency: 'EUR', taxRate: 10, language: 'French' });
    await vi.advanceTimersByTimeAsync(1199);
    expect(h.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.paths()).toEqual(['PATCH /api/settings']);
    expect(h.calls[0].body).toEqual({ settings: { currency: 'EUR', taxRate: 10, language: 'fr' } });
  });

  it('offline changes stay in this page and are never sent', async () => {
    const h = host();
    patchState({ serverOnline: false });
    actions.updateSettings({ currency: 'EUR' });
    patchState({ serverOnline: true });
    await vi.advanceTimersByTimeAsync(5000);
    expect(getState().settings.currency).toBe('EUR');
    expect(h.calls).toEqual([]);
  });

  it('a failed PATCH reloads the host settings', async () => {
    setToken('tok');
    const h = host((c) => (c.method === 'PATCH' ? { status: 403 } : undefined));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    actions.updateSettings({ currency: 'EUR' });
    await vi.advanceTimersByTimeAsync(1300);
    expect(h.paths()).toEqual(['PATCH /api/settings', 'GET /api/state']);
    expect(getState().settings.currency).toBe('MAD');
  });

  it.each([
    [' Drinks ', ['Drinks', 'Snacks', 'Dessert']],
    ['drinks', ['Drinks', 'Snacks', 'Dessert', 'drinks']],
    ['   ', ['Drinks', 'Snacks', 'Dessert']],
  ])('addCategory(%j) gives %j', (name, categories) => {
    host();
    actions.addCategory(name);
    expect(getState().settings.categories).toEqual(categories);
  });

  it('WhatsApp changes wait for a full load, so the stored token is never erased', async () => {
    setToken('tok');
    const h = host();
    await syncPublic();
    expect(actions.updateWhatsAppSettings({ enabled: false })).toBe(false);
    await syncFullState();
    expect(actions.updateWhatsAppSettings({ enabled: false })).toBe(true);
    await vi.advanceTimersByTimeAsync(1300);
    const patch = h.calls.find((c) => c.method === 'PATCH');
    expect(patch?.body).toEqual({ settings: { whatsapp: expect.objectContaining({ enabled: false, apiToken: 'secret' }) } });
    actions.logout();
    expect(actions.updateWhatsAppSettings({ enabled: true })).toBe(false);
  });
});

describe('floor saves', () => {
  beforeEach(() => {
    setToken('tok');
    patchState({ floorAreas: [{ ...hostArea, name: 'Terrace', pins: [pin('t1', 1)] }] });
  });

  it('three quick pin changes send one PUT with all of them, 250 ms after the last', async () => {
    const h = host();
    actions.updateFloorPin('a1', 't1', { x: 10 });
    await vi.advanceTimersByTimeAsync(200);
    actions.updateFloorPin('a1', 't1', { y: 20 });
    actions.updateFloorPin('a1', 't1', { seatCapacity: 6 });
    await vi.advanceTimersByTimeAsync(249);
    expect(h.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.paths()).toEqual(['PUT /api/floor/areas/a1', 'GET /api/state']);
    expect((h.calls[0].body as FloorArea).pins[0]).toMatchObject({ x: 10, y: 20, seatCapacity: 6 });
  });

  it('a held area keeps this page copy through loads until its save and sync end', async () => {
    let releasePut: () => void = () => {};
    const h = host();
    const answer = h.fetchMock.getMockImplementation()!;
    h.fetchMock.mockImplementation((url: string, init: RequestInit = {}) =>
      init.method === 'PUT'
        ? new Promise<Response>((resolve) => (releasePut = () => resolve(new Response('{}'))))
        : answer(url, init),
    );
    actions.updateFloorArea('a1', { name: 'Patio' });
    await syncFullState();
    expect(getState().floorAreas[0].name).toBe('Patio');
    await vi.advanceTimersByTimeAsync(250);
    await syncFullState();
    expect(getState().floorAreas[0].name).toBe('Patio');
    releasePut();
    await vi.advanceTimersByTimeAsync(10);
    await syncFullState();
    expect(getState().floorAreas[0].name).toBe('Host copy');
  });

  it('while offline nothing changes or is sent', async () => {
    const h = host();
    patchState({ serverOnline: false });
    expect(await actions.addFloorArea('  ')).toBe('');
    expect(actions.addFloorPin('a1', pin('x', 2))).toBeNull();
    actions.updateFloorPin('a1', 't1', { x: 99 });
    expect(getState().floorAreas[0].pins[0].x).toBe(0);
    expect(h.calls).toEqual([]);
  });

  it('a new area of blank name is named Area; a failed delete puts the list back', async () => {
    host((c) => (c.method === 'DELETE' ? { status: 500 } : undefined));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const created = actions.addFloorArea('   ');
    expect(getState().floorAreas.at(-1)?.name).toBe('Area');
    await created;
    patchState({ serverOnline: true, floorAreas: [hostArea] });
    await actions.deleteFloorArea('a1');
    expect(getState().floorAreas).toEqual([hostArea]);
  });
});

describe('sign-in', () => {
  it.each([401, 429, 500])('login answers false on %d and signs nobody in', async (status) => {
    host((c) => (c.path === '/api/auth' ? { status } : undefined));
    expect(await actions.login('u1', '1234')).toBe(false);
    expect([getState().currentUserId, getToken()]).toEqual([null, null]);
  });

  it('login without token or user answers false', async () => {
    host((c) => (c.path === '/api/auth' ? { json: { token: 't' } } : undefined));
    expect(await actions.login('u1', '1234')).toBe(false);
  });

  it('login keeps the token in memory only and loads the full state; logout restores the demo data', async () => {
    patchState({ serverOnline: false });
    const h = host((c) =>
      c.path === '/api/auth' ? { json: { token: 'tok', user: { id: 'u1', name: 'Admin', role: 'admin', pin: '1234' } } } : undefined,
    );
    expect(await actions.login('u1', '1234')).toBe(true);
    expect(h.calls[0].headers).toEqual({ 'Content-Type': 'application/json' });
    expect(h.calls[0].body).toEqual({ user_id: 'u1', pin: '1234' });
    expect(h.calls[1].headers.Authorization).toBe('Bearer tok');
    expect(getState().currentUserId).toBe('u1');
    expect(getState().users.every((u) => u.pin === '')).toBe(true);
    expect(window.localStorage.length + window.sessionStorage.length).toBe(0);
    actions.addToCart({ id: 'p1', name: 'Atay', price: 8 });
    actions.logout();
    expect(getToken()).toBeNull();
    expect(getState()).toMatchObject({ currentUserId: null, cart: [], floorAreas: [] });
    expect(getState().products).toHaveLength(9);
  });
});

describe('backups', () => {
  it('export waits 60 s, import 120 s, and neither marks a slow host offline', async () => {
    setToken('tok');
    host(() => 'hang');
    const exported = actions.fetchBackupText().catch((e: Error) => e.name);
    const restored = actions.restoreBackup('{"version":2,"settings":{}}');
    await vi.advanceTimersByTimeAsync(59999);
    expect(getState().serverOnline).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(await exported).toBe('AbortError');
    await vi.advanceTimersByTimeAsync(60000);
    expect(await restored).toBe(false);
    expect(getState().serverOnline).toBe(true);
  });

  it('export is indented text; a restore of text that is not JSON sends nothing', async () => {
    const h = host((c) => (c.path === '/api/backup/export' ? { json: { version: 2 } } : undefined));
    expect(await actions.fetchBackupText()).toBe('{\n  "version": 2\n}');
    h.calls.length = 0;
    expect(await actions.restoreBackup('not json')).toBe(false);
    expect(h.calls).toEqual([]);
  });
});

describe('onboarding', () => {
  it('sends the PIN only when given and lays the reply settings over the store', async () => {
    const h = host((c) =>
      c.path === '/api/onboarding/complete'
        ? { json: { success: true, revision: 5, settings: { onboardingCompleted: true, businessName: 'Atlas' } } }
        : undefined,
    );
    await actions.completeOnboarding({ businessName: 'Atlas', onboardingCompleted: true }, '');
    expect(h.calls[0].body).toEqual({ settings: { businessName: 'Atlas', onboardingCompleted: true } });
    expect(getState()).toMatchObject({ revision: 5, settings: { onboardingCompleted: true, businessName: 'Atlas' } });
  });
});
