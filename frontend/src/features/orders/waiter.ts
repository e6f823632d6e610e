// The waiter screen's choices: the tables to order for, the products it
// refuses, and the waiter's own open orders.
import { stockLevel } from '../../components/StockBadge';
import type { Product } from '../../state/defaults';
import type { FloorArea, PendingOrder } from '../../state/model';
import { parseOrderItems } from '../../state/orders';
import { isClosedOrder } from '../../state/orderStatus';

// The floor plan's table numbers (whole numbers above 0, once each, ascending),
// or 1 to 12 when the plan has none. The counter (0) comes before them on screen.
export function waiterTables(areas: readonly FloorArea[]): number[] {
  const numbers = new Set<number>();
  for (const area of areas) {
    for (const pin of area.pins) if (Number.isInteger(pin.tableNumber) && pin.tableNumber > 0) numbers.add(pin.tableNumber);
  }
  if (numbers.size === 0) return Array.from({ length: 12 }, (_, i) => i + 1);
  return [...numbers].sort((a, b) => a - b);
}

export const isOutOfStock = (p: Product) => stockLevel(p) === 'out';

const OWN_ORDERS_SHOWN = 8;

// The signed-in waiter's open orders, newest first, at most eight.
export function ownOrders(orders: readonly PendingOrder[], userId: string | null | undefined): PendingOrder[] {
  if (!userId) return [];
  return orders
    .filter((o) => o.created_by === userId && !isClosedOrder(o))
    .sort((a, b) => (a.datetime < b.datetime ? 1 : a.datetime > b.datetime ? -1 : 0))
    .slice(0, OWN_ORDERS_SHOWN);
}

export function itemCount(itemsJson: string): number {
  return parseOrderItems(itemsJson).reduce((sum, line) => sum + line.qty, 0);
}
