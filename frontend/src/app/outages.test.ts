// Across the screens' calls: only a missing reply, a time-out or a 503 marks
// the host offline. A reply that refuses the request, or reports a device
// beyond the host (a printer), is that call's answer: the host stays online
// and the next write goes out at once.
import { describe, expect, it, vi } from 'vitest';
import { startTelegramLink } from '../features/extensions/calls';
import { recordOrder } from '../features/orders/calls';
import { updateUser } from '../features/staff/calls';
import { apiSend } from '../lib/api';
import { getState } from '../state/store';
import { payOrder, requestKitchenTicket, setOrderStatus } from '../sync/orderCalls';
import { fakeHost, type Reply, useFakeShop } from '../test/support';

useFakeShop();

// Each call with the request it sends, and the statuses it answers with
// itself (the Telegram link's 503: the host has no bot to link with). A call
// may answer false or throw.
interface Case {
  name: string;
  request: string;
  call: () => Promise<unknown>;
  refusals?: number[];
}
const calls: Case[] = [
  { name: 'a direct sale', request: 'POST /api/orders/record', call: () => recordOrder({ id: 's1', items: [] }) },
  { name: 'a kitchen ticket', request: 'POST /api/orders/po1/kitchen-ticket', call: () => requestKitchenTicket('po1') },
  { name: 'a status change', request: 'POST /api/orders/po1/status', call: () => setOrderStatus('po1', 'ready') },
  { name: 'a payment', request: 'POST /api/orders/po1/pay', call: () => payOrder('po1', 'cash', null) },
  { name: 'a user change', request: 'PATCH /api/users/u9', call: () => updateUser('u9', { name: 'Nora' }) },
  { name: 'the Telegram link', request: 'POST /api/telegram/link', call: () => startTelegramLink(), refusals: [503] },
];

const status = (code: number, error: string): Reply => ({ status: code, json: { error } });

// The reply, and whether it says the host is down.
const replies: Array<[string, Reply, boolean]> = [
  ['no reply', 'network-error', true],
  ['a time-out', 'hang', true],
  ['503', status(503, 'Service unavailable'), true],
  ['500', status(500, 'Query returned no rows'), false],
  ['409', { status: 409, json: { code: 'out_of_stock', error: "'Sellou' is out of stock" } }, false],
  ['404', status(404, 'Order not found'), false],
];

describe.each(calls)('$name', ({ request, call, refusals = [] }) => {
  it.each(replies)('answered with %s', async (_, reply, hostDown) => {
    const down = hostDown && !(typeof reply === 'object' && refusals.includes(reply.status ?? 200));
    const host = fakeHost((c) => (`${c.method} ${c.path}` === request ? reply : { json: { success: true } }));
    const done = call().catch(() => undefined);
    await vi.advanceTimersByTimeAsync(7000);
    await done;
    expect(host.paths()).toContain(request);
    expect(getState().serverOnline).toBe(!down);
    if (down) {
      expect(getState().hostError).not.toBe('');
      return;
    }
    expect(getState().hostError).toBe('');
    // The next write goes out at once.
    host.calls.length = 0;
    await apiSend('/api/settings', 'PATCH', {});
    expect(host.paths()).toEqual(['PATCH /api/settings']);
  });
});
