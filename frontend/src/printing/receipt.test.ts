import { describe, expect, it } from 'vitest';
import { defaultPaymentSettings, defaultSettings } from '../state/defaults';
import type { CartLine } from '../state/model';
import { buildReceiptPayload } from './receipt';

const mod = (option_id: string, option_name: string, price_delta = 0) => ({
  group_id: 'g',
  group_name: 'G',
  option_id,
  option_name,
  price_delta,
});
const lines: CartLine[] = [
  { id: 'p1-l.s', productId: 'p1', name: 'Atay', price: 9, qty: 2, modifiers: [mod('l', 'Large', 1), mod('s', 'Sweet')] },
  { id: 'p2', productId: 'p2', name: 'Avocat', price: 12, qty: 1 },
];
const bank = {
  ...defaultPaymentSettings(),
  payment_enabled: true,
  bank_name: 'CIH',
  account_holder: 'Cafe Atlas',
  rib: '230 780',
  payment_note: 'Ref table',
};

describe('receipt payload', () => {
  it('holds the settings, the lines with their options as one text, and the totals', () => {
    const settings = { ...defaultSettings(), taxRate: 10, businessName: 'Cafe Atlas' };
    const payload = buildReceiptPayload(lines, settings, defaultPaymentSettings(), 5, 'ord-1-000001', '14/03/2026 12:00');
    expect(payload).toMatchObject({
      business_name: 'Cafe Atlas',
      datetime: '14/03/2026 12:00',
      table_number: 5,
      items: [
        { name: 'Atay', qty: 2, price: 9, modifiers: 'Large, Sweet' },
        { name: 'Avocat', qty: 1, price: 12 },
      ],
      subtotal: 30,
      tax: 3,
      total: 33,
      tax_percent: 10,
      currency: 'MAD',
      footer: 'Thank you for your visit!',
      barcode_value: 'ord-1-000001',
    });
    expect('modifiers' in payload.items[1]).toBe(false);
  });

  it.each([
    ['a counter sale', null, {}, {}, ['table_number', 'bank_transfer_details']],
    ['table 0 is the counter', 0, {}, {}, ['table_number', 'bank_transfer_details']],
    ['barcode off', 3, { showBarcode: false }, {}, ['barcode_value', 'bank_transfer_details']],
    ['bank block on', 3, {}, bank, []],
    ['bank block not on the receipt', 3, {}, { ...bank, show_on_receipt: false }, ['bank_transfer_details']],
    ['bank transfer off', 3, {}, { ...bank, payment_enabled: false }, ['bank_transfer_details']],
  ])('%s leaves out %j', (_, table, settings, payment, absent) => {
    const payload = buildReceiptPayload(
      lines,
      { ...defaultSettings(), ...settings },
      { ...defaultPaymentSettings(), ...payment },
      table,
      'ord-9',
      'now',
    );
    const optional = ['table_number', 'barcode_value', 'bank_transfer_details'];
    expect(optional.filter((key) => !(key in payload))).toEqual(absent);
  });

  it('an empty note is left out of the bank block', () => {
    const withNote = buildReceiptPayload(lines, defaultSettings(), bank, null, 'x', 'now');
    const noNote = buildReceiptPayload(lines, defaultSettings(), { ...bank, payment_note: '' }, null, 'x', 'now');
    expect(withNote.bank_transfer_details).toEqual({
      bank_name: 'CIH',
      account_holder: 'Cafe Atlas',
      rib: '230 780',
      payment_note: 'Ref table',
      show_qr: false,
    });
    expect(noNote.bank_transfer_details).not.toHaveProperty('payment_note');
  });
});
