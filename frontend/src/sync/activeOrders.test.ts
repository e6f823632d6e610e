import { beforeEach, describe, expect, it } from 'vitest';
import { pendingOrder, resetAll } from '../test/support';
import { getActiveOrders, orderStatusOf, upsertActiveOrder } from './activeOrders';

beforeEach(() => resetAll());

describe('status of one order', () => {
  it('follows the list, keeps the final status an update closed it with, and knows nothing else', () => {
    upsertActiveOrder(pendingOrder('po1', '2026-01-01T10:00', 'new'));
    upsertActiveOrder(pendingOrder('po2', '2026-01-01T10:01', 'new'));
    upsertActiveOrder(pendingOrder('po1', '2026-01-01T10:00', 'ready'));
    expect([orderStatusOf('po1'), orderStatusOf('po3')]).toEqual(['ready', null]);

    upsertActiveOrder(pendingOrder('po1', '2026-01-01T10:00', 'paid'));
    upsertActiveOrder(pendingOrder('po2', '2026-01-01T10:01', 'cancelled'));
    expect(getActiveOrders()).toEqual([]);
    expect([orderStatusOf('po1'), orderStatusOf('po2')]).toEqual(['paid', 'cancelled']);
  });

  it('forgets the oldest final statuses beyond the last 200', () => {
    for (let i = 0; i < 205; i += 1) upsertActiveOrder(pendingOrder(`po${i}`, '2026-01-01T10:00', 'paid'));
    expect([orderStatusOf('po4'), orderStatusOf('po5'), orderStatusOf('po204')]).toEqual([null, 'paid', 'paid']);
  });
});
