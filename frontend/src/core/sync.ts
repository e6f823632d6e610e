import { useSyncExternalStore } from 'react';
import { productsOrFallback } from '../data/defaults';
import { apiGetJson, apiRequest, authHeaders, ensureHostStarted, getHostStatus, hostErrorText, wsBase } from './api';
import { isDesktop } from './desktop';
import { mergeLoadedAreas } from './floorHolds';
import { normalizeSettings } from './settings';
import {
  getState,
  getToken,
  patchState,
  setSyncStatus,
  toStoreUser,
  withoutReservedGroups,
  type CompletedOrder,
  type FloorArea,
  type PosServerStatus,
} from './store';
import { defaultPaymentSettings } from '../data/defaults';
import type { OrderLineInput } from '../orders/helpers';

export interface PendingOrder {
  id: string;
  table_number: number;
  items_json: string;
  subtotal: number;
  tax: number;
  total: number;
  datetime: string;
  status: string;
  source?: string;
  created_by?: string | null;
  client_order_id?: string | null;
  updated_at?: string | null;
  ready_at?: string | null;
  served_at?: string | null;
  paid_at?: string | null;
  payment_method?: string | null;
}

// Set by a full load, cleared by a public load and by logout: only a full load
// carries the stored secrets of the notification settings.
let fullSettingsLoaded = false;

export function hasFullSettings(): boolean {
  return fullSettingsLoaded;
}

export function forgetFullSettings(): void {
  fullSettingsLoaded = false;
}

// ---- active-orders list ----

let activeOrders: PendingOrder[] = [];
const activeListeners = new Set<() => void>();

function setActiveOrders(list: PendingOrder[]): void {
  activeOrders = list;
  for (const listener of [...activeListeners]) listener();
}

function subscribeActive(listener: () => void): () => void {
  activeListeners.add(listener);
  return () => activeListeners.delete(listener);
}

export function getActiveOrders(): PendingOrder[] {
  return activeOrders;
}

export function useActiveOrders(): PendingOrder[] {
  return useSyncExternalStore(subscribeActive, getActiveOrders, getActiveOrders);
}

const closed = (o: PendingOrder) => o.status === 'paid' || o.status === 'cancelled';
const byDatetime = (a: PendingOrder, b: PendingOrder) => (a.datetime < b.datetime ? -1 : a.datetime > b.datetime ? 1 : 0);

export function upsertActiveOrder(order: PendingOrder): void {
  let list: PendingOrder[];
  if (closed(order)) {
    list = activeOrders.filter((o) => o.id !== order.id);
  } else if (activeOrders.some((o) => o.id === order.id)) {
    list = activeOrders.map((o) => (o.id === order.id ? order : o));
  } else {
    list = [...activeOrders, order];
  }
  setActiveOrders([...list].sort(byDatetime));
}

export async function refreshActiveOrders(): Promise<void> {
  if (!getState().serverOnline) return;
  try {
    const reply = await apiGetJson<{ orders?: PendingOrder[] }>('/api/orders/active', { allowOffline: true });
    const orders = Array.isArray(reply.orders) ? reply.orders : [];
    setActiveOrders(orders.filter((o) => !closed(o)).sort(byDatetime));
  } catch {
    // The list stays; the request function has already marked the host when it must.
  }
}

// ---- loads ----

export function applyBootstrap(reply: Record<string, unknown>): void {
  const s = getState();
  const settings = normalizeSettings({
    ...s.settings,
    ...(reply.settings && typeof reply.settings === 'object' ? (reply.settings as object) : {}),
    ...(typeof reply.business_name === 'string' ? { businessName: reply.business_name } : {}),
  });
  fullSettingsLoaded = false;
  patchState({
    settings,
    users: Array.isArray(reply.users) ? reply.users.map(toStoreUser) : [],
    ...(typeof reply.revision === 'number' ? { revision: reply.revision } : {}),
    dbReady: true,
    serverOnline: true,
    hostError: '',
    hasDefaultPins: reply.has_default_pins === true,
  });
}

export function applyTableData(reply: Record<string, unknown>): void {
  const s = getState();
  patchState({
    products: productsOrFallback(reply.products, s.products),
    settings: normalizeSettings({
      ...s.settings,
      ...(reply.settings && typeof reply.settings === 'object' ? (reply.settings as object) : {}),
    }),
    modifierGroups: Array.isArray(reply.modifier_groups)
      ? withoutReservedGroups(reply.modifier_groups)
      : s.modifierGroups,
  });
}

export function applyStateSnapshot(reply: Record<string, unknown>): void {
  const s = getState();
  const paymentSettings =
    reply.payment_settings && typeof reply.payment_settings === 'object' ? reply.payment_settings : {};
  fullSettingsLoaded = true;
  patchState({
    settings: normalizeSettings(reply.settings),
    merchantPaymentSettings: { ...defaultPaymentSettings(), ...paymentSettings },
    products: productsOrFallback(reply.products, s.products),
    modifierGroups: withoutReservedGroups(reply.modifier_groups),
    users: Array.isArray(reply.users) ? reply.users.map(toStoreUser) : [],
    orders: Array.isArray(reply.orders) ? (reply.orders as CompletedOrder[]) : [],
    floorAreas: mergeLoadedAreas(
      Array.isArray(reply.floor_areas) ? (reply.floor_areas as FloorArea[]) : [],
      s.floorAreas,
    ),
    ...(typeof reply.revision === 'number' ? { revision: reply.revision } : {}),
    dbReady: true,
    serverOnline: true,
    hostError: '',
  });
}

export async function syncPublic(): Promise<void> {
  const tableData = apiGetJson<Record<string, unknown>>('/api/table-data', { allowOffline: true }).catch(() => null);
  let bootstrap: Record<string, unknown>;
  try {
    bootstrap = await apiGetJson<Record<string, unknown>>('/api/bootstrap', { allowOffline: true });
  } catch (error) {
    console.error('[POS] bootstrap failed:', error);
    await tableData;
    patchState({ dbReady: true, serverOnline: false, syncStatus: 'offline' });
    return;
  }
  applyBootstrap(bootstrap);
  const table = await tableData;
  if (table) applyTableData(table);
}

export async function syncFullState(): Promise<void> {
  if (!getToken()) {
    await syncPublic();
    return;
  }
  setSyncStatus('syncing');
  try {
    const reply = await apiGetJson<Record<string, unknown>>('/api/state', {
      allowOffline: true,
      headers: authHeaders(),
    });
    applyStateSnapshot(reply);
    if (getState().serverOnline) setSyncStatus('online');
  } catch (error) {
    console.error('[POS] state sync failed:', error);
    setSyncStatus(getState().serverOnline ? 'online' : 'offline');
  }
}

export async function refreshFloor(): Promise<void> {
  if (!getToken()) return;
  const reply = await apiGetJson<{ areas?: FloorArea[] }>('/api/floor', { allowOffline: true, headers: authHeaders() });
  patchState({
    floorAreas: mergeLoadedAreas(Array.isArray(reply.areas) ? reply.areas : [], getState().floorAreas),
    dbReady: true,
    serverOnline: true,
    hostError: '',
  });
}

export async function refreshOrderHistory(): Promise<void> {
  if (!getToken()) return;
  const reply = await apiGetJson<{ orders?: CompletedOrder[] }>('/api/orders/list', {
    allowOffline: true,
    headers: authHeaders(),
  });
  patchState({
    orders: Array.isArray(reply.orders) ? reply.orders : [],
    dbReady: true,
    serverOnline: true,
    hostError: '',
  });
}

// ---- host monitor ----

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
    if (error instanceof Error && error.message.includes('404')) {
      try {
        const bootstrap = await apiGetJson<Record<string, unknown>>('/api/bootstrap', options);
        applyBootstrap(bootstrap);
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

// ---- live updates ----

let socket: WebSocket | null = null;
let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
let pollTimer: ReturnType<typeof setInterval> | null = null;
let batchTimer: ReturnType<typeof setTimeout> | null = null;
const waitingDomains = new Set<string>();

function startPolling(): void {
  if (pollTimer !== null) return;
  pollTimer = setInterval(() => void refreshActiveOrders(), 3000);
}

function stopPolling(): void {
  if (pollTimer === null) return;
  clearInterval(pollTimer);
  pollTimer = null;
}

export function isPolling(): boolean {
  return pollTimer !== null;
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
    const order = (m.order ?? m.order_updated) as PendingOrder | undefined;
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
    void refreshActiveOrders();
    queueRefresh(['full']);
  };
  ws.onmessage = (event: MessageEvent) => handleMessage(event.data);
  ws.onerror = () => ws.close();
  ws.onclose = () => {
    if (socket === ws) socket = null;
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
      if (batch.has('completed_orders') && (path.endsWith('/orders') || path.endsWith('/analytics'))) {
        logFailure(refreshOrderHistory());
      }
      if (batch.has('floor')) logFailure(refreshFloor());
    }
    if (full || batch.has('active_orders')) logFailure(refreshActiveOrders());
  }, 150);
}

// ---- order operations ----

const inFlight = new Set<string>();

function orderWrite(path: string, body: unknown): Promise<Response> {
  return apiRequest(path, {
    method: 'POST',
    write: true,
    headers: authHeaders({ 'Content-Type': 'application/json' }),
    body: JSON.stringify(body),
  });
}

async function guarded(key: string, path: string, body: unknown): Promise<boolean> {
  if (!getState().serverOnline) return false;
  if (inFlight.has(key)) return false;
  inFlight.add(key);
  try {
    await orderWrite(path, body);
    await refreshActiveOrders();
    return true;
  } catch {
    return false;
  } finally {
    inFlight.delete(key);
  }
}

export function setOrderStatus(id: string, status: string): Promise<boolean> {
  return guarded(`status:${id}`, `/api/orders/${id}/status`, { status });
}

export function payOrder(id: string, paymentMethod: string, userId: string | null): Promise<boolean> {
  return guarded(`pay:${id}`, `/api/orders/${id}/pay`, { payment_method: paymentMethod, user_id: userId });
}

export async function requestKitchenTicket(id: string): Promise<boolean> {
  if (!getState().serverOnline) return false;
  try {
    await orderWrite(`/api/orders/${id}/kitchen-ticket`, {});
    return true;
  } catch {
    return false;
  }
}

export async function setOrdersStatus(ids: string[], status: string): Promise<void> {
  if (!getState().serverOnline) return;
  await Promise.allSettled(ids.map((id) => orderWrite(`/api/orders/${id}/status`, { status })));
  await refreshActiveOrders();
}

export async function submitStaffOrder(
  tableNumber: number,
  lines: OrderLineInput[],
  createdBy: string | null,
): Promise<PendingOrder | null> {
  if (!getState().serverOnline) return null;
  const clientOrderId = `staff-${Date.now()}-${Math.random().toString(36).slice(2, 6)}`;
  try {
    const response = await orderWrite('/api/orders/submit', {
      table_number: tableNumber,
      items: lines,
      source: 'staff',
      created_by: createdBy,
      client_order_id: clientOrderId,
    });
    const reply = (await response.json()) as { order?: PendingOrder };
    if (!reply.order) return null;
    upsertActiveOrder(reply.order);
    return reply.order;
  } catch {
    return null;
  }
}

// Test support.
export function resetSyncForTests(): void {
  activeOrders = [];
  activeListeners.clear();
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
  inFlight.clear();
  monitorRunning = false;
  fullSettingsLoaded = false;
}
