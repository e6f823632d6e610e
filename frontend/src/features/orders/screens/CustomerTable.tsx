// The page a customer opens from a table's QR code: the catalogue, a cart of
// its own, one order sent to the host, then that order's status as it changes.
import { Minus, Plus, X } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { ProductStage } from '../../../components/ProductStage';
import { Amount } from '../../../components/Amount';
import { ModifierPicker } from '../../../components/ModifierPicker';
import { categoryLabel } from '../../../components/texts';
import { addLine, decrementLine, incrementLine } from '../../../state/cart';
import type { Product } from '../../../state/defaults';
import type { CartLine, SelectedModifier } from '../../../state/model';
import { computeCartTotals, toOrderLineInputs } from '../../../state/orders';
import { useStore } from '../../../state/store';
import { refreshActiveOrders, useOrderStatus } from '../../../sync/activeOrders';
import { submitTableOrder } from '../calls';
import { customerStatusPill, parseTableNumber, productCategories } from '../customerTable';
import { useOrdersText } from '../texts';

function InvalidTable() {
  return (
    <div className="flex min-h-full flex-col items-center justify-center gap-2 bg-[#fdfbf6] p-6 text-center" data-screen="CustomerTable">
      <div className="text-[48px]">🚫</div>
      <h1 className="text-[22px] font-semibold">Table invalide</h1>
      <p className="text-neutral-500">Numero de table incorrect.</p>
    </div>
  );
}

function StatusView({ table, orderId, onAgain }: { table: number; orderId: string; onAgain: () => void }) {
  const status = useOrderStatus(orderId) ?? 'sent';
  const pill = customerStatusPill(status);
  return (
    <div className="flex min-h-full flex-col items-center justify-center gap-4 bg-[#fdfbf6] p-6 text-center" data-screen="CustomerTable">
      <div className={`font-serif text-[56px] font-semibold ${status === 'ready' ? 'animate-bounce' : ''}`} data-testid="order-word">
        {status === 'ready' ? 'Pret' : 'OK'}
      </div>
      <h1 className="text-[22px] font-semibold">{`Table ${table}`}</h1>
      <span className={`rounded-full px-4 py-1 text-[14px] ${pill.className}`} data-testid="order-status">
        {pill.text}
      </span>
      <button type="button" className="mt-4 h-12 rounded-full bg-[#111] px-6 font-semibold text-white" onClick={onAgain}>
        Commander encore
      </button>
    </div>
  );
}

export default function CustomerTable({ params }: { params: Record<string, string> }) {
  const table = parseTableNumber(params.tableNumber ?? '');
  const t = useOrdersText();
  const products = useStore((s) => s.products);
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
  const [pickerProduct, setPickerProduct] = useState<Product | null>(null);

  const categories = useMemo(() => productCategories(products), [products]);
  const quantities = useMemo(() => {
    const map = new Map<string, number>();
    for (const line of tableCart) map.set(line.productId, (map.get(line.productId) ?? 0) + line.qty);
    return map;
  }, [tableCart]);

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

  const tap = (product: Product) => {
    if (modifierGroups.some((g) => g.product_id === product.id)) setPickerProduct(product);
    else setTableCart((cart) => addLine(cart, product));
  };

  const send = async () => {
    if (guard.current || tableCart.length === 0) return;
    if (!online) {
      setErrorText('POS host disconnected. Keep this cart and try again.');
      return;
    }
    setErrorText('');
    guard.current = true;
    setSending(true);
    try {
      const order = await submitTableOrder(table, toOrderLineInputs(tableCart));
      if (order) {
        refreshActiveOrders().catch((error) => console.error('[POS] active orders failed:', error));
        setTableCart([]);
        setSheetOpen(false);
        setSentOrderId(order.id);
      } else {
        setErrorText('Could not send order. Keep this cart and try again.');
      }
    } finally {
      guard.current = false;
      setSending(false);
    }
  };

  return (
    <div className="min-h-full bg-[#fdfbf6] pb-24" data-screen="CustomerTable">
      <header className="sticky top-0 z-30 -mt-(--top-room) bg-[#fdfbf6]/95 px-4 pt-[calc(1rem+var(--top-room))] backdrop-blur">
        <div className="flex items-end justify-between gap-3 pb-3">
          <h1 className="leading-none">
            <span className="block text-[12px] uppercase tracking-wide text-neutral-500">Table</span>{' '}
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
      {!online && <div className="bg-red-600 px-4 py-2 text-center text-[13px] text-white">Deconnecte. Reessayez dans un moment.</div>}
      {visible.length === 0 ? (
        <div className="py-16 text-center text-neutral-400">Vide</div>
      ) : (
        <div className="grid grid-cols-2 gap-3 p-4 sm:grid-cols-3 md:grid-cols-4">
          {visible.map((product) => {
            const qty = quantities.get(product.id) ?? 0;
            return (
              <button
                key={product.id}
                type="button"
                data-product-id={product.id}
                className="flex flex-col rounded-2xl bg-white p-2 text-start shadow-sm"
                onClick={() => tap(product)}
              >
                <ProductStage product={product} qty={qty} />
                <div className="line-clamp-2 px-1 pt-1 text-[14px] font-semibold">
                  <bdi>{product.name}</bdi>
                </div>
                {settings.showPrices && <div className="px-1 text-[13px] text-neutral-600">{money(product.price)}</div>}
              </button>
            );
          })}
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
          <span className="font-semibold">Voir</span>
          <span className="ms-auto font-semibold">{money(total)}</span>
        </button>
      )}
      {sheetOpen && (
        <div className="fixed inset-0 z-[60] flex items-end justify-center bg-black/40 sm:items-center" onClick={() => setSheetOpen(false)}>
          <div
            role="dialog"
            aria-modal="true"
            aria-label="Commande"
            className="safe-bottom flex max-h-[90vh] w-full animate-sheet-up flex-col rounded-t-3xl bg-[#f2ebd8] p-5 sm:max-w-md sm:rounded-3xl"
            onClick={(e) => e.stopPropagation()}
          >
            <div className="mb-3 flex items-center justify-between">
              <h2 className="text-[18px] font-semibold">Commande</h2>
              <button type="button" aria-label="Close" className="flex h-9 w-9 items-center justify-center rounded-full bg-black/5" onClick={() => setSheetOpen(false)}>
                <X size={18} />
              </button>
            </div>
            <div className="flex-1 overflow-y-auto">
              {tableCart.map((line) => (
                <div key={line.id} data-line-id={line.id} className="flex items-center gap-2 border-b border-black/10 py-2">
                  <div className="min-w-0 flex-1">
                    <div className="font-semibold">
                      <bdi>{line.name}</bdi>
                    </div>
                    {line.modifiers && line.modifiers.length > 0 && (
                      <div className="text-[12px] text-neutral-600">{line.modifiers.map((m) => m.option_name).join(', ')}</div>
                    )}
                    <div className="text-[13px]">{money(line.price * line.qty)}</div>
                  </div>
                  <button type="button" aria-label="-" className="h-9 w-9 rounded-full bg-white" onClick={() => setTableCart((c) => decrementLine(c, line.id))}>
                    <Minus size={16} className="mx-auto" />
                  </button>
                  <span className="w-6 text-center font-semibold" data-testid="line-qty">
                    {line.qty}
                  </span>
                  <button type="button" aria-label="+" className="h-9 w-9 rounded-full bg-white" onClick={() => setTableCart((c) => incrementLine(c, line))}>
                    <Plus size={16} className="mx-auto" />
                  </button>
                </div>
              ))}
            </div>
            <div className="mt-3 flex justify-between text-[16px] font-bold">
              <span>Total</span>
              <span>{money(total)}</span>
            </div>
            <button
              type="button"
              data-testid="send-order"
              disabled={sending || tableCart.length === 0 || !online}
              className="mt-3 h-12 w-full rounded-full bg-[#111] font-semibold text-white disabled:opacity-40"
              onClick={() => void send()}
            >
              {sending ? '...' : online ? 'Envoyer' : 'Deconnecte'}
            </button>
            {errorText && (
              <p className="mt-2 text-center text-[13px] text-red-600" role="alert">
                {errorText}
              </p>
            )}
          </div>
        </div>
      )}
      {pickerProduct && (
        <ModifierPicker
          product={pickerProduct}
          groups={modifierGroups.filter((g) => g.product_id === pickerProduct.id)}
          currency={settings.currency}
          sand
          onClose={() => setPickerProduct(null)}
          onAdd={(modifiers: SelectedModifier[]) => {
            setTableCart((cart) => addLine(cart, pickerProduct, modifiers));
            setPickerProduct(null);
          }}
        />
      )}
    </div>
  );
}
