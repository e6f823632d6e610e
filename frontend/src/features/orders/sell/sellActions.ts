// The sell screen's actions on the cart: a direct sale, a staff order for the
// chosen table, and the closing report. Each runs once at a time: a second
// press while one is under way does nothing.
import { useRef, useState } from 'react';
import { fetchClosingReport } from '../closingReport';
import { recordOrder } from '../calls';
import { cartAfterSale, saleIds, salePaymentMethod } from '../directSale';
import { sendStaffOrder } from '../staffOrder';
import { withHostFailure } from '../../../lib/failures';
import { formatMoney } from '../../../lib/format';
import { printReceipt, printText } from '../../../printing/print';
import { buildReceiptPayload } from '../../../printing/receipt';
import { cartActions } from '../../../state/cart';
import type { CartLine } from '../../../state/model';
import { computeCartTotals, toOrderLineInputs } from '../../../state/orders';
import { currentUser, getState, patchState } from '../../../state/store';
import type { OrdersTexts } from '../texts';

// One per page: a retry after leaving and re-entering the screen keeps the id.
const sales = saleIds();

type Show = (msg: string, ok?: boolean) => void;

// What was sold or sent leaves the cart; what was added meanwhile stays, with
// its table. An unchanged cart is cleared, table included.
function takeFromCart(sold: CartLine[]): void {
  const left = cartAfterSale(getState().cart, sold);
  if (left.length === 0) cartActions.clearCart();
  else patchState({ cart: left });
}

export function useSellActions(t: OrdersTexts, show: Show, closeSheet: () => void, openOrderCount: number) {
  const busy = useRef({ paying: false, sending: false, report: false });
  const [paying, setPaying] = useState(false);
  const [sending, setSending] = useState(false);
  const [printingReport, setPrintingReport] = useState(false);

  async function pay(): Promise<void> {
    const s = getState();
    const cart = s.cart;
    if (cart.length === 0 || busy.current.paying || busy.current.sending) return;
    if (!s.serverOnline) {
      show('Deconnecte', false);
      return;
    }
    const table = s.cartTableNumber;
    const settings = s.settings;
    const total = computeCartTotals(cart, settings).total;
    const record = {
      id: sales.idFor(cart, table),
      datetime: new Date().toISOString(),
      user_id: currentUser(s)?.id ?? null,
      table_number: table,
      items: toOrderLineInputs(cart),
      payment_method: salePaymentMethod(settings.paymentMethods),
    };
    busy.current.paying = true;
    setPaying(true);
    try {
      await recordOrder(record);
      sales.recorded();
      if (settings.autoPrintReceipt) {
        const payload = buildReceiptPayload(
          cart,
          settings,
          s.merchantPaymentSettings,
          table,
          record.id,
          new Date().toLocaleString(),
        );
        printReceipt(payload, settings.defaultPrinter || null, settings.paperWidth).catch((error) =>
          console.error('[POS] receipt print failed:', error),
        );
      }
      takeFromCart(cart);
      closeSheet();
      show(`${formatMoney(total, settings.currency)} — ${t.orderRecorded}`);
    } catch (error) {
      console.error('[POS] sale failed:', error);
      show(withHostFailure(t.failedToRecord, error), false);
    } finally {
      busy.current.paying = false;
      setPaying(false);
    }
  }

  async function send(): Promise<void> {
    const s = getState();
    const cart = s.cart;
    if (cart.length === 0 || busy.current.sending || busy.current.paying) return;
    busy.current.sending = true;
    setSending(true);
    try {
      if (await sendStaffOrder(s.cartTableNumber ?? 0, cart, t, show)) {
        takeFromCart(cart);
        closeSheet();
      }
    } finally {
      busy.current.sending = false;
      setSending(false);
    }
  }

  async function printClosingReport(): Promise<void> {
    if (currentUser(getState())?.role !== 'admin' || busy.current.report) return;
    busy.current.report = true;
    setPrintingReport(true);
    try {
      const s = getState();
      const report = await fetchClosingReport(s.users, s.settings, openOrderCount);
      await printText(report, s.settings.defaultPrinter || null, s.settings.paperWidth);
      show('Closing report sent to printer');
    } catch (error) {
      console.error('[POS] closing report failed:', error);
      show('Failed to print closing report', false);
    } finally {
      busy.current.report = false;
      setPrintingReport(false);
    }
  }

  return { pay, send, printClosingReport, paying, sending, printingReport };
}
