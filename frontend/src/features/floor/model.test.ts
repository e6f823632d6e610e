import { describe, expect, it } from 'vitest';
import type { CompletedOrder, FloorArea, FloorTablePin, PendingOrder } from '../../state/model';
import type { OrderStatus } from '../../state/orderStatus';
import { pendingOrder } from '../../test/support';
import {
  lastUseByTable,
  newTablePin,
  nextFreeTableNumber,
  ordersByTable,
  photoSize,
  pinStates,
  planFraction,
  suggestTable,
  tableAgeLabel,
} from './model';

const pin = (id: string, tableNumber: number, seatCapacity = 4, reserved = false): FloorTablePin => ({
  ...newTablePin(tableNumber, 0.5, 0.5),
  id,
  areaId: 'a',
  seatCapacity,
  reserved,
});

const area = (id: string, pins: FloorTablePin[]): FloorArea => ({ id, name: id, imageId: null, pins });

const open = (id: string, table_number: number, status: OrderStatus, datetime: string): PendingOrder => ({
  ...pendingOrder(id, datetime, status),
  table_number,
});

const sale = (table_number: number | null, datetime: string): CompletedOrder => ({
  id: `ord-${datetime}`,
  datetime,
  user_id: null,
  table_number,
  items_json: '[]',
  subtotal: 0,
  tax: 0,
  total: 0,
  payment_method: 'cash',
});

// Tables 4 (2 seats, last used at noon), 7 (2 seats, never used), 9 (4 seats, never used).
const dining = [area('main', [pin('p4', 4, 2), pin('p7', 7, 2), pin('p9', 9, 4)])];
const noon = [sale(4, '2026-03-04T12:00:00Z'), sale(null, '2026-03-04T13:00:00Z'), sale(0, '2026-03-04T13:00:00Z')];

describe('table states and the suggestion', () => {
  it.each([
    {
      name: 'party of 2: the snug table left unused longest',
      areas: dining,
      orders: [],
      party: 2,
      states: { p4: 'free', p7: 'free', p9: 'free' },
      suggestion: 7,
    },
    {
      name: 'party of 6: nothing fits, the fewest seats first, then the oldest use',
      areas: dining,
      orders: [],
      party: 6,
      states: { p4: 'free', p7: 'free', p9: 'free' },
      suggestion: 7,
    },
    {
      name: 'a reserved pin with an order is reserved, never suggested',
      areas: [area('a', [pin('r', 3, 2, true), pin('b', 5, 8)])],
      orders: [open('po1', 3, 'preparing', '2026-03-04T10:00:00Z')],
      party: 2,
      states: { r: 'reserved', b: 'free' },
      suggestion: 5,
    },
    {
      name: 'two orders on one table: the oldest gives the state',
      areas: [area('a', [pin('t5', 5), pin('t6', 6), pin('t8', 8), pin('t2', 2)])],
      orders: [
        open('po1', 5, 'served', '2026-03-04T10:00:00Z'),
        open('po2', 5, 'preparing', '2026-03-04T10:30:00Z'),
        open('po3', 6, 'need_payment', '2026-03-04T10:00:00Z'),
        open('po4', 8, 'ready', '2026-03-04T10:00:00Z'),
        open('po5', 2, 'paid', '2026-03-04T10:00:00Z'),
      ],
      party: 9,
      states: { t5: 'eating', t6: 'need_payment', t8: 'ordering', t2: 'free' },
      suggestion: 2,
    },
    {
      name: 'the same number in two areas shares one state; no free table, no suggestion',
      areas: [area('a', [pin('x', 1)]), area('b', [pin('y', 1)])],
      orders: [open('po1', 1, 'pending_bank_transfer', '2026-03-04T10:00:00Z')],
      party: 2,
      states: { x: 'ordering', y: 'ordering' },
      suggestion: null,
    },
  ])('$name', ({ areas, orders, party, states, suggestion }) => {
    const { oldest } = ordersByTable(orders);
    const byPin = pinStates(areas, oldest);
    expect(Object.fromEntries(byPin)).toEqual(states);
    expect(suggestTable(areas, byPin, lastUseByTable(noon), party)?.tableNumber ?? null).toBe(suggestion);
  });

  it('the newest open order is the table order', () => {
    const { newest } = ordersByTable([
      open('po1', 5, 'served', '2026-03-04T10:00:00Z'),
      open('po2', 5, 'preparing', '2026-03-04T10:30:00Z'),
      open('po3', 5, 'cancelled', '2026-03-04T10:40:00Z'),
      open('po4', 0, 'new', '2026-03-04T10:40:00Z'),
    ]);
    expect(newest.get(5)?.id).toBe('po2');
    expect(newest.has(0)).toBe(false);
  });
});

describe('ages, positions, photos and numbers', () => {
  it.each([
    [0, '<1m'],
    [59, '59m'],
    [60, '1h'],
    [61, '1h1m'],
    [75, '1h15m'],
    [120, '2h'],
  ])('%d minutes read %s', (minutes, label) => {
    expect(tableAgeLabel(minutes)).toBe(label);
  });

  it.each([
    [4000, 3000, 1920, 1440],
    [1000, 3000, 640, 1920],
    [800, 600, 800, 600],
  ])('a %dx%d photo is sent at %dx%d', (w, h, width, height) => {
    expect(photoSize(w, h)).toEqual({ width, height });
  });

  it.each([
    [-50, 400, 0.02],
    [200, 400, 0.5],
    [900, 400, 0.98],
  ])('offset %d of %d is the fraction %d', (offset, size, fraction) => {
    expect(planFraction(offset, size)).toBe(fraction);
  });

  it('a new pin takes the smallest unused number', () => {
    expect(nextFreeTableNumber([area('a', [pin('1', 1), pin('2', 4)]), area('b', [pin('3', 2)])])).toBe(3);
    expect(nextFreeTableNumber([])).toBe(1);
  });
});
