// The waiter's order taking, made for a phone in one hand: pick a table (or
// the counter), tap products into the screen's own cart and send it to the
// kitchen; the strip at the top follows the waiter's own open orders, and a
// ready one is marked served from there.
import { ReturnLink } from '../../../components/ReturnLink';
import { Check, Minus, Plus, Send, X } from 'lucide-react';
import { useMemo, useState } from 'react';
import { categoryLabel, useTitles } from '../../../components/texts';
import { Amount } from '../../../components/Amount';
import { Dialog } from '../../../components/Dialog';
import { ProductImage } from '../../../components/ProductImage';
import { useModifierTap } from '../../../components/useModifierTap';
import { useToast } from '../../../components/useToast';
import { tellNotSaved } from '../../../lib/notice';
import { addLine, decrementLine, incrementLine, productQuantities } from '../../../state/cart';
import type { Product } from '../../../state/defaults';
import type { CartLine } from '../../../state/model';
import { computeCartTotals, orderStatusLabel, parseOrderItems } from '../../../state/orders';
import { currentUser, useStore } from '../../../state/store';
import { useActiveOrders } from '../../../sync/activeOrders';
import { setOrderStatus } from '../../../sync/orderCalls';
import { productCategories } from '../catalogue';
import { sendStaffOrder } from '../staffOrder';
import { useOrdersText } from '../texts';
import { isOutOfStock, itemCount, ownOrders, waiterTables } from '../waiter';

function vibrate(ms: number): void {
  try {
    navigator.vibrate?.(ms);
  } catch {
    // No vibration on this device.
  }
}

const pill = (selected: boolean) =>
  `shrink-0 rounded-full px-4 py-2 text-sm font-semibold ${selected ? 'bg-[#111] text-white' : 'bg-white text-neutral-700 border border-black/10'}`;

export default function Waiter() {
  const titles = useTitles();
  const text = useOrdersText();
  const user = useStore((s) => currentUser(s));
  const products = useStore((s) => s.products);
  const groups = useStore((s) => s.modifierGroups);
  const areas = useStore((s) => s.floorAreas);
  const settings = useStore((s) => s.settings);
  const serverOnline = useStore((s) => s.serverOnline);
  const active = useActiveOrders();
  const toast = useToast();

  const [table, setTable] = useState(0);
  const [category, setCategory] = useState<string | null>(null);
  const [cart, setCart] = useState<CartLine[]>([]);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [sending, setSending] = useState(false);
  const [servingId, setServingId] = useState<string | null>(null);

  const tables = useMemo(() => waiterTables(areas), [areas]);
  const categories = useMemo(() => productCategories(products), [products]);
  const mine = useMemo(() => ownOrders(active, user?.id), [active, user?.id]);
  const shown = category === null ? products : products.filter((p) => p.category === category);
  const total = computeCartTotals(cart, settings).total;
  const count = cart.reduce((sum, l) => sum + l.qty, 0);
  const target = table === 0 ? text.counter : titles.tableN(table);
  const money = (amount: number) => <Amount value={amount} currency={settings.currency} />;

  const { tap: pick, picker } = useModifierTap(groups, settings.currency, (product, modifiers) => {
    vibrate(10);
    setCart((lines) => addLine(lines, product, modifiers));
  });
  const tap = (product: Product) => {
    if (!isOutOfStock(product)) pick(product);
  };
  const quantities = useMemo(() => productQuantities(cart), [cart]);

  const send = async () => {
    if (sending || cart.length === 0 || !serverOnline) return;
    setSending(true);
    try {
      if (await sendStaffOrder(table, cart, text, toast.show)) {
        vibrate(25);
        setCart([]);
        setSheetOpen(false);
      }
    } finally {
      setSending(false);
    }
  };

  const markServed = async (id: string) => {
    if (servingId !== null) return;
    setServingId(id);
    const sent = await setOrderStatus(id, 'served');
    setServingId(null);
    if (!sent.result) tellNotSaved(sent.failure);
  };

  return (
    <div className="min-h-full bg-[#fdfbf6] pb-28" data-screen="Waiter">
      <header className="sticky top-0 z-10 border-b border-black/5 bg-[#fdfbf6] px-4 pb-2 pt-3">
        <div className="flex items-start justify-between gap-3">
          <div className="min-w-0">
            <div className="text-[11px] uppercase tracking-wider text-neutral-500">{user?.name ?? 'Serveur'}</div>
            <div className="truncate text-2xl font-bold" data-testid="waiter-target">
              {target}
            </div>
          </div>
          <ReturnLink to="/">{titles.returnLabel}</ReturnLink>
        </div>
        <div className="no-scrollbar mt-3 flex gap-2 overflow-x-auto" data-testid="table-choices">
          {[0, ...tables].map((n) => (
            <button key={n} type="button" className={pill(n === table)} aria-pressed={n === table} onClick={() => setTable(n)}>
              {n === 0 ? text.counter : String(n)}
            </button>
          ))}
        </div>
        {mine.length > 0 && (
          <div className="no-scrollbar mt-3 flex gap-2 overflow-x-auto" data-testid="own-orders">
            {mine.map((order) => {
              const status = orderStatusLabel(order.status);
              const lines = parseOrderItems(order.items_json);
              return (
                <div key={order.id} data-order={order.id} className="shrink-0 rounded-2xl border border-black/10 bg-white px-3 py-2">
                  <div className="flex items-center gap-2">
                    <span className="text-sm font-bold">
                      <bdi>{`${order.table_number > 0 ? `T${order.table_number}` : 'C'} · ${itemCount(order.items_json)}x`}</bdi>
                    </span>
                    <span className={`rounded-full px-2 py-0.5 text-[11px] font-semibold ${status.bg} ${status.fg}`}>{status.text}</span>
                    {order.status === 'ready' && (
                      <button
                        type="button"
                        aria-label="Servi"
                        disabled={servingId === order.id}
                        className="flex h-7 w-7 items-center justify-center rounded-full bg-green-600 text-white disabled:opacity-50"
                        onClick={() => void markServed(order.id)}
                      >
                        <Check size={16} />
                      </button>
                    )}
                  </div>
                  <div className="mt-1 max-w-[180px] truncate text-xs text-neutral-500">
                    <bdi>{lines.map((l) => `${l.qty}x ${l.name}`).join(' / ')}</bdi>
                  </div>
                </div>
              );
            })}
          </div>
        )}
        {categories.length > 0 && (
          <div className="no-scrollbar mt-3 flex gap-2 overflow-x-auto">
            <button type="button" className={pill(category === null)} onClick={() => setCategory(null)}>
              {text.all}
            </button>
            {categories.map((c) => (
              <button key={c} type="button" className={pill(category === c)} onClick={() => setCategory(category === c ? null : c)}>
                {categoryLabel(c, settings.language)}
              </button>
            ))}
          </div>
        )}
      </header>
      {!serverOnline && <div className="bg-red-600 px-4 py-2 text-center text-sm font-semibold text-white">Deconnecte</div>}
      <div className="grid grid-cols-3 gap-3 p-4 md:grid-cols-4 lg:grid-cols-5">
        {shown.map((product) => {
          const out = isOutOfStock(product);
          const inCart = quantities.get(product.id) ?? 0;
          return (
            <button
              key={product.id}
              type="button"
              data-product={product.id}
              disabled={out}
              className={`product-tile relative flex flex-col items-center rounded-2xl bg-white p-2 text-center ${out ? 'opacity-40' : ''}`}
              onClick={() => tap(product)}
            >
              <div className="product-stage aspect-square w-full">
                <ProductImage src={product.image} name={product.name} className="product-real-image h-full w-full object-contain" />
              </div>
              <div className="mt-1 line-clamp-2 text-sm font-semibold">
                <bdi>{product.name}</bdi>
              </div>
              {settings.showPrices && <div className="text-xs text-neutral-500">{money(product.price)}</div>}
              {inCart > 0 && (
                <span className="absolute left-1.5 top-1.5 flex h-6 min-w-6 items-center justify-center rounded-full bg-[#111] px-1.5 text-xs font-bold text-white">
                  {inCart}
                </span>
              )}
            </button>
          );
        })}
      </div>
      {count > 0 && (
        <button
          type="button"
          className="safe-bottom fixed inset-x-3 bottom-3 flex items-center gap-3 rounded-2xl bg-[#111] px-4 py-3 text-white"
          onClick={() => setSheetOpen(true)}
        >
          <span className="flex h-7 min-w-7 items-center justify-center rounded-full bg-white px-2 text-sm font-bold text-black">{count}</span>
          <span className="flex-1 text-left font-semibold">Commande</span>
          <span className="font-semibold">{money(total)}</span>
        </button>
      )}
      {sheetOpen && (
        <Dialog
          onClose={() => setSheetOpen(false)}
          backdropClassName="z-40 flex items-end justify-center sm:items-center"
          aria-label="Commande"
          className="animate-sheet-up max-h-[88vh] w-full overflow-y-auto rounded-t-3xl bg-white p-5 sm:max-w-md sm:rounded-3xl"
        >
          <div className="flex items-start justify-between">
            <div>
              <div className="text-lg font-bold">Commande</div>
              <div className="text-sm text-neutral-500">{target}</div>
            </div>
            <button type="button" aria-label="Close" className="rounded-full p-2" onClick={() => setSheetOpen(false)}>
              <X size={18} />
            </button>
          </div>
          <div className="mt-3 divide-y divide-black/5">
            {cart.map((line) => (
              <div key={line.id} className="flex items-center gap-2 py-2">
                <div className="min-w-0 flex-1">
                  <div className="truncate font-semibold">
                    <bdi>{line.name}</bdi>
                  </div>
                  <div className="text-xs text-neutral-500">{money(line.price * line.qty)}</div>
                </div>
                <button type="button" aria-label="-" className="rounded-full border p-1.5" onClick={() => setCart((l) => decrementLine(l, line.id))}>
                  <Minus size={14} />
                </button>
                <span className="w-6 text-center font-semibold">{line.qty}</span>
                <button type="button" aria-label="+" className="rounded-full border p-1.5" onClick={() => setCart((l) => incrementLine(l, line))}>
                  <Plus size={14} />
                </button>
              </div>
            ))}
          </div>
          <div className="mt-3 flex justify-between border-t border-black/10 pt-3 font-bold">
            <span>{text.total}</span>
            <span>{money(total)}</span>
          </div>
          <button
            type="button"
            disabled={sending || cart.length === 0 || !serverOnline}
            className="mt-4 flex w-full items-center justify-center gap-2 rounded-2xl bg-[#111] py-3 font-semibold text-white disabled:opacity-50"
            onClick={() => void send()}
          >
            <Send size={16} />
            {sending ? '...' : 'Envoyer cuisine'}
          </button>
        </Dialog>
      )}
      {picker}
      {toast.status && (
        <div
          role="status"
          className={`fixed inset-x-0 bottom-0 z-50 px-4 py-2 text-center text-sm ${toast.status.ok ? 'bg-[#fdfbf6] text-neutral-700' : 'bg-red-50 text-red-700'}`}
        >
          {toast.status.msg}
        </div>
      )}
    </div>
  );
}
