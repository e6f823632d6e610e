// The page's first loads and its reloads, seen as the browser's network view
// sees them: every request the page sends, and every picture address an image
// element is given (a picture request unless the browser holds it). A shop
// whose pictures live in its database: the lean loads give their addresses.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getState, patchState } from '../state/store';
import { monitorHost } from '../sync/monitor';
import { useScreen } from '../test/screen';
import { fakeHost, FakeSocket, settle, type Call } from '../test/support';
import { findRoute } from './routes';
import { AppRoot } from './shell';

const view = useScreen();

const picture = (id: string) => `/api/products/${id}/image/${id.padStart(16, '0')}`;
const products = ['tea', 'coffee', 'cake'].map((id, i) => ({ id, name: id, price: 10 + i, category: 'Drinks' }));
const settings = { language: 'English', onboardingCompleted: true, businessName: 'Cafe' };
const users = [{ id: 'u1', name: 'Admin', role: 'admin' }];

// The host: the pictures as data URLs, or as their addresses when the lean
// form is asked for; every order in the kitchen.
function shopHost() {
  const shop = (lean: boolean) =>
    products.map((p) => ({ ...p, image: lean ? picture(p.id) : `data:image/webp;base64,${p.id.repeat(1000)}` }));
  const order = { id: 'po1', datetime: '2026-01-05T10:00', status: 'new', table_number: 2, items_json: '[]', subtotal: 0, tax: 0, total: 0 };
  return fakeHost((call: Call) => {
    const [path, query] = call.path.split('?');
    const lean = query === 'images=url';
    switch (`${call.method} ${path}`) {
      case 'GET /api/health':
        return { json: { ok: true, revision: 7 } };
      case 'GET /api/bootstrap':
        return { json: { settings, users, revision: 7 } };
      case 'GET /api/table-data':
        return { json: { products: shop(lean), settings, modifier_groups: [] } };
      case 'GET /api/state':
        return { json: { settings, users, products: shop(lean), orders: [], floor_areas: [], revision: 8 } };
      case 'GET /api/orders/active':
        return { json: { orders: [order] } };
      case 'POST /api/auth':
        return { json: { token: 't1', user: users[0] } };
      default:
        return { status: 404, json: { error: 'Not found' } };
    }
  });
}

// Every picture address given to an image element, in order: a new element
// with an address, or a new address of an element (one moved is not asked again).
let pictures: string[] = [];
let observer: MutationObserver;
beforeEach(() => {
  pictures = [];
  const held = new WeakMap<Element, string>();
  observer = new MutationObserver(() => {
    for (const img of document.body.querySelectorAll('img')) {
      const src = img.getAttribute('src');
      if (src && held.get(img) !== src) {
        held.set(img, src);
        pictures.push(src);
      }
    }
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
  vi.useFakeTimers({ now: new Date(2026, 0, 5, 12, 0) });
});
afterEach(() => {
  observer.disconnect();
  vi.useRealTimers();
  window.history.replaceState(null, '', '/');
});

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

// The page opened at `path`: the first host check, the socket, the loads.
async function openPage(path: string) {
  patchState({ serverOnline: false, dbReady: false });
  window.history.replaceState(null, '', path);
  const host = shopHost();
  await findRoute(path)?.route.load();
  view.render(<AppRoot />);
  const tick = monitorHost();
  await wait(0);
  act(() => FakeSocket.all[0].open());
  await act(async () => {
    await tick;
  });
  await wait(1000);
  return host;
}

async function signIn() {
  const press = (text: string) =>
    act(async () => {
      const buttons = [...document.body.querySelectorAll('button')];
      (buttons.find((b) => b.textContent?.trim() === text) ?? buttons.find((b) => b.textContent?.includes(text)))!.click();
      await settle();
    });
  await press('Admin');
  for (const digit of '2468') await press(digit);
  await press('OK');
  await wait(1000);
}

const counts = (list: string[]) => list.reduce((all, item) => all.set(item, (all.get(item) ?? 0) + 1), new Map<string, number>());
const once = (list: string[]) => [...counts(list).values()].every((n) => n === 1);

describe('first loads', () => {
  it('the sign-in screen, then the sell screen after signing in: each reply once, the lean form', async () => {
    const host = await openPage('/');
    expect(host.paths()).toEqual(['GET /api/health', 'GET /api/table-data?images=url', 'GET /api/bootstrap', 'GET /api/orders/active']);
    await signIn();
    expect(host.paths().slice(4)).toEqual(['POST /api/auth', 'GET /api/state?images=url']);
    expect(document.body.querySelector('[data-screen="Sell"]')).not.toBeNull();
    expect(getState().products.map((p) => p.image)).toEqual(products.map((p) => picture(p.id)));
    expect(pictures.sort()).toEqual(products.map((p) => picture(p.id)).sort());
  });

  it('the kitchen after signing in loads nothing the first load gave', async () => {
    const host = await openPage('/kitchen');
    await signIn();
    expect(document.body.querySelector('[data-screen="Kitchen"]')).not.toBeNull();
    expect(host.paths()).toEqual([
      'GET /api/health',
      'GET /api/table-data?images=url',
      'GET /api/bootstrap',
      'GET /api/orders/active',
      'POST /api/auth',
      'GET /api/state?images=url',
    ]);
  });

  it("a guest's table page: each reply once, each picture it shows once and lazily", async () => {
    const host = await openPage('/t/5');
    expect(host.paths()).toEqual(['GET /api/health', 'GET /api/table-data?images=url', 'GET /api/bootstrap', 'GET /api/orders/active']);
    expect(pictures.sort()).toEqual(products.map((p) => picture(p.id)).sort());
    for (const img of document.body.querySelectorAll('img')) expect(img.getAttribute('loading')).toBe('lazy');
  });
});

describe('after a sale', () => {
  it.each([
    ['a sale', ['completed_orders', 'products']],
    ['an order', ['active_orders', 'products']],
    ['a status change', ['active_orders']],
  ])('%s reloads the state without asking for a picture again', async (_, domains) => {
    const host = await openPage('/');
    await signIn();
    const shown = [...document.body.querySelectorAll('img')];
    const before = { requests: host.calls.length, pictures: pictures.length };
    act(() => FakeSocket.all[0].receive({ type: 'state_changed', revision: 9, domains }));
    await wait(1000);
    const reloads = host.paths().slice(before.requests);
    expect(reloads.filter((p) => p !== 'GET /api/orders/active')).toEqual(domains.includes('products') ? ['GET /api/state?images=url'] : []);
    expect(getState().products.map((p) => p.image)).toEqual(products.map((p) => picture(p.id)));
    expect(pictures.length).toBe(before.pictures);
    expect([...document.body.querySelectorAll('img')]).toEqual(shown);
    expect(once(pictures)).toBe(true);
  });
});
