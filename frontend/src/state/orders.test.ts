import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CartLine } from './model';
import {
  computeCartTotals,
  itemLabelWithChoices,
  orderAgeLabel,
  orderStatusLabel,
  orderTime,
  parseOrderItems,
  toOrderLineInputs,
  toStoredOrderLines,
} from './orders';

const mod = (option_id: string, option_name = option_id, price_delta = 0) => ({
  group_id: 'g',
  group_name: 'G',
  option_id,
  option_name,
  price_delta,
});

describe('computeCartTotals', () => {
  const lines = [
    { price: 10, qty: 2 },
    { price: 5, qty: 1 },
  ];
  it.each([
    [[], 10, false, 0, 0],
    [lines, 10, false, 2.5, 27.5],
    [lines, 10, true, 25 - 25 / 1.1, 25],
    [lines, 0, true, 0, 25],
    [lines, 0, false, 0, 25],
  ])('%j at %d%% inclusive=%s', (given, taxRate, taxInclusive, tax, total) => {
    const t = computeCartTotals(given, { taxRate, taxInclusive });
    expect(t.tax).toBeCloseTo(tax, 10);
    expect(t.total).toBeCloseTo(total, 10);
  });
});

describe('line conversions', () => {
  const lines: CartLine[] = [
    { id: 'p1-a.b', productId: 'p1', name: 'Atay', price: 9, qty: 2, modifiers: [mod('b', 'Large', 1), mod('a', 'Sweet', 0), mod('B'), mod('b')] },
    { id: 'p2', productId: 'p2', name: 'Avocat', price: 12, qty: 1 },
    { id: 'x', productId: '', name: 'Custom', price: 3, qty: 1 },
    { id: 'p3', productId: 'p3', name: 'Zero', price: 3, qty: 0 },
  ];

  it('order-line inputs drop lines without a product or quantity, sort and dedupe options', () => {
    expect(toOrderLineInputs(lines)).toEqual([
      { product_id: 'p1', qty: 2, modifier_option_ids: ['B', 'a', 'b'] },
      { product_id: 'p2', qty: 1 },
    ]);
    expect('modifier_option_ids' in toOrderLineInputs(lines)[1]).toBe(false);
  });

  it('stored lines carry product id and modifiers only when present', () => {
    const stored = toStoredOrderLines(lines.slice(1, 3));
    expect(stored).toEqual([
      { name: 'Avocat', qty: 1, price: 12, product_id: 'p2' },
      { name: 'Custom', qty: 1, price: 3 },
    ]);
    expect(toStoredOrderLines(lines.slice(0, 1))[0].modifiers?.[0]).toEqual({ choice: 'Large', price: 1 });
  });
});

describe('parseOrderItems', () => {
  it.each([
    ['', []],
    [null, []],
    ['not json', []],
    ['{"name":"Atay"}', []],
    ['42', []],
    ['[{"name":"Atay","qty":1,"price":8}, null, 3, "x", []]', [{ name: 'Atay', qty: 1, price: 8 }]],
    ['x', []],
    ['null', []],
    ['{}', []],
    ['5', []],
    ['[1,{"name":"A"}]', [{ name: 'A', qty: 0, price: 0, unreadable: { qty: true, price: true } }]],
    ['[{"name":"B","qty":"2","price":1e999,"product_id":"p2"}]', [{ name: 'B', qty: 0, price: 0, product_id: 'p2', unreadable: { qty: true, price: true } }]],
  ])('%j gives %j', (text, expected) => {
    expect(parseOrderItems(text as string)).toEqual(expected);
  });
});

describe('labels', () => {
  it('labels choices, statuses and order times', () => {
    expect(itemLabelWithChoices({ name: 'Atay', qty: 1, price: 8, modifiers: [{ choice: 'Large', price: 0 }, { choice: 'Sweet', price: 0 }] })).toBe('Atay (Large, Sweet)');
    expect(itemLabelWithChoices({ name: 'Atay', qty: 1, price: 8, modifiers: [{ choice: '', price: 0 }] })).toBe('Atay');
    // The host keeps stored lines as sent: choices that are not a list are none.
    expect(itemLabelWithChoices({ name: 'Atay', qty: 1, price: 8, modifiers: 'Large' as never })).toBe('Atay');
    expect(orderStatusLabel('ready').text).toBe('Pret');
    expect(orderStatusLabel('odd').text).toBe('odd');
    expect(orderTime({ paid_at: '', datetime: '2026-01-01T00:00:00Z' }).toISOString()).toBe('2026-01-01T00:00:00.000Z');
  });
});

describe('orderAgeLabel', () => {
  afterEach(() => vi.useRealTimers());
  it.each([
    [59, 'maintenant'],
    [60, '1 min'],
    [125, '2 min'],
  ])('%d seconds old reads %s', (seconds, label) => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-01-01T12:00:00Z'));
    expect(orderAgeLabel(new Date(Date.now() - seconds * 1000).toISOString())).toBe(label);
  });
});
