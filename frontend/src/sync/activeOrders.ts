// The orders still in service, kept apart from the store: live updates put
// single orders in, and polling or a reload replaces the whole list.
import { apiGetJson } from '../lib/api';
import { createStore } from '../lib/store';
import type { PendingOrder } from '../state/model';
import { getState } from '../state/store';

const list = createStore(() => ({ orders: [] as PendingOrder[] }));

export function getActiveOrders(): PendingOrder[] {
  return list.get().orders;
}

export function useActiveOrders(): PendingOrder[] {
  return list.use((s) => s.orders);
}

const closed = (o: PendingOrder) => o.status === 'paid' || o.status === 'cancelled';
const byDatetime = (a: PendingOrder, b: PendingOrder) => (a.datetime < b.datetime ? -1 : a.datetime > b.datetime ? 1 : 0);

export function upsertActiveOrder(order: PendingOrder): void {
  const activeOrders = getActiveOrders();
  let next: PendingOrder[];
  if (closed(order)) {
    next = activeOrders.filter((o) => o.id !== order.id);
  } else if (activeOrders.some((o) => o.id === order.id)) {
    next = activeOrders.map((o) => (o.id === order.id ? order : o));
  } else {
    next = [...activeOrders, order];
  }
  list.patch({ orders: [...next].sort(byDatetime) });
}

export async function refreshActiveOrders(): Promise<void> {
  if (!getState().serverOnline) return;
  try {
    const reply = await apiGetJson<{ orders?: PendingOrder[] }>('/api/orders/active', { allowOffline: true });
    const orders = Array.isArray(reply.orders) ? reply.orders : [];
    list.patch({ orders: orders.filter((o) => !closed(o)).sort(byDatetime) });
  } catch {
    // The list stays; the request function has already marked the host when it must.
  }
}

// Test support.
export function resetActiveOrdersForTests(): void {
  list.reset();
}
