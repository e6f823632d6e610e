// The administrator's list of paid orders: four headline figures counted by
// the host over every order, a filter between today's orders and all of the
// store's most recent ones, and one card per order that opens on its lines.
import { ReturnLink } from '../../../components/ReturnLink';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { Amount } from '../../../components/Amount';
import { useTitles } from '../../../components/texts';
import { TopBar } from '../../../components/TopBar';
import { shortTime } from '../../../lib/format';
import type { CompletedOrder } from '../../../state/model';
import { parseOrderItems } from '../../../state/orders';
import { useStore } from '../../../state/store';
import { refreshOrderHistory } from '../../../sync/loads';
import { fetchOrderSummary } from '../../../sync/orderHistory';
import { ordersCardsQuery, todaysOrders } from '../history';
import { NOT_LOADED, usePeriodFigures } from '../periodFigures';
import { useOrdersText } from '../texts';

type Filter = 'today' | 'all';

interface CardFigures {
  todayRevenue: number;
  todayOrders: number;
  revenue: number;
  orders: number;
}

async function loadCards(): Promise<CardFigures> {
  const summary = await fetchOrderSummary(ordersCardsQuery(new Date()));
  const [today] = summary.days;
  return { todayRevenue: today.total, todayOrders: today.count, revenue: summary.revenue, orders: summary.orders };
}


// "bank_transfer · 2 items" as "Bank_transfer · 2 Items".
const capitalised = (text: string) => text.replace(/(^|\s)(\S)/g, (_, space: string, letter: string) => space + letter.toUpperCase());

function Figure({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="native-surface p-4">
      <div className="text-xs text-neutral-500">{label}</div>
      <div className="mt-1 text-lg font-bold">{value}</div>
    </div>
  );
}

function OrderCard({
  order,
  currency,
  expanded,
  onToggle,
}: {
  order: CompletedOrder;
  currency: string;
  expanded: boolean;
  onToggle: () => void;
}) {
  const text = useOrdersText();
  const lines = parseOrderItems(order.items_json);
  const when = new Date(order.datetime);
  const count = lines.length;
  const table = order.table_number ? ` · Table ${order.table_number}` : '';
  return (
    <li className="native-surface" data-order={order.id}>
      <button type="button" className="flex w-full items-center justify-between gap-3 p-4 text-left" onClick={onToggle}>
        <div>
          <div className="text-sm font-semibold">
            <bdi>{`${when.toLocaleDateString('fr-MA')} · ${shortTime(when)}`}</bdi>
          </div>
          <div className="text-xs text-neutral-500">
            <bdi>{capitalised(`${order.payment_method} · ${count} item${count === 1 ? '' : 's'}${table}`)}</bdi>
          </div>
        </div>
        <div className="text-right">
          <div className="font-bold">
            <Amount value={order.total} currency={currency} />
          </div>
          <div className="text-xs text-neutral-400">{expanded ? '▲' : '▼'}</div>
        </div>
      </button>
      {expanded && (
        <div className="mx-4 border-t border-dashed border-black/20 py-3 text-sm" data-testid="order-lines">
          {lines.map((line, i) => (
            <div key={i} className="flex justify-between gap-3">
              <span>
                <bdi>{`${line.qty}× ${line.name}`}</bdi>
              </span>
              <span>{(line.qty * line.price).toFixed(2)}</span>
            </div>
          ))}
          {order.tax > 0 && (
            <div className="mt-2 border-t border-black/10 pt-2">
              <div className="flex justify-between">
                <span>{text.subtotal}</span>
                <span>{order.subtotal.toFixed(2)}</span>
              </div>
              <div className="flex justify-between">
                <span>{text.tax}</span>
                <span>{order.tax.toFixed(2)}</span>
              </div>
              <div className="flex justify-between font-bold">
                <span>Total</span>
                <span>
                  <Amount value={order.total} currency={currency} />
                </span>
              </div>
            </div>
          )}
        </div>
      )}
    </li>
  );
}

export default function Orders() {
  const titles = useTitles();
  const orders = useStore((s) => s.orders);
  const currency = useStore((s) => s.settings.currency);
  const [filter, setFilter] = useState<Filter>('today');
  const [expandedId, setExpandedId] = useState<string | null>(null);

  useEffect(() => {
    refreshOrderHistory().catch((error) => console.error('[POS] order history failed:', error));
  }, []);

  const cards = usePeriodFigures('cards', loadCards, 'orders-cards');
  const today = useMemo(() => todaysOrders(orders, new Date()), [orders]);
  const shown = filter === 'today' ? today : orders;
  const amount = (value: number | undefined) => (value === undefined ? NOT_LOADED : <Amount value={value} currency={currency} />);
  const count = (value: number | undefined) => (value === undefined ? NOT_LOADED : String(value));

  return (
    <div className="native-page" data-screen="Orders" aria-busy={cards === undefined}>
      <TopBar title={titles.orders}>
        <ReturnLink to="/settings">{titles.returnLabel}</ReturnLink>
      </TopBar>
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
        <Figure label="Today's Revenue" value={amount(cards?.todayRevenue)} />
        <Figure label="Today's Orders" value={count(cards?.todayOrders)} />
        <Figure label="All-Time Revenue" value={amount(cards?.revenue)} />
        <Figure label="Total Orders" value={count(cards?.orders)} />
      </div>
      <div className="mt-5 flex gap-4 text-sm">
        {(
          [
            ['today', 'Today'],
            ['all', 'All Orders'],
          ] as const
        ).map(([value, label]) => (
          <button
            key={value}
            type="button"
            aria-pressed={filter === value}
            className={filter === value ? 'font-semibold text-black' : 'text-neutral-400'}
            onClick={() => setFilter(value)}
          >
            {label}
          </button>
        ))}
      </div>
      {shown.length === 0 ? (
        <p className="mt-10 text-center text-neutral-500">{filter === 'today' ? 'No orders today yet' : 'No orders recorded'}</p>
      ) : (
        <ul className="mt-3 flex flex-col gap-2">
          {shown.map((order) => (
            <OrderCard
              key={order.id}
              order={order}
              currency={currency}
              expanded={expandedId === order.id}
              onToggle={() => setExpandedId((id) => (id === order.id ? null : order.id))}
            />
          ))}
        </ul>
      )}
    </div>
  );
}
