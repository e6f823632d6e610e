// Changes to the shop's settings document: applied to this page at once, and
// sent to the host as one merged PATCH once the changes pause. A change the
// host does not store is told by the page-wide notice, and the host's settings
// are loaded back over it.
import { apiSend } from '../lib/api';
import { tellNotSaved } from '../lib/notice';
import { createStore } from '../lib/store';
import type { SettingsDocument } from '../state/defaults';
import { normalizeSettings } from '../state/settings';
import { getState, patchState } from '../state/store';
import { syncFullState } from './loads';

let pendingPatch: Record<string, unknown> = {};
let patchTimer: ReturnType<typeof setTimeout> | null = null;

// Per key, how many times the host's value was loaded back over a change of
// this page that failed.
const putBacks = createStore<Record<string, number>>(() => ({}));

async function patchFailed(settings: Record<string, unknown>, error: unknown): Promise<void> {
  console.error('[POS] settings patch failed:', error);
  tellNotSaved(error);
  await syncFullState().catch((e) => console.error('[POS] state sync failed:', e));
  const counts = putBacks.get();
  putBacks.patch(Object.fromEntries(Object.keys(settings).map((key) => [key, (counts[key] ?? 0) + 1])));
}

function queueSettingsPatch(patch: Record<string, unknown>): void {
  if (!getState().serverOnline) return;
  pendingPatch = { ...pendingPatch, ...patch };
  if (patchTimer !== null) clearTimeout(patchTimer);
  patchTimer = setTimeout(() => {
    patchTimer = null;
    const settings = pendingPatch;
    pendingPatch = {};
    apiSend('/api/settings', 'PATCH', { settings }).catch((error) => patchFailed(settings, error));
  }, 1200);
}

// A change seen by this page only (onboarding's language before the shop is set up).
export function updateLocalSettings(patch: Partial<SettingsDocument>): void {
  patchState({ settings: normalizeSettings({ ...getState().settings, ...patch }) });
}

// Offline, the change stays in this page and is never sent.
export function updateSettings(patch: Partial<SettingsDocument>): void {
  updateLocalSettings(patch);
  queueSettingsPatch(patch);
}

// Grows each time the host's value of `key` was loaded back over a failed
// change: a field that keeps typed text shows the stored value again.
export function useSettingPutBacks(key: keyof SettingsDocument): number {
  return putBacks.use((counts) => counts[key] ?? 0);
}

// Test support.
export function resetSettingsPatchForTests(): void {
  pendingPatch = {};
  if (patchTimer !== null) clearTimeout(patchTimer);
  patchTimer = null;
  putBacks.reset();
}
