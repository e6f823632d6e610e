import { describe, expect, it } from 'vitest';
import type { FloorArea, FloorTablePin, PendingOrder } from '../../state/model';
import { itemCount, ownOrders, waiterTables } from './waiter';

const area = (...tables: number[]): FloorArea => ({
  id: `a${tables.join('-')}`,
  name: 'A',
  imageId: null,
  pins: tables.map((tableNumber, i) => ({ id: `p${i}`, tableNumber }) as FloorTablePin),
});

describe('waiter choices', () => {
  it.each([
    ['no areas', [], [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
    ['only pins numbered 0', [area(0, 0)], [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
    ['pins 3, 1, 3 in two areas', [area(3, 1), area(3)], [1, 3]],
  ])('%s', (_, areas, tables) => {
    expect(waiterTables(areas as FloorArea[])).toEqual(tables);
  });

  it("shows the waiter's own open orders, newest first, eight at most", () => {
    const order = (id: string, created_by: string | null, minute: number, status = 'preparing') =>
      ({ id, created_by, status, datetime: `2026-03-04T10:${String(minute).padStart(2, '0')}:00Z` }) as PendingOrder;
    const orders = [
      ...Array.from({ length: 9 }, (_, i) => order(`mine${i}`, 'u2', i)),
      order('other', 'u1', 30),
      order('customer', null, 31),
      order('paid', 'u2', 32, 'paid'),
    ];
    expect(ownOrders(orders, 'u2').map((o) => o.id)).toEqual(['mine8', 'mine7', 'mine6', 'mine5', 'mine4', 'mine3', 'mine2', 'mine1']);
    expect(ownOrders(orders, null)).toEqual([]);
  });

  it('counts the quantities of an order, an unreadable text as none', () => {
    expect(itemCount('[{"name":"A","qty":2,"price":1},{"name":"B","qty":1,"price":1}]')).toBe(3);
    expect(itemCount('x')).toBe(0);
  });
});
