import { afterEach, describe, expect, it, vi } from 'vitest';
import { errorText, printReceipt, printText } from './print';
import type { ReceiptPayload } from './receipt';
import { fakeDesktopBridge } from '../test/support';

const payload: ReceiptPayload = {
  business_name: 'Cafe',
  address: '',
  phone: '',
  datetime: 'now',
  items: [
    { name: 'Atay', qty: 2, price: 9, modifiers: 'Large, Sweet' },
    { name: 'Avocat', qty: 1, price: 12 },
  ],
  subtotal: 30,
  tax: 0,
  total: 30,
  tax_percent: 0,
  currency: 'MAD',
  footer: '',
};

// The desktop window: a bridge whose commands answer as `answer` says.
function desktop(answer: (name: string) => unknown) {
  const calls: Array<{ name: string; args: Record<string, unknown> }> = [];
  fakeDesktopBridge({
    invoke: async (name, args) => {
      calls.push({ name, args });
      const outcome = answer(name);
      if (outcome !== undefined) throw outcome;
      return null;
    },
  });
  return calls;
}

afterEach(() => {
  delete globalThis.__BRASVEL_BRIDGE__;
  vi.restoreAllMocks();
});

describe('desktop printing', () => {
  it('folds the options into the name and stops at the driver when it prints', async () => {
    const calls = desktop(() => undefined);
    await printReceipt(payload, '', 58);
    expect(calls.map((c) => c.name)).toEqual(['print_text_fallback']);
    expect(calls[0].args).toMatchObject({ printerName: null, paperWidthMm: 58 });
    expect((calls[0].args.payload as ReceiptPayload).items).toEqual([
      { name: 'Atay (Large, Sweet)', qty: 2, price: 9 },
      { name: 'Avocat', qty: 1, price: 12 },
    ]);
  });

  it('falls back to raw ESC/POS with the same arguments', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const calls = desktop((name) => (name === 'print_text_fallback' ? 'driver down' : undefined));
    await printReceipt(payload, 'Kitchen', 80);
    expect(calls.map((c) => c.name)).toEqual(['print_text_fallback', 'print_receipt']);
    expect(calls[1].args).toEqual(calls[0].args);
    expect(calls[1].args.printerName).toBe('Kitchen');
  });

  it('names both failures, driver first, when both fail', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    desktop((name) => (name === 'print_text_fallback' ? "Could not open printer 'X': gone" : new Error('raw job refused')));
    await expect(printReceipt(payload, 'X')).rejects.toThrow(
      "Printing failed. Driver text job: Could not open printer 'X': gone. ESC/POS fallback: raw job refused.",
    );
  });

  it('prints a text through its own command and passes its failure on unchanged', async () => {
    const calls = desktop(() => 'Text printing failed. System driver: a. ESC/POS fallback: b.');
    await expect(printText('REPORT\r\n', '')).rejects.toThrow(/^Text printing failed\. System driver: a\. ESC\/POS fallback: b\.$/);
    expect(calls).toEqual([{ name: 'print_receipt_text', args: { text: 'REPORT\r\n', printerName: null } }]);
  });

  it.each([
    [new Error('boom'), 'boom'],
    ['plain text', 'plain text'],
    [{ code: 5 }, '{"code":5}'],
    [undefined, 'unknown error'],
    [10n, 'unknown error'],
  ])('the text of %s is %s', (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
