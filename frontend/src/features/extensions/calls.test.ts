import { describe, expect, it, vi } from 'vitest';
import { setToken } from '../../lib/token';
import { syncFullState, syncPublic } from '../../sync/loads';
import { logout } from '../../sync/session';
import { fakeShopHost, useFakeShop } from '../../test/support';
import { updateWhatsAppSettings } from './calls';

const host = () =>
  fakeShopHost({ settings: { language: 'English', whatsapp: { enabled: true, apiToken: 'secret' } } });

useFakeShop();

describe('notification settings', () => {
  it('WhatsApp changes wait for a full load, so the stored token is never erased', async () => {
    setToken('tok');
    const h = host();
    await syncPublic();
    expect(updateWhatsAppSettings({ enabled: false })).toBe(false);
    await syncFullState();
    expect(updateWhatsAppSettings({ enabled: false })).toBe(true);
    await vi.advanceTimersByTimeAsync(1300);
    const patch = h.calls.find((c) => c.method === 'PATCH');
    expect(patch?.body).toEqual({ settings: { whatsapp: expect.objectContaining({ enabled: false, apiToken: 'secret' }) } });
    logout();
    expect(updateWhatsAppSettings({ enabled: true })).toBe(false);
  });
});
