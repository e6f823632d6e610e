import { describe, expect, it } from 'vitest';
import { ageTone, kitchenLists, kitchenOrderLabel, shouldAlert } from './kitchen';
import type { PendingOrder } from '../../state/model';
import type { OrderStatus } from '../../state/orderStatus';
import { pendingOrder } from '../../test/support';

const order = (id: string, status: OrderStatus, datetime: string, table_number = 0, source = 'table'): PendingOrder => ({
  ...pendingOrder(id, datetime, status),
  table_number,
  source,
});

describe('the new-order alert', () => {
  it.each([
    ['the first render with orders waiting', [], ['a', 'b'], false],
    ['the first order on an empty board', [], ['a'], false],
    ['an order leaving', ['a', 'b'], ['a'], false],
    ['new to preparing (same id)', ['a'], ['a'], false],
    ['one arrival beside a waiting order', ['a'], ['a', 'b'], true],
    ['two arrivals at once', ['a'], ['a', 'b', 'c'], true],
    ['one leaving while one arrives', ['a', 'b'], ['b', 'c'], true],
  ])('%s: %s', (_, before, now, alert) => {
    expect(shouldAlert(new Set(before as string[]), now as string[])).toBe(alert);
  });
});

describe('the board', () => {
  it.each([
    [9, 'neutral'],
    [10, 'amber'],
    [19, 'amber'],
    [20, 'red'],
  ])('an order %d minutes old is %s', (minutes, tone) => {
    expect(ageTone(minutes)).toBe(tone);
  });

  it('cooks new and preparing orders, lists ready ones apart, oldest first', () => {
    const { cooking, ready } = kitchenLists([
      order('c', 'preparing', '2026-03-04T10:02:00Z'),
      order('r', 'ready', '2026-03-04T10:00:00Z'),
      order('a', 'new', '2026-03-04T10:01:00Z'),
      order('s', 'served', '2026-03-04T09:00:00Z'),
      order('n', 'need_payment', '2026-03-04T09:00:00Z'),
    ]);
    expect(cooking.map((o) => o.id)).toEqual(['a', 'c']);
    expect(ready.map((o) => o.id)).toEqual(['r']);
  });

  it.each([
    [4, 'table', 'Table 4'],
    [0, 'staff', 'Counter'],
    [0, 'table', 'Walk-in'],
  ])('table %d from %s is labelled %s', (table, source, label) => {
    const t = { tableN: (n: number) => `Table ${n}`, counter: 'Counter', walkIn: 'Walk-in' };
    expect(kitchenOrderLabel(order('x', 'new', '', table, source), t)).toBe(label);
  });
});
