// Every write the page makes, answered with the host's failure (a 500 with its
// `error` text) and with the call's refusal: the person who made the change
// sees exactly one message where it was made, carrying the host's text on the
// 500, and the host stays online. A screen's own failure text stays; a change
// with none is told by the page-wide notice.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { noticeTexts } from '../components/texts';
import { notSavedText } from '../lib/failures';
import { onNotice } from '../lib/notice';
import { setToken } from '../lib/token';
import type { FloorArea, PendingOrder } from '../state/model';
import { normalizeSettings } from '../state/settings';
import { getState, patchState } from '../state/store';
import { refreshActiveOrders } from '../sync/activeOrders';
import { applyStateSnapshot } from '../sync/loads';
import { useScreen } from '../test/screen';
import { fakeHost, pendingOrder, settle, type Reply } from '../test/support';
import { findRoute } from './routes';
import { AppRoot } from './shell';

// jsdom draws no pictures: the floor photo is sent as picked.
vi.mock('../features/floor/photos', async (load) => ({
  ...(await load<typeof import('../features/floor/photos')>()),
  shrinkPhoto: async (photo: Blob) => photo,
}));

const view = useScreen();

const FAILED = 'database or disk is full';
const REFUSED = 'Refused by the host';

// What the person sees for a reply of `status`.
type Expected = (status: number) => string;
const notice: Expected = (status) => `Not saved: ${status >= 500 ? FAILED : REFUSED}`;
const own =
  (text: string): Expected =>
  (status) =>
    status >= 500 ? `${text} — ${FAILED}` : text;

// The host's shop for a row: what its loads answer.
interface Shop {
  areas: FloorArea[];
  orders: PendingOrder[];
  telegram: Record<string, unknown>;
  onboarded: boolean;
  signedIn: boolean;
}

interface Row {
  name: string;
  path: string;
  // The failing request, "METHOD /path", or a pattern of such.
  request: string | RegExp;
  refusal: number;
  expected: Expected;
  shop?: Partial<Shop>;
  // A confirmation the same action shows at once, before the host answers.
  confirmed?: string;
  act: () => Promise<void>;
  // What the screen shows afterwards: what the host holds.
  after?: () => void;
}

const area = (id: string, pins: FloorArea['pins'] = []): FloorArea => ({ id, name: id, imageId: null, pins });
const pin = (tableNumber: number): FloorArea['pins'][number] => ({
  id: `pin-${tableNumber}`,
  areaId: 'hall',
  tableNumber,
  x: 0.5,
  y: 0.5,
  seatCapacity: 4,
  zone: '',
  notes: '',
  smoking: false,
  vip: false,
  wheelchair: false,
  reserved: false,
});
const hall = area('hall', [pin(5)]);
const teaLine = { id: 'tea', productId: 'tea', name: 'Tea', price: 8, qty: 1 };
const mine = (order: PendingOrder): PendingOrder => ({ ...order, created_by: 'u1' }) as PendingOrder;

const run = (work: () => unknown) =>
  act(async () => {
    work();
    await settle();
  });

// The first button (or element acting as one) whose label or text is `name`,
// else the first whose text holds it.
function control(name: string): HTMLElement {
  const all = [...document.body.querySelectorAll<HTMLElement>('button, [role="button"]')];
  const found =
    all.find((el) => el.getAttribute('aria-label') === name || el.textContent?.trim() === name) ??
    all.find((el) => el.textContent?.includes(name));
  if (!found) throw new Error(`no control "${name}"`);
  return found;
}
const click = (name: string) => run(() => control(name).click());
const press = (name: string) => run(() => control(name).dispatchEvent(new MouseEvent('pointerdown', { bubbles: true })));
const field = (selector: string) => {
  const found = document.body.querySelector<HTMLInputElement>(selector);
  if (!found) throw new Error(`no field ${selector}`);
  return found;
};
const type = (selector: string, text: string) =>
  run(() => {
    const input = field(selector);
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
const pick = (input: HTMLInputElement, file: File) =>
  run(() => {
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    input.dispatchEvent(new Event('change', { bubbles: true }));
  });

const rows: Row[] = [
  {
    name: 'the tax rate',
    path: '/checkout',
    request: 'PATCH /api/settings',
    refusal: 400,
    expected: notice,
    act: () => type('input[aria-label="Tax rate (%)"]', '150'),
    after: () => {
      const rate = field('input[aria-label="Tax rate (%)"]');
      expect(document.activeElement).toBe(rate);
      expect(rate.value).toBe('10');
    },
  },
  {
    name: "the shop's name",
    path: '/business',
    request: 'PATCH /api/settings',
    refusal: 400,
    expected: notice,
    act: () => type('[data-screen="Business"] input', 'Cafe Atlas'),
  },
  {
    name: 'a payment method',
    path: '/checkout',
    request: 'PATCH /api/settings',
    refusal: 400,
    expected: notice,
    act: () => click('Card'),
  },
  {
    name: 'a new category',
    path: '/products',
    request: 'PATCH /api/settings',
    refusal: 400,
    expected: notice,
    confirmed: 'Category "Tea" added',
    act: async () => {
      await click('Categories');
      await type('input[placeholder="New category…"]', 'Tea');
      await click('Add category');
    },
  },
  {
    name: 'a new floor area',
    path: '/floor',
    request: /^PUT \/api\/floor\/areas\/area-\d+$/,
    refusal: 400,
    expected: notice,
    shop: { areas: [] },
    act: () => click('Creer la salle'),
  },
  {
    name: "a table's seats",
    path: '/floor',
    request: 'PUT /api/floor/areas/hall',
    refusal: 400,
    expected: notice,
    act: async () => {
      await click('Edit');
      await click('Table 5');
      await press('Seats +');
    },
  },
  {
    name: 'a floor area deleted',
    path: '/floor',
    request: 'DELETE /api/floor/areas/hall',
    refusal: 404,
    expected: notice,
    shop: { areas: [hall, area('terrace')] },
    act: async () => {
      await click('Edit');
      await click('Delete area');
    },
  },
  {
    name: 'a floor photo',
    path: '/floor',
    request: 'POST /api/floor/images',
    refusal: 413,
    expected: own('Failed to save photo'),
    act: async () => {
      await click('Edit');
      await pick(field('input[type="file"]'), new File(['jpeg'], 'hall.jpg', { type: 'image/jpeg' }));
    },
  },
  {
    name: "a table's bill",
    path: '/floor',
    request: 'POST /api/orders/po1/status',
    refusal: 409,
    expected: own('Echec'),
    shop: { orders: [{ ...pendingOrder('po1', '2026-01-05T10:00', 'served'), table_number: 5 }] },
    act: async () => {
      await click('Table 5');
      await press('Addition');
    },
  },
  {
    name: "a table's card payment",
    path: '/floor',
    request: 'POST /api/orders/po1/pay',
    refusal: 409,
    expected: own('Echec paiement'),
    shop: { orders: [{ ...pendingOrder('po1', '2026-01-05T10:00', 'need_payment'), table_number: 5 }] },
    act: async () => {
      await click('Table 5');
      await press('Carte');
    },
  },
  {
    name: 'the kitchen\'s "ready"',
    path: '/kitchen',
    request: 'POST /api/orders/po1/status',
    refusal: 409,
    expected: notice,
    shop: { orders: [pendingOrder('po1', '2026-01-05T10:00', 'preparing')] },
    act: () => click('Ready'),
  },
  {
    name: 'the kitchen\'s "ready all", once for the press',
    path: '/kitchen',
    request: /^POST \/api\/orders\/po[12]\/status$/,
    refusal: 409,
    expected: notice,
    shop: { orders: [pendingOrder('po1', '2026-01-05T10:00', 'preparing'), pendingOrder('po2', '2026-01-05T10:01', 'new')] },
    act: () => click('Ready all'),
  },
  {
    name: 'a kitchen ticket',
    path: '/kitchen',
    request: 'POST /api/orders/po1/kitchen-ticket',
    refusal: 404,
    expected: own('Failed to send to kitchen'),
    shop: { orders: [pendingOrder('po1', '2026-01-05T10:00', 'preparing')] },
    act: () => click('Ticket'),
  },
  {
    name: 'the waiter\'s "served"',
    path: '/waiter',
    request: 'POST /api/orders/po1/status',
    refusal: 409,
    expected: notice,
    shop: { orders: [mine(pendingOrder('po1', '2026-01-05T10:00', 'ready'))] },
    act: () => click('Servi'),
  },
  {
    name: 'a staff order',
    path: '/',
    request: 'POST /api/orders/submit',
    refusal: 409,
    expected: own('Failed to send to kitchen'),
    act: async () => {
      await run(() => patchState({ cart: [teaLine], cartTableNumber: 3 }));
      await run(() => document.body.querySelector<HTMLElement>('[data-testid="cart-main"]')!.click());
    },
  },
  {
    name: 'a direct sale',
    path: '/',
    request: 'POST /api/orders/record',
    refusal: 409,
    expected: own('Failed to record order. Try again.'),
    act: async () => {
      await run(() => patchState({ cart: [teaLine] }));
      await run(() => document.body.querySelector<HTMLElement>('[data-testid="cart-main"]')!.click());
    },
  },
  {
    name: 'an order served from the sell screen',
    path: '/',
    request: 'POST /api/orders/po1/status',
    refusal: 409,
    expected: own('Failed to update status'),
    shop: { orders: [pendingOrder('po1', '2026-01-05T10:00', 'ready')] },
    act: async () => {
      await click('Commandes');
      await click('Servi');
    },
  },
  {
    name: 'an order paid from the sell screen',
    path: '/',
    request: 'POST /api/orders/po1/pay',
    refusal: 409,
    expected: own('Failed to record order. Try again.'),
    shop: { orders: [pendingOrder('po1', '2026-01-05T10:00', 'need_payment')] },
    act: async () => {
      await click('Commandes');
      await click('Payer');
    },
  },
  {
    name: "a customer's table order",
    path: '/t/5',
    request: 'POST /api/orders/submit',
    refusal: 409,
    expected: own('Could not send order. Keep this cart and try again.'),
    shop: { signedIn: false },
    act: async () => {
      await click('Tea');
      await click('Voir');
      await click('Envoyer');
    },
  },
  {
    name: 'a product saved',
    path: '/products',
    request: 'POST /api/products/full',
    refusal: 400,
    expected: own('Save failed'),
    act: async () => {
      await run(() => document.body.querySelector<HTMLElement>('[data-product="tea"]')!.click());
      await click('Save changes');
    },
  },
  {
    name: 'a product deleted',
    path: '/products',
    request: 'DELETE /api/products/tea',
    refusal: 404,
    expected: own('Delete failed'),
    act: async () => {
      await click('Delete Tea');
      await click('Delete');
    },
  },
  {
    name: 'a new user',
    path: '/users',
    request: 'POST /api/users',
    refusal: 400,
    expected: own('Save failed'),
    act: async () => {
      await click('+ Add user');
      await type('input[placeholder="Name"]', 'Nora');
      await type('input[placeholder="4-6 digits"]', '2468');
      await click('Save');
    },
  },
  {
    name: 'a user changed',
    path: '/users',
    request: 'PATCH /api/users/u2',
    refusal: 400,
    expected: own('Save failed'),
    act: async () => {
      await run(() => document.body.querySelector<HTMLElement>('[data-user="u2"] button')!.click());
      await click('Save');
    },
  },
  {
    name: 'a user deleted',
    path: '/users',
    request: 'DELETE /api/users/u2',
    refusal: 400,
    expected: own('Delete failed'),
    act: () => run(() => [...document.body.querySelectorAll<HTMLElement>('[data-user="u2"] button')].at(-1)!.click()),
  },
  {
    name: 'the bank details',
    path: '/payment-details',
    request: 'PUT /api/payment-settings',
    refusal: 400,
    expected: (status) => (status >= 500 ? `Save failed — ${FAILED}` : 'Save failed. Check the RIB.'),
    act: () => click('Save'),
  },
  {
    name: 'a backup restored',
    path: '/backup',
    request: 'POST /api/backup/import',
    refusal: 400,
    expected: own('Invalid backup file.'),
    act: async () => {
      await click('Import backup');
      await pick(field('input[type="file"]'), new File(['{"version":2}'], 'backup.json', { type: 'application/json' }));
    },
  },
  {
    name: 'the shop reset',
    path: '/backup',
    request: 'POST /api/reset',
    refusal: 403,
    expected: own('Reset failed. Check connection.'),
    act: () => click('Reset all data'),
  },
  {
    name: 'the Telegram link',
    path: '/extensions/telegram',
    request: 'POST /api/telegram/link',
    refusal: 503,
    expected: own('Failed to start link'),
    act: () => click('Connect Telegram'),
  },
  {
    name: 'the Telegram unlink',
    path: '/extensions/telegram',
    request: 'DELETE /api/telegram/link',
    refusal: 403,
    expected: own('Failed to disconnect'),
    shop: { telegram: { botConfigured: true, connected: true, username: 'shop' } },
    act: () => click('Disconnect'),
  },
  {
    name: "a pending Telegram link's cancel",
    path: '/extensions/telegram',
    request: 'DELETE /api/telegram/link',
    refusal: 403,
    expected: own('Failed to cancel'),
    shop: { telegram: { botConfigured: true, pending: true, linkCode: 'ABC123', botUsername: 'VelmorBot' } },
    act: () => click('Cancel'),
  },
  {
    name: 'the Telegram test message',
    path: '/extensions/telegram',
    request: 'POST /api/telegram/test',
    refusal: 403,
    expected: own('Failed'),
    shop: { telegram: { botConfigured: true, connected: true, username: 'shop' } },
    act: () => click('Send Test'),
  },
  {
    name: "the Telegram's report of today",
    path: '/extensions/telegram',
    request: 'POST /api/telegram/daily-report',
    refusal: 403,
    expected: own('Failed'),
    shop: { telegram: { botConfigured: true, connected: true, username: 'shop' } },
    act: () => click("Today's Report"),
  },
  {
    name: 'the setup',
    path: '/',
    request: 'POST /api/onboarding/complete',
    refusal: 403,
    expected: own('Echec configuration'),
    shop: { onboarded: false, signedIn: false },
    act: async () => {
      await type('input[placeholder="Cafe Atlas"]', 'Atlas');
      await click('Continuer');
      await click('Passer');
      await type('input[placeholder="Nouveau code"]', '2468');
      await type('input[placeholder="Confirmer"]', '2468');
      await click('Terminer');
    },
  },
  {
    name: 'a sign-in',
    path: '/',
    request: 'POST /api/auth',
    refusal: 401,
    expected: (status) => (status >= 500 ? FAILED : 'Wrong PIN'),
    shop: { signedIn: false },
    act: async () => {
      await click('Admin');
      for (const digit of '2468') await click(digit);
      await click('OK');
    },
  },
];

const users = [
  { id: 'u1', name: 'Admin', role: 'admin' },
  { id: 'u2', name: 'Tamsel', role: 'cashier' },
];
const products = [{ id: 'tea', name: 'Tea', price: 8, category: 'Drinks' }];

function hostFor(row: Row, shop: Shop, reply: Reply) {
  const settings = { language: 'English', onboardingCompleted: shop.onboarded, taxRate: 10, businessName: 'Cafe' };
  const state = { settings, users, products, floor_areas: shop.areas, revision: 7 };
  return fakeHost((call) => {
    const request = `${call.method} ${call.path}`;
    if (typeof row.request === 'string' ? request === row.request : row.request.test(request)) return reply;
    switch (request) {
      case 'GET /api/state?images=url':
        return { json: state };
      case 'GET /api/bootstrap':
        return { json: { settings, users, revision: 7 } };
      case 'GET /api/table-data?images=url':
        return { json: { products, settings } };
      case 'GET /api/orders/active':
        return { json: { orders: shop.orders } };
      case 'GET /api/orders/list':
        return { json: { orders: [] } };
      case 'GET /api/telegram/link/status':
        return { json: shop.telegram };
      case 'GET /api/payment-settings':
        return { json: { payment_settings: {} } };
      default:
        return { json: { success: true } };
    }
  });
}

// Every message on the page: status lines, error lines, toasts, the page-wide
// notice, banners, and the browser's alerts.
function messages(alerts: string[]): string[] {
  const shown = [...document.body.querySelectorAll('[role="status"], [role="alert"]')]
    .map((el) => el.textContent?.trim() ?? '')
    .filter((text) => text !== '');
  return [...shown, ...alerts];
}

describe.each(rows)('$name', (row) => {
  const alerts: string[] = [];
  const notices: string[] = [];
  let stopNotices = () => {};
  beforeEach(() => {
    notices.length = 0;
    stopNotices = onNotice((failures) => void notices.push(...failures.flatMap((f) => notSavedText(f, noticeTexts.byLanguage.English) ?? [])));
    vi.useFakeTimers({ now: new Date(2026, 0, 5, 12, 0) });
    alerts.length = 0;
    vi.spyOn(window, 'alert').mockImplementation((text) => void alerts.push(String(text)));
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    stopNotices();
    vi.useRealTimers();
    vi.restoreAllMocks();
    window.history.replaceState(null, '', '/');
  });

  it.each([
    ['the host failed', 500],
    ['the host refused it', row.refusal],
  ])('%s: one message where it was made, and the host stays online', async (_, status) => {
    const shop: Shop = { areas: [hall], orders: [], telegram: { botConfigured: true }, onboarded: true, signedIn: true, ...row.shop };
    const host = hostFor(row, shop, { status, json: { error: status >= 500 ? FAILED : REFUSED } });
    if (shop.signedIn) {
      setToken('tok');
      applyStateSnapshot((await (await fetch('/api/state?images=url')).json()) as Record<string, unknown>);
      patchState({ currentUserId: 'u1' });
      await refreshActiveOrders();
    } else {
      patchState({ settings: normalizeSettings({ onboardingCompleted: shop.onboarded }), users: users.map((u) => ({ ...u, pin: '' })), products: products as never, catalogueLoaded: true, dbReady: true });
    }
    window.history.replaceState(null, '', row.path);
    await findRoute(row.path)?.route.load();
    await run(() => view.render(<AppRoot />));
    await act(() => vi.advanceTimersByTimeAsync(0));
    host.calls.length = 0;

    await row.act();
    await act(() => vi.advanceTimersByTimeAsync(1300));

    expect(host.paths().some((p) => (typeof row.request === 'string' ? p === row.request : row.request.test(p)))).toBe(true);
    const shown = messages(alerts).filter((text) => text !== row.confirmed);
    expect(shown).toEqual([row.expected(status)]);
    // Told once: the page-wide notice only for a change with no text of its own.
    expect(notices).toEqual(shown.filter((text) => text.startsWith('Not saved: ')));
    expect(getState().serverOnline).toBe(true);
    row.after?.();
  });
});
