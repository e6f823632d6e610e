import { describe, expect, it } from 'vitest';
import type { CompletedOrder } from '../../state/model';
import { csvWriter, exportFileName, exportQuery, ordersCsv } from './csv';

const order = (fields: Partial<CompletedOrder>): CompletedOrder => ({
  id: 'ord-1',
  datetime: '2026-05-06T10:00:00+00:00',
  user_id: 'u1',
  table_number: 4,
  items_json: '[]',
  subtotal: 10,
  tax: 0,
  total: 10,
  payment_method: 'cash',
  ...fields,
});

const header = 'Order ID,Date,User,Table,Payment,Subtotal,Tax,Total,Item,Qty,Unit Price,Line Total';

describe('CSV export', () => {
  it('writes one row per item, quotes and guards text cells, and ends without a line end or mark', () => {
    const orders = [
      order({
        items_json: JSON.stringify([
          { name: 'Thé, "menthe"', qty: 2, price: 8 },
          { name: '=1+1', qty: 1, price: 3 },
          { name: '-5', qty: 3, price: 2.335 },
        ]),
        subtotal: 25,
        total: -5,
      }),
      order({ id: '@direct', datetime: '+2026', user_id: null, table_number: null, payment_method: '\tcard', items_json: '[]' }),
      order({ id: 'ord-3', items_json: 'null' }),
      order({ id: 'ord-4', items_json: JSON.stringify([{ name: 'Atay', qty: 'two', price: null }, null]) }),
    ];
    const text = ordersCsv(orders);
    expect(text.charCodeAt(0)).not.toBe(0xfeff);
    expect(text.endsWith('\r\n')).toBe(false);
    expect(text.split('\r\n')).toEqual([
      header,
      'ord-1,2026-05-06T10:00:00+00:00,u1,4,cash,25.00,0.00,-5.00,"Thé, ""menthe""",2,8.00,16.00',
      "ord-1,2026-05-06T10:00:00+00:00,u1,4,cash,25.00,0.00,-5.00,'=1+1,1,3.00,3.00",
      "ord-1,2026-05-06T10:00:00+00:00,u1,4,cash,25.00,0.00,-5.00,'-5,3,2.33,7.01",
      "'@direct,'+2026,,,'\tcard,10.00,0.00,10.00,,,,",
      'ord-3,2026-05-06T10:00:00+00:00,u1,4,cash,10.00,0.00,10.00,,,,',
      'ord-4,2026-05-06T10:00:00+00:00,u1,4,cash,10.00,0.00,10.00,Atay,,,0.00',
    ]);
  });

  it('an empty list gives the header alone', () => {
    expect(ordersCsv([])).toBe(header);
  });

  it('written a batch at a time, the text is the same as at once; empty batches add nothing', () => {
    const orders = [
      order({ id: 'a', items_json: JSON.stringify([{ name: 'Atay', qty: 2, price: 8 }, { name: 'Hrira', qty: 1, price: 12 }]) }),
      order({ id: 'b' }),
      order({ id: 'c', items_json: JSON.stringify([{ name: 'Nes', qty: 1, price: 9 }]) }),
    ];
    const csv = csvWriter();
    for (const batch of [[], orders.slice(0, 1), [], orders.slice(1)]) csv.add(batch);
    expect(csv.text()).toBe(ordersCsv(orders));
    expect(csv.text().split('\r\n')).toHaveLength(5);
  });

  it("asks the host for today's sales by the start of their stored date, or for all, and names the files", () => {
    expect(exportQuery('today', '2026-05-06')).toEqual({ day: '2026-05-06' });
    expect(exportQuery('all', '2026-05-06')).toEqual({});
    expect([exportFileName('today', '2026-05-06'), exportFileName('all', '2026-05-06')]).toEqual([
      'pos-report-2026-05-06.csv',
      'pos-report-all-2026-05-06.csv',
    ]);
  });
});
