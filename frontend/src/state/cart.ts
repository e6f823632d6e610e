// Carts: one line per product and set of chosen options. The pure line
// functions serve every cart (the store's, and the local carts of the waiter
// and customer pages); `cartActions` apply them to the store's cart and table.
import type { CartLine, SelectedModifier } from './model';
import { compareCodeUnits } from './orders';
import { getState, patchState } from './store';

export function cartLineId(productId: string, modifiers: SelectedModifier[] = []): string {
  if (modifiers.length === 0) return productId;
  const ids = modifiers.map((m) => m.option_id).sort(compareCodeUnits);
  return `${productId}-${ids.join('.')}`;
}

function deltaSum(modifiers: SelectedModifier[] = []): number {
  return modifiers.reduce((sum, m) => sum + m.price_delta, 0);
}

export interface CartProduct {
  id: string;
  name: string;
  price: number;
}

// One unit more: the line of that product and option set grows (its name,
// price and options stay those of the first addition), or a new line is appended.
export function addLine(lines: CartLine[], product: CartProduct, modifiers?: SelectedModifier[]): CartLine[] {
  const id = cartLineId(product.id, modifiers);
  if (lines.some((line) => line.id === id)) {
    return lines.map((line) => (line.id === id ? { ...line, qty: line.qty + 1 } : line));
  }
  const line: CartLine = {
    id,
    productId: product.id,
    name: product.name,
    price: product.price + deltaSum(modifiers),
    qty: 1,
    ...(modifiers ? { modifiers } : {}),
  };
  return [...lines, line];
}

// One more unit of an existing line: the product is rebuilt from the line so its id comes out the same.
export function incrementLine(lines: CartLine[], line: CartLine): CartLine[] {
  return addLine(lines, { id: line.productId, name: line.name, price: line.price - deltaSum(line.modifiers) }, line.modifiers);
}

// One unit less; a line at quantity 1 goes. An unknown id gives back the same list.
export function decrementLine(lines: CartLine[], lineId: string): CartLine[] {
  const line = lines.find((l) => l.id === lineId);
  if (!line) return lines;
  return line.qty <= 1
    ? lines.filter((l) => l.id !== lineId)
    : lines.map((l) => (l.id === lineId ? { ...l, qty: l.qty - 1 } : l));
}

// How many units of each product the lines hold, whatever their options.
export function productQuantities(lines: readonly CartLine[]): Map<string, number> {
  const quantities = new Map<string, number>();
  for (const line of lines) quantities.set(line.productId, (quantities.get(line.productId) ?? 0) + line.qty);
  return quantities;
}

export function removeLine(lines: CartLine[], lineId: string): CartLine[] {
  return lines.some((l) => l.id === lineId) ? lines.filter((l) => l.id !== lineId) : lines;
}

function setCart(cart: CartLine[]): void {
  if (cart !== getState().cart) patchState({ cart });
}

export const cartActions = {
  addToCart(product: CartProduct, modifiers?: SelectedModifier[]): void {
    setCart(addLine(getState().cart, product, modifiers));
  },
  incrementLine(line: CartLine): void {
    setCart(incrementLine(getState().cart, line));
  },
  decrementQty(lineId: string): void {
    setCart(decrementLine(getState().cart, lineId));
  },
  removeFromCart(lineId: string): void {
    setCart(removeLine(getState().cart, lineId));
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
