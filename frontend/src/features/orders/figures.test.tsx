// The screens' figures against a host that holds a year of orders: each
// counts its whole period from the host's summary or history, never from the
// store's 500 most recent orders.
import { act, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../lib/token';
import type { CompletedOrder } from '../../state/model';
import { normalizeSettings } from '../../state/settings';
import { patchState } from '../../state/store';
import { queueRefresh } from '../../sync/live';
import { useScreen } from '../../test/screen';
import { fakeHost, settle, type Call, type Reply } from '../../test/support';
import { fakeBroadcastChannels } from '../../test/tabs';
import Analytics from './screens/Analytics';
import Orders from './screens/Orders';
import { useSellActions } from './sell/sellActions';
import { ordersTexts } from './texts';

const printed = vi.hoisted(() => [] as string[]);
vi.mock('../../printing/print', async (load) => ({
  ...(await load<typeof import('../../printing/print')>()),
  printText: async (text: string) => void printed.push(text),
}));

const view = useScreen();

// Wednesday 4 March 2026, 15:00 local (the test zone is an hour east of UTC).
const NOW = new Date('2026-03-04T14:00:00Z');
const midnight = (daysBack: number) => new Date(2026, 2, 4 - daysBack).getTime();

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  printed.length = 0;
  setToken('tok');
  patchState({
    settings: normalizeSettings({ language: 'English', currency: 'MAD', taxRate: 10 }),
    users: [{ id: 'u1', name: 'Admin', role: 'admin', pin: '' }] as never,
    currentUserId: 'u1',
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  window.history.replaceState(null, '', '/');
});

type Period = 'today' | '7d' | '30d' | 'all';

// What the host counts in each period.
const held: Record<Period, { orders: number; revenue: number; tax: number }> = {
  today: { orders: 562, revenue: 90371.4, tax: 8215.58 },
  '7d': { orders: 1010, revenue: 159588.55, tax: 14508.05 },
  '30d': { orders: 4073, revenue: 657691.65, tax: 59790.15 },
  all: { orders: 39636, revenue: 6417382.95, tax: 583398.45 },
};

// The period a summary query names, by its bounds.
function periodOf(params: URLSearchParams): Period {
  const from = params.get('from');
  if (from === null) return 'all';
  if (Number(from) === midnight(0) && Number(params.get('to')) === midnight(-1)) return 'today';
  if (Number(from) === midnight(6) && !params.has('to')) return '7d';
  if (Number(from) === midnight(29) && !params.has('to')) return '30d';
  throw new Error(`unexpected summary query ${params}`);
}

function summaryReply(period: Period, dayCount: number) {
  const { orders, revenue, tax } = held[period];
  return {
    best_sellers: [
      { name: `Atay ${period}`, qty: 812 },
      { name: 'Croissa', qty: 406 },
    ],
    card: { count: 100, total: 2000.5 },
    cash: { count: orders - 150, total: revenue - 3000 },
    counter: { count: orders - 40, total: revenue - 800 },
    days: Array.from({ length: dayCount }, (_, i) => ({ count: 1, total: 10 * (i + 1) })),
    orders,
    revenue,
    table: { count: 40, total: 800 },
    tax,
  };
}

const summaryParams = (call: Call) => new URL(call.path, 'http://host').searchParams;
const isSummary = (call: Call) => call.path.startsWith('/api/orders/summary');

// A host answering summaries for the periods above; `hold` keeps a period's
// replies back until the test hands them one.
function figuresHost(extra: (call: Call) => Reply | Promise<Reply> | undefined = () => undefined) {
  return fakeHost((call) => {
    const own = extra(call);
    if (own) return own;
    if (isSummary(call)) {
      const params = summaryParams(call);
      const bounds = params.get('days')?.split(',') ?? [];
      return { json: summaryReply(periodOf(params), Math.max(0, bounds.length - 1)) };
    }
    return undefined;
  });
}

const card = (label: string) => view.container.querySelector(`[data-card="${label}"]`)?.textContent ?? null;
const row = (title: string, label: string) =>
  view.container.querySelector(`[data-card="${title}"] [data-row="${label}"]`)?.textContent ?? null;
const barTitles = () => [...view.container.querySelectorAll('[data-card="chart"] [title]')].map((b) => b.getAttribute('title'));

async function open(node: ReactNode) {
  await act(async () => {
    view.render(node);
    await settle();
  });
}

describe('analytics', () => {
  it.each<[Period, string, string | null]>([
    ['today', `from=${midnight(0)}&to=${midnight(-1)}`, null],
    ['7d', `from=${midnight(6)}&days=${[6, 5, 4, 3, 2, 1, 0, -1].map(midnight).join(',')}`, '7 Days'],
    ['30d', `from=${midnight(29)}&days=${Array.from({ length: 31 }, (_, i) => midnight(29 - i)).join(',')}`, '30 Days'],
    ['all', `days=${Array.from({ length: 31 }, (_, i) => midnight(29 - i)).join(',')}`, 'All Time'],
  ])('%s shows the whole period of the host with one summary request', async (period, query, button) => {
    const host = figuresHost();
    await open(<Analytics />);
    if (button) {
      host.calls.length = 0;
      await view.click(button);
    }
    expect(host.paths()).toEqual([`GET /api/orders/summary?${query}`]);
    expect(host.calls[0].headers.Authorization).toBe('Bearer tok');

    const { orders, revenue, tax } = held[period];
    expect(card('Revenue')).toBe(`Revenue${revenue.toFixed(2)}MAD${orders} orders`);
    expect(card('Avg Ticket')).toBe(`Avg Ticket${(revenue / orders).toFixed(2)} MADper order`);
    expect(card('Tax Collected')).toBe(`Tax Collected${tax.toFixed(2)} MADTVA 10%`);
    expect(row('Payment Mix', 'Cash')).toBe(`Cash (${orders - 150})${(revenue - 3000).toFixed(2)} MAD`);
    expect(row('Payment Mix', 'Card')).toBe('Card (100)2000.50 MAD');
    expect(row('Order Source', 'Table')).toBe('Table (40)800.00 MAD');
    expect(row('Order Source', 'Counter')).toBe(`Counter (${orders - 40})${(revenue - 800).toFixed(2)} MAD`);
    expect(card('best-sellers')).toBe(`Best Sellers — ${button ?? 'Today'}1Atay ${period}812×2Croissa406×`);
    const bars = barTitles();
    if (period === 'today') expect(card('chart')).toBeNull();
    else {
      expect(bars).toHaveLength(period === '7d' ? 7 : 30);
      const today = new Date(NOW).toLocaleDateString('fr-MA', period === '7d' ? { weekday: 'short' } : { day: 'numeric', month: 'short' });
      expect(bars.at(-1)).toBe(`${today}: ${(10 * bars.length).toFixed(2)} MAD`);
      expect(bars[0]).toContain(': 10.00 MAD');
    }
    // Nothing of the store's list, nor of the history.
    expect(host.paths().filter((p) => !p.startsWith('GET /api/orders/summary'))).toEqual([]);
  });

  it("while a period loads it shows no other period's figures; a period seen before shows its own", async () => {
    let release30: (reply: Reply) => void = () => {};
    const host = figuresHost((call) =>
      isSummary(call) && summaryParams(call).get('from') === String(midnight(29))
        ? new Promise<Reply>((resolve) => (release30 = resolve))
        : undefined,
    );
    await open(<Analytics />);
    expect(card('Revenue')).toBe(`Revenue${held.today.revenue.toFixed(2)}MAD562 orders`);

    await view.click('30 Days');
    expect(card('Revenue')).toBe('Revenue——');
    expect(row('Payment Mix', 'Cash')).toBeNull();
    expect(card('Payment Mix')).toBe('Payment Mix—');
    expect(card('chart')).toBeNull();
    expect(card('best-sellers')).toBeNull();
    expect(view.container.querySelector('[data-screen="Analytics"]')?.getAttribute('aria-busy')).toBe('true');

    // Back to today before 30 days answers: today's own figures at once, then its reply.
    await view.click('Today');
    expect(card('Revenue')).toBe(`Revenue${held.today.revenue.toFixed(2)}MAD562 orders`);
    await act(async () => {
      release30({ json: summaryReply('30d', 30) });
      await settle();
    });
    expect(card('Revenue')).toBe(`Revenue${held.today.revenue.toFixed(2)}MAD562 orders`);
    await view.click('30 Days');
    expect(card('Revenue')).toBe(`Revenue${held['30d'].revenue.toFixed(2)}MAD4073 orders`);
    expect(host.paths().filter((p) => p.startsWith('GET /api/orders/summary'))).toHaveLength(4);
  });

  it('a failed load is logged and the figures shown before stay', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = false;
    const host = figuresHost((call) => (fail && isSummary(call) ? { status: 500, json: { error: 'disk I/O error' } } : undefined));
    await open(<Analytics />);
    fail = true;
    await act(async () => {
      queueRefresh(['completed_orders']);
      await vi.advanceTimersByTimeAsync(200);
    });
    expect(host.paths().filter((p) => p.startsWith('GET /api/orders/summary'))).toHaveLength(2);
    expect(errors).toHaveBeenCalledWith('[POS] order figures failed:', expect.anything());
    expect(card('Revenue')).toBe(`Revenue${held.today.revenue.toFixed(2)}MAD562 orders`);
    // Never loaded: the neutral state, not zeros.
    await view.click('7 Days');
    expect(card('Revenue')).toBe('Revenue——');
  });

  it.each([
    [['completed_orders'], 1],
    [['completed_orders', 'products'], 1],
    [['active_orders'], 0],
    [['floor'], 0],
    [['full'], 1],
  ])('a live update naming %j reloads the figures %i time(s), and only while the screen is open', async (domains, loads) => {
    const reloads: Record<string, Reply> = {
      '/api/floor': { json: { areas: [] } },
      '/api/state': { json: { settings: { currency: 'MAD', taxRate: 10 } } },
      '/api/orders/active': { json: { orders: [] } },
    };
    const host = figuresHost((call) => reloads[call.path]);
    await open(<Analytics />);
    await view.click('7 Days');
    host.calls.length = 0;
    await act(async () => {
      queueRefresh(domains);
      await vi.advanceTimersByTimeAsync(200);
    });
    const summaries = host.paths().filter((p) => p.startsWith('GET /api/orders/summary'));
    expect(summaries).toEqual(Array(loads).fill(`GET /api/orders/summary?from=${midnight(6)}&days=${[6, 5, 4, 3, 2, 1, 0, -1].map(midnight).join(',')}`));
    expect(host.paths()).not.toContain('GET /api/orders/list');

    view.render(null);
    host.calls.length = 0;
    await act(async () => {
      queueRefresh(domains);
      await vi.advanceTimersByTimeAsync(200);
    });
    expect(host.paths().filter((p) => p.startsWith('GET /api/orders/summary'))).toEqual([]);
  });
});

describe('orders screen', () => {
  const listed = (id: string): CompletedOrder => ({
    id,
    datetime: '2026-03-04T09:00:00Z',
    user_id: 'u1',
    table_number: null,
    items_json: '[]',
    subtotal: 5,
    tax: 0,
    total: 5,
    payment_method: 'cash',
    paid_at: null,
  });

  it("shows the host's counts of today and of all time, and the store's recent orders below", async () => {
    const host = fakeHost((call) => {
      if (call.path === '/api/orders/list') return { json: { orders: [listed('a'), listed('b')] } };
      if (isSummary(call)) return { json: { ...summaryReply('all', 1), days: [{ count: 562, total: 90371.4 }] } };
      return undefined;
    });
    await open(<Orders />);
    expect(host.paths().sort()).toEqual(['GET /api/orders/list', `GET /api/orders/summary?days=${midnight(0)},${midnight(-1)}`]);
    const figures = [...view.container.querySelectorAll('.grid > div')].map((el) => el.textContent);
    expect(figures).toEqual([
      "Today's Revenue90371.40 MAD",
      "Today's Orders562",
      'All-Time Revenue6417382.95 MAD',
      'Total Orders39636',
    ]);
    expect([...view.container.querySelectorAll('[data-order]')].map((el) => el.getAttribute('data-order'))).toEqual(['a', 'b']);

    window.history.replaceState(null, '', '/orders');
    host.calls.length = 0;
    await act(async () => {
      queueRefresh(['completed_orders']);
      await vi.advanceTimersByTimeAsync(200);
    });
    expect(host.paths().sort()).toEqual(['GET /api/orders/list', `GET /api/orders/summary?days=${midnight(0)},${midnight(-1)}`]);
  });

  it('before the figures arrive the cards show no number; a failure is logged and shows none', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeHost((call) => {
      if (call.path === '/api/orders/list') return { json: { orders: [listed('a')] } };
      if (isSummary(call)) return { status: 500, json: { error: 'disk I/O error' } };
      return undefined;
    });
    await open(<Orders />);
    const figures = [...view.container.querySelectorAll('.grid > div')].map((el) => el.textContent);
    expect(figures).toEqual(["Today's Revenue—", "Today's Orders—", 'All-Time Revenue—', 'Total Orders—']);
    expect(errors).toHaveBeenCalledWith('[POS] order figures failed:', expect.anything());
  });
});

describe('the tabs of one browser', () => {
  it('two Analytics tabs and an Orders tab ask for the figures once per screen, and every tab shows them', async () => {
    fakeBroadcastChannels();
    const host = figuresHost((call) => (call.path === '/api/orders/list' ? { json: { orders: [] } } : undefined));
    await open(
      <>
        <Analytics />
        <Analytics />
        <Orders />
      </>,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    expect(host.paths().filter((p) => p.startsWith('GET /api/orders/summary')).sort()).toEqual([
      `GET /api/orders/summary?days=${midnight(0)},${midnight(-1)}`,
      `GET /api/orders/summary?from=${midnight(0)}&to=${midnight(-1)}`,
    ]);
    const revenue = [...view.container.querySelectorAll('[data-card="Revenue"]')].map((el) => el.textContent);
    expect(revenue).toEqual(Array(2).fill(`Revenue${held.today.revenue.toFixed(2)}MAD562 orders`));
    const sellers = [...view.container.querySelectorAll('[data-card="best-sellers"]')].map((el) => el.textContent);
    expect(sellers).toEqual(Array(2).fill('Best Sellers — Today1Atay today812×2Croissa406×'));
    const total = [...view.container.querySelectorAll('[data-screen="Orders"] .grid > div')].at(-1)?.textContent;
    expect(total).toBe('Total Orders39636');
  });
});

describe('closing report', () => {
  // 562 sales paid today, on two pages of the host's history.
  const day: CompletedOrder[] = Array.from({ length: 562 }, (_, i) => ({
    id: `ord-${i}`,
    datetime: '2026-03-04T08:00:00Z',
    paid_at: new Date(Date.parse('2026-03-04T13:00:00Z') - i * 60000).toISOString(),
    user_id: 'u1',
    table_number: null,
    items_json: JSON.stringify([{ name: 'Atay', qty: 1, price: 17.5 }]),
    subtotal: 17.5,
    tax: 0,
    total: 17.5,
    payment_method: 'cash',
  }));
  const paged = (call: Call): Reply | undefined => {
    if (!call.path.startsWith('/api/orders/history?')) return undefined;
    const second = summaryParams(call).get('cursor') === 'after-500';
    return { json: second ? { next: null, orders: day.slice(500) } : { next: 'after-500', orders: day.slice(0, 500) } };
  };

  function SellReport() {
    const actions = useSellActions(ordersTexts.for('English'), () => {}, () => {}, 0);
    return (
      <button type="button" onClick={() => void actions.printClosingReport()}>
        print
      </button>
    );
  }

  it.each([
    ['the analytics screen', <Analytics />, 'Print rapport'],
    ['the sell screen', <SellReport />, 'print'],
  ])('from %s counts every order paid today, all pages', async (_, screen, button) => {
    const host = figuresHost(paged);
    await open(screen);
    host.calls.length = 0;
    await view.click(button);
    await act(() => settle());
    const query = `from=${midnight(0)}&to=${midnight(-1)}&time=paid&limit=5000`;
    expect(host.paths()).toEqual([`GET /api/orders/history?${query}`, `GET /api/orders/history?${query}&cursor=after-500`]);
    expect(printed).toHaveLength(1);
    const lines = printed[0].split('\r\n');
    expect(lines).toContain(`Orders served${' '.repeat(32)}562`);
    expect(lines.find((l) => l.startsWith('Paid orders'))?.trim().split(/\s+/).at(-1)).toBe('562');
    expect(lines.find((l) => l.startsWith('Expected cash'))?.endsWith(`${(562 * 17.5).toFixed(2)} MAD`)).toBe(true);
  });

  it('a failed page prints nothing and says so', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    figuresHost((call) =>
      call.path.includes('cursor=') ? { status: 500, json: { error: 'disk I/O error' } } : paged(call),
    );
    await open(<Analytics />);
    await view.click('Print rapport');
    await act(() => settle());
    expect(printed).toEqual([]);
    expect(view.container.querySelector('[role="status"]')?.textContent).toBe('Impression echouee');
  });
});
