// The plan of one area: its photo (or a placeholder) with the table pins over
// it. In live mode a pin opens its table; in edit mode a click on the plan
// places a pin, and a pin is dragged with the pointer it captures.
import { useRef, type PointerEvent } from 'react';
import type { FloorArea, FloorTablePin, PendingOrder } from '../../../state/model';
import { minutesSince } from '../../../state/orders';
import { planFraction, tableAgeLabel, tableLook, type TableState } from '../model';

export interface PlanPosition {
  x: number;
  y: number;
}

interface Props {
  area: FloorArea;
  photoUrl: string | null;
  editMode: boolean;
  states: ReadonlyMap<string, TableState>;
  tableOrders: ReadonlyMap<number, PendingOrder>;
  suggestedPinId: string | null;
  selectedPinId: string | null;
  onPinClick: (pin: FloorTablePin) => void;
  onPlace: (at: PlanPosition) => void;
  onMove: (pin: FloorTablePin, at: PlanPosition) => void;
}

export function FloorPlan(props: Props) {
  const { area, photoUrl, editMode, states, tableOrders, suggestedPinId, selectedPinId } = props;
  const box = useRef<HTMLDivElement>(null);
  const dragging = useRef<string | null>(null);

  const positionOf = (e: { clientX: number; clientY: number }): PlanPosition => {
    const rect = box.current!.getBoundingClientRect();
    return { x: planFraction(e.clientX - rect.left, rect.width), y: planFraction(e.clientY - rect.top, rect.height) };
  };

  const endDrag = (pin: FloorTablePin, e: PointerEvent) => {
    if (dragging.current !== pin.id) return;
    props.onMove(pin, positionOf(e));
    dragging.current = null;
  };

  const pins = [...area.pins].sort((a, b) => Number(a.id === selectedPinId) - Number(b.id === selectedPinId));

  return (
    <div
      ref={box}
      data-testid="floor-plan"
      className={`relative w-full select-none overflow-hidden rounded-2xl ${editMode ? 'cursor-crosshair' : ''}`}
      onClick={(e) => {
        if (!editMode || dragging.current !== null) return;
        props.onPlace(positionOf(e));
      }}
    >
      {photoUrl ? (
        <img src={photoUrl} alt="" draggable={false} className="block max-h-[60vh] w-full rounded-2xl object-contain" />
      ) : (
        <div className="flex min-h-[260px] items-center justify-center rounded-2xl bg-neutral-200 text-sm text-neutral-500">
          {editMode ? 'Upload a photo, then click to add tables' : 'No floor photo yet'}
        </div>
      )}
      {editMode && photoUrl && area.pins.length === 0 && (
        <div className="pointer-events-none absolute left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2 rounded-full bg-black/70 px-4 py-2 text-sm text-white">
          Click anywhere to add a table
        </div>
      )}
      {pins.map((pin) => {
        const state = states.get(pin.id) ?? 'free';
        const order = tableOrders.get(pin.tableNumber);
        const showAge = state !== 'free' && state !== 'reserved' && order;
        const selected = editMode && pin.id === selectedPinId;
        return (
          <button
            key={pin.id}
            type="button"
            data-pin={pin.tableNumber}
            data-state={state}
            aria-label={`Table ${pin.tableNumber}`}
            className={`absolute flex h-11 w-11 -translate-x-1/2 -translate-y-1/2 touch-none flex-col items-center justify-center rounded-full text-white ${
              editMode ? 'cursor-grab' : state === 'free' ? 'cursor-pointer' : 'cursor-default'
            } ${selected ? 'z-20 border-[2.5px] border-white outline outline-2 outline-white' : 'z-10 border border-black/40'}`}
            style={{
              left: `${pin.x * 100}%`,
              top: `${pin.y * 100}%`,
              background: tableLook[state].colour,
              boxShadow: pin.id === suggestedPinId ? '0 0 0 6px rgba(255,255,255,0.95)' : undefined,
            }}
            onClick={(e) => {
              e.stopPropagation();
              props.onPinClick(pin);
            }}
            onPointerDown={(e) => {
              if (!editMode) return;
              e.stopPropagation();
              e.currentTarget.setPointerCapture(e.pointerId);
              dragging.current = pin.id;
            }}
            onPointerMove={(e) => {
              if (dragging.current === pin.id) props.onMove(pin, positionOf(e));
            }}
            onPointerUp={(e) => endDrag(pin, e)}
            onLostPointerCapture={() => {
              if (dragging.current === pin.id) dragging.current = null;
            }}
          >
            <span className="text-[13px] font-bold leading-none">{pin.tableNumber}</span>
            {showAge && <span className="text-[9px] leading-none">{tableAgeLabel(minutesSince(order.datetime))}</span>}
          </button>
        );
      })}
    </div>
  );
}
