import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../lib/token';
import { normalizeSettings } from '../../../state/settings';
import { patchState } from '../../../state/store';
import { syncFullState } from '../../../sync/loads';
import { useScreen } from '../../../test/screen';
import { fakeHost, settle } from '../../../test/support';
import PaymentDetails from './PaymentDetails';

const screen = useScreen();

// A host that stores the details a PUT sends; another device may change them.
function paymentHost() {
  const stored: Record<string, unknown> = { bank_name: 'BMCE', account_holder: 'Cafe Atlas', rib: '011' };
  const h = fakeHost((call) => {
    if (call.method === 'PUT') Object.assign(stored, call.body);
    if (call.path === '/api/payment-settings') return { json: { payment_settings: { ...stored } } };
    if (call.path === '/api/state?images=url') return { json: { settings: { language: 'English' }, payment_settings: { ...stored } } };
    return { json: { success: true } };
  });
  return { ...h, stored };
}

const input = (label: string) => screen.container.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;

const type = (label: string, text: string) =>
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input(label), text);
    input(label).dispatchEvent(new Event('input', { bubbles: true }));
  });

const load = () => act(() => syncFullState());

describe('bank details typed while sales reload everything', () => {
  it('what was typed stays through loads and is what the save sends; the other fields follow the host', async () => {
    setToken('tok');
    patchState({ settings: normalizeSettings({ language: 'English' }) });
    const h = paymentHost();
    screen.render(<PaymentDetails />);
    await vi.waitFor(() => expect(input('Bank name').value).toBe('BMCE'));

    type('Bank name', 'Attijari');
    await load();
    expect(input('Bank name').value).toBe('Attijari');
    h.stored.account_holder = 'Le Jardin';
    await load();
    expect(input('Bank name').value).toBe('Attijari');
    expect(input('Account holder').value).toBe('Le Jardin');

    await screen.click('Save');
    await act(settle);
    const put = h.calls.find((c) => c.method === 'PUT');
    expect(put?.body).toMatchObject({ bank_name: 'Attijari', account_holder: 'Le Jardin', rib: '011' });

    // Saved: the field shows the stored details again, changed elsewhere too.
    h.stored.bank_name = 'CIH';
    await load();
    expect(input('Bank name').value).toBe('CIH');
  });
});
