// The selling screens' own calls: a direct sale recorded on the host (then the
// full state reloaded), and a customer's table order, sent without a session.
import { apiRequest, apiSend } from '../../lib/api';
import { cartOrderIds } from '../../state/cartOrderId';
import type { PendingOrder } from '../../state/model';
import type { OrderLineInput } from '../../state/orders';
import { syncFullState } from '../../sync/loads';

export async function recordOrder(body: Record<string, unknown>): Promise<void> {
  await apiSend('/api/orders/record', 'POST', body);
  await syncFullState();
}

// An order's id: "co-", the time in milliseconds, "-" and up to six base-36
// characters of a random fraction.
export function customerOrderId(now = Date.now(), random = Math.random()): string {
  return `co-${now}-${random.toString(36).slice(2, 8)}`;
}

// One id per cart: a retry of the same cart after a failure or a time-out is
// the same order to the host, which answers it with the order stored first.
const tableOrderIds = cartOrderIds(() => customerOrderId());

// The stored order, or null for any failure (a refused line, a time-out, a reply without an order).
export async function submitTableOrder(tableNumber: number, items: OrderLineInput[]): Promise<PendingOrder | null> {
  const request = { table_number: tableNumber, items };
  try {
    const response = await apiRequest('/api/orders/submit', {
      method: 'POST',
      write: true,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ client_order_id: tableOrderIds.idFor(request), ...request }),
    });
    const reply = (await response.json()) as { order?: PendingOrder };
    if (!reply.order || typeof reply.order !== 'object') return null;
    tableOrderIds.stored();
    return reply.order;
  } catch (error) {
    console.error('[POS] table order failed:', error);
    return null;
  }
}
