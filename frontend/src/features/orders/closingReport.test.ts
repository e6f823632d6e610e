import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CompletedOrder } from '../../state/model';
import golden58 from '../../test/golden/closing-report-58.txt?raw';
import golden80 from '../../test/golden/closing-report-80.txt?raw';
import { buildClosingReport } from './closingReport';

// The test zone is UTC+1: local 23:30 on 14 March 2026.
const NOW = '2026-03-14T22:30:00Z';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => vi.useRealTimers());

const items = (...lines: Array<[string, number, number, string[]?]>) =>
  JSON.stringify(
    lines.map(([name, qty, price, choices]) => ({
      name,
      qty,
      price,
      ...(choices ? { modifiers: choices.map((choice) => ({ choice, price: 0 })) } : {}),
    })),
  );

let n = 0;
const order = (fields: Partial<CompletedOrder>): CompletedOrder => ({
  id: `ord-${(n += 1)}`,
  datetime: '2026-03-14T08:00:00+00:00',
  user_id: 'u2',
  table_number: null,
  items_json: '[]',
  subtotal: 0,
  tax: 0,
  total: 0,
  payment_method: 'cash',
  paid_at: null,
  ...fields,
});

const users = [
  { id: 'u1', name: 'Admin' },
  { id: 'u2', name: 'Tamsel' },
];

// One day of a small cafe; the host lists the newest first.
const day: CompletedOrder[] = [
  order({ user_id: 'u1', total: 18, items_json: items(['Omlete', 1, 18]), paid_at: '2026-03-14T17:00:00+00:00' }),
  order({ user_id: 'u9', total: 12, payment_method: 'mobile', items_json: 'not json', paid_at: '2026-03-14T16:30:00+00:00' }),
  order({ user_id: null, total: 10, items_json: items(['Orange', 1, 10]), datetime: '2026-03-14T15:00:00.000Z' }),
  order({ user_id: 'u2', total: 17, payment_method: 'card', items_json: items(['Atay', 1, 9, ['Large']], ['Atay', 1, 8]), paid_at: '2026-03-14T11:40:00+00:00' }),
  order({ user_id: 'u2', total: 30, items_json: items(['Atay', 2, 9, ['Large', '']], ['Avocat', 1, 12]), paid_at: '2026-03-14T08:05:00+00:00' }),
  order({ user_id: 'u1', total: 45.5, payment_method: 'bank_transfer', items_json: items(['Hrira', 2, 20], ['Croissa', 1, 5.5]), datetime: '2026-03-13T22:50:00+00:00', paid_at: '2026-03-13T23:20:00+00:00' }),
  order({ user_id: 'u2', total: 99, paid_at: '2026-03-13T22:59:00+00:00' }),
];
const settings = (paperWidth: number) => ({ paperWidth, businessName: 'Cafe Atlas', currency: 'MAD' });

// Stored with plain line feeds.
const golden: Record<number, string> = { 58: golden58, 80: golden80 };

describe('closing report', () => {
  it.each([58, 80])('one day at %d mm matches its golden file', (width) => {
    const report = buildClosingReport(day, users, settings(width), 2, 'fr-MA');
    expect(report).toBe(golden[width].replace(/\n/g, '\r\n'));
  });

  it('at 58 mm no line is wider than 32 characters', () => {
    const lines = buildClosingReport(day, users, settings(58), 2, 'fr-MA').split('\r\n');
    expect(Math.max(...lines.map((l) => l.length))).toBeLessThanOrEqual(32);
    expect(lines[4]).toBe('-'.repeat(32));
  });

  const summary = (report: string) => {
    const lines = report.split('\r\n');
    const value = (label: string) => lines.find((l) => l.startsWith(label))?.slice(label.length).trim();
    return {
      cashiers: lines.filter((l) => l.startsWith('Cashier: ')).map((l) => l.slice(9)),
      paid: value('Paid orders'),
      cash: value('Expected cash'),
      grand: value('GRAND TOTAL'),
    };
  };

  it.each([
    ['an empty day', [], { cashiers: [], paid: '0', cash: '0.00 MAD', grand: '0.00 MAD' }],
    [
      'created yesterday and paid today counts today',
      [order({ total: 7, datetime: '2026-03-13T10:00:00Z', paid_at: '2026-03-14T10:00:00Z' })],
      { cashiers: ['Tamsel'], paid: '1', cash: '7.00 MAD', grand: '7.00 MAD' },
    ],
    [
      'paid yesterday does not count',
      [order({ total: 7, datetime: '2026-03-14T10:00:00Z', paid_at: '2026-03-13T10:00:00Z' })],
      { cashiers: [], paid: '0', cash: '0.00 MAD', grand: '0.00 MAD' },
    ],
    [
      'no paid_at counts on the day of its datetime (local)',
      [order({ total: 5, datetime: '2026-03-13T23:30:00Z' }), order({ total: 6, datetime: '2026-03-13T22:30:00Z' })],
      { cashiers: ['Tamsel'], paid: '1', cash: '5.00 MAD', grand: '5.00 MAD' },
    ],
    [
      'an unknown payment method counts in the grand total only',
      [order({ total: 9, payment_method: 'voucher', datetime: '2026-03-14T10:00:00Z' })],
      { cashiers: ['Tamsel'], paid: '1', cash: '0.00 MAD', grand: '9.00 MAD' },
    ],
    [
      'deleted users get a section each, orders without a user share one',
      [
        order({ user_id: 'u7', total: 1, datetime: '2026-03-14T09:00:00Z' }),
        order({ user_id: 'u8', total: 2, datetime: '2026-03-14T10:00:00Z' }),
        order({ user_id: null, total: 3, datetime: '2026-03-14T11:00:00Z' }),
        order({ user_id: undefined as unknown as null, total: 4, datetime: '2026-03-14T12:00:00Z' }),
      ],
      { cashiers: ['Unknown cashier', 'Unknown cashier', 'Unknown cashier'], paid: '4', cash: '10.00 MAD', grand: '10.00 MAD' },
    ],
  ])('%s', (_, orders, expected) => {
    expect(summary(buildClosingReport(orders as CompletedOrder[], users, settings(80), 0, 'fr-MA'))).toEqual(expected);
  });

  it('an empty day holds the head, the notice, the zero totals and three empty lines', () => {
    const lines = buildClosingReport([], users, { paperWidth: 80, businessName: '', currency: 'MAD' }, 0, 'fr-MA').split('\r\n');
    expect(lines.map((l) => l.trim())).toEqual([
      'POS',
      'DAILY CLOSING REPORT',
      '14/03/2026',
      'Printed 23:30:00',
      '-'.repeat(48),
      'No paid orders today',
      '-'.repeat(48),
      `Cashiers${' '.repeat(39)}0`,
      `Paid orders${' '.repeat(36)}0`,
      `Expected cash${' '.repeat(27)}0.00 MAD`,
      `Total card${' '.repeat(30)}0.00 MAD`,
      `Total virement${' '.repeat(26)}0.00 MAD`,
      `GRAND TOTAL${' '.repeat(29)}0.00 MAD`,
      '',
      '',
      '',
    ]);
  });

  it('a 40-character name at 48 columns is cut to 38 and a point; an open count of 2 warns', () => {
    const name = 'A'.repeat(40);
    const lines = buildClosingReport(
      [order({ user_id: 'long', total: 1, datetime: '2026-03-14T10:00:00Z' })],
      [{ id: 'long', name }],
      settings(80),
      2,
      'fr-MA',
    ).split('\r\n');
    expect(lines).toContain(`Cashier: ${'A'.repeat(38)}.`);
    const warning = lines.indexOf(`${' '.repeat(20)}WARNING`);
    expect(lines.slice(warning, warning + 4).map((l) => l.trim())).toEqual(['WARNING', '2 open order(s)', 'not included', '-'.repeat(48)]);
    expect(lines[warning + 4].startsWith('Cashiers')).toBe(true);
  });
});
