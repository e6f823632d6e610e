// The floor plan's rules: table numbers, each table's state from the open
// orders, the table suggestion for an arriving party, ages, pin positions and
// the size an area photo is sent at.
import type { CompletedOrder, FloorArea, FloorTablePin, PendingOrder } from '../../state/model';
import { isClosedOrder } from '../../state/orderStatus';

export type NewTablePin = Omit<FloorTablePin, 'id' | 'areaId'>;

// A table placed on the plan: four seats, no zone, no notes, no marks.
export function newTablePin(tableNumber: number, x: number, y: number): NewTablePin {
  return {
    tableNumber,
    x,
    y,
    seatCapacity: 4,
    zone: '',
    notes: '',
    smoking: false,
    vip: false,
    wheelchair: false,
    reserved: false,
  };
}

// The smallest table number no pin of any area uses yet.
export function nextFreeTableNumber(areas: FloorArea[]): number {
  const used = new Set<number>();
  for (const area of areas) for (const pin of area.pins ?? []) used.add(pin.tableNumber);
  let n = 1;
  while (used.has(n)) n += 1;
  return n;
}

export type TableState = 'free' | 'ordering' | 'eating' | 'need_payment' | 'reserved';

// In the legend's order.
export const tableStates: readonly TableState[] = ['free', 'ordering', 'eating', 'need_payment', 'reserved'];

export const tableLook: Record<TableState, { colour: string; label: string }> = {
  reserved: { colour: '#9ca3af', label: 'Reserve' },
  free: { colour: '#4ade80', label: 'Libre' },
  need_payment: { colour: '#ef4444', label: 'A payer' },
  eating: { colour: '#3b82f6', label: 'Servi' },
  ordering: { colour: '#f97316', label: 'Cuisine' },
};


// By table number: the oldest open order, which gives the table its state,
// and the newest, whose age, total and actions the table shows.
export function ordersByTable(orders: readonly PendingOrder[]): {
  oldest: Map<number, PendingOrder>;
  newest: Map<number, PendingOrder>;
} {
  const oldest = new Map<number, PendingOrder>();
  const newest = new Map<number, PendingOrder>();
  for (const order of orders) {
    if (isClosedOrder(order)) continue;
    if (!oldest.has(order.table_number)) oldest.set(order.table_number, order);
    if (order.table_number > 0) newest.set(order.table_number, order);
  }
  return { oldest, newest };
}

export function tableStateOf(pin: FloorTablePin, oldest: ReadonlyMap<number, PendingOrder>): TableState {
  if (pin.reserved) return 'reserved';
  const order = oldest.get(pin.tableNumber);
  if (!order) return 'free';
  if (order.status === 'need_payment') return 'need_payment';
  if (order.status === 'served') return 'eating';
  return 'ordering';
}

export function pinStates(areas: readonly FloorArea[], oldest: ReadonlyMap<number, PendingOrder>): Map<string, TableState> {
  const states = new Map<string, TableState>();
  for (const area of areas) for (const pin of area.pins) states.set(pin.id, tableStateOf(pin, oldest));
  return states;
}

// The latest creation time of a completed order, by table number.
export function lastUseByTable(orders: readonly CompletedOrder[]): Map<number, number> {
  const last = new Map<number, number>();
  for (const order of orders) {
    const table = order.table_number;
    if (typeof table !== 'number' || table === 0) continue;
    const time = new Date(order.datetime).getTime();
    if (Number.isNaN(time)) continue;
    if (time > (last.get(table) ?? 0)) last.set(table, time);
  }
  return last;
}

export interface Suggestion {
  pinId: string;
  tableNumber: number;
}

// The free table that fits the party most snugly (or, when none is large
// enough, the one with the fewest seats), then the one left unused longest,
// then the lowest number.
export function suggestTable(
  areas: readonly FloorArea[],
  states: ReadonlyMap<string, TableState>,
  lastUse: ReadonlyMap<number, number>,
  partySize: number,
): Suggestion | null {
  const candidates = areas
    .flatMap((area) => area.pins)
    .filter((pin) => states.get(pin.id) === 'free')
    .map((pin) => ({ pin, surplus: pin.seatCapacity - partySize, used: lastUse.get(pin.tableNumber) ?? 0 }));
  if (candidates.length === 0) return null;
  const fitting = candidates.filter((c) => c.surplus >= 0);
  const pool = fitting.length > 0 ? fitting : candidates;
  pool.sort((a, b) => a.surplus - b.surplus || a.used - b.used || a.pin.tableNumber - b.pin.tableNumber);
  return { pinId: pool[0].pin.id, tableNumber: pool[0].pin.tableNumber };
}

// "<1m", "45m", "1h", "1h15m".
export function tableAgeLabel(minutes: number): string {
  if (minutes < 1) return '<1m';
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours}h` : `${hours}h${rest}m`;
}

// A pin's centre as a fraction of the plan, kept off the edges.
export function planFraction(offset: number, size: number): number {
  const f = size > 0 ? offset / size : 0.5;
  return Math.min(0.98, Math.max(0.02, f));
}

const MAX_PHOTO_SIDE = 1920;

// The size an area photo is sent at: at most 1920 pixels on its longer side.
export function photoSize(width: number, height: number): { width: number; height: number } {
  if (width <= MAX_PHOTO_SIDE && height <= MAX_PHOTO_SIDE) return { width, height };
  if (width >= height) return { width: MAX_PHOTO_SIDE, height: Math.round((height * MAX_PHOTO_SIDE) / width) };
  return { width: Math.round((width * MAX_PHOTO_SIDE) / height), height: MAX_PHOTO_SIDE };
}
