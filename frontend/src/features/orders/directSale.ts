// The rules of a direct sale from the sell screen: its id, the payment method,
// and what stays in the cart once the host has recorded it.
import { cartOrderIds } from '../../state/cartOrderId';
import type { CartLine } from '../../state/model';

// A sale's id: "ord-", the time in milliseconds, "-" and six random digits, so
// two devices paying in the same millisecond never share one. The id belongs to
// one cart and table: a retry of the same sale after a failure sends it again.
export function saleIds(now: () => number = Date.now, random: () => number = Math.random) {
  const ids = cartOrderIds(() => `ord-${now()}-${String(Math.floor(random() * 1_000_000)).padStart(6, '0')}`);
  return {
    idFor: (cart: CartLine[], table: number | null): string => ids.idFor([table, cart.map((l) => [l.id, l.qty, l.price])]),
    recorded: ids.stored,
  };
}

export function salePaymentMethod(paymentMethods: string[]): string {
  return paymentMethods.length > 0 ? paymentMethods[0] : 'cash';
}

// The cart once `sold` has gone out: lines added or raised meanwhile keep what
// was not sold; a line removed or lowered meanwhile stays as the user left it.
export function cartAfterSale(current: CartLine[], sold: CartLine[]): CartLine[] {
  return current.flatMap((line) => {
    const gone = sold.find((s) => s.id === line.id)?.qty ?? 0;
    const left = line.qty - gone;
    return left > 0 ? [{ ...line, qty: left }] : [];
  });
}
