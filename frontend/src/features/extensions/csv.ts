// The spreadsheet export: completed sales as CSV text, one row per sold item
// (one row for a sale without items), and its file names.
import type { CompletedOrder } from '../../state/model';
import { parseOrderItems, type StoredOrderLine } from '../../state/orders';

export type ExportRange = 'today' | 'all';

const header = [
  'Order ID',
  'Date',
  'User',
  'Table',
  'Payment',
  'Subtotal',
  'Tax',
  'Total',
  'Item',
  'Qty',
  'Unit Price',
  'Line Total',
];

// Quoted when it holds a comma, a double quote or a line break.
function field(text: string): string {
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

// Text that a spreadsheet would run as a formula starts with an apostrophe:
// sale ids, dates and methods of direct sales are whatever a client sent.
function textCell(value: unknown): string {
  const text = value === null || value === undefined ? '' : String(value);
  return field(/^[=+\-@\t\r]/.test(text) ? `'${text}` : text);
}

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function money(value: unknown): string {
  return isNumber(value) ? value.toFixed(2) : '';
}

function orderCells(order: CompletedOrder): string[] {
  return [
    textCell(order.id),
    textCell(order.datetime),
    textCell(order.user_id),
    field(order.table_number === null || order.table_number === undefined ? '' : String(order.table_number)),
    textCell(order.payment_method),
    money(order.subtotal),
    money(order.tax),
    money(order.total),
  ];
}

// A quantity or price that was not a number (read as 0) is an empty cell.
function itemCells(item: StoredOrderLine): string[] {
  return [
    textCell(item.name),
    item.unreadable?.qty ? '' : String(item.qty),
    item.unreadable?.price ? '' : money(item.price),
    (Math.round(item.qty * item.price * 100) / 100).toFixed(2),
  ];
}

export function ordersCsv(orders: CompletedOrder[]): string {
  const rows = [header.join(',')];
  for (const order of orders) {
    const cells = orderCells(order);
    const items = parseOrderItems(order.items_json);
    if (items.length === 0) rows.push([...cells, '', '', '', ''].join(','));
    for (const item of items) rows.push([...cells, ...itemCells(item)].join(','));
  }
  return rows.join('\r\n');
}

// The sales of a range: for today those whose stored datetime starts with the local date.
export function ordersInRange(orders: CompletedOrder[], range: ExportRange, today: string): CompletedOrder[] {
  return range === 'all' ? orders : orders.filter((o) => typeof o.datetime === 'string' && o.datetime.startsWith(today));
}

export function exportFileName(range: ExportRange, today: string): string {
  return range === 'all' ? `pos-report-all-${today}.csv` : `pos-report-${today}.csv`;
}
