// The orders still in service, kept apart from the store: live updates put
// single orders in, and polling or a reload replaces the whole list. An update
// that closes an order (paid or cancelled) also leaves its final status behind,
// so a page that follows one order can still show how it ended.
import { apiGetJson } from '../lib/api';
import { createStore } from '../lib/store';
import type { PendingOrder } from '../state/model';
import { isClosedOrder, type OrderStatus } from '../state/orderStatus';
import { getState } from '../state/store';

const list = createStore(() => ({ orders: [] as PendingOrder[], closed: new Map<string, OrderStatus>() }));

// The final statuses kept; the oldest are forgotten first.
const CLOSED_KEPT = 200;

export function getActiveOrders(): PendingOrder[] {
  return list.get().orders;
}

export function useActiveOrders(): PendingOrder[] {
  return list.use((s) => s.orders);
}

const byDatetime = (a: PendingOrder, b: PendingOrder) => (a.datetime < b.datetime ? -1 : a.datetime > b.datetime ? 1 : 0);

function rememberClosed(order: PendingOrder): Map<string, OrderStatus> {
  const statuses = new Map(list.get().closed);
  statuses.delete(order.id);
  statuses.set(order.id, order.status);
  for (const id of statuses.keys()) {
    if (statuses.size <= CLOSED_KEPT) break;
    statuses.delete(id);
  }
  return statuses;
}

// Live updates carry a running number, so a reload whose reply was built before
// an update it arrives after does not undo that update: the updates received
// while the request ran are applied again on top of its list.
let updateCount = 0;
const recentUpdates = new Map<string, { count: number; order: PendingOrder }>();
const RECENT_KEPT = 500;

function withOrder(orders: PendingOrder[], order: PendingOrder): PendingOrder[] {
  if (isClosedOrder(order)) return orders.filter((o) => o.id !== order.id);
  const next = orders.some((o) => o.id === order.id)
    ? orders.map((o) => (o.id === order.id ? order : o))
    : [...orders, order];
  return next.sort(byDatetime);
}

export function upsertActiveOrder(order: PendingOrder): void {
  updateCount += 1;
  recentUpdates.delete(order.id);
  recentUpdates.set(order.id, { count: updateCount, order });
  for (const id of recentUpdates.keys()) {
    if (recentUpdates.size <= RECENT_KEPT) break;
    recentUpdates.delete(id);
  }
  const orders = withOrder(getActiveOrders(), order);
  list.patch(isClosedOrder(order) ? { orders, closed: rememberClosed(order) } : { orders });
}

// The status of one order: as listed while it is in service, else the final
// status an update closed it with, else null (not listed yet, or gone unseen).
export function orderStatusOf(id: string, state = list.get()): OrderStatus | null {
  return state.orders.find((o) => o.id === id)?.status ?? state.closed.get(id) ?? null;
}

export function useOrderStatus(id: string | null): OrderStatus | null {
  return list.use((s) => (id === null ? null : orderStatusOf(id, s)));
}

export async function refreshActiveOrders(): Promise<void> {
  if (!getState().serverOnline) return;
  const startedAt = updateCount;
  try {
    const reply = await apiGetJson<{ orders?: PendingOrder[] }>('/api/orders/active', { allowOffline: true });
    let orders = (Array.isArray(reply.orders) ? reply.orders : []).filter((o) => !isClosedOrder(o)).sort(byDatetime);
    for (const { count, order } of recentUpdates.values()) if (count > startedAt) orders = withOrder(orders, order);
    list.patch({ orders });
  } catch {
    // The list stays; the request function has already marked the host when it must.
  }
}

// Test support.
export function resetActiveOrdersForTests(): void {
  list.reset();
  updateCount = 0;
  recentUpdates.clear();
}
