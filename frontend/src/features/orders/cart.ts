// The cart of the sell screen: one line per product and set of chosen options.
import type { CartLine, SelectedModifier } from '../../state/model';
import { getState, patchState } from '../../state/store';

export function compareCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function cartLineId(productId: string, modifiers: SelectedModifier[] = []): string {
  if (modifiers.length === 0) return productId;
  const ids = modifiers.map((m) => m.option_id).sort(compareCodeUnits);
  return `${productId}-${ids.join('.')}`;
}

function deltaSum(modifiers: SelectedModifier[] = []): number {
  return modifiers.reduce((sum, m) => sum + m.price_delta, 0);
}

export const cartActions = {
  addToCart(product: { id: string; name: string; price: number }, modifiers?: SelectedModifier[]): void {
    const id = cartLineId(product.id, modifiers);
    const cart = getState().cart;
    if (cart.some((line) => line.id === id)) {
      patchState({ cart: cart.map((line) => (line.id === id ? { ...line, qty: line.qty + 1 } : line)) });
      return;
    }
    const line: CartLine = {
      id,
      productId: product.id,
      name: product.name,
      price: product.price + deltaSum(modifiers),
      qty: 1,
      ...(modifiers ? { modifiers } : {}),
    };
    patchState({ cart: [...cart, line] });
  },

  // One more unit of an existing line: the product is rebuilt from the line so its id comes out the same.
  incrementLine(line: CartLine): void {
    cartActions.addToCart(
      { id: line.productId, name: line.name, price: line.price - deltaSum(line.modifiers) },
      line.modifiers,
    );
  },

  decrementQty(lineId: string): void {
    const cart = getState().cart;
    const line = cart.find((l) => l.id === lineId);
    if (!line) return;
    patchState({
      cart:
        line.qty <= 1
          ? cart.filter((l) => l.id !== lineId)
          : cart.map((l) => (l.id === lineId ? { ...l, qty: l.qty - 1 } : l)),
    });
  },

  removeFromCart(lineId: string): void {
    const cart = getState().cart;
    if (!cart.some((l) => l.id === lineId)) return;
    patchState({ cart: cart.filter((l) => l.id !== lineId) });
  },

  clearCart(): void {
    patchState({ cart: [], cartTableNumber: null });
  },

  loadCart(lines: CartLine[], tableNumber: number | null = null): void {
    patchState({ cart: [...lines], cartTableNumber: tableNumber });
  },

  setCartTableNumber(tableNumber: number | null): void {
    patchState({ cartTableNumber: tableNumber });
  },
};
