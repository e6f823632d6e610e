// The host monitor: checks the host's health every few seconds and on focus,
// opens the live updates and loads the host's state once it answers again.
import { ApiError, apiGetJson, ensureHostStarted, getHostStatus, hostErrorText } from '../lib/api';
import { isDesktop } from '../lib/desktop';
import { getToken } from '../lib/token';
import type { PosServerStatus } from '../state/model';
import { getState, patchState, setSyncStatus } from '../state/store';
import { refreshActiveOrders } from './activeOrders';
import { asLoad } from './holds';
import { connectLiveUpdates, openLiveUpdates, stopPolling } from './live';
import { applyBootstrap, syncFullState, syncPublic } from './loads';

export async function checkHost(): Promise<boolean> {
  let status: PosServerStatus | null = null;
  if (isDesktop()) {
    status = (await ensureHostStarted()) ?? (await getHostStatus());
    if (status) patchState({ posServerStatus: status });
  }
  const options = { allowOffline: true, timeoutMs: 1500, markOffline: false };
  try {
    const health = await apiGetJson<{ ok?: boolean; revision?: number; server_time?: string }>('/api/health', options);
    const ok = health.ok === true;
    patchState({
      dbReady: true,
      serverOnline: ok,
      hostError: '',
      ...(typeof health.revision === 'number' ? { revision: health.revision } : {}),
      lastHealthAt: health.server_time ?? new Date().toISOString(),
    });
    return ok;
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) {
      try {
        await asLoad(async (ticket) => {
          applyBootstrap(await apiGetJson<Record<string, unknown>>('/api/bootstrap', options), ticket);
        });
        patchState({ lastHealthAt: new Date().toISOString() });
        return true;
      } catch {
        // Falls through to offline.
      }
    }
  }
  patchState({
    dbReady: true,
    serverOnline: false,
    syncStatus: 'offline',
    hostError: hostErrorText(status ?? getState().posServerStatus),
  });
  return false;
}

let monitorRunning = false;

export async function monitorHost(): Promise<void> {
  if (monitorRunning) return;
  monitorRunning = true;
  const wasOnline = getState().serverOnline;
  try {
    const reachable = await checkHost();
    if (reachable && (!wasOnline || !getState().dbReady)) {
      // The socket first: what changes after these loads is announced on it.
      await openLiveUpdates();
      await syncPublic();
      if (getToken()) await syncFullState();
      await refreshActiveOrders();
    }
    if (reachable) {
      connectLiveUpdates();
    } else {
      stopPolling();
      setSyncStatus('offline');
    }
  } catch (error) {
    console.error('[POS] host monitor failed:', error);
  } finally {
    monitorRunning = false;
  }
}

export function startMonitor(): void {
  void monitorHost();
  const next = (delay: number) => {
    setTimeout(async () => {
      await monitorHost();
      next(getState().serverOnline ? 10000 : 2000);
    }, delay);
  };
  next(2000);
  window.addEventListener('focus', () => void monitorHost());
}

// Test support.
export function resetMonitorForTests(): void {
  monitorRunning = false;
}
