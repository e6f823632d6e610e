// The page a customer opens from a table's QR code: the catalogue, a cart of
// its own, one order sent to the host, then that order's status as it changes.
import { X } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { Amount } from '../../../components/Amount';
import { Dialog } from '../../../components/Dialog';
import { categoryLabel } from '../../../components/texts';
import { useModifierTap } from '../../../components/useModifierTap';
import { withHostFailure } from '../../../lib/failures';
import { addLine, decrementLine, incrementLine, productQuantities } from '../../../state/cart';
import type { Product } from '../../../state/defaults';
import type { CartLine } from '../../../state/model';
import { computeCartTotals, toOrderLineInputs } from '../../../state/orders';
import { useStore } from '../../../state/store';
import { refreshActiveOrders, useOrderStatus } from '../../../sync/activeOrders';
import { submitTableOrder } from '../calls';
import { productCategories } from '../catalogue';
import { customerStatusPill, parseTableNumber } from '../customerTable';
import { customerTexts as text } from '../customerTexts';
import { CartLineRow } from '../sell/Cart';
import { ProductTile } from '../sell/ProductGrid';
import { useOrdersText } from '../texts';

const noProducts: Product[] = [];

function InvalidTable() {
  return (
    <div className="flex min-h-full flex-col items-center justify-center gap-2 bg-[#fdfbf6] p-6 text-center" data-screen="CustomerTable">
      <div className="text-[48px]">{text.invalidTableIcon}</div>
      <h1 className="text-[22px] font-semibold">{text.invalidTable}</h1>
      <p className="text-neutral-500">{text.invalidTableLine}</p>
    </div>
  );
}

function StatusView({ table, orderId, onAgain }: { table: number; orderId: string; onAgain: () => void }) {
  const status = useOrderStatus(orderId) ?? 'sent';
  const pill = customerStatusPill(status);
  return (
    <div className="flex min-h-full flex-col items-center justify-center gap-4 bg-[#fdfbf6] p-6 text-center" data-screen="CustomerTable">
      <div className={`font-serif text-[56px] font-semibold ${status === 'ready' ? 'animate-bounce' : ''}`} data-testid="order-word">
        {status === 'ready' ? text.readyWord : text.sentWord}
      </div>
      <h1 className="text-[22px] font-semibold">{text.table(table)}</h1>
      <span className={`rounded-full px-4 py-1 text-[14px] ${pill.className}`} data-testid="order-status">
        {pill.text}
      </span>
      <button type="button" className="mt-4 h-12 rounded-full bg-[#111] px-6 font-semibold text-white" onClick={onAgain}>
        {text.orderAgain}
      </button>
    </div>
  );
}

export default function CustomerTable({ params }: { params: Record<string, string> }) {
  const table = parseTableNumber(params.tableNumber ?? '');
  const t = useOrdersText();
  // The built-in sample products are not the shop's: none is shown, nor its
  // picture fetched, before the host's catalogue arrives.
  const loaded = useStore((s) => s.catalogueLoaded);
  const products = useStore((s) => (s.catalogueLoaded ? s.products : noProducts));
  const modifierGroups = useStore((s) => s.modifierGroups);
  const settings = useStore((s) => s.settings);
  const online = useStore((s) => s.serverOnline);

  const [tableCart, setTableCart] = useState<CartLine[]>([]);
  const [sending, setSending] = useState(false);
  const guard = useRef(false);
  const [sentOrderId, setSentOrderId] = useState<string | null>(null);
  const [errorText, setErrorText] = useState('');
  const [sheetOpen, setSheetOpen] = useState(false);
  const [selectedCategory, setSelectedCategory] = useState<string | null>(null);
  const { tap, picker } = useModifierTap(
    modifierGroups,
    settings.currency,
    (product, modifiers) => setTableCart((cart) => addLine(cart, product, modifiers)),
    true,
  );

  const categories = useMemo(() => productCategories(products), [products]);
  const quantities = useMemo(() => productQuantities(tableCart), [tableCart]);

  if (table === null) return <InvalidTable />;
  if (sentOrderId !== null) {
    return (
      <StatusView
        table={table}
        orderId={sentOrderId}
        onAgain={() => {
          setSentOrderId(null);
          setTableCart([]);
        }}
      />
    );
  }

  const visible = selectedCategory === null ? products : products.filter((p) => p.category === selectedCategory);
  const count = tableCart.reduce((sum, line) => sum + line.qty, 0);
  const total = computeCartTotals(tableCart, settings).total;
  const money = (amount: number) => <Amount value={amount} currency={settings.currency} />;

  const send = async () => {
    if (guard.current || tableCart.length === 0) return;
    if (!online) {
      setErrorText(text.hostDisconnected);
      return;
    }
    setErrorText('');
    guard.current = true;
    setSending(true);
    try {
      const { result: order, failure } = await submitTableOrder(table, toOrderLineInputs(tableCart));
      if (order) {
        refreshActiveOrders().catch((error) => console.error('[POS] active orders failed:', error));
        setTableCart([]);
        setSheetOpen(false);
        setSentOrderId(order.id);
      } else {
        setErrorText(withHostFailure(text.sendFailed, failure));
      }
    } finally {
      guard.current = false;
      setSending(false);
    }
  };

  return (
    <div className="min-h-full bg-[#fdfbf6] pb-24" data-screen="CustomerTable">
      <header className="sticky top-0 z-30 bg-[#fdfbf6]/95 px-4 pt-4 backdrop-blur">
        <div className="flex items-end justify-between gap-3 pb-3">
          <h1 className="leading-none">
            <span className="block text-[12px] uppercase tracking-wide text-neutral-500">{text.tableLabel}</span>{' '}
            <span className="font-serif text-[36px] font-semibold">{table}</span>
          </h1>
          <div className="truncate text-[15px] font-semibold">{settings.businessName}</div>
        </div>
        {categories.length > 0 && (
          <nav className="no-scrollbar flex gap-4 overflow-x-auto pb-2 text-[14px]">
            {[null, ...categories].map((category) => (
              <button
                key={category ?? '__all__'}
                type="button"
                className={`shrink-0 pb-1 ${selectedCategory === category ? 'border-b-2 border-[#111] font-semibold' : 'text-neutral-500'}`}
                onClick={() => setSelectedCategory(category === null || category === selectedCategory ? null : category)}
              >
                {category === null ? t.all : categoryLabel(category, settings.language)}
              </button>
            ))}
          </nav>
        )}
      </header>
      {!online && <div className="bg-red-600 px-4 py-2 text-center text-[13px] text-white">{text.offlineBand}</div>}
      {!loaded ? (
        <div className="py-16 text-center text-neutral-400">{text.loading}</div>
      ) : visible.length === 0 ? (
        <div className="py-16 text-center text-neutral-400">{text.empty}</div>
      ) : (
        <div className="grid grid-cols-2 gap-3 p-4 sm:grid-cols-3 md:grid-cols-4">
          {visible.map((product) => (
            <ProductTile key={product.id} product={product} qty={quantities.get(product.id) ?? 0} className="bg-white shadow-sm" onTap={tap}>
              <div className="line-clamp-2 px-1 pt-1 text-[14px] font-semibold">
                <bdi>{product.name}</bdi>
              </div>
              {settings.showPrices && <div className="px-1 text-[13px] text-neutral-600">{money(product.price)}</div>}
            </ProductTile>
          ))}
        </div>
      )}
      {count > 0 && (
        <button
          type="button"
          data-testid="cart-bar"
          className="safe-bottom fixed inset-x-3 bottom-3 z-40 flex items-center gap-3 rounded-full bg-[#111] px-4 py-3 text-white shadow-lg"
          onClick={() => setSheetOpen(true)}
        >
          <span className="flex h-7 min-w-7 items-center justify-center rounded-full bg-white px-1.5 text-[13px] font-bold text-[#111]">{count}</span>
          <span className="font-semibold">{text.view}</span>
          <span className="ms-auto font-semibold">{money(total)}</span>
        </button>
      )}
      {sheetOpen && (
        <Dialog
          onClose={() => setSheetOpen(false)}
          backdropClassName="z-[60] flex items-end justify-center sm:items-center"
          aria-label={text.order}
          className="safe-bottom flex max-h-[90vh] w-full animate-sheet-up flex-col rounded-t-3xl bg-[#f2ebd8] p-5 sm:max-w-md sm:rounded-3xl"
        >
          <div className="mb-3 flex items-center justify-between">
            <h2 className="text-[18px] font-semibold">{text.order}</h2>
            <button type="button" aria-label={text.close} className="flex h-9 w-9 items-center justify-center rounded-full bg-black/5" onClick={() => setSheetOpen(false)}>
              <X size={18} />
            </button>
          </div>
          <div className="flex-1 overflow-y-auto">
            {tableCart.map((line) => (
              <CartLineRow
                key={line.id}
                line={line}
                currency={settings.currency}
                sand
                onDecrement={() => setTableCart((c) => decrementLine(c, line.id))}
                onIncrement={() => setTableCart((c) => incrementLine(c, line))}
              />
            ))}
          </div>
          <div className="mt-3 flex justify-between text-[16px] font-bold">
            <span>{text.total}</span>
            <span>{money(total)}</span>
          </div>
          <button
            type="button"
            data-testid="send-order"
            disabled={sending || tableCart.length === 0 || !online}
            className="mt-3 h-12 w-full rounded-full bg-[#111] font-semibold text-white disabled:opacity-40"
            onClick={() => void send()}
          >
            {sending ? text.sending : online ? text.send : text.offline}
          </button>
          {errorText && (
            <p className="mt-2 text-center text-[13px] text-red-600" role="alert">
              {errorText}
            </p>
          )}
        </Dialog>
      )}
      {picker}
    </div>
  );
}
