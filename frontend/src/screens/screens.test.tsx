import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getState, patchState } from '../core/store';
import { normalizeSettings } from '../core/settings';
import { fakeHost, resetAll, settle } from '../test/support';
import Login from './Login';
import Onboarding from './Onboarding';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let container: HTMLElement;

beforeEach(() => {
  resetAll();
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.unstubAllGlobals();
});

const button = (text: string) =>
  [...container.querySelectorAll('button')].find((b) => b.textContent?.trim() === text || b.textContent?.includes(text))!;
const click = async (text: string) => {
  await act(async () => {
    button(text).dispatchEvent(new MouseEvent('click', { bubbles: true }));
    await settle();
  });
};
const input = (placeholder: string) => container.querySelector<HTMLInputElement>(`input[placeholder="${placeholder}"]`)!;
async function type(placeholder: string, value: string) {
  await act(async () => {
    const el = input(placeholder);
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('login screen', () => {
  it('tries after the fourth, fifth and sixth digit and ignores a seventh', async () => {
    const host = fakeHost(() => ({ status: 401 }));
    act(() => root.render(<Login />));
    await click('Admin');
    for (const d of '123456') await click(d);
    expect(container.textContent).toContain('Wrong PIN');
    await click('7');
    expect(host.calls.map((c) => (c.body as { pin: string }).pin)).toEqual(['1234', '12345', '123456']);
  });

  it('offline: the host error with Retry, and no user can be picked', async () => {
    const host = fakeHost(() => ({ json: {} }));
    patchState({ serverOnline: false, hostError: 'Port 7470 is already in use.' });
    act(() => root.render(<Login />));
    expect(container.textContent).toContain('Port 7470 is already in use.');
    expect(button('Retry')).toBeTruthy();
    expect(button('Admin').disabled).toBe(true);
    expect(host.calls).toEqual([]);
  });
});

describe('onboarding', () => {
  it('offers a stored name once the settings arrive, unless something was typed', async () => {
    act(() => root.render(<Onboarding />));
    expect(input('Cafe Atlas').value).toBe('');
    act(() => patchState({ settings: normalizeSettings({ businessName: 'Café Zellige' }) }));
    expect(input('Cafe Atlas').value).toBe('Café Zellige');
    await type('Cafe Atlas', 'Mine');
    act(() => patchState({ settings: normalizeSettings({ businessName: 'Other' }) }));
    expect(input('Cafe Atlas').value).toBe('Mine');
  });

  it('keeps PIN fields to six digits, refuses a mismatch, and sends the completion body', async () => {
    const host = fakeHost(() => ({ json: { success: true, revision: 2, settings: { onboardingCompleted: true } } }));
    act(() => root.render(<Onboarding />));
    await type('Cafe Atlas', '  Atlas  ');
    await click('Continuer');
    await click('Passer');
    await type('Nouveau code', '12ab34567890');
    expect(input('Nouveau code').value).toBe('123456');
    await type('Confirmer', '123455');
    await click('Terminer');
    expect(container.textContent).toContain('Les PIN ne correspondent pas');
    expect(host.calls).toEqual([]);
    await type('Confirmer', '123456');
    await click('Terminer');
    expect(host.calls).toHaveLength(1);
    const body = host.calls[0].body as { settings: Record<string, unknown>; admin_pin: string };
    expect(Object.keys(body)).toEqual(['settings', 'admin_pin']);
    expect(Object.keys(body.settings)).toEqual([
      'language',
      'businessName',
      'telegram',
      'paperWidth',
      'defaultPrinter',
      'autoPrintReceipt',
      'onboardingCompleted',
      'onboardingVersion',
    ]);
    expect(body.settings).toMatchObject({ businessName: 'Atlas', onboardingVersion: 2, telegram: { enabled: false } });
    expect(body.admin_pin).toBe('123456');
    expect(getState().settings.onboardingCompleted).toBe(true);
  });

  it('shows the request error when the host is offline', async () => {
    fakeHost(() => ({ json: {} }));
    patchState({ serverOnline: false });
    act(() => root.render(<Onboarding />));
    await type('Cafe Atlas', 'Atlas');
    await click('Continuer');
    await click('Continuer');
    await type('Nouveau code', '1234');
    await type('Confirmer', '1234');
    await click('Terminer');
    expect(container.textContent).toContain('POS host is disconnected');
  });
});
