// A staff screen's order for the kitchen, the sell screen's and the waiter's
// alike: sent under the signed-in user, its outcome told on the screen's
// status line (a failure with the host's text when the host failed).
import { withHostFailure } from '../../lib/failures';
import type { CartLine } from '../../state/model';
import { toOrderLineInputs } from '../../state/orders';
import { currentUser, getState } from '../../state/store';
import { submitStaffOrder } from '../../sync/orderCalls';
import type { OrdersTexts } from './texts';

// True once the host has stored the order.
export async function sendStaffOrder(
  table: number,
  cart: CartLine[],
  t: Pick<OrdersTexts, 'sentToKitchen' | 'failedToSend'>,
  show: (msg: string, ok?: boolean) => void,
): Promise<boolean> {
  const sent = await submitStaffOrder(table, toOrderLineInputs(cart), currentUser(getState())?.id ?? null);
  if (sent.result) show(t.sentToKitchen, true);
  else show(withHostFailure(t.failedToSend, sent.failure), false);
  return sent.result !== null;
}
