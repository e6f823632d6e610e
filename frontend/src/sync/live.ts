// Live updates: the host's WebSocket pushes order changes and names the parts
// of its state that changed; while the socket is down the active orders are polled.
// A socket that opens catches up with what it missed (a full load and the
// active orders), unless the loads are about to run anyway (openLiveUpdates).
import { wsBase } from '../lib/api';
import type { PendingOrder } from '../state/model';
import { getState, setSyncStatus } from '../state/store';
import { refreshActiveOrders, upsertActiveOrder } from './activeOrders';
import { refreshFloor, refreshOrderHistory, syncFullState } from './loads';

let socket: WebSocket | null = null;
let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
let pollTimer: ReturnType<typeof setInterval> | null = null;
let batchTimer: ReturnType<typeof setTimeout> | null = null;
const waitingDomains = new Set<string>();
const completedOrdersWatchers = new Set<() => void>();

// Called on each batch of live updates that may hold new completed orders (it
// names them, or calls for a full reload); until the returned stop is called.
export function watchCompletedOrders(watcher: () => void): () => void {
  completedOrdersWatchers.add(watcher);
  return () => {
    completedOrdersWatchers.delete(watcher);
  };
}

// Callers of openLiveUpdates waiting for the socket: told true once it is
// open, false when it closes or the wait is over.
const openWaiters = new Set<(open: boolean) => void>();

function startPolling(): void {
  if (pollTimer !== null) return;
  pollTimer = setInterval(() => void refreshActiveOrders(), 3000);
}

export function stopPolling(): void {
  if (pollTimer === null) return;
  clearInterval(pollTimer);
  pollTimer = null;
}

export function isPolling(): boolean {
  return pollTimer !== null;
}

// Whether the socket is open: the active orders are then kept current.
export function isLive(): boolean {
  return socket !== null && socket.readyState === WebSocket.OPEN;
}

function tellWaiters(open: boolean): boolean {
  const waiting = [...openWaiters];
  openWaiters.clear();
  for (const tell of waiting) tell(open);
  return waiting.length > 0;
}

function handleMessage(text: unknown): void {
  let message: unknown;
  try {
    message = JSON.parse(String(text));
  } catch {
    return;
  }
  if (typeof message !== 'object' || message === null) return;
  const m = message as Record<string, unknown>;
  if (m.type === 'order_updated') {
    const order = m.order as PendingOrder | undefined;
    if (order && typeof order === 'object') upsertActiveOrder(order);
    else void refreshActiveOrders();
  } else if (m.type === 'state_changed') {
    queueRefresh(Array.isArray(m.domains) ? m.domains.map(String) : ['full']);
  }
}

export function connectLiveUpdates(): void {
  if (!getState().serverOnline) {
    setSyncStatus('offline');
    return;
  }
  if (socket && (socket.readyState === WebSocket.CONNECTING || socket.readyState === WebSocket.OPEN)) return;
  if (reconnectTimer !== null) {
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
  }
  let ws: WebSocket;
  try {
    ws = new WebSocket(`${wsBase()}/api/ws`);
  } catch {
    reconnectTimer = setTimeout(() => {
      reconnectTimer = null;
      connectLiveUpdates();
    }, 5000);
    return;
  }
  socket = ws;
  setSyncStatus('connecting');
  ws.onopen = () => {
    setSyncStatus('online');
    stopPolling();
    // A full batch reloads the active orders too.
    if (!tellWaiters(true)) queueRefresh(['full']);
  };
  ws.onmessage = (event: MessageEvent) => handleMessage(event.data);
  ws.onerror = () => ws.close();
  ws.onclose = () => {
    if (socket === ws) socket = null;
    tellWaiters(false);
    if (getState().serverOnline) {
      startPolling();
      setSyncStatus('connecting');
      if (reconnectTimer !== null) clearTimeout(reconnectTimer);
      reconnectTimer = setTimeout(() => {
        reconnectTimer = null;
        connectLiveUpdates();
      }, 3000);
    } else {
      stopPolling();
      setSyncStatus('offline');
    }
  };
}

// How long the loads wait for the socket before they run without it.
export const OPEN_WAIT_MS = 1500;

// Opens the socket for loads that run once it is open (or has failed, or
// OPEN_WAIT_MS went by): every change after their replies is then announced,
// and the socket does not load the same data again when it opens.
export function openLiveUpdates(): Promise<boolean> {
  connectLiveUpdates();
  if (socket === null) return Promise.resolve(false);
  if (socket.readyState === WebSocket.OPEN) return Promise.resolve(true);
  return new Promise((resolve) => {
    const tell = (open: boolean) => {
      clearTimeout(timer);
      openWaiters.delete(tell);
      resolve(open);
    };
    const timer = setTimeout(() => tell(false), OPEN_WAIT_MS);
    openWaiters.add(tell);
  });
}

const partialDomains = new Set(['active_orders', 'completed_orders', 'floor']);

function logFailure(promise: Promise<unknown>): void {
  promise.catch((error) => console.error('[POS] refresh failed:', error));
}

export function queueRefresh(domains: string[] = ['full']): void {
  for (const d of domains) waitingDomains.add(d);
  if (batchTimer !== null) return;
  batchTimer = setTimeout(() => {
    batchTimer = null;
    const batch = new Set(waitingDomains);
    waitingDomains.clear();
    const full = [...batch].some((d) => d === 'full' || !partialDomains.has(d));
    if (full) {
      logFailure(syncFullState());
    } else {
      const path = window.location.pathname.replace(/\/+$/, '');
      if (batch.has('completed_orders') && path.endsWith('/orders')) logFailure(refreshOrderHistory());
      if (batch.has('floor')) logFailure(refreshFloor());
    }
    if (batch.has('completed_orders') || batch.has('full')) {
      for (const watcher of [...completedOrdersWatchers]) watcher();
    }
    if (full || batch.has('active_orders')) logFailure(refreshActiveOrders());
  }, 150);
}

// Test support.
export function resetLiveUpdatesForTests(): void {
  if (socket) {
    socket.onclose = null;
    socket = null;
  }
  if (reconnectTimer !== null) clearTimeout(reconnectTimer);
  reconnectTimer = null;
  stopPolling();
  if (batchTimer !== null) clearTimeout(batchTimer);
  batchTimer = null;
  waitingDomains.clear();
  completedOrdersWatchers.clear();
  openWaiters.clear();
}
