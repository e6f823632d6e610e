import { afterEach, describe, expect, it, vi } from 'vitest';
import { noticeTexts } from '../components/texts';
import { notSavedText } from '../lib/failures';
import { onNotice } from '../lib/notice';
import { setToken } from '../lib/token';
import { getState, patchState } from '../state/store';
import { fakeDesktopBridge, fakeShopHost, type Call, type Reply, useFakeShop } from '../test/support';
import { keepSettingsOnPageExit, sendSettingsBeforeClose, updateSettings } from './settingsPatch';

const host = (extra?: (call: Call) => Reply | Promise<Reply> | undefined) => fakeShopHost({ settings: { language: 'English' } }, extra);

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

describe('when the page goes away', () => {
  const hide = () => {
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
  };
  const leaving = [
    ['pagehide', () => window.dispatchEvent(new Event('pagehide'))],
    ['the page is hidden', hide],
  ] as const;

  it.each(leaving)('%s: the pending change leaves at once, as one PATCH that outlives the page, never sent again', async (_, leave) => {
    setToken('tok');
    const h = host();
    const stop = keepSettingsOnPageExit();
    updateSettings({ taxRate: 12 });
    updateSettings({ businessName: 'Cafe Atlas' });
    leave();
    stop();
    expect(h.paths()).toEqual(['PATCH /api/settings']);
    expect(h.calls[0].body).toEqual({ settings: { taxRate: 12, businessName: 'Cafe Atlas' } });
    expect(h.calls[0].headers.Authorization).toBe('Bearer tok');
    expect(h.calls[0].init.keepalive).toBe(true);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.paths()).toEqual(['PATCH /api/settings']);
  });

  it.each(leaving)('%s with nothing pending: nothing is sent', async (_, leave) => {
    const h = host();
    const stop = keepSettingsOnPageExit();
    updateSettings({ taxRate: 12 });
    await vi.advanceTimersByTimeAsync(1200);
    leave();
    stop();
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.paths()).toEqual(['PATCH /api/settings']);
  });

  it('a change over the 64 KiB a request that outlives the page may carry goes as an ordinary request', async () => {
    const h = host();
    const stop = keepSettingsOnPageExit();
    updateSettings({ receiptFooter: 'x'.repeat(64 * 1024) });
    window.dispatchEvent(new Event('pagehide'));
    stop();
    expect(h.paths()).toEqual(['PATCH /api/settings']);
    expect(h.calls[0].init.keepalive).toBeUndefined();
  });

  it('a PATCH sent as the page was hidden that the host refuses is told, and the host settings are loaded back', async () => {
    setToken('tok');
    const h = host((c) =>
      c.method === 'PATCH'
        ? { status: 400, json: { error: 'Tax rate must be a number from 0 to 100' } }
        : c.path === '/api/state?images=url'
          ? { json: { settings: { taxRate: 10 } } }
          : undefined,
    );
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const notices: string[] = [];
    const stopNotices = onNotice((failures) => void notices.push(...failures.flatMap((f) => notSavedText(f, noticeTexts.byLanguage.English) ?? [])));
    const stop = keepSettingsOnPageExit();
    updateSettings({ taxRate: 150 });
    hide();
    stop();
    await vi.advanceTimersByTimeAsync(0);
    stopNotices();
    expect(h.paths()).toEqual(['PATCH /api/settings', 'GET /api/state?images=url']);
    expect(notices).toEqual(['Not saved: Tax rate must be a number from 0 to 100']);
    expect(getState().settings.taxRate).toBe(10);
  });
});

describe('before the desktop window closes', () => {
  afterEach(() => {
    delete globalThis.__BRASVEL_BRIDGE__;
  });

  it("the window's own close waits for the pending change's reply", async () => {
    const fake = fakeDesktopBridge();
    let answer!: (reply: Reply) => void;
    const h = host((c) => (c.method === 'PATCH' ? new Promise<Reply>((resolve) => (answer = resolve)) : undefined));
    const stop = keepSettingsOnPageExit();
    await vi.waitFor(() => expect(fake.closeListeners.size).toBe(1));
    updateSettings({ taxRate: 12 });
    let closed = false;
    void fake.beforeClose().then(() => (closed = true));
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.paths()).toEqual(['PATCH /api/settings']);
    expect(h.calls[0].body).toEqual({ settings: { taxRate: 12 } });
    expect(closed).toBe(false);
    answer({ json: { success: true } });
    await vi.advanceTimersByTimeAsync(0);
    expect(closed).toBe(true);
    stop();
    expect(fake.closeListeners.size).toBe(0);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.paths()).toEqual(['PATCH /api/settings']);
  });

  it('a host that does not answer keeps the window open 2 s at most', async () => {
    host((c) => (c.method === 'PATCH' ? 'hang' : undefined));
    updateSettings({ taxRate: 12 });
    let closed = false;
    void sendSettingsBeforeClose().then(() => (closed = true));
    await vi.advanceTimersByTimeAsync(1999);
    expect(closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(closed).toBe(true);
  });
});
