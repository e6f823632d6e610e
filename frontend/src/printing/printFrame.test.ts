import { describe, expect, it } from 'vitest';
import { fillReceiptPage, fillTextPage, pageSize } from './printFrame';
import type { ReceiptPayload } from './receipt';

const payload: ReceiptPayload = {
  business_name: '<img src=x onerror=alert(1)>',
  address: '1 Rue <b>Atlas</b>',
  phone: '0600',
  datetime: '14/03/2026 12:00:00',
  table_number: 4,
  items: [
    { name: 'Atay', qty: 2, price: 9, modifiers: 'Large, Sweet' },
    { name: 'Avocat', qty: 1, price: 12.5 },
  ],
  subtotal: 30.5,
  tax: 3.05,
  total: 33.55,
  tax_percent: 5.5,
  currency: 'MAD',
  footer: 'Merci',
  barcode_value: 'ord-1-123456',
  bank_transfer_details: { bank_name: '', account_holder: 'Cafe', rib: '1 2', show_qr: true },
};

const fresh = () => document.implementation.createHTMLDocument('');
const lines = (doc: Document) => [...doc.body.children].map((el) => (el as HTMLElement).textContent);

describe('browser receipt page', () => {
  it('lays the receipt out line by line, every value as text', () => {
    const doc = fresh();
    fillReceiptPage(doc, payload, 80);
    expect(lines(doc)).toEqual([
      'RECEIPT',
      '<img src=x onerror=alert(1)>',
      'Table 4',
      '1 Rue <b>Atlas</b>',
      'Tel: 0600',
      '',
      '14/03/2026 12:00:00',
      '',
      'Atay ×218.00 MAD',
      'Large, Sweet',
      'Avocat12.50 MAD',
      '',
      'Subtotal30.50 MAD',
      'Tax (5.5%)3.05 MAD',
      'Total33.55 MAD',
      '',
      'Paiement par virement:',
      'Banque: -',
      'Titulaire: Cafe',
      'RIB: 1 2',
      'QR: activé',
      '',
      'Merci',
      '*ord-1-123456*',
    ]);
    expect(doc.body.querySelectorAll('img, b, script')).toHaveLength(0);
  });

  it('leaves out what the receipt does not hold', () => {
    const doc = fresh();
    fillReceiptPage(
      doc,
      { ...payload, table_number: undefined, address: '', phone: '', tax_percent: 0, bank_transfer_details: undefined, footer: '', barcode_value: undefined },
      58,
    );
    expect(lines(doc)).toEqual(['RECEIPT', payload.business_name, '', payload.datetime, '', 'Atay ×218.00 MAD', 'Large, Sweet', 'Avocat12.50 MAD', '', 'Total33.55 MAD']);
  });

  it('prints a text as one preformatted block, filled again from empty', () => {
    const doc = fresh();
    fillReceiptPage(doc, payload, 80);
    fillTextPage(doc, 'A  <b>\r\nB', 58);
    expect(doc.body.innerHTML).toBe('<pre>A  &lt;b&gt;\r\nB</pre>');
    expect(doc.head.querySelectorAll('style')).toHaveLength(2);
    expect(doc.head.lastElementChild?.textContent).toContain('width: 58mm');
    expect(doc.head.lastElementChild?.textContent).not.toContain('Libre Barcode');
  });

  it.each([
    [58, 58, 11, 32],
    [80, 80, 13, 48],
    [76, 80, 13, 48],
  ])('paper %d mm gives a %d mm page with %d px type and %d columns of text', (paper, width, base, columns) => {
    expect(pageSize(paper)).toMatchObject({ widthMm: width, basePx: base, columns });
  });
});
