// A staff screen's order for the kitchen, the sell screen's and the waiter's
// alike: sent under the signed-in user, its outcome told on the screen's
// status line.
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
  const order = await submitStaffOrder(table, toOrderLineInputs(cart), currentUser(getState())?.id ?? null);
  show(order ? t.sentToKitchen : t.failedToSend, order !== null);
  return order !== null;
}
