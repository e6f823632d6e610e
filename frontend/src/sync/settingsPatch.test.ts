import { describe, expect, it, vi } from 'vitest';
import { noticeTexts } from '../components/texts';
import { notSavedText } from '../lib/failures';
import { onNotice } from '../lib/notice';
import { setToken } from '../lib/token';
import { getState, patchState } from '../state/store';
import { fakeShopHost, type Call, type Reply, useFakeShop } from '../test/support';
import { updateSettings } from './settingsPatch';

const host = (extra?: (call: Call) => Reply | undefined) => fakeShopHost({ settings: { language: 'English' } }, extra);

useFakeShop();

describe('settings patch', () => {
  it('merges changes within 1200 ms into one PATCH, later values winning', async () => {
    const h = host();
    updateSettings({ currency: 'EUR', taxRate: 5 });
    await vi.advanceTimersByTimeAsync(1000);
    updateSettings({ taxRate: 10, language: 'fr' as never });
    expect(getState().settings).toMatchObject({ currency: 'EUR', taxRate: 10, language: 'French' });
    await vi.advanceTimersByTimeAsync(1199);
    expect(h.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.paths()).toEqual(['PATCH /api/settings']);
    expect(h.calls[0].body).toEqual({ settings: { currency: 'EUR', taxRate: 10, language: 'fr' } });
  });

  it('offline changes stay in this page and are never sent', async () => {
    const h = host();
    patchState({ serverOnline: false });
    updateSettings({ currency: 'EUR' });
    patchState({ serverOnline: true });
    await vi.advanceTimersByTimeAsync(5000);
    expect(getState().settings.currency).toBe('EUR');
    expect(h.calls).toEqual([]);
  });

  it('a failed PATCH reloads the host settings', async () => {
    setToken('tok');
    const h = host((c) => (c.method === 'PATCH' ? { status: 403 } : undefined));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    updateSettings({ currency: 'EUR' });
    await vi.advanceTimersByTimeAsync(1300);
    expect(h.paths()).toEqual(['PATCH /api/settings', 'GET /api/state?images=url']);
    expect(getState().settings.currency).toBe('MAD');
  });
});

describe('a PATCH the host does not store', () => {
  it.each([
    ['refused', { status: 400, json: { error: 'Tax rate must be a number from 0 to 100' } }, ['Not saved: Tax rate must be a number from 0 to 100']],
    ['failed', { status: 500, json: { error: 'database or disk is full' } }, ['Not saved: database or disk is full']],
    ['left without a reply', 'network-error', []],
  ] as const)('%s: is told by the notice (an outage by the banner), and the host settings are loaded back', async (_, reply, told) => {
    setToken('tok');
    host((c) => (c.method === 'PATCH' ? reply : c.path === '/api/state?images=url' ? { json: { settings: { taxRate: 10 } } } : undefined));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const notices: string[] = [];
    const stop = onNotice((failures) => void notices.push(...failures.flatMap((f) => notSavedText(f, noticeTexts.byLanguage.English) ?? [])));
    updateSettings({ taxRate: 150 });
    await vi.advanceTimersByTimeAsync(1300);
    stop();
    expect(notices).toEqual(told);
    expect(getState().settings.taxRate).toBe(10);
  });
});
