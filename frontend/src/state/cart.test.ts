import { beforeEach, describe, expect, it } from 'vitest';
import { getState } from './store';
import { resetAll } from '../test/support';
import { cartActions, productQuantities } from './cart';

const mod = (option_id: string, price_delta = 0) => ({ group_id: 'g', group_name: 'G', option_id, option_name: option_id, price_delta });
const atay = { id: 'p1', name: 'Atay', price: 10 };

describe('cart actions', () => {
  beforeEach(() => resetAll());

  it('one line per product and option set, in any order of choice', () => {
    cartActions.addToCart(atay, [mod('o2', 4), mod('o1', -1)]);
    cartActions.addToCart(atay, [mod('o1', -1), mod('o2', 4)]);
    cartActions.addToCart(atay, [mod('o1', -1)]);
    cartActions.addToCart(atay);
    expect(getState().cart.map((l) => [l.id, l.qty, l.price])).toEqual([
      ['p1-o1.o2', 2, 13],
      ['p1-o1', 1, 9],
      ['p1', 1, 10],
    ]);
  });

  it('counts each product over all its lines', () => {
    cartActions.addToCart(atay, [mod('o1')]);
    cartActions.addToCart(atay);
    cartActions.addToCart(atay);
    cartActions.addToCart({ id: 'p2', name: 'Avocat', price: 12 });
    expect([...productQuantities(getState().cart)]).toEqual([
      ['p1', 3],
      ['p2', 1],
    ]);
  });

  it('the plus button grows the line with options', () => {
    cartActions.addToCart(atay, [mod('o2', 4)]);
    cartActions.incrementLine(getState().cart[0]);
    expect(getState().cart).toHaveLength(1);
    expect(getState().cart[0]).toMatchObject({ qty: 2, price: 14 });
  });

  it('decrement, remove and clear', () => {
    cartActions.addToCart(atay);
    const before = getState().cart;
    cartActions.decrementQty('nope');
    cartActions.removeFromCart('nope');
    expect(getState().cart).toBe(before);
    cartActions.setCartTableNumber(4);
    cartActions.decrementQty('p1');
    expect(getState().cart).toEqual([]);
    expect(getState().cartTableNumber).toBe(4);
    cartActions.addToCart(atay);
    cartActions.clearCart();
    expect([getState().cart, getState().cartTableNumber]).toEqual([[], null]);
  });
});
