// The spreadsheet export: completed sales as CSV text, one row per sold item
// (one row for a sale without items), built page by page from the host's
// orders of the range, and its file names.
import type { CompletedOrder } from '../../state/model';
import { parseOrderItems, type StoredOrderLine } from '../../state/orders';
import { forEachHistoryPage, type HistoryQuery } from '../../sync/orderHistory';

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

// The CSV text of orders added a batch at a time, in order: the header, then
// each order's rows, lines joined by CR LF with none at the end.
export function csvWriter(): { add(orders: readonly CompletedOrder[]): void; text(): string } {
  const parts = [header.join(',')];
  return {
    add(orders) {
      const rows: string[] = [];
      for (const order of orders) {
        const cells = orderCells(order);
        const items = parseOrderItems(order.items_json);
        if (items.length === 0) rows.push([...cells, '', '', '', ''].join(','));
        for (const item of items) rows.push([...cells, ...itemCells(item)].join(','));
      }
      if (rows.length > 0) parts.push(rows.join('\r\n'));
    },
    text: () => parts.join('\r\n'),
  };
}

export function ordersCsv(orders: readonly CompletedOrder[]): string {
  const csv = csvWriter();
  csv.add(orders);
  return csv.text();
}

// The sales of a range: for today those whose stored datetime starts with the local date.
export function exportQuery(range: ExportRange, today: string): HistoryQuery {
  return range === 'all' ? {} : { day: today };
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// The file's text: the host's orders of the range, every page; each page's
// rows are written, and the page handed a turn, before the next is asked for.
export async function exportCsv(range: ExportRange, today: string): Promise<string> {
  const csv = csvWriter();
  await forEachHistoryPage(exportQuery(range, today), async (page) => {
    csv.add(page);
    await nextTurn();
  });
  return csv.text();
}

export function exportFileName(range: ExportRange, today: string): string {
  return range === 'all' ? `pos-report-all-${today}.csv` : `pos-report-${today}.csv`;
}
