// The editor of the selected pin: table number, seats, zone and options. Every
// control acts on pointer-down and changes the pin at once.
import { Minus, Plus, Trash2, X } from 'lucide-react';
import type { ReactNode } from 'react';
import type { FloorTablePin } from '../../../state/model';

export const zones = ['', 'Indoor', 'Outdoor', 'Terrace', 'Bar', 'VIP', 'Garden'];

const options: Array<{ key: 'smoking' | 'vip' | 'wheelchair' | 'reserved'; label: string }> = [
  { key: 'smoking', label: 'Smoking' },
  { key: 'vip', label: 'VIP' },
  { key: 'wheelchair', label: 'Wheelchair' },
  { key: 'reserved', label: 'Reserved' },
];

function Press({ onPress, className, label, children }: { onPress: () => void; className: string; label?: string; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      className={className}
      onPointerDown={(e) => {
        e.preventDefault();
        onPress();
      }}
    >
      {children}
    </button>
  );
}

function Stepper({ label, value, min, max, onChange }: { label: string; value: number; min: number; max: number; onChange: (n: number) => void }) {
  const round = 'flex h-9 w-9 items-center justify-center rounded-full border border-black/10 bg-white';
  return (
    <div className="flex items-center justify-between" data-stepper={label}>
      <span className="text-sm text-neutral-500">{label}</span>
      <div className="flex items-center gap-3">
        <Press label={`${label} -`} className={round} onPress={() => value > min && onChange(value - 1)}>
          <Minus size={14} />
        </Press>
        <span className="w-8 text-center font-bold">{value}</span>
        <Press label={`${label} +`} className={round} onPress={() => value < max && onChange(value + 1)}>
          <Plus size={14} />
        </Press>
      </div>
    </div>
  );
}

const chip = (on: boolean) => `rounded-full px-3 py-1.5 text-sm ${on ? 'bg-[#111] text-white' : 'bg-white border border-black/10'}`;

export function PinEditor({
  pin,
  onChange,
  onDelete,
  onClose,
}: {
  pin: FloorTablePin;
  onChange: (patch: Partial<FloorTablePin>) => void;
  onDelete: () => void;
  onClose: () => void;
}) {
  return (
    <div className="native-surface mt-3 flex flex-col gap-3 p-4" data-testid="pin-editor">
      <div className="flex items-center justify-between">
        <div className="text-lg font-bold">{`Table ${pin.tableNumber}`}</div>
        <Press label="Close" className="rounded-full p-1.5" onPress={onClose}>
          <X size={18} />
        </Press>
      </div>
      <Stepper label="Table #" value={pin.tableNumber} min={1} max={99} onChange={(tableNumber) => onChange({ tableNumber })} />
      <Stepper label="Seats" value={pin.seatCapacity} min={1} max={20} onChange={(seatCapacity) => onChange({ seatCapacity })} />
      <div>
        <div className="mb-1.5 text-sm text-neutral-500">Zone</div>
        <div className="flex flex-wrap gap-1.5">
          {zones.map((zone) => (
            <Press key={zone || 'none'} className={chip(pin.zone === zone)} onPress={() => onChange({ zone })}>
              {zone || 'None'}
            </Press>
          ))}
        </div>
      </div>
      <div>
        <div className="mb-1.5 text-sm text-neutral-500">Options</div>
        <div className="flex flex-wrap gap-1.5">
          {options.map(({ key, label }) => (
            <Press key={key} className={chip(pin[key])} onPress={() => onChange({ [key]: !pin[key] })}>
              {label}
            </Press>
          ))}
        </div>
      </div>
      <Press className="flex items-center justify-center gap-2 rounded-2xl bg-red-50 py-2.5 font-semibold text-red-700" onPress={onDelete}>
        <Trash2 size={16} />
        Delete table
      </Press>
    </div>
  );
}
