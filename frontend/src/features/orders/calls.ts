// The selling screens' own calls: a direct sale recorded on the host (then the
// full state reloaded), and a customer's table order, sent without a session.
import { apiRequest, apiSend } from '../../lib/api';
import type { PendingOrder } from '../../state/model';
import type { OrderLineInput } from '../../state/orders';
import { syncFullState } from '../../sync/loads';

export async function recordOrder(body: Record<string, unknown>): Promise<void> {
  await apiSend('/api/orders/record', 'POST', body);
  await syncFullState();
}

// A new id for every attempt: "co-", the time in milliseconds, "-" and up to
// six base-36 characters of a random fraction.
export function customerOrderId(now = Date.now(), random = Math.random()): string {
  return `co-${now}-${random.toString(36).slice(2, 8)}`;
}

// The stored order, or null for any failure (a refused line, a time-out, a reply without an order).
export async function submitTableOrder(tableNumber: number, items: OrderLineInput[]): Promise<PendingOrder | null> {
  try {
    const response = await apiRequest('/api/orders/submit', {
      method: 'POST',
      write: true,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ client_order_id: customerOrderId(), table_number: tableNumber, items }),
    });
    const reply = (await response.json()) as { order?: PendingOrder };
    return reply.order && typeof reply.order === 'object' ? reply.order : null;
  } catch (error) {
    console.error('[POS] table order failed:', error);
    return null;
  }
}
