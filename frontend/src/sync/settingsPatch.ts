// Changes to the shop's settings document: applied to this page at once, and
// sent to the host as one merged PATCH once the changes pause, or at once
// when the page goes away (hidden, reloaded, closed, the desktop window's
// close). Loads keep the changed keys' values until the host answered. A
// change the host does not store is told by the page-wide notice, and the
// host's settings are loaded back over it.
import { apiSend } from '../lib/api';
import { isDesktop } from '../lib/desktop';
import { tellNotSaved } from '../lib/notice';
import { createStore } from '../lib/store';
import type { SettingsDocument } from '../state/defaults';
import { normalizeSettings } from '../state/settings';
import { getState, patchState } from '../state/store';
import { syncFullState } from './loads';
import { holdSetting, releaseSetting } from './settingsHolds';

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

// The pending change, sent now in place of the timer's send; settles once
// the host answered or the send failed. With `keepalive` the request
// outlives the page.
function sendPendingPatch(keepalive = false): Promise<void> {
  if (patchTimer !== null) clearTimeout(patchTimer);
  patchTimer = null;
  const settings = pendingPatch;
  pendingPatch = {};
  if (Object.keys(settings).length === 0) return Promise.resolve();
  const release = (stored: boolean) => {
    for (const key of Object.keys(settings)) releaseSetting(key, stored);
  };
  return apiSend('/api/settings', 'PATCH', { settings }, { keepalive }).then(
    () => release(true),
    (error: unknown) => {
      release(false);
      void patchFailed(settings, error);
    },
  );
}

// Each key is held by loads from its first change until the PATCH carrying it is answered.
function queueSettingsPatch(patch: Record<string, unknown>): void {
  if (!getState().serverOnline) return;
  for (const key of Object.keys(patch)) if (!(key in pendingPatch)) holdSetting(key);
  pendingPatch = { ...pendingPatch, ...patch };
  if (patchTimer !== null) clearTimeout(patchTimer);
  patchTimer = setTimeout(() => void sendPendingPatch(), 1200);
}

// How long the desktop window's close waits for the host's reply.
const CLOSE_WAIT_MS = 2000;

// Before the desktop window closes: the pending change is sent, and its
// reply waited for, 2 s at most (a host that does not answer never keeps
// the window open).
export function sendSettingsBeforeClose(): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const waited = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, CLOSE_WAIT_MS);
  });
  return Promise.race([sendPendingPatch(), waited]).finally(() => clearTimeout(timer));
}

// Sends the pending change at once when the page is hidden (the last event a
// mobile browser surely gives), reloaded or closed, on a request that
// outlives the page; and, in the desktop window, before the window closes.
// Returns the listeners' remover.
export function keepSettingsOnPageExit(): () => void {
  const leave = () => void sendPendingPatch(true);
  const hidden = () => {
    if (document.visibilityState === 'hidden') leave();
  };
  window.addEventListener('pagehide', leave);
  document.addEventListener('visibilitychange', hidden);
  let removed = false;
  let stopClose = () => {};
  if (isDesktop()) {
    import('../lib/desktopWindow')
      .then((win) => {
        if (!removed) stopClose = win.onBeforeClose(sendSettingsBeforeClose);
      })
      .catch((error: unknown) => console.error('[native] window close hook failed:', error));
  }
  return () => {
    removed = true;
    window.removeEventListener('pagehide', leave);
    document.removeEventListener('visibilitychange', hidden);
    stopClose();
  };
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
