// The sell screen: category tabs over the product grid, the cart beside it (a
// sheet on narrow screens), the orders in service, the closing report and the
// waiter QR code.
import { Map as FloorIcon, Printer, QrCode, Settings, ShoppingCart } from 'lucide-react';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { ScreenLink } from '../../../components/ScreenLink';
import { categoryLabel, useTitles } from '../../../components/texts';
import { ToastBar } from '../../../components/ToastBar';
import { useModifierTap } from '../../../components/useModifierTap';
import { useToast } from '../../../components/useToast';
import { WindowButtons } from '../../../components/WindowButtons';
import { cartActions, productQuantities } from '../../../state/cart';
import { computeCartTotals } from '../../../state/orders';
import { isClosedOrder } from '../../../state/orderStatus';
import { currentUser, useStore } from '../../../state/store';
import { useActiveOrders } from '../../../sync/activeOrders';
import { ActiveOrdersButton, ActiveOrdersPanel, ReadyBanner } from '../sell/ActiveOrders';
import { CartPanel, CartSheet, type CartActionsProps } from '../sell/Cart';
import { ProductGrid } from '../sell/ProductGrid';
import { useSellActions } from '../sell/sellActions';
import { WaiterQrDialog } from '../sell/WaiterQrDialog';
import { useOrdersText } from '../texts';

const ALL = '__all__';
const openStatuses = new Set(['served', 'need_payment', 'pending_bank_transfer']);

function vibrate(): void {
  try {
    navigator.vibrate?.(10);
  } catch {
    // Not every device vibrates.
  }
}

function HeaderLink({ to, title, children }: { to: string; title: string; children: ReactNode }) {
  return (
    <ScreenLink to={to} title={title} className="flex h-10 w-10 items-center justify-center rounded-full border border-black/10 bg-white">
      {children}
    </ScreenLink>
  );
}

export default function Sell() {
  const t = useOrdersText();
  const titles = useTitles();
  const products = useStore((s) => s.products);
  const modifierGroups = useStore((s) => s.modifierGroups);
  const cart = useStore((s) => s.cart);
  const table = useStore((s) => s.cartTableNumber);
  const settings = useStore((s) => s.settings);
  const online = useStore((s) => s.serverOnline);
  const isAdmin = useStore((s) => currentUser(s)?.role === 'admin');
  const allOrders = useActiveOrders();
  const toast = useToast();

  const [category, setCategory] = useState(ALL);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [qrOpen, setQrOpen] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  const [bannerDismissed, setBannerDismissed] = useState(false);
  const [adds, setAdds] = useState(0);

  const activeOrders = useMemo(() => allOrders.filter((o) => !isClosedOrder(o)), [allOrders]);
  const readyCount = activeOrders.filter((o) => o.status === 'ready').length;
  const openOrderCount = activeOrders.filter((o) => openStatuses.has(o.status)).length;
  useEffect(() => {
    if (readyCount === 0) setBannerDismissed(false);
  }, [readyCount]);

  const categories = settings.categories;
  useEffect(() => {
    if (category !== ALL && !categories.includes(category)) setCategory(ALL);
  }, [categories, category]);

  const quantities = useMemo(() => productQuantities(cart), [cart]);
  const count = cart.reduce((sum, line) => sum + line.qty, 0);
  const total = computeCartTotals(cart, settings).total;
  const visible = category === ALL ? products : products.filter((p) => p.category === category);

  const actions = useSellActions(t, toast.show, () => setSheetOpen(false), openOrderCount);

  // A product added at once vibrates; one through the picker does not.
  const { tap, picker } = useModifierTap(modifierGroups, settings.currency, (product, modifiers) => {
    cartActions.addToCart(product, modifiers);
    setAdds((n) => n + 1);
    if (!modifiers) vibrate();
  });

  const cartProps: CartActionsProps = {
    total,
    currency: settings.currency,
    table,
    online,
    paying: actions.paying,
    sending: actions.sending,
    onPay: () => void actions.pay(),
    onSend: () => void actions.send(),
    onClear: () => {
      cartActions.clearCart();
      toast.show(t.cartCleared);
    },
  };

  return (
    <div className="min-h-full p-3 pb-20 md:p-5" data-screen="Sell">
      <header data-drag-region className="mb-4 flex items-center gap-3">
        <nav className="no-scrollbar flex min-w-0 flex-1 gap-1 overflow-x-auto" data-testid="category-tabs">
          {[ALL, ...categories].map((value) => (
            <button
              key={value}
              type="button"
              className={`shrink-0 rounded-full px-4 py-2 text-[14px] ${
                value === category ? 'bg-[#111] font-bold text-white' : 'bg-white/70'
              }`}
              onClick={() => setCategory(value)}
            >
              {value === ALL ? t.all : categoryLabel(value, settings.language)}
            </button>
          ))}
        </nav>
        <div className="hidden font-serif text-[22px] font-semibold md:block">VelmorPos</div>
        <div className="flex flex-1 items-center justify-end gap-2">
          <ActiveOrdersButton orders={activeOrders} onOpen={() => setPanelOpen(true)} />
          {isAdmin && (
            <button
              type="button"
              title={actions.printingReport ? 'Printing closing report' : 'Print closing report'}
              aria-label={actions.printingReport ? 'Printing closing report' : 'Print closing report'}
              disabled={actions.printingReport}
              className="hidden h-10 w-10 items-center justify-center rounded-full border border-black/10 bg-white disabled:opacity-40 md:flex"
              onClick={() => void actions.printClosingReport()}
            >
              <Printer size={18} />
            </button>
          )}
          <button
            type="button"
            title="Waiter QR"
            aria-label="Waiter QR"
            className="hidden h-10 w-10 items-center justify-center rounded-full border border-black/10 bg-white md:flex"
            onClick={() => setQrOpen(true)}
          >
            <QrCode size={18} />
          </button>
          <HeaderLink to="/floor" title={titles.floor}>
            <FloorIcon size={18} />
          </HeaderLink>
          <HeaderLink to="/settings" title={titles.settings}>
            <Settings size={18} />
          </HeaderLink>
          <button
            type="button"
            aria-label="Cart"
            className="relative flex h-10 w-10 items-center justify-center rounded-full border border-black/10 bg-white md:hidden"
            onClick={() => setSheetOpen(true)}
          >
            <ShoppingCart size={18} />
            {count > 0 && (
              <span key={adds} className="absolute -right-1 -top-1 animate-pop rounded-full bg-red-600 px-1.5 text-[11px] font-bold text-white">
                {count}
              </span>
            )}
          </button>
          <WindowButtons />
        </div>
      </header>

      {readyCount > 0 && !bannerDismissed && (
        <ReadyBanner count={readyCount} onOpen={() => setPanelOpen(true)} onDismiss={() => setBannerDismissed(true)} />
      )}

      <div className="md:grid md:grid-cols-[1fr_360px] md:gap-5">
        <ProductGrid
          products={visible}
          quantities={quantities}
          columns={settings.columns}
          showPrices={settings.showPrices}
          currency={settings.currency}
          onTap={tap}
        />
        <div className="hidden md:block">
          <CartPanel cart={cart} count={count} {...cartProps} />
        </div>
      </div>

      {count > 0 && (
        <button
          type="button"
          aria-label="Cart"
          className="fixed bottom-16 right-4 z-40 flex h-14 w-14 items-center justify-center rounded-full bg-[#111] text-white shadow-lg md:hidden"
          onClick={() => setSheetOpen(true)}
        >
          <ShoppingCart size={22} />
          <span className="absolute -right-1 -top-1 rounded-full bg-red-600 px-1.5 text-[11px] font-bold">{count}</span>
        </button>
      )}

      {sheetOpen && <CartSheet cart={cart} totalLabel={t.total} onClose={() => setSheetOpen(false)} {...cartProps} />}
      {picker}
      {panelOpen && <ActiveOrdersPanel orders={activeOrders} onClose={() => setPanelOpen(false)} t={t} />}
      {qrOpen && <WaiterQrDialog onClose={() => setQrOpen(false)} />}
      <ToastBar status={toast.status} />
    </div>
  );
}
