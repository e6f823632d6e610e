// Changes to the shop's settings document: applied to this page at once, and
// sent to the host as one merged PATCH once the changes pause.
import { apiSend } from '../lib/api';
import type { SettingsDocument } from '../state/defaults';
import { normalizeSettings } from '../state/settings';
import { getState, patchState } from '../state/store';
import { syncFullState } from './loads';

let pendingPatch: Record<string, unknown> = {};
let patchTimer: ReturnType<typeof setTimeout> | null = null;

function queueSettingsPatch(patch: Record<string, unknown>): void {
  if (!getState().serverOnline) return;
  pendingPatch = { ...pendingPatch, ...patch };
  if (patchTimer !== null) clearTimeout(patchTimer);
  patchTimer = setTimeout(() => {
    patchTimer = null;
    const settings = pendingPatch;
    pendingPatch = {};
    apiSend('/api/settings', 'PATCH', { settings }).catch((error) => {
      console.error('[POS] settings patch failed (best-effort):', error);
      syncFullState().catch((e) => console.error('[POS] state sync failed:', e));
    });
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

// Test support.
export function resetSettingsPatchForTests(): void {
  pendingPatch = {};
  if (patchTimer !== null) clearTimeout(patchTimer);
  patchTimer = null;
}
