// The popup of a table in live mode: its state, the age and total of its
// order, and the actions that fit its state.
import { X } from 'lucide-react';
import { Dialog } from '../../../components/Dialog';
import type { FloorTablePin, PendingOrder } from '../../../state/model';
import { minutesSince } from '../../../state/orders';
import { tableAgeLabel, tableLook, type TableState } from '../model';

export type TableAction = 'bill' | 'add' | 'card' | 'cash';

interface Props {
  pin: FloorTablePin;
  state: TableState;
  order: PendingOrder | undefined;
  onAction: (action: TableAction) => void;
  onClose: () => void;
}

const buttons: Record<TableState, Array<{ action: TableAction | 'close'; label: string }>> = {
  eating: [
    { action: 'bill', label: 'Addition' },
    { action: 'add', label: 'Ajouter' },
  ],
  need_payment: [
    { action: 'card', label: 'Carte' },
    { action: 'cash', label: 'Cash' },
  ],
  ordering: [{ action: 'add', label: 'Ajouter' }],
  free: [{ action: 'close', label: 'Fermer' }],
  reserved: [{ action: 'close', label: 'Fermer' }],
};

export function TablePopup({ pin, state, order, onAction, onClose }: Props) {
  const look = tableLook[state];
  const showAge = state !== 'free' && state !== 'reserved' && order;
  return (
    <Dialog
      onClose={onClose}
      backdropClassName="z-40 flex items-center justify-center p-4"
      aria-label={`Table ${pin.tableNumber}`}
      className="w-full max-w-xs rounded-3xl bg-white p-5"
    >
      <div className="flex items-start justify-between">
        <div className="text-2xl font-black">
          <bdi>{`Table ${pin.tableNumber}`}</bdi>
        </div>
        <button type="button" aria-label="Close" className="rounded-full p-1.5" onClick={onClose}>
          <X size={18} />
        </button>
      </div>
      <div className="mt-1 flex items-center gap-2 text-sm">
        <span className="h-2.5 w-2.5 rounded-full" style={{ background: look.colour }} />
        <span>{look.label}</span>
        {showAge && (
          <span className="text-neutral-500">
            <bdi>{tableAgeLabel(minutesSince(order.datetime))}</bdi>
          </span>
        )}
      </div>
      {order && <div className="mt-3 text-3xl font-bold">{order.total.toFixed(2)}</div>}
      <div className="mt-4 flex gap-2">
        {buttons[state].map(({ action, label }, i) => (
          <button
            key={action}
            type="button"
            className={`flex-1 rounded-2xl py-3 font-semibold ${i === 0 && buttons[state].length > 1 ? 'bg-[#111] text-white' : state === 'ordering' ? 'bg-[#111] text-white' : 'bg-neutral-100'}`}
            onPointerDown={(e) => {
              e.preventDefault();
              if (action === 'close') onClose();
              else onAction(action);
            }}
          >
            {label}
          </button>
        ))}
      </div>
    </Dialog>
  );
}
