// The operations on orders in service: status changes, payment, kitchen
// tickets, and the submission of new orders, staff or table ones. A status
// change or payment ends by reloading the active-orders list, and a double tap
// on a status or pay button sends one request. Each answers with its result,
// or with the failure of its request for the screen to tell.
import { apiRequest, authHeaders } from '../lib/api';
import type { WriteResult } from '../lib/failures';
import { cartOrderIds, type CartOrderIds } from '../state/cartOrderId';
import type { PendingOrder } from '../state/model';
import type { OrderStatus } from '../state/orderStatus';
import type { OrderLineInput } from '../state/orders';
import { getState } from '../state/store';
import { refreshActiveOrders, upsertActiveOrder } from './activeOrders';

const inFlight = new Set<string>();

const jsonType = { 'Content-Type': 'application/json' };

function orderWrite(path: string, body: unknown, headers = authHeaders(jsonType)): Promise<Response> {
  return apiRequest(path, { method: 'POST', write: true, headers, body: JSON.stringify(body) });
}

const done: WriteResult = { result: true };

// Offline, or with the same request in flight, nothing is sent.
async function guarded(key: string, path: string, body: unknown): Promise<WriteResult> {
  if (!getState().serverOnline) return { result: null };
  if (inFlight.has(key)) return { result: null };
  inFlight.add(key);
  try {
    await orderWrite(path, body);
    await refreshActiveOrders();
    return done;
  } catch (failure) {
    return { result: null, failure };
  } finally {
    inFlight.delete(key);
  }
}

export function setOrderStatus(id: string, status: OrderStatus): Promise<WriteResult> {
  return guarded(`status:${id}`, `/api/orders/${id}/status`, { status });
}

export function payOrder(id: string, paymentMethod: string, userId: string | null): Promise<WriteResult> {
  return guarded(`pay:${id}`, `/api/orders/${id}/pay`, { payment_method: paymentMethod, user_id: userId });
}

export async function requestKitchenTicket(id: string): Promise<WriteResult> {
  if (!getState().serverOnline) return { result: null };
  try {
    await orderWrite(`/api/orders/${id}/kitchen-ticket`, {});
    return done;
  } catch (failure) {
    return { result: null, failure };
  }
}

// One status request per order, all at once, then one reload of the list;
// answers with the failures of the requests that failed.
export async function setOrdersStatus(ids: string[], status: OrderStatus): Promise<unknown[]> {
  if (!getState().serverOnline) return [];
  const sent = await Promise.allSettled(ids.map((id) => orderWrite(`/api/orders/${id}/status`, { status })));
  await refreshActiveOrders();
  return sent.flatMap((outcome) => (outcome.status === 'rejected' ? [outcome.reason] : []));
}

// Sends a new order under its cart's id (see cartOrderIds): `request` is the
// body besides that id. The stored order goes into the active-orders list and
// is the result; any failure (offline, a refused line, a time-out, a reply
// without an order) gives none. A table order goes without the session header.
export async function submitOrder(
  ids: CartOrderIds,
  request: Record<string, unknown>,
  session: boolean,
): Promise<WriteResult<PendingOrder>> {
  if (!getState().serverOnline) return { result: null };
  try {
    const body = { client_order_id: ids.idFor(request), ...request };
    const response = await orderWrite('/api/orders/submit', body, session ? authHeaders(jsonType) : jsonType);
    const reply = (await response.json()) as { order?: PendingOrder };
    if (!reply.order || typeof reply.order !== 'object') return { result: null };
    ids.stored();
    upsertActiveOrder(reply.order);
    return { result: reply.order };
  } catch (failure) {
    console.error('[POS] order submit failed:', failure);
    return { result: null, failure };
  }
}

// A staff order: source "staff", with the user who took it.
const staffOrderIds = cartOrderIds(() => `staff-${Date.now()}-${Math.random().toString(36).slice(2, 6)}`);

export function submitStaffOrder(
  tableNumber: number,
  lines: OrderLineInput[],
  createdBy: string | null,
): Promise<WriteResult<PendingOrder>> {
  return submitOrder(staffOrderIds, { table_number: tableNumber, items: lines, source: 'staff', created_by: createdBy }, true);
}

// Test support.
export function resetOrderCallsForTests(): void {
  inFlight.clear();
  staffOrderIds.stored();
}
