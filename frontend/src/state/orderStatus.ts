// The statuses of an order on the host, and what they mean to the page: an
// order is in service until it is paid or cancelled, and may be paid once it
// is ready.
export type OrderStatus =
  | 'new'
  | 'preparing'
  | 'ready'
  | 'served'
  | 'need_payment'
  | 'pending_bank_transfer'
  | 'paid'
  | 'cancelled';

export function isClosedOrder(order: { status: OrderStatus }): boolean {
  return order.status === 'paid' || order.status === 'cancelled';
}

const payable = new Set<OrderStatus>(['ready', 'served', 'need_payment', 'pending_bank_transfer']);

export function canPayOrder(status: OrderStatus): boolean {
  return payable.has(status);
}
