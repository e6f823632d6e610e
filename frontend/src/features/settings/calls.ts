// The settings screens' own calls: bank-transfer details, backup export and
// restore (with the host's size limit on a restored file), and the reset of
// all shop data. Settings keys go through updateSettings.
import { apiGetJson, apiRequest, apiSend, apiUpload, authHeaders } from '../../lib/api';
import type { WriteResult } from '../../lib/failures';
import { getToken } from '../../lib/token';
import { defaultPaymentSettings } from '../../state/defaults';
import { patchState } from '../../state/store';
import { syncFullState } from '../../sync/loads';
import { runInWorker } from './backupJobs';

export async function refreshPaymentSettings(): Promise<void> {
  if (!getToken()) return;
  const reply = await apiGetJson<{ payment_settings?: object }>('/api/payment-settings', { headers: authHeaders() });
  patchState({ merchantPaymentSettings: { ...defaultPaymentSettings(), ...(reply.payment_settings ?? {}) } });
}

export async function savePaymentSettings(body: Record<string, unknown>): Promise<void> {
  await apiSend('/api/payment-settings', 'PUT', body);
  await refreshPaymentSettings();
}

// Backups of any size: a year of orders runs to tens of megabytes. No
// transfer has an overall time limit: one fails once no byte has moved for
// STALL_MS; the host has a minute to build the export before its first byte,
// and, after an import's last byte, a minute and a second more per MiB to
// store it. A slow transfer does not mark a working host offline.
const STALL_MS = 30_000;
const MIB = 1 << 20;
const hostWorkMs = (bytes: number) => 60_000 + Math.ceil(bytes / MIB) * 1000;

export type BackupProgress =
  | { step: 'receiving'; bytes: number }
  | { step: 'preparing'; done: number; total: number }
  | { step: 'saving'; done: number; total: number }
  | { step: 'reading'; done: number; total: number }
  | { step: 'checking'; done: number; total: number }
  | { step: 'sending'; done: number; total: number }
  | { step: 'restoring' };

// The host's export, read as it arrives.
async function receiveExport(onBytes: (bytes: number) => void): Promise<Blob> {
  const controller = new AbortController();
  let timer = setTimeout(() => controller.abort(), hostWorkMs(0));
  const rearm = () => {
    clearTimeout(timer);
    timer = setTimeout(() => controller.abort(), STALL_MS);
  };
  try {
    const response = await apiRequest('/api/backup/export', {
      headers: authHeaders(),
      markOffline: false,
      signal: controller.signal,
    });
    rearm();
    if (!response.body) return await response.blob();
    const reader = response.body.getReader();
    controller.signal.addEventListener('abort', () => void reader.cancel().catch(() => {}));
    const chunks: Uint8Array[] = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (controller.signal.aborted) throw new DOMException('The export stopped', 'TimeoutError');
      if (done) break;
      chunks.push(value);
      received += value.length;
      rearm();
      onBytes(received);
    }
    return new Blob(chunks as BlobPart[], { type: 'application/json' });
  } finally {
    clearTimeout(timer);
  }
}

// The backup file: the host's document indented by 2, written off the page's thread.
export async function fetchBackupFile(onProgress: (progress: BackupProgress) => void): Promise<Blob> {
  const sent = await receiveExport((bytes) => onProgress({ step: 'receiving', bytes }));
  const file = await runInWorker({ kind: 'indent', input: sent }, (done, total) =>
    onProgress({ step: 'preparing', done, total }),
  );
  if (!file.ok) throw new Error('The host sent a backup that is not JSON');
  return file.output;
}

// The host's limit on an imported backup (its 413 names it likewise).
export const BACKUP_LIMIT = 512 * MIB;

// A file of `size` bytes over the limit: the host's refusal word for word
// ("Backup too large: <size> bytes; the limit is ..."), told before the file
// is read or sent; null for a file within it.
export function backupSizeRefusal(size: number): string | null {
  if (size <= BACKUP_LIMIT) return null;
  return `Backup too large: ${size} bytes; the limit is ${BACKUP_LIMIT} bytes (${BACKUP_LIMIT / MIB} MiB)`;
}

// A chosen file, checked off the page's thread, then sent as its own bytes
// for the host to read; a text that is not JSON is not sent (no failure).
export async function restoreBackup(
  chosen: Blob,
  onProgress: (progress: BackupProgress) => void,
): Promise<WriteResult> {
  const checked = await runInWorker({ kind: 'check', input: chosen }, (done, total) =>
    onProgress({ step: 'checking', done, total }),
  );
  if (!checked.ok) return { result: null };
  try {
    await apiUpload('/api/backup/import', checked.output, {
      contentType: 'application/json',
      stallMs: STALL_MS,
      answerMs: hostWorkMs(checked.output.size),
      onProgress: (done, total) => onProgress({ step: 'sending', done, total }),
      onSent: () => onProgress({ step: 'restoring' }),
    });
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
