// The orders in service on the sell screen: the round button with their count,
// the banner while some are ready, and the panel that serves and pays them.
import { X } from 'lucide-react';
import { useRef, useState } from 'react';
import { Amount } from '../../../components/Amount';
import { Dialog } from '../../../components/Dialog';
import { useToast } from '../../../components/useToast';
import { withHostFailure } from '../../../lib/failures';
import type { PendingOrder } from '../../../state/model';
import { orderAgeColour, orderAgeLabel, orderStatusLabel, parseOrderItems } from '../../../state/orders';
import { canPayOrder } from '../../../state/orderStatus';
import { currentUser, getState, useStore } from '../../../state/store';
import { payOrder, setOrderStatus } from '../../../sync/orderCalls';
import type { OrdersTexts } from '../texts';

const awaitsPayment = (o: PendingOrder) => o.status === 'need_payment' || o.status === 'pending_bank_transfer';

export function ActiveOrdersButton({ orders, onOpen }: { orders: PendingOrder[]; onOpen: () => void }) {
  if (orders.length === 0) return null;
  const colour = orders.some(awaitsPayment)
    ? 'bg-red-600 animate-pulse'
    : orders.some((o) => o.status === 'ready')
      ? 'bg-green-600 animate-pulse'
      : 'bg-orange-500';
  return (
    <button
      type="button"
      data-testid="active-orders-button"
      aria-label="Commandes"
      className={`flex h-10 w-10 items-center justify-center rounded-full font-bold text-white ${colour}`}
      onClick={onOpen}
    >
      {orders.length}
    </button>
  );
}

export function ReadyBanner({ count, onOpen, onDismiss }: { count: number; onOpen: () => void; onDismiss: () => void }) {
  return (
    <div className="mb-3 flex animate-pulse items-center gap-2 rounded-2xl bg-green-600 px-4 py-2 text-white">
      <button type="button" className="flex-1 text-start font-semibold" onClick={onOpen}>
        <bdi>{`! ${count} pret - toucher`}</bdi>
      </button>
      <button type="button" aria-label="Close" onClick={onDismiss}>
        <X size={18} />
      </button>
    </div>
  );
}

const sections: Array<[string, string[]]> = [
  ['À payer', ['need_payment', 'pending_bank_transfer']],
  ['Prêt', ['ready']],
  ['Cuisine', ['new', 'preparing']],
  ['Servi', ['served']],
];


export function ActiveOrdersPanel({ orders, onClose, t }: { orders: PendingOrder[]; onClose: () => void; t: OrdersTexts }) {
  const currency = useStore((s) => s.settings.currency);
  const signedIn = useStore((s) => currentUser(s) !== null);
  const toast = useToast();
  const paying = useRef(false);
  const [payingId, setPayingId] = useState<string | null>(null);

  const serve = async (order: PendingOrder) => {
    const sent = await setOrderStatus(order.id, 'served');
    if (!sent.result) toast.show(withHostFailure('Failed to update status', sent.failure), false);
  };

  const pay = async (order: PendingOrder) => {
    if (paying.current) return;
    paying.current = true;
    setPayingId(order.id);
    const s = getState();
    const method =
      order.status === 'pending_bank_transfer'
        ? 'bank_transfer'
        : s.settings.paymentMethods.length > 0
          ? s.settings.paymentMethods[0]
          : 'cash';
    try {
      const sent = await payOrder(order.id, method, currentUser(s)?.id ?? null);
      if (sent.result) toast.show(t.orderRecorded);
      else toast.show(withHostFailure(t.failedToRecord, sent.failure), false);
    } finally {
      paying.current = false;
      setPayingId(null);
    }
  };

  return (
    <Dialog
      onClose={onClose}
      backdropClassName="z-[65] flex items-center justify-center p-4"
      aria-label="Commandes"
      data-testid="active-orders-panel"
      className="flex max-h-[86vh] w-full max-w-lg flex-col rounded-3xl bg-[#fffdf8] shadow-xl"
    >
      <div className="flex items-center justify-between border-b border-black/10 p-4">
        <div className="flex items-center gap-2 text-[18px] font-semibold">
          Commandes
          <span className="rounded-full bg-[#111] px-2 text-[12px] text-white">{orders.length}</span>
        </div>
        <button type="button" aria-label="Close" className="flex h-9 w-9 items-center justify-center rounded-full bg-black/5" onClick={onClose}>
          <X size={18} />
        </button>
      </div>
      <div className="flex-1 overflow-y-auto p-4">
        {orders.length === 0 && <div className="py-8 text-center text-neutral-400">Aucune commande</div>}
        {sections.map(([title, statuses]) => {
          const inSection = orders.filter((o) => statuses.includes(o.status));
          if (inSection.length === 0) return null;
          return (
            <section key={title} className="mb-4">
              <h3 className="mb-2 text-[13px] font-semibold uppercase text-neutral-500">{title}</h3>
              <div className="flex flex-col gap-2">
                {inSection.map((order) => {
                  const pill = orderStatusLabel(order.status);
                  const busy = payingId === order.id;
                  return (
                    <div key={order.id} data-order-id={order.id} className="rounded-2xl border border-black/10 bg-white p-3">
                      <div className="flex items-start justify-between gap-2">
                        <div>
                          <div className="font-semibold">{order.table_number > 0 ? `Table ${order.table_number}` : 'Comptoir'}</div>
                          <div className={`text-[12px] ${orderAgeColour(order.datetime)}`}>
                            <bdi>{orderAgeLabel(order.datetime)}</bdi>
                          </div>
                        </div>
                        <span className={`rounded-full px-2 py-0.5 text-[12px] font-semibold ${pill.bg} ${pill.fg}`}>{pill.text}</span>
                      </div>
                      <div className="my-2 text-[14px]">
                        {parseOrderItems(order.items_json).map((line, i) => {
                          const choices = (Array.isArray(line.modifiers) ? line.modifiers : []).map((m) => m.choice).filter(Boolean);
                          return (
                            <div key={i}>
                              <bdi>{`${line.qty}× ${line.name}`}</bdi>
                              {choices.length > 0 && <div className="ps-5 text-[12px] text-neutral-500">{choices.join(', ')}</div>}
                            </div>
                          );
                        })}
                      </div>
                      <div className="flex items-center justify-between gap-2">
                        <span className="font-semibold">
                          <Amount value={order.total} currency={currency} />
                        </span>
                        <div className="flex gap-2">
                          {busy ? (
                            <button type="button" disabled className="h-9 rounded-full bg-neutral-200 px-4">
                              ...
                            </button>
                          ) : (
                            <>
                              {order.status === 'ready' && (
                                <button type="button" className="h-9 rounded-full border border-black/10 px-4 font-semibold" onClick={() => void serve(order)}>
                                  Servi
                                </button>
                              )}
                              {signedIn && canPayOrder(order.status) && (
                                <button type="button" className="h-9 rounded-full bg-[#111] px-4 font-semibold text-white" onClick={() => void pay(order)}>
                                  Payer
                                </button>
                              )}
                            </>
                          )}
                        </div>
                      </div>
                    </div>
                  );
                })}
              </div>
            </section>
          );
        })}
      </div>
      {toast.status && (
        <div className={`px-4 pb-4 text-center text-[14px] ${toast.status.ok ? 'text-neutral-500' : 'text-red-600'}`} role="status">
          {toast.status.msg}
        </div>
      )}
    </Dialog>
  );
}
