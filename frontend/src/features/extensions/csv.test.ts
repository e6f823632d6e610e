import { describe, expect, it } from 'vitest';
import type { CompletedOrder } from '../../state/model';
import { exportFileName, ordersCsv, ordersInRange } from './csv';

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

  it("keeps today's sales by the start of their stored date, and names the files", () => {
    const orders = [order({ id: 'a' }), order({ id: 'b', datetime: '2026-05-05T23:59:00' }), order({ id: 'c', datetime: '06/05/2026' })];
    expect(ordersInRange(orders, 'today', '2026-05-06').map((o) => o.id)).toEqual(['a']);
    expect(ordersInRange(orders, 'all', '2026-05-06')).toHaveLength(3);
    expect([exportFileName('today', '2026-05-06'), exportFileName('all', '2026-05-06')]).toEqual([
      'pos-report-2026-05-06.csv',
      'pos-report-all-2026-05-06.csv',
    ]);
  });
});
