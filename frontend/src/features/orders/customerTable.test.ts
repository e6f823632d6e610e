import { describe, expect, it, vi } from 'vitest';
import { setToken } from '../../lib/token';
import { patchState } from '../../state/store';
import { getActiveOrders } from '../../sync/activeOrders';
import { fakeHost, pendingOrder, useFakeShop } from '../../test/support';
import { customerOrderId, submitTableOrder } from './calls';
import { productCategories } from './catalogue';
import { customerStatusPill, parseTableNumber } from './customerTable';

useFakeShop();

describe('customer page', () => {
  it.each([
    ['0', null],
    ['-3', null],
    ['abc', null],
    ['', null],
    ['12abc', 12],
    ['007', 7],
    ['+4', 4],
    ['5', 5],
  ])('the path segment %j is table %s', (segment, table) => {
    expect(parseTableNumber(segment)).toBe(table);
  });

  it('a client order id is co-, the time and up to six base-36 characters', () => {
    expect(customerOrderId(1700000000123, 0.5)).toBe('co-1700000000123-i');
    expect(customerOrderId()).toMatch(/^co-\d+-[0-9a-z]{0,6}$/);
    expect(customerOrderId(1, 0)).toBe('co-1-');
  });

  it('a retry of the cart after a time-out sends its id again; a changed cart or a stored order takes a new one', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const created = pendingOrder('po7', '2026-01-01T11:00');
    const replies = ['hang', 'hang', { json: { success: true, order: created } }, { json: { success: true, order: created } }] as const;
    let next = 0;
    const host = fakeHost(() => replies[next++]);
    const send = async (qty: number) => {
      patchState({ serverOnline: true });
      const sent = submitTableOrder(4, [{ product_id: 'tea', qty }]);
      await vi.advanceTimersByTimeAsync(7000);
      return (await sent).result;
    };
    expect([await send(1), await send(2), await send(2), await send(2)]).toEqual([null, null, created, created]);
    const ids = host.calls.map((c) => (c.body as { client_order_id: string }).client_order_id);
    expect(ids).toEqual([ids[0], ids[1], ids[1], ids[3]]);
    expect(new Set(ids).size).toBe(3);
    vi.restoreAllMocks();
  });

  it('a table order goes without the session header, the id first, and lands in the active orders', async () => {
    const created = pendingOrder('po7', '2026-01-01T11:00');
    const host = fakeHost(() => ({ json: { success: true, order: created } }));
    setToken('tok');
    expect((await submitTableOrder(4, [{ product_id: 'tea', qty: 1 }])).result).toEqual(created);
    expect(host.calls[0].headers).toEqual({ 'Content-Type': 'application/json' });
    expect(Object.keys(host.calls[0].body as object)).toEqual(['client_order_id', 'table_number', 'items']);
    expect(getActiveOrders().map((o) => o.id)).toEqual(['po7']);
  });

  it('lists the categories once each, in order of first appearance', () => {
    expect(productCategories([{ category: 'Snacks' }, { category: '' }, { category: 'Drinks' }, { category: 'Snacks' }])).toEqual([
      'Snacks',
      'Drinks',
    ]);
  });

  it.each([
    ['new', 'Envoye'],
    ['sent', 'Envoye'],
    ['ready', 'Pret'],
    ['paid', 'Termine'],
    ['cancelled', 'Annule'],
    ['need_payment', 'need_payment'],
  ])('status %s reads %s', (status, text) => {
    expect(customerStatusPill(status).text).toBe(text);
  });
});
