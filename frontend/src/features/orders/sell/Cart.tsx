// The cart beside the grid (a paper receipt) and, on narrow screens, the cart
// sheet; both end with the same actions: pay or send, pay despite the table,
// clear. The sheet's line rows serve the customer page's cart too.
import { Minus, Plus, Trash2, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { Amount } from '../../../components/Amount';
import { Dialog } from '../../../components/Dialog';
import { cartActions } from '../../../state/cart';
import type { CartLine } from '../../../state/model';
import { TableChooser } from './TableChooser';

export interface CartActionsProps {
  total: number;
  currency: string;
  table: number | null;
  online: boolean;
  paying: boolean;
  sending: boolean;
  onPay: () => void;
  onSend: () => void;
  onClear: () => void;
}

const optionNames = (line: CartLine) => (line.modifiers ?? []).map((m) => m.option_name).join(', ');

// One line of a cart sheet: name, options and amount, then minus, quantity,
// plus and, where given, remove. `sand` suits the customer page's sand sheet.
export function CartLineRow({
  line,
  currency,
  sand = false,
  onDecrement,
  onIncrement,
  onRemove,
}: {
  line: CartLine;
  currency: string;
  sand?: boolean;
  onDecrement: () => void;
  onIncrement: () => void;
  onRemove?: () => void;
}) {
  const button = `h-9 w-9 rounded-full ${sand ? 'bg-white' : 'bg-neutral-100'}`;
  return (
    <div data-line-id={line.id} className={`flex items-center gap-2 border-b py-2 ${sand ? 'border-black/10' : 'border-black/5'}`}>
      <div className="min-w-0 flex-1">
        <div className="font-semibold">
          <bdi>{line.name}</bdi>
        </div>
        {optionNames(line) && (
          <div className={`text-[12px] ${sand ? 'text-neutral-600' : 'text-neutral-500'}`}>{optionNames(line)}</div>
        )}
        <div className={`text-[13px] ${sand ? '' : 'text-neutral-600'}`.trim()}>
          <Amount value={line.price * line.qty} currency={currency} />
        </div>
      </div>
      <button type="button" aria-label="-" className={button} onClick={onDecrement}>
        <Minus size={16} className="mx-auto" />
      </button>
      <span className="w-6 text-center font-semibold" data-testid="line-qty">
        {line.qty}
      </span>
      <button type="button" aria-label="+" className={button} onClick={onIncrement}>
        <Plus size={16} className="mx-auto" />
      </button>
      {onRemove && (
        <button type="button" aria-label="Remove" className="h-9 w-9 rounded-full text-red-600" onClick={onRemove}>
          <Trash2 size={16} className="mx-auto" />
        </button>
      )}
    </div>
  );
}

function mainLabel(p: CartActionsProps, gap: string): ReactNode {
  if (!p.online) return 'Deconnecte';
  if (p.paying || p.sending) return '...';
  if (p.table !== null) return 'Envoyer';
  return (
    <>
      {`Payer${gap}`}
      <Amount value={p.total} currency={p.currency} />
    </>
  );
}

function MainButton(p: CartActionsProps & { gap: string }) {
  return (
    <button
      type="button"
      data-testid="cart-main"
      disabled={!p.online || p.paying || p.sending}
      className="h-12 w-full whitespace-pre rounded-full bg-[#111] text-[15px] font-semibold text-white disabled:opacity-40"
      onClick={() => (p.table !== null ? p.onSend() : p.onPay())}
    >
      {mainLabel(p, p.gap)}
    </button>
  );
}

export function CartActions(p: CartActionsProps) {
  return (
    <div className="receipt-actions flex flex-col gap-2 pt-3">
      <MainButton {...p} gap=" " />
      <div className="flex gap-2">
        {p.table !== null && (
          <button
            type="button"
            disabled={p.paying || p.sending}
            className="h-10 flex-1 rounded-full border border-black/10 bg-white font-semibold disabled:opacity-40"
            onClick={p.onPay}
          >
            Payer
          </button>
        )}
        <button type="button" className="h-10 flex-1 rounded-full bg-neutral-100 font-semibold" onClick={p.onClear}>
          Vider
        </button>
      </div>
    </div>
  );
}

export function CartPanel({ cart, count, ...p }: CartActionsProps & { cart: CartLine[]; count: number }) {
  return (
    <aside className="sticky top-4 self-start" data-testid="cart-panel">
      <div className="mb-3 flex items-center justify-between gap-2">
        <TableChooser table={p.table} onChange={cartActions.setCartTableNumber} />
        {count > 0 && (
          <span className="text-[13px] text-neutral-500">
            <bdi>{`${count}${count === 1 ? ' item' : ' items'}`}</bdi>
          </span>
        )}
      </div>
      <div
        className="receipt-paper flex flex-col rounded-2xl border border-black/10 bg-white p-4 shadow-sm"
        style={{ height: cart.length === 0 ? 300 : 'min(58vh, 520px)' }}
      >
        <div className="receipt-items flex-1 overflow-y-auto">
          {cart.length === 0 ? (
            <div className="py-10 text-center text-neutral-400">Vide</div>
          ) : (
            cart.map((line) => (
              <div key={line.id} className="receipt-line py-1.5">
                <div className="flex justify-between gap-2 text-[14px]">
                  <span className="min-w-0 break-words">
                    <bdi>{line.qty > 1 ? `${line.name} x${line.qty}` : line.name}</bdi>
                  </span>
                  <span className="shrink-0 tabular-nums">{(line.price * line.qty).toFixed(2).replace('.', ',')}</span>
                </div>
                {optionNames(line) && <div className="text-[12px] text-neutral-500">{optionNames(line)}</div>}
              </div>
            ))
          )}
        </div>
        <div className="receipt-cut my-2 border-t border-dashed border-black/30" />
        <div className="flex justify-between text-[16px] font-bold">
          <span>Total</span>
          <span data-testid="cart-total">
            <Amount value={p.total} currency={p.currency} />
          </span>
        </div>
        {cart.length > 0 && <CartActions {...p} />}
      </div>
    </aside>
  );
}

export function CartSheet({
  cart,
  totalLabel,
  onClose,
  ...p
}: CartActionsProps & { cart: CartLine[]; totalLabel: string; onClose: () => void }) {
  return (
    <Dialog
      onClose={onClose}
      backdropClassName="z-[60] flex items-end"
      aria-label="Cart"
      className="safe-bottom flex max-h-[90vh] w-full animate-sheet-up flex-col rounded-t-3xl bg-white p-5"
    >
      <div className="mb-3 flex items-center justify-between">
        <TableChooser table={p.table} onChange={cartActions.setCartTableNumber} />
        <button type="button" aria-label="Close" className="flex h-9 w-9 items-center justify-center rounded-full bg-black/5" onClick={onClose}>
          <X size={18} />
        </button>
      </div>
      <div className="flex-1 overflow-y-auto">
        {cart.length === 0 ? (
          <div className="py-10 text-center text-neutral-400">Vide</div>
        ) : (
          cart.map((line) => (
            <CartLineRow
              key={line.id}
              line={line}
              currency={p.currency}
              onDecrement={() => cartActions.decrementQty(line.id)}
              onIncrement={() => cartActions.incrementLine(line)}
              onRemove={() => cartActions.removeFromCart(line.id)}
            />
          ))
        )}
      </div>
      <div className="my-3 border-t border-dashed border-black/30" />
      <div className="mb-3 flex justify-between text-[16px] font-bold">
        <span>{totalLabel}</span>
        <span>
          <Amount value={p.total} currency={p.currency} />
        </span>
      </div>
      {cart.length > 0 && (
        <div className="flex flex-col gap-2">
          <MainButton {...p} gap="  " />
          <div className="flex justify-center gap-6 text-[14px] underline">
            {p.table !== null && (
              <button type="button" disabled={p.paying || p.sending} className="disabled:opacity-40" onClick={p.onPay}>
                Payer
              </button>
            )}
            <button
              type="button"
              onClick={() => {
                cartActions.clearCart();
                onClose();
              }}
            >
              Vider
            </button>
          </div>
        </div>
      )}
    </Dialog>
  );
}
