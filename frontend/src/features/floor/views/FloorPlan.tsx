// The plan of one area: its photo (or a placeholder) with the table pins over
// it. The pins are placed on the photo's own drawn rectangle, whatever the
// window's size. In live mode a pin opens its table; in edit mode a click on
// the plan places a pin, and a pin is dragged with the pointer it captures.
import { useRef, useState, type CSSProperties, type PointerEvent } from 'react';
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

// A loaded photo's natural size; 0 × 0 when it could not be decoded.
interface PhotoSize {
  url: string;
  width: number;
  height: number;
}

// The box of a loaded photo: as wide as the plan at the photo's aspect ratio,
// narrower when that would pass 60 % of the window height.
function photoBox({ width, height }: PhotoSize): CSSProperties {
  return { aspectRatio: `${width} / ${height}`, width: `min(100%, ${(60 * width) / height}vh)` };
}

export function FloorPlan(props: Props) {
  const { area, photoUrl, editMode, states, tableOrders, suggestedPinId, selectedPinId } = props;
  const box = useRef<HTMLDivElement>(null);
  const dragging = useRef<string | null>(null);
  const [size, setSize] = useState<PhotoSize | null>(null);
  const loaded = photoUrl !== null && size?.url === photoUrl ? size : null;
  const photo = photoUrl !== null && loaded?.width !== 0 ? photoUrl : null;
  const shape = photo && loaded ? loaded : null;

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
      className={`relative mx-auto w-full select-none overflow-hidden rounded-2xl ${editMode ? 'cursor-crosshair' : ''}`}
      style={shape ? photoBox(shape) : undefined}
      onClick={(e) => {
        if (!editMode || dragging.current !== null || (photo && !shape)) return;
        props.onPlace(positionOf(e));
      }}
    >
      {photo ? (
        <img
          src={photo}
          alt=""
          draggable={false}
          className={shape ? 'absolute inset-0 h-full w-full rounded-2xl' : 'invisible block max-h-[60vh] w-full'}
          onLoad={(e) => setSize({ url: photo, width: e.currentTarget.naturalWidth, height: e.currentTarget.naturalHeight })}
          onError={() => setSize({ url: photo, width: 0, height: 0 })}
        />
      ) : (
        <div className="flex min-h-[260px] items-center justify-center rounded-2xl bg-neutral-200 text-sm text-neutral-500">
          {editMode ? 'Upload a photo, then click to add tables' : 'No floor photo yet'}
        </div>
      )}
      {editMode && shape && area.pins.length === 0 && (
        <div className="pointer-events-none absolute left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2 rounded-full bg-black/70 px-4 py-2 text-sm text-white">
          Click anywhere to add a table
        </div>
      )}
      {/* While the photo loads its rectangle is not known yet. */}
      {(shape || !photo) &&
        pins.map((pin) => {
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
              {showAge && (
                <span className="text-[9px] leading-none">
                  <bdi>{tableAgeLabel(minutesSince(order.datetime))}</bdi>
                </span>
              )}
            </button>
          );
        })}
    </div>
  );
}
