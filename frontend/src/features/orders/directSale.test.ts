import { describe, expect, it } from 'vitest';
import type { CartLine } from '../../state/model';
import { cartAfterSale, saleIds, salePaymentMethod } from './directSale';

const line = (id: string, qty: number, price = 10): CartLine => ({ id, productId: id.split('-')[0], name: id, price, qty });

describe('direct sale id', () => {
  let clock = 1_700_000_000_000;
  const ids = () => saleIds(() => (clock += 1), () => 0.0421);
  const cart = [line('p1', 2), line('p2', 1)];

  it('is ord-, the time, a dash and six digits', () => {
    expect(saleIds(() => 1234, () => 0.5).idFor(cart, null)).toBe('ord-1234-500000');
    expect(saleIds(() => 1234, () => 0.000001).idFor(cart, null)).toBe('ord-1234-000001');
    expect(saleIds().idFor(cart, null)).toMatch(/^ord-\d{13}-\d{6}$/);
  });

  it.each([
    ['a retry of the unchanged cart', (c: CartLine[]) => c.map((l) => ({ ...l })), null, true],
    ['a raised quantity', (c: CartLine[]) => [{ ...c[0], qty: 3 }, c[1]], null, false],
    ['another line', (c: CartLine[]) => [...c, line('p3', 1)], null, false],
    ['another table', (c: CartLine[]) => c, 4, false],
  ])('%s keeps the id: %s', (_, change, table, same) => {
    const sale = ids();
    const first = sale.idFor(cart, null);
    expect(sale.idFor(change(cart), table) === first).toBe(same);
  });

  it('a recorded sale makes the next one, even of the same cart, a new id', () => {
    const sale = ids();
    const first = sale.idFor(cart, null);
    sale.recorded();
    expect(sale.idFor(cart, null)).not.toBe(first);
  });
});

describe('cart after a sale', () => {
  it.each([
    ['unchanged: empty', [line('p1', 2)], [line('p1', 2)], []],
    ['a line added meanwhile stays', [line('p1', 2), line('p2', 1)], [line('p1', 2)], [line('p2', 1)]],
    ['a raised line keeps the extra units', [line('p1', 5)], [line('p1', 2)], [line('p1', 3)]],
    ['a line removed meanwhile stays gone', [line('p2', 1)], [line('p1', 2), line('p2', 1)], []],
    ['a lowered line is gone', [line('p1', 1)], [line('p1', 2)], []],
  ])('%s', (_, current, sold, left) => {
    expect(cartAfterSale(current, sold)).toEqual(left);
  });

  it('pays with the first method, cash when none', () => {
    expect([salePaymentMethod(['card', 'cash']), salePaymentMethod([])]).toEqual(['card', 'cash']);
  });
});
