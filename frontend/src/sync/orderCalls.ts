// The operations on orders in service: status changes, payment, kitchen
// tickets and staff orders. Each ends by reloading the active-orders list, and
// a double tap on a status or pay button sends one request.
import { apiRequest, authHeaders } from '../lib/api';
import { cartOrderIds } from '../state/cartOrderId';
import type { OrderStatus, PendingOrder } from '../state/model';
import type { OrderLineInput } from '../state/orders';
import { getState } from '../state/store';
import { refreshActiveOrders, upsertActiveOrder } from './activeOrders';

const inFlight = new Set<string>();

function orderWrite(path: string, body: unknown): Promise<Response> {
  return apiRequest(path, {
    method: 'POST',
    write: true,
    headers: authHeaders({ 'Content-Type': 'application/json' }),
    body: JSON.stringify(body),
  });
}

async function guarded(key: string, path: string, body: unknown): Promise<boolean> {
  if (!getState().serverOnline) return false;
  if (inFlight.has(key)) return false;
  inFlight.add(key);
  try {
    await orderWrite(path, body);
    await refreshActiveOrders();
    return true;
  } catch {
    return false;
  } finally {
    inFlight.delete(key);
  }
}

export function setOrderStatus(id: string, status: OrderStatus): Promise<boolean> {
  return guarded(`status:${id}`, `/api/orders/${id}/status`, { status });
}

export function payOrder(id: string, paymentMethod: string, userId: string | null): Promise<boolean> {
  return guarded(`pay:${id}`, `/api/orders/${id}/pay`, { payment_method: paymentMethod, user_id: userId });
}

export async function requestKitchenTicket(id: string): Promise<boolean> {
  if (!getState().serverOnline) return false;
  try {
    await orderWrite(`/api/orders/${id}/kitchen-ticket`, {});
    return true;
  } catch {
    return false;
  }
}

export async function setOrdersStatus(ids: string[], status: OrderStatus): Promise<void> {
  if (!getState().serverOnline) return;
  await Promise.allSettled(ids.map((id) => orderWrite(`/api/orders/${id}/status`, { status })));
  await refreshActiveOrders();
}

// One id per cart: a retry of the same staff order after a failure or a
// time-out is the same order to the host.
const staffOrderIds = cartOrderIds(() => `staff-${Date.now()}-${Math.random().toString(36).slice(2, 6)}`);

export async function submitStaffOrder(
  tableNumber: number,
  lines: OrderLineInput[],
  createdBy: string | null,
): Promise<PendingOrder | null> {
  if (!getState().serverOnline) return null;
  const request = { table_number: tableNumber, items: lines, source: 'staff', created_by: createdBy };
  try {
    const response = await orderWrite('/api/orders/submit', { ...request, client_order_id: staffOrderIds.idFor(request) });
    const reply = (await response.json()) as { order?: PendingOrder };
    if (!reply.order) return null;
    staffOrderIds.stored();
    upsertActiveOrder(reply.order);
    return reply.order;
  } catch {
    return null;
  }
}

// Test support.
export function resetOrderCallsForTests(): void {
  inFlight.clear();
  staffOrderIds.stored();
}
