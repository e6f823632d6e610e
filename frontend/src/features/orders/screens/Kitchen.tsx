// The kitchen board: the orders to cook, oldest first, each marked ready with
// one tap (or all at once), kitchen tickets printed by the host, a beep when a
// new order joins waiting ones, and a strip of the orders ready to serve. A
// status the host did not store is told by the page-wide notice: each different
// failure of one press once.
import { ReturnLink } from '../../../components/ReturnLink';
import { Printer } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTitles } from '../../../components/texts';
import { ToastBar } from '../../../components/ToastBar';
import { useToast } from '../../../components/useToast';
import { WindowButtons } from '../../../components/WindowButtons';
import { withHostFailure } from '../../../lib/failures';
import { tellNotSaved } from '../../../lib/notice';
import type { PendingOrder } from '../../../state/model';
import { minutesSince, orderAgeLabel, parseOrderItems } from '../../../state/orders';
import { useStore } from '../../../state/store';
import { useTexts } from '../../../state/texts';
import { refreshActiveOrders, useActiveOrders } from '../../../sync/activeOrders';
import { isLive } from '../../../sync/live';
import { requestKitchenTicket, setOrdersStatus, setOrderStatus } from '../../../sync/orderCalls';
import { ageTone, kitchenLists, kitchenOrderLabel, shouldAlert, type AgeTone } from '../kitchen';
import { alertNewOrder } from '../kitchenAlert';
import { kitchenTexts } from '../kitchenTexts';
import { useOrdersText } from '../texts';

const toneClasses: Record<AgeTone, string> = {
  neutral: 'border-neutral-200 bg-neutral-50 text-neutral-700',
  amber: 'border-amber-200 bg-amber-50 text-amber-700',
  red: 'border-red-200 bg-red-50 text-red-700',
};

function AgeBadge({ order }: { order: PendingOrder }) {
  const tone = ageTone(minutesSince(order.datetime));
  return (
    <span data-tone={tone} className={`shrink-0 rounded-full border px-2.5 py-1 text-xs font-semibold ${toneClasses[tone]}`}>
      <bdi>{orderAgeLabel(order.datetime)}</bdi>
    </span>
  );
}

function TicketButton({ onPrint, className, disabled = false }: { onPrint: () => void; className: string; disabled?: boolean }) {
  return (
    <button
      type="button"
      title="Ticket"
      aria-label="Ticket"
      disabled={disabled}
      className={className}
      onClick={(e) => {
        e.stopPropagation();
        onPrint();
      }}
    >
      <Printer size={18} />
    </button>
  );
}

export default function Kitchen() {
  const titles = useTitles();
  const text = useOrdersText();
  const own = useTexts(kitchenTexts);
  const serverOnline = useStore((s) => s.serverOnline);
  const orders = useActiveOrders();
  const [inFlight, setInFlight] = useState<ReadonlySet<string>>(new Set());
  const [readyAllRunning, setReadyAllRunning] = useState(false);
  const toast = useToast();
  const seen = useRef<Set<string>>(new Set());

  const { cooking, ready } = kitchenLists(orders);
  const label = (o: PendingOrder) => kitchenOrderLabel(o, { tableN: titles.tableN, counter: text.counter, walkIn: text.walkIn });

  // An open socket keeps the list current already.
  useEffect(() => {
    if (!isLive()) void refreshActiveOrders();
  }, []);

  // After every render: a new order beside waiting ones sounds the alert.
  useEffect(() => {
    const ids = cooking.map((o) => o.id);
    if (shouldAlert(seen.current, ids)) alertNewOrder();
    seen.current = new Set(ids);
  });

  const markReady = async (id: string) => {
    if (inFlight.has(id) || readyAllRunning || !serverOnline) return;
    setInFlight((s) => new Set(s).add(id));
    const sent = await setOrderStatus(id, 'ready');
    setInFlight((s) => {
      const next = new Set(s);
      next.delete(id);
      return next;
    });
    if (!sent.result) tellNotSaved(sent.failure);
  };

  const readyAll = async () => {
    if (readyAllRunning || cooking.length === 0) return;
    setReadyAllRunning(true);
    try {
      const failures = await setOrdersStatus(
        cooking.map((o) => o.id),
        'ready',
      );
      tellNotSaved(...failures);
    } finally {
      setReadyAllRunning(false);
    }
  };

  const printTicket = async (id: string) => {
    if (!serverOnline) return;
    const sent = await requestKitchenTicket(id);
    if (!sent.result) toast.show(withHostFailure(text.failedToSend, sent.failure), false);
  };

  return (
    <div className="flex h-full flex-col bg-[#f2ebd8]" data-screen="Kitchen" data-drag-region>
      <header className="flex items-center gap-3 px-4 py-3" data-drag-region>
        <h1 className="text-xl font-bold">{titles.kitchen}</h1>
        <span className="hidden rounded-full bg-amber-100 px-3 py-1 text-xs font-semibold text-amber-800 sm:inline">
          <bdi>{`${own.cookingLabel} ${cooking.length}`}</bdi>
        </span>
        <span className="hidden rounded-full bg-green-100 px-3 py-1 text-xs font-semibold text-green-800 sm:inline">
          <bdi>{`${own.readyLabel} ${ready.length}`}</bdi>
        </span>
        {!serverOnline && <span className="rounded-full bg-red-600 px-3 py-1 text-xs font-semibold text-white">{own.offline}</span>}
        <div className="flex-1" />
        <ReturnLink to="/settings">{titles.returnLabel}</ReturnLink>
        <WindowButtons />
      </header>
      {cooking.length === 0 && ready.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center text-neutral-400">
          <div className="text-6xl">—</div>
          <div className="mt-2 text-lg">{own.empty}</div>
        </div>
      ) : (
        <main className="flex-1 overflow-y-auto px-4 pb-16">
          {cooking.length > 1 && (
            <button
              type="button"
              className="mb-3 rounded-full bg-[#111] px-5 py-2 text-sm font-semibold text-white disabled:opacity-50"
              disabled={readyAllRunning || !serverOnline}
              onClick={() => void readyAll()}
            >
              {text.readyAll}
            </button>
          )}
          <div className="grid grid-cols-1 gap-3 xl:grid-cols-2 2xl:grid-cols-3">
            {cooking.map((order) => {
              const disabled = inFlight.has(order.id) || readyAllRunning || !serverOnline;
              const lines = parseOrderItems(order.items_json);
              return (
                <div
                  key={order.id}
                  role="button"
                  tabIndex={0}
                  aria-disabled={disabled}
                  data-order={order.id}
                  className={`flex min-h-[228px] flex-col rounded-2xl border border-black/10 bg-white p-4 ${disabled ? 'opacity-60' : 'cursor-pointer'}`}
                  onClick={() => void markReady(order.id)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter' || e.key === ' ') void markReady(order.id);
                  }}
                >
                  <div className="flex items-start justify-between gap-2">
                    <div className="min-w-0">
                      <div className="truncate text-[24px] font-bold md:text-[26px]">{label(order)}</div>
                      <div className="mt-1 flex items-center gap-1.5 text-xs uppercase tracking-wide text-neutral-500">
                        <span className={`h-2 w-2 rounded-full ${order.status === 'new' ? 'bg-amber-400' : 'bg-blue-500'}`} />
                        {own.cookingLabel}
                      </div>
                    </div>
                    <AgeBadge order={order} />
                  </div>
                  <div className="mt-3 flex-1 space-y-1.5">
                    {lines.length === 0 ? (
                      <div className="text-sm text-neutral-400">{text.noItemsInOrder}</div>
                    ) : (
                      lines.map((line, i) => (
                        <div key={i} className="flex gap-2">
                          <span className="w-10 shrink-0 font-mono font-bold">
                            <bdi>{`${line.qty}×`}</bdi>
                          </span>
                          <div className="min-w-0">
                            <div className="font-semibold">
                              <bdi>{line.name}</bdi>
                            </div>
                            {line.modifiers && line.modifiers.length > 0 && (
                              <div className="text-xs text-neutral-500">{line.modifiers.map((m) => m.choice).join(', ')}</div>
                            )}
                          </div>
                        </div>
                      ))
                    )}
                  </div>
                  <div className="mt-3 flex gap-2">
                    <TicketButton
                      disabled={disabled}
                      className="flex h-[52px] w-[52px] items-center justify-center rounded-xl border border-black/10 disabled:opacity-50"
                      onPrint={() => void printTicket(order.id)}
                    />
                    <button
                      type="button"
                      disabled={disabled}
                      className="h-[52px] flex-1 rounded-xl bg-[#111] font-semibold text-white disabled:opacity-60"
                      onClick={(e) => {
                        e.stopPropagation();
                        void markReady(order.id);
                      }}
                    >
                      {disabled ? '...' : text.ready}
                    </button>
                  </div>
                </div>
              );
            })}
          </div>
          {ready.length > 0 && (
            <section className="mt-6" data-testid="ready-strip">
              <h2 className="mb-2 flex items-center gap-2 text-sm font-semibold">
                {own.readyLabel}
                <span className="rounded-full bg-green-100 px-2 text-xs text-green-800">{ready.length}</span>
              </h2>
              <div className="no-scrollbar flex gap-3 overflow-x-auto pb-2">
                {ready.map((order) => {
                  const lines = parseOrderItems(order.items_json);
                  return (
                    <div key={order.id} data-order={order.id} className="min-w-[230px] rounded-2xl border border-black/10 bg-white p-3">
                      <div className="flex items-center justify-between gap-2">
                        <span className="truncate font-bold">{label(order)}</span>
                        <span className="rounded-full bg-green-100 px-2 py-0.5 text-xs font-semibold text-green-800">{own.readyLabel}</span>
                        <TicketButton
                          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full border border-black/10"
                          onPrint={() => void printTicket(order.id)}
                        />
                      </div>
                      <div className="mt-1 flex justify-between text-xs text-neutral-500">
                        <span>
                          <bdi>{`${lines.reduce((sum, l) => sum + l.qty, 0)}×`}</bdi>
                        </span>
                        <span>
                          <bdi>{orderAgeLabel(order.datetime)}</bdi>
                        </span>
                      </div>
                      <div className="mt-1 line-clamp-2 text-xs">
                        <bdi>{lines.map((l) => `${l.qty}× ${l.name}`).join(' / ')}</bdi>
                      </div>
                    </div>
                  );
                })}
              </div>
            </section>
          )}
        </main>
      )}
      <ToastBar status={toast.status} />
    </div>
  );
}
