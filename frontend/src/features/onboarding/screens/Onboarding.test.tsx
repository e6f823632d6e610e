import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { normalizeSettings } from '../../../state/settings';
import { applyBootstrap } from '../../../sync/loads';
import { getState, patchState } from '../../../state/store';
import { fakeHost } from '../../../test/support';
import { useScreen } from '../../../test/screen';
import Onboarding from './Onboarding';

const screen = useScreen();
const { click } = screen;
const input = (placeholder: string) => screen.container.querySelector<HTMLInputElement>(`input[placeholder="${placeholder}"]`)!;
async function type(placeholder: string, value: string) {
  await act(async () => {
    const el = input(placeholder);
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('onboarding', () => {
  it('offers a stored name once the settings arrive, unless something was typed', async () => {
    screen.render(<Onboarding />);
    expect(input('Cafe Atlas').value).toBe('');
    act(() => patchState({ settings: normalizeSettings({ businessName: 'Café Zellige' }) }));
    expect(input('Cafe Atlas').value).toBe('Café Zellige');
    await type('Cafe Atlas', 'Mine');
    act(() => patchState({ settings: normalizeSettings({ businessName: 'Other' }) }));
    expect(input('Cafe Atlas').value).toBe('Mine');
  });

  it('keeps the language picked here when the host settings load again', () => {
    screen.render(<Onboarding />);
    act(() => patchState({ settings: normalizeSettings({ language: 'English' }) }));
    expect(screen.container.querySelector('[data-language="English"]')!.className).toContain('bg-[#111]');
    act(() => screen.container.querySelector<HTMLButtonElement>('[data-language="Arabic"]')!.click());
    act(() => applyBootstrap({ settings: { language: 'French' }, business_name: 'Café Zellige' }));
    expect(getState().settings.language).toBe('Arabic');
    expect(getState().settings.businessName).toBe('Café Zellige');
    expect(screen.container.querySelector('[data-language="Arabic"]')!.className).toContain('bg-[#111]');
  });

  it('keeps PIN fields to six digits, refuses a mismatch, and sends the completion body', async () => {
    const host = fakeHost(() => ({ json: { success: true, revision: 2, settings: { onboardingCompleted: true } } }));
    screen.render(<Onboarding />);
    await type('Cafe Atlas', '  Atlas  ');
    await click('Continuer');
    await click('Passer');
    await type('Nouveau code', '12ab34567890');
    expect(input('Nouveau code').value).toBe('123456');
    await type('Confirmer', '123455');
    await click('Terminer');
    expect(screen.container.textContent).toContain('Les PIN ne correspondent pas');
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

  // The screen's own text, with the host's after a 5xx; never a request path.
  it.each([
    ['the host offline', null, 'Echec configuration'],
    ['a refusal', { status: 403, json: { error: 'Forbidden' } }, 'Echec configuration'],
    ['a 500', { status: 500, json: { error: 'database or disk is full' } }, 'Echec configuration — database or disk is full'],
  ] as const)('%s shows %j', async (_, reply, text) => {
    const host = fakeHost(() => reply ?? { json: {} });
    if (!reply) patchState({ serverOnline: false });
    screen.render(<Onboarding />);
    await type('Cafe Atlas', 'Atlas');
    await click('Continuer');
    await click('Continuer');
    await type('Nouveau code', '1234');
    await type('Confirmer', '1234');
    await click('Terminer');
    expect(host.calls).toHaveLength(reply ? 1 : 0);
    expect(screen.container.querySelector('[role="alert"]')?.textContent).toBe(text);
    expect(screen.button('Terminer').disabled).toBe(false);
  });
});
