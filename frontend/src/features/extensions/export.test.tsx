// The spreadsheet export of every order the host holds, page by page.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../lib/token';
import type { CompletedOrder } from '../../state/model';
import { useScreen } from '../../test/screen';
import { fakeHost, type Call, type Reply } from '../../test/support';
import { exportCsv, ordersCsv } from './csv';
import ExtensionExcel from './screens/ExtensionExcel';

const saved = vi.hoisted(() => [] as Array<{ text: string; name: string }>);
vi.mock('../../lib/desktop', async (load) => ({
  ...(await load<typeof import('../../lib/desktop')>()),
  saveTextFile: async (text: string, name: string) => {
    saved.push({ text, name });
    return true;
  },
}));

const view = useScreen();

beforeEach(() => {
  saved.length = 0;
  setToken('tok');
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

let n = 0;
const order = (datetime: string, items: unknown[]): CompletedOrder => ({
  id: `ord-${(n += 1)}`,
  datetime,
  user_id: 'u1',
  table_number: n % 3,
  items_json: JSON.stringify(items),
  subtotal: 10,
  tax: 1,
  total: 11,
  payment_method: n % 2 ? 'cash' : 'card',
});

// Three pages of the host's history, newest first; a page can be held back.
const pages: CompletedOrder[][] = [
  [order('2026-05-06T10:00:00Z', [{ name: 'Atay', qty: 2, price: 8 }]), order('2026-05-06T09:00:00Z', [])],
  [order('2026-05-05T10:00:00Z', [{ name: 'Hrira, big', qty: 1, price: 12 }, { name: 'Nes', qty: 1, price: 9 }])],
  [order('2025-05-07T10:00:00Z', [{ name: '=cmd', qty: 1, price: 1 }])],
];
const every = pages.flat();

function historyHost(hold: (call: Call) => Promise<Reply> | undefined = () => undefined) {
  return fakeHost((call) => {
    if (!call.path.startsWith('/api/orders/history?')) return undefined;
    const held = hold(call);
    if (held) return held;
    const cursor = new URL(call.path, 'http://host').searchParams.get('cursor');
    const i = cursor === null ? 0 : Number(cursor.slice(4));
    return { json: { next: i + 1 < pages.length ? `page${i + 1}` : null, orders: pages[i] } };
  });
}

describe('export from the host', () => {
  it.each([
    ['all', '/api/orders/history?limit=5000'],
    ['today', '/api/orders/history?day=2026-05-06&limit=5000'],
  ] as const)('%s holds every order of every page in order, in the same format', async (range, first) => {
    const host = historyHost();
    const text = await exportCsv(range, '2026-05-06');
    expect(host.paths()).toEqual([`GET ${first}`, `GET ${first}&cursor=page1`, `GET ${first}&cursor=page2`]);
    expect(host.calls.every((c) => c.headers.Authorization === 'Bearer tok')).toBe(true);
    expect(text).toBe(ordersCsv(every));
    expect(text.split('\r\n').map((line) => line.split(',')[0])).toEqual([
      'Order ID',
      every[0].id,
      every[1].id,
      every[2].id,
      every[2].id,
      every[3].id,
    ]);
  });

  it('the page gets a turn before the next page is asked for', async () => {
    const turns: string[] = [];
    historyHost((call) => {
      turns.push(call.path.includes('cursor=') ? 'next page' : 'first page');
      if (!call.path.includes('cursor=')) setTimeout(() => turns.push('turn'), 0);
      return undefined;
    });
    await exportCsv('all', '2026-05-06');
    expect(turns.slice(0, 3)).toEqual(['first page', 'turn', 'next page']);
  });
});

describe('the Excel screen', () => {
  it('shows Exporting… until the last page, then saves every order under the same file name', async () => {
    vi.useFakeTimers({ now: new Date('2026-05-06T10:00:00Z'), toFake: ['Date'] });
    let release: (reply: Reply) => void = () => {};
    const host = historyHost((call) =>
      call.path.endsWith('cursor=page2') ? new Promise<Reply>((resolve) => (release = resolve)) : undefined,
    );
    view.render(<ExtensionExcel />);
    await view.click('Export All Orders (.csv)');
    await act(() => vi.waitFor(() => expect(host.calls).toHaveLength(3)));
    expect(view.button('Exporting…')).toBeDefined();
    expect(view.button('Export Today (.csv)').disabled).toBe(true);
    expect(saved).toEqual([]);

    release({ json: { next: null, orders: pages[2] } });
    await act(() => vi.waitFor(() => expect(saved).toHaveLength(1)));
    expect(saved[0]).toEqual({ text: ordersCsv(every), name: 'pos-report-all-2026-05-06.csv' });
    expect(view.button('Export All Orders (.csv)').disabled).toBe(false);
    expect(view.container.querySelector('[role="status"]')?.textContent).toBe('Excel file exported successfully');
  });

  it('a failed page saves nothing and shows the failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    historyHost((call) => (call.path.includes('cursor=') ? Promise.resolve({ status: 500, json: { error: 'disk I/O error' } }) : undefined));
    view.render(<ExtensionExcel />);
    await view.click('Export Today (.csv)');
    await act(() => vi.waitFor(() => expect(console.error).toHaveBeenCalled()));
    expect(saved).toEqual([]);
    expect(view.container.querySelector('[role="status"]')?.textContent).toBe('Export failed. Check storage permissions.');
  });
});
