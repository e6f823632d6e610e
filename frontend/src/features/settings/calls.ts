// The settings screens' own calls: bank-transfer details, backup export and
// restore, and the reset of all shop data. Settings keys go through updateSettings.
import { apiGetJson, apiSend, authHeaders } from '../../lib/api';
import type { WriteResult } from '../../lib/failures';
import { getToken } from '../../lib/token';
import { defaultPaymentSettings } from '../../state/defaults';
import { patchState } from '../../state/store';
import { syncFullState } from '../../sync/loads';

export async function refreshPaymentSettings(): Promise<void> {
  if (!getToken()) return;
  const reply = await apiGetJson<{ payment_settings?: object }>('/api/payment-settings', { headers: authHeaders() });
  patchState({ merchantPaymentSettings: { ...defaultPaymentSettings(), ...(reply.payment_settings ?? {}) } });
}

export async function savePaymentSettings(body: Record<string, unknown>): Promise<void> {
  await apiSend('/api/payment-settings', 'PUT', body);
  await refreshPaymentSettings();
}

// Backups carry floor photos and run to megabytes: longer limits, and a slow
// transfer does not mark a working host offline.
export async function fetchBackupText(): Promise<string> {
  const reply = await apiGetJson('/api/backup/export', {
    headers: authHeaders(),
    timeoutMs: 60000,
    markOffline: false,
  });
  return JSON.stringify(reply, null, 2);
}

// Text that is not JSON fails as the request would, without being sent.
export async function restoreBackup(text: string): Promise<WriteResult> {
  try {
    const body = JSON.parse(text);
    await apiSend('/api/backup/import', 'POST', body, { timeoutMs: 120000, markOffline: false });
    await syncFullState();
    return { result: true };
  } catch (failure) {
    return { result: null, failure };
  }
}

export async function resetShopData(): Promise<WriteResult> {
  try {
    await apiSend('/api/reset', 'POST', {});
    patchState({ cart: [], cartTableNumber: null });
    await syncFullState();
    return { result: true };
  } catch (failure) {
    return { result: null, failure };
  }
}
