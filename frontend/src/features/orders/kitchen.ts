// The kitchen board's lists, order labels, age tones and the decision to
// sound the new-order alert.
import type { PendingOrder } from '../../state/model';

const byDatetime = (a: PendingOrder, b: PendingOrder) => (a.datetime < b.datetime ? -1 : a.datetime > b.datetime ? 1 : 0);

// Orders still to cook (new or preparing) and orders ready to serve, oldest first.
export function kitchenLists(orders: readonly PendingOrder[]): { cooking: PendingOrder[]; ready: PendingOrder[] } {
  return {
    cooking: orders.filter((o) => o.status === 'new' || o.status === 'preparing').sort(byDatetime),
    ready: orders.filter((o) => o.status === 'ready').sort(byDatetime),
  };
}

export interface LabelTexts {
  tableN: (n: number) => string;
  counter: string;
  walkIn: string;
}

export function kitchenOrderLabel(order: Pick<PendingOrder, 'table_number' | 'source'>, t: LabelTexts): string {
  if (order.table_number > 0) return t.tableN(order.table_number);
  return order.source === 'staff' ? t.counter : t.walkIn;
}

export type AgeTone = 'neutral' | 'amber' | 'red';

export function ageTone(minutes: number): AgeTone {
  if (minutes >= 20) return 'red';
  if (minutes >= 10) return 'amber';
  return 'neutral';
}

// An alert sounds when orders were already waiting and at least one new one
// joined them: never on the first look at the board, nor for the first order
// on an empty board, nor when orders only leave or change status.
export function shouldAlert(previous: ReadonlySet<string>, current: readonly string[]): boolean {
  if (previous.size === 0) return false;
  return current.some((id) => !previous.has(id));
}
