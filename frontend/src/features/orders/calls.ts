// The selling screens' own calls: a direct sale recorded on the host (then the
// full state reloaded), and a customer's table order, sent without a session.
import { apiSend } from '../../lib/api';
import type { WriteResult } from '../../lib/failures';
import { cartOrderIds } from '../../state/cartOrderId';
import type { PendingOrder } from '../../state/model';
import type { OrderLineInput } from '../../state/orders';
import { syncFullState } from '../../sync/loads';
import { submitOrder } from '../../sync/orderCalls';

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

// A customer's order, sent without a session: the stored order, or none with the failure.
export function submitTableOrder(tableNumber: number, items: OrderLineInput[]): Promise<WriteResult<PendingOrder>> {
  return submitOrder(tableOrderIds, { table_number: tableNumber, items }, false);
}
