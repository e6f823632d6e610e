import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../lib/token';
import type { CompletedOrder } from '../../state/model';
import { normalizeSettings } from '../../state/settings';
import { patchState } from '../../state/store';
import { syncFullState } from '../../sync/loads';
import { fakeHost, resetAll, settle } from '../../test/support';
import {
  autoSendWhatsAppDailyReport,
  checkWhatsAppInstance,
  dailyReportMessage,
  instanceUrl,
  sendWhatsAppDailyReport,
  sendWhatsAppMessage,
  sendWhatsAppTestMessage,
  summarize,
  whatsAppChatId,
  whatsAppInstanceUrl,
} from './gateway';

const sale = (id: string, datetime: string, total: number, items: unknown[]): CompletedOrder => ({
  id,
  datetime,
  total,
  items_json: JSON.stringify(items),
  user_id: null,
  table_number: null,
  subtotal: total,
  tax: 0,
  payment_method: 'cash',
});

function configure(whatsapp: Record<string, unknown>) {
  patchState({
    settings: normalizeSettings({
      businessName: 'Cafe Atlas',
      currency: 'MAD',
      whatsapp: { enabled: true, instanceId: '1101234567', apiToken: 'tok/en?', recipientPhone: '+212612345678', ...whatsapp },
    }),
  });
}

type Answer = { status?: number; json?: unknown; text?: string } | { throws: unknown };

// A gateway whose every answer is `answer`: a reply, or a value that fetch throws.
function gateway(answer: Answer) {
  const fetchMock = vi.fn(async (_url: string, _init?: RequestInit): Promise<Response> => {
    if ('throws' in answer) throw answer.throws;
    const body = answer.text ?? (answer.json === undefined ? null : JSON.stringify(answer.json));
    return new Response(body, { status: answer.status ?? 200 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

beforeEach(() => {
  resetAll();
  configure({});
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const notAuthorized = 'Instance state: notAuthorized — scan the QR code in your Green API dashboard';

describe('WhatsApp gateway', () => {
  it.each([
    ['authorized', { json: { stateInstance: 'authorized' } }, { ok: true }],
    ['notAuthorized', { json: { stateInstance: 'notAuthorized' } }, { ok: false, description: notAuthorized }],
    ['an empty object', { json: {} }, { ok: false, description: notAuthorized.replace('notAuthorized', 'unknown') }],
    ['401 without a body', { status: 401 }, { ok: false, description: 'HTTP 401' }],
    ['a thrown TypeError', { throws: new TypeError('Failed to fetch') }, { ok: false, description: 'Failed to fetch' }],
    ['a thrown non-error', { throws: 'offline' }, { ok: false, description: 'Network error' }],
  ] as const)('the instance check reads %s', async (_, reply, result) => {
    const fetchMock = gateway(reply);
    expect(await checkWhatsAppInstance('1101234567', 'tok/en?')).toEqual(result);
    expect(fetchMock.mock.calls[0][0]).toBe(`${whatsAppInstanceUrl('1101234567')}/getStateInstance/tok%2Fen%3F`);
  });

  it.each([
    ['a success', { json: { idMessage: 'x' } }, { ok: true }],
    ['400 with a message', { status: 400, json: { message: 'Bad chatId' } }, { ok: false, description: 'Bad chatId' }],
    ['401 without a body', { status: 401 }, { ok: false, description: 'HTTP 401' }],
    ['500 that is not JSON', { status: 500, text: '<html>' }, { ok: false, description: 'HTTP 500' }],
    ['a thrown TypeError', { throws: new TypeError('Failed to fetch') }, { ok: false, description: 'Failed to fetch' }],
    ['a thrown non-error', { throws: 42 }, { ok: false, description: 'Network error' }],
  ] as const)('a message send reads %s', async (_, reply, result) => {
    const fetchMock = gateway(reply);
    expect(await sendWhatsAppMessage('Salam')).toEqual(result);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`${whatsAppInstanceUrl('1101234567')}/sendMessage/tok%2Fen%3F`);
    expect(init).toMatchObject({ method: 'POST', headers: { 'Content-Type': 'application/json' } });
    expect(init?.body).toBe('{"chatId":"212612345678@c.us","message":"Salam"}');
  });

  it.each(['1@evil.example', '1@evil.example/', '1101 234', '../1101', 'ab.cd', ''])(
    'the instance ID %j is refused and nothing is sent',
    async (instanceId) => {
      const fetchMock = gateway({ json: { stateInstance: 'authorized' } });
      configure({ instanceId });
      expect(await checkWhatsAppInstance(instanceId, 'tok')).toEqual({ ok: false, description: 'Invalid instance ID' });
      const sent = await sendWhatsAppMessage('x');
      expect(sent.ok).toBe(false);
      expect(sent.description).toBe(instanceId ? 'Invalid instance ID' : 'Instance ID, API token or recipient phone not configured');
      expect(fetchMock).not.toHaveBeenCalled();
    },
  );

  it('builds the instance address under the domain, or under a loopback gateway keeping the path', () => {
    expect(instanceUrl('7105abc', '', 'api.example.com')).toBe('https://7105.api.example.com/waInstance7105abc');
    expect(instanceUrl('7105abc', 'http://127.0.0.1:4100', 'api.example.com')).toBe('http://127.0.0.1:4100/waInstance7105abc');
  });

  it.each([
    ['+212 612 345 678', '212612345678@c.us'],
    ['212612345678', '212612345678@c.us'],
    ['++212', '+212@c.us'],
  ])('the chat of %j is %s', (phone, chat) => {
    expect(whatsAppChatId(phone)).toBe(chat);
  });
});

describe("today's summary and reports", () => {
  const day = '2026-05-06';

  it('counts the sales of the day, and among equal quantities the item counted first sells best', () => {
    const summary = summarize(
      [
        sale('a', `${day}T09:00:00+00:00`, 20, [{ name: 'Atay', qty: 2, price: 8 }, { name: 'Croissa', qty: 3, price: 10 }]),
        sale('b', `${day}T10:00:00+00:00`, 10.5, [{ name: 'Atay', qty: 1, price: 8 }, { name: 'Hrira', qty: 'x', price: 1 }]),
        sale('c', '2026-05-05T23:00:00+00:00', 99, [{ name: 'Orange', qty: 9, price: 1 }]),
      ],
      day,
      'MAD',
    );
    expect(summary.todayOrders.map((o) => o.id)).toEqual(['a', 'b']);
    expect([summary.revenue, summary.avg]).toEqual([30.5, 15.25]);
    expect(summary.bestSeller).toEqual({ name: 'Atay', qty: 3 });
  });

  it('writes the report with and without a best seller', () => {
    const busy = summarize([sale('a', day, 30.5, [{ name: 'Atay', qty: 4, price: 7.625 }])], day, 'MAD');
    expect(dailyReportMessage(busy, '06/05/2026')).toBe(
      "📊 Today's Report\n🧾 Orders: 1\n💰 Revenue: 30.50 MAD\n📈 Average: 30.50 MAD\n⭐ Best seller: Atay (4x)\n📅 06/05/2026",
    );
    const quiet = summarize([], day, 'MAD');
    expect(quiet.bestSeller).toBeUndefined();
    expect(dailyReportMessage(quiet, '06/05/2026')).toBe(
      "📊 Today's Report\n🧾 Orders: 0\n💰 Revenue: 0.00 MAD\n📈 Average: 0.00 MAD\n📅 06/05/2026",
    );
  });

  // The day's sales on two pages of the host's history, the second read with the first's cursor.
  const historyPages = (call: { path: string }) => {
    if (!call.path.startsWith('/api/orders/history?')) return undefined;
    const second = call.path.endsWith('&cursor=p2');
    return {
      json: second
        ? { next: null, orders: [sale('c', `${day}T08:00:00+00:00`, 7.25, [{ name: 'Hrira', qty: 3, price: 1 }])] }
        : {
            next: 'p2',
            orders: [
              sale('a', `${day}T09:30:00+00:00`, 12, [{ name: 'Atay', qty: 2, price: 6 }]),
              sale('b', `${day}T09:00:00+00:00`, 20, [{ name: 'Hrira', qty: 1, price: 20 }]),
            ],
          },
    };
  };

  it("reads every page of the host's sales of the day, then sends the test message; a disabled report sends nothing", async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-06T10:00:00Z'));
    setToken('tok');
    const host = fakeHost((call) => historyPages(call) ?? (call.path.includes('/sendMessage/') ? { json: {} } : undefined));
    expect(await sendWhatsAppTestMessage()).toEqual({ ok: true });
    expect(host.paths().slice(0, 2)).toEqual([
      `GET /api/orders/history?day=${day}&limit=5000`,
      `GET /api/orders/history?day=${day}&limit=5000&cursor=p2`,
    ]);
    expect(host.calls[0].headers.Authorization).toBe('Bearer tok');
    expect(JSON.parse(host.calls[2].init.body as string).message).toBe(
      '✅ Velmor POS — Connected\nToday: 3 orders · 39.25 MAD\nBusiness: Cafe Atlas',
    );
    configure({ enabled: false });
    host.calls.length = 0;
    expect(await sendWhatsAppDailyReport()).toEqual({ ok: false, description: 'WhatsApp not enabled or not configured' });
    expect(host.calls).toEqual([]);
  });

  it("today's report counts a best seller across pages", async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-06T10:00:00Z'));
    setToken('tok');
    const host = fakeHost((call) => historyPages(call) ?? (call.path.includes('/sendMessage/') ? { json: {} } : undefined));
    expect(await sendWhatsAppDailyReport()).toEqual({ ok: true });
    const message: string = JSON.parse(host.calls[2].init.body as string).message;
    expect(message.split('\n').slice(1, 5)).toEqual([
      '🧾 Orders: 3',
      '💰 Revenue: 39.25 MAD',
      '📈 Average: 13.08 MAD',
      '⭐ Best seller: Hrira (4x)',
    ]);
  });

  it.each([
    ['the host failed', { status: 500, json: { error: 'disk I/O error' } } as const, 'disk I/O error'],
    ['the host sent another reply', { json: { orders: 'none' } }, 'Unreadable reply of the POS host: order history'],
    ['the host did not answer', 'network-error' as const, 'POS host disconnected'],
  ])("when %s the test message is not sent and says why", async (_, reply, description) => {
    setToken('tok');
    const host = fakeHost((call) => (call.path.startsWith('/api/orders/history?') ? reply : { json: {} }));
    expect(await sendWhatsAppTestMessage()).toEqual({ ok: false, description });
    expect(host.calls.filter((c) => c.path.includes('/sendMessage/'))).toEqual([]);
  });

  it.each([
    ['sends once a sign-in has loaded the settings', true, '2026-05-06T22:10:00Z', 1],
    ['sends nothing with the report switched off', false, '2026-05-06T22:10:00Z', 0],
    ['drops a decision whose settings came the next day', true, '2026-05-06T23:10:00Z', 0],
  ])('the automatic report %s', async (_, dailyReport, signInAt, reports) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-06T22:05:00Z'));
    const whatsapp = { enabled: true, instanceId: '1101234567', apiToken: 't', recipientPhone: '212600000000', events: { dailyReport } };
    const host = fakeHost((call) => {
      if (call.path === '/api/state?images=url') return { json: { settings: { currency: 'MAD', whatsapp } } };
      if (call.path.startsWith('/api/orders/history?')) return { json: { next: null, orders: [] } };
      if (call.path.includes('/sendMessage/')) return { json: {} };
      return undefined;
    });
    const sent = autoSendWhatsAppDailyReport();
    await settle();
    expect(host.calls).toEqual([]);
    vi.setSystemTime(new Date(signInAt));
    setToken('tok');
    await syncFullState();
    await sent;
    expect(host.calls.filter((c) => c.path.includes('/sendMessage/'))).toHaveLength(reports);
  });
});
